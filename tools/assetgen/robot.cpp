#include "tools/assetgen/robot.h"

#include <cmath>

#include "tools/assetgen/geometry.h"

namespace assetgen {

namespace {

constexpr float kPi = static_cast<float>(eng::PI);

// ---- skeleton: every rest is a plain offset (no bone is turned at rest)

struct Joint {
  const char* name;
  const char* parent;
  Vector3 at;
};
constexpr Joint kJoints[] = {
    {"Hips", nullptr, {0, 1.0f, 0}},
    {"Torso", "Hips", {0, 1.15f, 0}},
    {"Chest", "Torso", {0, 1.38f, 0}},
    {"Neck", "Chest", {0, 1.62f, 0}},
    {"Head", "Neck", {0, 1.68f, 0.01f}},
    {"Shoulder.L", "Chest", {0.2f, 1.56f, 0}},
    {"UpperArm.L", "Shoulder.L", {0.31f, 1.56f, 0}},
    {"LowerArm.L", "UpperArm.L", {0.33f, 1.24f, 0}},
    {"Palm1.L", "LowerArm.L", {0.34f, 0.95f, 0.02f}},
    {"Palm2.L", "Palm1.L", {0.34f, 0.87f, 0.03f}},
    {"Shoulder.R", "Chest", {-0.2f, 1.56f, 0}},
    {"UpperArm.R", "Shoulder.R", {-0.31f, 1.56f, 0}},
    {"LowerArm.R", "UpperArm.R", {-0.33f, 1.24f, 0}},
    {"Palm1.R", "LowerArm.R", {-0.34f, 0.95f, 0.02f}},
    {"Palm2.R", "Palm1.R", {-0.34f, 0.87f, 0.03f}},
    {"UpperLeg.L", "Hips", {0.13f, 0.95f, 0}},
    {"LowerLeg.L", "UpperLeg.L", {0.13f, 0.53f, 0.02f}},
    {"Foot.L", "LowerLeg.L", {0.13f, 0.1f, 0}},
    {"Toe.L", "Foot.L", {0.13f, 0.03f, 0.16f}},
    {"UpperLeg.R", "Hips", {-0.13f, 0.95f, 0}},
    {"LowerLeg.R", "UpperLeg.R", {-0.13f, 0.53f, 0.02f}},
    {"Foot.R", "LowerLeg.R", {-0.13f, 0.1f, 0}},
    {"Toe.R", "Foot.R", {-0.13f, 0.03f, 0.16f}},
};

RigSkeleton build_skeleton() {
  RigSkeleton sk;
  for (const Joint& j : kJoints)
    sk.add_global(j.name, j.parent ? sk.at(j.parent) : -1, Transform3D(j.at));
  return sk;
}

Vector3 joint(const char* name) {
  for (const Joint& j : kJoints) {
    if (std::string_view(j.name) == name) return j.at;
  }
  return {};
}

// ---- meshes: one per limb, each rigidly on its bone

struct Limb {
  const char* mesh;
  const char* bone;
  Vector3 centre, size;
  bool joint_colour = false;
};
constexpr Limb kLimbs[] = {
    {"Pelvis", "Hips", {0, 0.99f, 0}, {0.36f, 0.16f, 0.24f}},
    {"Abdomen", "Torso", {0, 1.22f, 0}, {0.26f, 0.2f, 0.2f}, true},
    {"Chest", "Chest", {0, 1.45f, 0.01f}, {0.46f, 0.3f, 0.3f}},
    {"Neck", "Neck", {0, 1.64f, 0}, {0.1f, 0.08f, 0.1f}, true},
    {"Shoulder.L", "UpperArm.L", {0.32f, 1.56f, 0}, {0.14f, 0.12f, 0.16f}},
    {"UpperArm.L", "UpperArm.L", {0.32f, 1.4f, 0}, {0.1f, 0.28f, 0.11f}, true},
    {"LowerArm.L", "LowerArm.L", {0.335f, 1.1f, 0.01f}, {0.12f, 0.28f, 0.13f}},
    {"Hand.L", "Palm1.L", {0.34f, 0.89f, 0.03f}, {0.09f, 0.13f, 0.1f}, true},
    {"Shoulder.R", "UpperArm.R", {-0.32f, 1.56f, 0}, {0.14f, 0.12f, 0.16f}},
    {"UpperArm.R", "UpperArm.R", {-0.32f, 1.4f, 0}, {0.1f, 0.28f, 0.11f}, true},
    {"LowerArm.R", "LowerArm.R", {-0.335f, 1.1f, 0.01f}, {0.12f, 0.28f, 0.13f}},
    {"Hand.R", "Palm1.R", {-0.34f, 0.89f, 0.03f}, {0.09f, 0.13f, 0.1f}, true},
    {"UpperLeg.L", "UpperLeg.L", {0.13f, 0.74f, 0.01f}, {0.14f, 0.4f, 0.15f}},
    {"LowerLeg.L", "LowerLeg.L", {0.13f, 0.33f, 0.01f}, {0.12f, 0.42f, 0.13f}, true},
    {"Foot.L", "Foot.L", {0.13f, 0.045f, 0.04f}, {0.13f, 0.09f, 0.24f}},
    {"UpperLeg.R", "UpperLeg.R", {-0.13f, 0.74f, 0.01f}, {0.14f, 0.4f, 0.15f}},
    {"LowerLeg.R", "LowerLeg.R", {-0.13f, 0.33f, 0.01f}, {0.12f, 0.42f, 0.13f}, true},
    {"Foot.R", "Foot.R", {-0.13f, 0.045f, 0.04f}, {0.13f, 0.09f, 0.24f}},
};

std::vector<NamedMesh> build_meshes(const RigSkeleton& sk) {
  const auto plating = make_material("robot_plating", eng::Color(0.62f, 0.64f, 0.67f), 0.45f, 0.4f);
  const auto joints = make_material("robot_joints", eng::Color(0.34f, 0.35f, 0.37f), 0.5f, 0.3f);
  auto eyes = make_material("robot_eyes", eng::Color(1.0f, 0.2f, 0.1f), 0.3f);
  eyes->emission_enabled = true;
  eyes->emission = eng::Color(1.0f, 0.15f, 0.05f);
  eyes->emission_energy_multiplier = 3.0f;

  std::vector<NamedMesh> out;
  for (const Limb& l : kLimbs) {
    SurfaceBuilder b(0.5f);
    b.add(box(l.size), Transform3D(l.centre), sk.at(l.bone));
    out.push_back(
        {l.mesh, single_surface_mesh(l.mesh, b.build(), l.joint_colour ? joints : plating)});
  }
  // The head: a helmet-like block with a glowing visor slit on its face (+Z).
  auto head = eng::make_ref<eng::Mesh>();
  head->resource_name = "Head";
  SurfaceBuilder shell(0.5f), visor(0.5f);
  const int bone = sk.at("Head");
  shell.add(box({0.26f, 0.24f, 0.26f}), Transform3D(Vector3(0, 1.8f, 0.01f)), bone);
  shell.add(box({0.04f, 0.1f, 0.04f}), Transform3D(Vector3(0.1f, 1.96f, -0.04f)), bone);  // antenna
  visor.add(box({0.2f, 0.045f, 0.02f}), Transform3D(Vector3(0, 1.82f, 0.145f)), bone);
  head->add_surface(eng::PrimitiveType::Triangles, shell.build(), plating, "robot_plating");
  head->add_surface(eng::PrimitiveType::Triangles, visor.build(), eyes, "robot_eyes");
  out.push_back({"Head", head});
  return out;
}

// ---- clips

constexpr float kFps = 30.0f;

struct Gait {
  float cycle;      // seconds per two steps
  float duty;       // share of the cycle a foot is planted
  float speed;      // ground speed, m/s
  float hips;       // hips height
  float bob;        // hips rise at mid-stance
  float lift;       // swing foot height
  float arm_swing;  // degrees
  float lean;       // degrees forward
};
constexpr Gait kWalk{0.75f, 0.58f, kRobotWalkSpeed, 0.88f, 0.02f, 0.12f, 16.0f, 3.0f};
constexpr Gait kRun{0.56f, 0.4f, kRobotRunSpeed, 0.85f, 0.035f, 0.22f, 32.0f, 10.0f};

// A foot's place relative to the hips' ground point at gait phase q (0..1): planted for the
// first `duty` of the cycle, sliding back at the ground speed; then swinging forward.
Vector3 foot_offset(const Gait& g, float q) {
  const float stride = g.speed * g.duty * g.cycle;  // distance covered while planted
  if (q < g.duty) return {0, 0, stride * (0.5f - q / g.duty)};
  const float u = (q - g.duty) / (1.0f - g.duty);
  const float along = eng::smoothstep(0.0f, 1.0f, u);
  return {0, g.lift * std::sin(kPi * u), stride * (-0.5f + along)};
}

void turn(Pose& p, const RigSkeleton& sk, const char* bone, const Vector3& axis, float degrees) {
  p.rotate_global(sk.at(bone), axis, glm::radians(degrees));
}

void pose_gait(const Gait& g, const RigSkeleton& sk, float t, Pose& p) {
  const float phase = t / g.cycle;
  // Hips lowest at each foot strike, highest at mid-stance: twice a cycle.
  Transform3D hips = p.global(sk.at("Hips"));
  hips.origin.y = g.hips + g.bob * std::cos(4.0f * kPi * (phase - g.duty * 0.5f));
  p.set_global(sk.at("Hips"), hips);
  turn(p, sk, "Torso", {1, 0, 0}, g.lean);
  turn(p, sk, "Chest", {0, 1, 0}, 6.0f * std::sin(2.0f * kPi * phase));
  for (const auto& [side, offset] : {std::pair{"L", 0.0f}, std::pair{"R", 0.5f}}) {
    const std::string s = side;
    const float q = std::fmod(phase + offset, 1.0f);
    const Vector3 rest_foot = joint(("Foot." + s).c_str());
    const Vector3 goal = Vector3(rest_foot.x, rest_foot.y, 0) + foot_offset(g, q);
    const int upper = sk.at("UpperLeg." + s), lower = sk.at("LowerLeg." + s),
              foot = sk.at("Foot." + s);
    p.solve_two_bone(upper, lower, foot, goal, p.global(lower).origin + Vector3(0, 0, 1));
    // Feet stay level (their rest rotation is the identity).
    Transform3D f = p.global(foot);
    f.basis = Basis(1.0f);
    p.set_global(foot, f);
    // Each arm swings against its own leg: back while that foot is forward.
    turn(p, sk, ("UpperArm." + s).c_str(), {1, 0, 0}, g.arm_swing * std::cos(2.0f * kPi * q));
    turn(p, sk, ("LowerArm." + s).c_str(), {1, 0, 0}, -15.0f - 0.5f * g.arm_swing);
  }
}

Clip gait_clip(const RigSkeleton& sk, const char* name, const Gait& g) {
  return sample_clip(sk, name, g.cycle, true, kFps,
                     [&](float t, Pose& p) { pose_gait(g, sk, t, p); });
}

Clip idle_clip(const RigSkeleton& sk) {
  return sample_clip(sk, "Idle", 2.4f, true, kFps, [&](float t, Pose& p) {
    const float w = 2.0f * kPi * t / 2.4f;
    turn(p, sk, "Chest", {1, 0, 0}, 1.5f * std::sin(w));
    turn(p, sk, "Head", {0, 1, 0}, 4.0f * std::sin(0.5f * w));
    for (const char* arm : {"UpperArm.L", "UpperArm.R"})
      turn(p, sk, arm, {1, 0, 0}, -2.0f - 2.0f * std::sin(w));
  });
}

Clip punch_clip(const RigSkeleton& sk) {
  // Wind up, strike at the hit time, recover; the same clip throws the bolt.
  constexpr float kLength = 0.9f;
  return sample_clip(sk, "Punch", kLength, false, kFps, [&](float t, Pose& p) {
    const float wind =
        eng::smoothstep(0.0f, 0.16f, t) * (1.0f - eng::smoothstep(0.16f, kRobotPunchHitTime, t));
    const float strike =
        eng::smoothstep(0.16f, kRobotPunchHitTime, t) * (1.0f - eng::smoothstep(0.4f, kLength, t));
    turn(p, sk, "Chest", {0, 1, 0}, 18.0f * wind - 22.0f * strike);
    const Vector3 pulled(-0.32f, 1.35f, -0.12f), struck(-0.12f, 1.38f, 0.72f);
    const Vector3 rest = p.global(sk.at("Palm2.R")).origin;
    Vector3 goal = rest;
    if (wind > 0.0f) goal = glm::mix(rest, pulled, wind);
    if (strike > 0.0f) goal = glm::mix(rest, struck, strike);
    const int upper = sk.at("UpperArm.R"), lower = sk.at("LowerArm.R"), hand = sk.at("Palm1.R");
    p.solve_two_bone(upper, lower, hand, goal,
                     p.global(lower).origin + Vector3(-0.5f, -0.3f, -0.2f));
  });
}

Clip death_clip(const RigSkeleton& sk) {
  // Knocked backward: the body tips over its heels and drops onto its back.
  constexpr float kLength = 1.2f;
  return sample_clip(sk, "Death", kLength, false, kFps, [&](float t, Pose& p) {
    const float fall = eng::smoothstep(0.05f, 0.95f, t);
    const float settle = eng::smoothstep(0.95f, kLength, t);
    Transform3D hips = p.global(sk.at("Hips"));
    hips.basis = eng::basis_from_axis_angle({1, 0, 0}, glm::radians(-88.0f * fall)) * hips.basis;
    hips.origin += Vector3(0, -0.78f * fall - 0.02f * settle, -0.35f * fall);
    p.set_global(sk.at("Hips"), hips);
    turn(p, sk, "Head", {1, 0, 0}, -20.0f * fall);
    // The arms splay out on the floor beside the body.
    turn(p, sk, "UpperArm.L", {0, 1, 0}, 35.0f * fall);
    turn(p, sk, "UpperArm.R", {0, 1, 0}, -35.0f * fall);
    for (const char* leg : {"LowerLeg.L", "LowerLeg.R"}) turn(p, sk, leg, {1, 0, 0}, 25.0f * fall);
  });
}

}  // namespace

SkinnedModel build_robot() {
  SkinnedModel model;
  model.name = "Robot";
  model.skeleton = build_skeleton();
  model.meshes = build_meshes(model.skeleton);
  model.clips = {idle_clip(model.skeleton), gait_clip(model.skeleton, "Walking", kWalk),
                 gait_clip(model.skeleton, "Running", kRun), punch_clip(model.skeleton),
                 death_clip(model.skeleton)};
  return model;
}

}  // namespace assetgen
