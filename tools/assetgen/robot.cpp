#include "tools/assetgen/robot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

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
//
// Every joint is a ball (or the stub of one) centred on its pivot and carried by the limb
// below it: turning about the pivot leaves the ball where it is, so the joint stays closed
// however far it bends, and the limb ends that meet it sink into it.

using eng::Color;
using MaterialRef = eng::Ref<eng::Material>;

struct Materials {
  MaterialRef plating, joints, lights;
};

// The surfaces of one limb mesh, one per material, all on one bone.
class LimbMesh {
 public:
  LimbMesh(std::string name, int bone) : name_(std::move(name)), bone_(bone) {}

  LimbMesh& add(const MaterialRef& m, const eng::SurfaceArrays& shape, const Transform3D& place) {
    auto it = std::find_if(surfaces_.begin(), surfaces_.end(),
                           [&](const auto& s) { return s.first == m; });
    if (it == surfaces_.end()) {
      surfaces_.emplace_back(m, SurfaceBuilder(0.5f));
      it = surfaces_.end() - 1;
    }
    it->second.add(shape, place, bone_);
    return *this;
  }
  LimbMesh& plate(const MaterialRef& m, const Vector3& centre, const Vector3& size, float round,
                  float taper_bottom = 1.0f, float taper_top = 1.0f) {
    // Small parts round their edges in one step; the big plates in two.
    const int steps = std::min({size.x, size.y, size.z}) > 0.1f ? 2 : 1;
    eng::SurfaceArrays shape = rounded_box(size, round, steps);
    if (taper_bottom != 1.0f || taper_top != 1.0f) shape = tapered(shape, taper_bottom, taper_top);
    return add(m, shape, Transform3D(centre));
  }
  LimbMesh& ball(const MaterialRef& m, const Vector3& centre, float radius) {
    return add(m, ellipsoid(Vector3(radius)), Transform3D(centre));
  }
  // A round rod from a to b.
  LimbMesh& rod(const MaterialRef& m, const Vector3& a, const Vector3& b, float radius) {
    return add(m, cylinder(radius, glm::length(b - a), 16), segment_frame(a, b));
  }

  NamedMesh build() const {
    auto mesh = eng::make_ref<eng::Mesh>();
    mesh->resource_name = name_;
    for (const auto& [material, builder] : surfaces_) {
      mesh->add_surface(eng::PrimitiveType::Triangles, builder.build(), material,
                        material->resource_name);
    }
    return {name_, mesh};
  }

 private:
  std::string name_;
  int bone_;
  std::vector<std::pair<MaterialRef, SurfaceBuilder>> surfaces_;
};

Vector3 side_x(const Vector3& p, float x) { return {p.x * x, p.y, p.z}; }

void build_trunk(const RigSkeleton& sk, const Materials& m, std::vector<NamedMesh>& out) {
  LimbMesh pelvis("Pelvis", sk.at("Hips"));
  pelvis.plate(m.plating, {0, 0.99f, 0}, {0.34f, 0.15f, 0.24f}, 0.04f, 1.0f, 1.08f)
      .plate(m.joints, {0, 0.935f, 0.07f}, {0.12f, 0.08f, 0.1f}, 0.03f);
  out.push_back(pelvis.build());

  // The waist: a ball on the pivot inside a ribbed column that reaches into the pelvis and the
  // chest.
  LimbMesh abdomen("Abdomen", sk.at("Torso"));
  abdomen.ball(m.joints, joint("Torso"), 0.11f).rod(m.joints, {0, 1.04f, 0}, {0, 1.36f, 0}, 0.095f);
  for (const float y : {1.21f, 1.26f, 1.31f})
    abdomen.rod(m.plating, {0, y - 0.012f, 0}, {0, y + 0.012f, 0}, 0.108f);
  out.push_back(abdomen.build());

  LimbMesh chest("Chest", sk.at("Chest"));
  chest.plate(m.plating, {0, 1.46f, 0}, {0.46f, 0.3f, 0.28f}, 0.06f, 0.78f, 1.0f)
      .plate(m.plating, {0, 1.47f, 0.135f}, {0.3f, 0.17f, 0.05f}, 0.02f)  // breast plate
      .plate(m.joints, {0, 1.47f, -0.16f}, {0.3f, 0.24f, 0.1f}, 0.035f)   // back pack
      .plate(m.plating, {0, 1.59f, 0}, {0.26f, 0.05f, 0.2f}, 0.02f)       // collar
      .add(m.lights, cylinder(0.035f, 0.012f, 20),
           Transform3D(eng::basis_from_axis_angle({1, 0, 0}, 0.5f * kPi), {0, 1.47f, 0.162f}));
  for (const float x : {1.0f, -1.0f}) {
    // The shoulder's socket: a stub that ends on the arm's pivot, inside its ball.
    chest.rod(m.joints, {x * 0.19f, 1.56f, 0}, side_x(joint("UpperArm.L"), x), 0.055f);
  }
  out.push_back(chest.build());

  LimbMesh neck("Neck", sk.at("Neck"));
  neck.rod(m.joints, {0, 1.57f, 0}, {0, 1.72f, 0.005f}, 0.05f)
      .rod(m.plating, {0, 1.63f, 0}, {0, 1.65f, 0}, 0.058f);
  out.push_back(neck.build());

  // The head: a helmet with a glowing visor slit on its face (+Z), a jaw plate, ear discs and
  // an antenna; its ball sits on the head's pivot.
  LimbMesh head("Head", sk.at("Head"));
  head.plate(m.plating, {0, 1.8f, 0.01f}, {0.25f, 0.23f, 0.26f}, 0.06f)
      .plate(m.plating, {0, 1.735f, 0.11f}, {0.18f, 0.08f, 0.07f}, 0.025f)  // jaw
      .plate(m.lights, {0, 1.82f, 0.137f}, {0.19f, 0.04f, 0.02f}, 0.008f)   // visor slit
      .ball(m.joints, joint("Head"), 0.055f)
      .rod(m.joints, {0.085f, 1.9f, -0.05f}, {0.085f, 2.0f, -0.05f}, 0.008f)  // antenna
      .ball(m.lights, {0.085f, 2.0f, -0.05f}, 0.014f);
  for (const float x : {1.0f, -1.0f})
    head.rod(m.joints, {x * 0.115f, 1.8f, 0.0f}, {x * 0.14f, 1.8f, 0.0f}, 0.045f);
  out.push_back(head.build());
}

void build_arm(const RigSkeleton& sk, const Materials& m, const char* side, float x,
               std::vector<NamedMesh>& out) {
  const std::string s = side;
  auto at = [&](const char* name) { return side_x(joint((std::string(name) + ".L").c_str()), x); };
  auto p = [&](float px, float py, float pz) { return Vector3(px * x, py, pz); };

  LimbMesh shoulder("Shoulder." + s, sk.at("UpperArm." + s));
  shoulder.ball(m.joints, at("UpperArm"), 0.075f)
      .plate(m.plating, p(0.335f, 1.605f, 0), {0.15f, 0.1f, 0.19f}, 0.04f);
  out.push_back(shoulder.build());

  LimbMesh upper("UpperArm." + s, sk.at("UpperArm." + s));
  upper.plate(m.plating, p(0.322f, 1.39f, 0), {0.095f, 0.24f, 0.105f}, 0.03f, 0.85f, 1.0f);
  out.push_back(upper.build());

  LimbMesh lower("LowerArm." + s, sk.at("LowerArm." + s));
  lower.ball(m.joints, at("LowerArm"), 0.06f)
      .plate(m.plating, p(0.336f, 1.09f, 0.01f), {0.12f, 0.25f, 0.13f}, 0.035f, 1.0f, 0.8f)
      .plate(m.joints, p(0.336f, 0.985f, 0.01f), {0.1f, 0.04f, 0.11f}, 0.015f);  // cuff
  out.push_back(lower.build());

  // A three-fingered hand with a thumb, hanging from the wrist's ball.
  LimbMesh hand("Hand." + s, sk.at("Palm1." + s));
  hand.ball(m.joints, at("Palm1"), 0.045f)
      .plate(m.plating, p(0.34f, 0.895f, 0.03f), {0.055f, 0.09f, 0.1f}, 0.018f);
  for (const float z : {-0.005f, 0.03f, 0.065f})
    hand.plate(m.joints, p(0.335f, 0.825f, z), {0.032f, 0.07f, 0.026f}, 0.011f);
  hand.plate(m.joints, p(0.325f, 0.87f, 0.095f), {0.03f, 0.05f, 0.03f}, 0.011f);  // thumb
  out.push_back(hand.build());
}

void build_leg(const RigSkeleton& sk, const Materials& m, const char* side, float x,
               std::vector<NamedMesh>& out) {
  const std::string s = side;
  auto at = [&](const char* name) { return side_x(joint((std::string(name) + ".L").c_str()), x); };
  auto p = [&](float px, float py, float pz) { return Vector3(px * x, py, pz); };

  LimbMesh thigh("UpperLeg." + s, sk.at("UpperLeg." + s));
  thigh.ball(m.joints, at("UpperLeg"), 0.085f)
      .plate(m.plating, p(0.13f, 0.745f, 0.01f), {0.15f, 0.33f, 0.165f}, 0.04f, 0.78f, 1.0f);
  out.push_back(thigh.build());

  LimbMesh shin("LowerLeg." + s, sk.at("LowerLeg." + s));
  shin.ball(m.joints, at("LowerLeg"), 0.07f)
      .plate(m.plating, p(0.13f, 0.535f, 0.085f), {0.1f, 0.11f, 0.05f}, 0.02f)  // knee cap
      .plate(m.plating, p(0.13f, 0.3f, 0.015f), {0.12f, 0.4f, 0.13f}, 0.035f, 0.7f, 1.0f)
      .rod(m.joints, p(0.13f, 0.44f, -0.06f), p(0.13f, 0.2f, -0.05f), 0.022f);  // calf piston
  out.push_back(shin.build());

  LimbMesh foot("Foot." + s, sk.at("Foot." + s));
  foot.ball(m.joints, at("Foot"), 0.062f)
      .plate(m.plating, p(0.13f, 0.04f, 0.02f), {0.125f, 0.08f, 0.2f}, 0.025f)
      .plate(m.joints, p(0.13f, 0.028f, 0.145f), {0.115f, 0.056f, 0.09f}, 0.022f);  // toe
  out.push_back(foot.build());
}

std::vector<NamedMesh> build_meshes(const RigSkeleton& sk) {
  Materials m;
  m.plating = make_material("robot_plating", Color(0.62f, 0.64f, 0.67f), 0.45f, 0.4f);
  m.joints = make_material("robot_joints", Color(0.34f, 0.35f, 0.37f), 0.5f, 0.3f);
  auto lights = make_material("robot_eyes", Color(1.0f, 0.2f, 0.1f), 0.3f);
  lights->emission_enabled = true;
  lights->emission = Color(1.0f, 0.15f, 0.05f);
  lights->emission_energy_multiplier = 3.0f;
  m.lights = lights;

  std::vector<NamedMesh> out;
  build_trunk(sk, m, out);
  build_arm(sk, m, "L", 1.0f, out);
  build_arm(sk, m, "R", -1.0f, out);
  build_leg(sk, m, "L", 1.0f, out);
  build_leg(sk, m, "R", -1.0f, out);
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
