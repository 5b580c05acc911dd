#include "tools/assetgen/arms_rig.h"

#include <cmath>
#include <cstdio>

#include "tools/assetgen/arms_layout.h"
#include "tools/assetgen/geometry.h"
#include "tools/assetgen/weapons.h"

namespace assetgen {

std::vector<Clip> build_arms_clips(const RigSkeleton& skeleton);  // arms_clips.cpp

namespace arms {

namespace {

constexpr float kUpperArm = 0.30f;
constexpr float kForearm = 0.29f;
constexpr float kPalmHalfThickness = 0.015f;
constexpr float kWristToPalmCentre = 0.045f;

// A frame at `origin` with +Y along `y` and +X as near `x_hint` as Y allows.
Transform3D frame_xy(const Vector3& origin, const Vector3& x_hint, const Vector3& y_dir) {
  const Vector3 y = glm::normalize(y_dir);
  const Vector3 x = glm::normalize(x_hint - y * glm::dot(x_hint, y));
  return {Basis(x, y, glm::cross(x, y)), origin};
}

Vector3 rifle_point(const Vector3& p) { return layout().rifle.xform(p); }

}  // namespace

std::string finger_bone(const ArmNames& arm, int n) {
  char name[32];
  std::snprintf(name, sizeof name, "%s.%03d_%03d", arm.finger_prefix, n,
                arm.finger_suffix_start + n - 4);
  return name;
}

const Layout& layout() {
  static const Layout l = [] {
    Layout out;
    // The rifle low on the right, its barrel turned a little toward the middle of the view.
    out.rifle = Transform3D(eng::basis_from_axis_angle({0, 1, 0}, glm::radians(1.5f)),
                            Vector3(0.14f, -0.21f, -0.38f));
    // Right palm against the grip's right side, fingers forward and down round it; left palm
    // under the guard, fingers round its right side.
    out.right_hand = out.rifle * arms_hand_pose(HandSide::Right, {0.016f, -0.01f, 0.01f},
                                                {-1, 0, 0}, {0, -0.34f, -0.94f});
    out.left_hand = out.rifle * arms_hand_pose(HandSide::Left, {0.0f, 0.041f, -0.3f}, {0, 1, 0},
                                               {0.8f, 0, -0.6f});
    out.right_shoulder = {0.24f, -0.28f, -0.06f};
    out.left_shoulder = {-0.08f, -0.3f, -0.22f};
    out.right_pole = {0.55f, -0.6f, 0.0f};
    out.left_pole = {-0.4f, -0.7f, -0.3f};
    return out;
  }();
  return l;
}

}  // namespace arms

Transform3D arms_hand_pose(HandSide side, const Vector3& contact, const Vector3& palm_normal,
                           const Vector3& fingers) {
  const Vector3 n = glm::normalize(palm_normal);
  const float s = side == HandSide::Right ? 1.0f : -1.0f;
  const Transform3D frame = arms::frame_xy(Vector3(0), n * s, fingers);
  const Vector3 palm_centre = contact - n * arms::kPalmHalfThickness;
  return {frame.basis, palm_centre - frame.basis[1] * arms::kWristToPalmCentre};
}

Transform3D first_person_pistol_place() { return Transform3D(Vector3(0.1f, -0.16f, -0.36f)); }
Transform3D first_person_shotgun_place() { return Transform3D(Vector3(0.12f, -0.18f, -0.3f)); }

namespace {

using namespace arms;

struct FingerSpec {
  int first;     // Blender number of the metacarpal
  float across;  // knuckle position across the hand (-Z: thumb side)
  float lengths[3];
  float bend_right[3];  // rest bends (degrees) holding the grip
  float bend_left[3];   // rest bends holding the guard
  float radius;
};
constexpr FingerSpec kFingerSpecs[] = {
    {4, -0.024f, {0.042f, 0.026f, 0.021f}, {20, 25, 15}, {45, 50, 30}, 0.0095f},  // index (on the
                                                                                  // trigger)
    {8, -0.002f, {0.046f, 0.029f, 0.022f}, {55, 60, 35}, {45, 50, 30}, 0.0098f},  // middle
    {12, 0.019f, {0.043f, 0.027f, 0.021f}, {58, 60, 35}, {48, 50, 30}, 0.0093f},  // ring
    {16, 0.037f, {0.034f, 0.021f, 0.018f}, {60, 60, 35}, {50, 50, 30}, 0.0085f},  // pinky
};
constexpr float kThumbLengths[3] = {0.045f, 0.032f, 0.027f};
constexpr float kThumbBendRight[2] = {25, 20};
constexpr float kThumbBendLeft[2] = {15, 15};

// A finger segment's rest, local to the previous one: one length along, bent toward the palm.
Transform3D phalanx(float parent_length, float bend_degrees, float side) {
  return {eng::basis_from_axis_angle({0, 0, -side}, glm::radians(bend_degrees)),
          Vector3(0, parent_length, 0)};
}

void add_hand(RigSkeleton& sk, const ArmNames& names, HandSide side, const Transform3D& hand_pose) {
  const float s = side == HandSide::Right ? 1.0f : -1.0f;
  const int ctrl = sk.add(names.ctrl, sk.at(kRoot), hand_pose);
  const int hand = sk.add(names.hand, ctrl, Transform3D());
  for (const FingerSpec& f : kFingerSpecs) {
    // Metacarpal in the hand, from near the wrist to the knuckle.
    const Vector3 base(0, 0.015f, f.across * 0.5f), knuckle(0, 0.09f, f.across);
    const Transform3D meta = frame_xy(base, {1, 0, 0}, knuckle - base);
    int parent = sk.add(finger_bone(names, f.first), hand, meta);
    float length = glm::length(knuckle - base);
    const float* bends = side == HandSide::Right ? f.bend_right : f.bend_left;
    for (int k = 0; k < 3; ++k) {
      parent = sk.add(finger_bone(names, f.first + 1 + k), parent, phalanx(length, bends[k], s));
      length = f.lengths[k];
    }
  }
  // The thumb leaves the palm side toward the thumb's edge and curls across the palm.
  const Vector3 flexion = Vector3(s * 0.7f, 0.2f, 0.7f);
  int parent =
      sk.add(finger_bone(names, 20), hand,
             frame_xy({s * 0.012f, 0.02f, -0.022f}, flexion * s, {s * 0.45f, 0.6f, -0.65f}));
  const float* bends = side == HandSide::Right ? kThumbBendRight : kThumbBendLeft;
  for (int k = 0; k < 2; ++k)
    parent = sk.add(finger_bone(names, 21 + k), parent, phalanx(kThumbLengths[k], bends[k], s));
}

// The arm chain solved to reach the hand's wrist, elbow toward the pole; +X of every chain
// bone follows the hand's +X (the twist reference), so the rest has no twist.
void add_arm(RigSkeleton& sk, const ArmNames& names, const Vector3& clavicle_root,
             const Vector3& shoulder, const Vector3& pole, const Transform3D& hand_pose) {
  const Vector3 wrist = hand_pose.origin;
  const float d = glm::length(wrist - shoulder);
  if (d >= kUpperArm + kForearm) {
    std::fprintf(stderr, "assetgen: the arms rig cannot reach its %s rest grip\n", names.hand);
    std::abort();
  }
  const Vector3 u = glm::normalize(wrist - shoulder);
  Vector3 v = (pole - shoulder) - u * glm::dot(pole - shoulder, u);
  v = glm::normalize(v);
  const float cos_a = (kUpperArm * kUpperArm + d * d - kForearm * kForearm) / (2 * kUpperArm * d);
  const Vector3 elbow = shoulder + kUpperArm * (u * cos_a + v * std::sqrt(1 - cos_a * cos_a));
  const Vector3 twist_x = hand_pose.basis[0];

  const int root = sk.at(kRoot);
  const int clavicle = sk.add_global(names.clavicle, root,
                                     frame_xy(clavicle_root, twist_x, shoulder - clavicle_root));
  const int upper =
      sk.add_global(names.upper, clavicle, frame_xy(shoulder, twist_x, elbow - shoulder));
  int parent = sk.add_global(names.lower, upper, frame_xy(elbow, twist_x, wrist - elbow));
  for (int i = 0; i < 3; ++i) {
    parent = sk.add_global(
        names.twist[i], parent,
        frame_xy(elbow + (wrist - elbow) * (0.25f * (i + 1)), twist_x, wrist - elbow));
  }
  sk.add_global(names.tip, parent, frame_xy(wrist, twist_x, wrist - elbow));
}

RigSkeleton build_skeleton() {
  const Layout& l = layout();
  RigSkeleton sk;
  sk.add(kRoot, -1, Transform3D());
  add_arm(sk, kLeft, {-0.02f, -0.22f, -0.08f}, l.left_shoulder, l.left_pole, l.left_hand);
  add_arm(sk, kRight, {0.12f, -0.22f, 0.0f}, l.right_shoulder, l.right_pole, l.right_hand);
  add_hand(sk, kLeft, HandSide::Left, l.left_hand);
  add_hand(sk, kRight, HandSide::Right, l.right_hand);
  // The rifle bone looks along the barrel with the muzzle 0.726 ahead; up is its +Z.
  const Vector3 barrel = l.rifle.basis * Vector3(0, 0, -1), up = l.rifle.basis * Vector3(0, 1, 0);
  const Vector3 muzzle = rifle_point({0, 0.072f, -0.64f});
  const Transform3D body(Basis(glm::cross(barrel, up), barrel, up),
                         muzzle - barrel * kMuzzleInRifleBone.y - up * kMuzzleInRifleBone.z);
  const int rifle = sk.add_global(kRifleBone, sk.at(kRoot), body);
  sk.add_global(kMagazineBone, rifle, Transform3D(body.basis, rifle_point({0, 0.034f, -0.06f})));
  sk.add_global(kBoltBone, rifle, Transform3D(body.basis, rifle_point({0.03f, 0.09f, -0.12f})));
  return sk;
}

// The sleeves and the gloved hands in one "arms" surface: the outfits split it into sleeves
// and gloves by the weights of the hand and finger bones.
eng::Ref<eng::Mesh> build_arms_mesh(const RigSkeleton& sk) {
  SurfaceBuilder b(0.25f);
  auto at = [&](const std::string& name) { return sk.global_rest(sk.at(name)); };
  auto limb = [&](const Vector3& a, const Vector3& c, float radius, const std::string& bone) {
    b.add(capsule(radius, glm::length(c - a) + radius), segment_frame(a, c), sk.at(bone));
  };
  for (const ArmNames* arm : {&kRight, &kLeft}) {
    const Vector3 shoulder = at(arm->upper).origin, elbow = at(arm->lower).origin,
                  wrist = at(arm->tip).origin;
    limb(shoulder, elbow, 0.05f, arm->upper);
    // The forearm in quarters, each on the bone that twists it.
    const char* quarters[4] = {arm->lower, arm->twist[0], arm->twist[1], arm->twist[2]};
    for (int q = 0; q < 4; ++q) {
      limb(elbow + (wrist - elbow) * (q * 0.25f), elbow + (wrist - elbow) * ((q + 1) * 0.25f),
           0.043f - 0.003f * q, quarters[q]);
    }
    const Transform3D hand = at(arm->hand);
    b.add(box({0.03f, 0.095f, 0.085f}), hand * Transform3D(Vector3(0, 0.048f, 0.006f)),
          sk.at(arm->hand));
    for (int n = 4; n <= 22; ++n) {
      if (n % 4 == 0 && n != 20) continue;  // metacarpals sit inside the palm
      const std::string name = finger_bone(*arm, n);
      const Transform3D g = at(name);
      const bool last = n == 7 || n == 11 || n == 15 || n == 19 || n == 22;
      // A segment reaches its child, or one length along itself for the finger's tip.
      const float length = last
                               ? (n == 22 ? kThumbLengths[2] : kFingerSpecs[(n - 4) / 4].lengths[2])
                               : glm::length(at(finger_bone(*arm, n + 1)).origin - g.origin);
      limb(g.origin, g.xform(Vector3(0, length, 0)), n >= 20 ? 0.0115f : 0.009f, name);
    }
  }
  return single_surface_mesh("Arms", b.build(),
                             make_material("arms", eng::Color(0.2f, 0.23f, 0.18f), 0.85f));
}

// The rifle's meshes skinned to its bones: the body (with the charging handle on the bolt
// bone) and the magazine.
void add_rifle_meshes(SkinnedModel& model) {
  const RigSkeleton& sk = model.skeleton;
  const ModelNode rifle = build_rifle();
  const Transform3D& place = layout().rifle;
  std::vector<std::pair<eng::Ref<eng::Material>, SurfaceBuilder>> body, magazine;
  auto append = [](auto& surfaces, const eng::Ref<eng::Material>& m, const eng::SurfaceArrays& a,
                   const Transform3D& at, int bone) {
    auto it =
        std::find_if(surfaces.begin(), surfaces.end(), [&](const auto& s) { return s.first == m; });
    if (it == surfaces.end()) {
      surfaces.emplace_back(m, SurfaceBuilder(0.25f));
      it = surfaces.end() - 1;
    }
    it->second.add(a, at, bone, SurfaceBuilder::Uv::Keep);
  };
  for (const ModelNode& part : rifle.children) {
    const bool is_magazine = part.name == "Magazine";
    for (int s = 0; s < part.mesh->get_surface_count(); ++s) {
      append(is_magazine ? magazine : body, part.mesh->surface_get_material(s),
             part.mesh->surface_get_arrays(s), place * part.transform,
             sk.at(is_magazine ? kMagazineBone : kRifleBone));
    }
  }
  const eng::Ref<eng::Material> ak = body.front().first;
  append(body, ak, box({0.02f, 0.012f, 0.014f}),
         place * Transform3D(Vector3(0.035f, 0.09f, -0.12f)), sk.at(kBoltBone));
  for (auto [name, surfaces] : {std::pair{"Object_97", &body}, std::pair{"Object_99", &magazine}}) {
    auto mesh = eng::make_ref<eng::Mesh>();
    mesh->resource_name = name;
    for (const auto& [material, builder] : *surfaces) {
      mesh->add_surface(eng::PrimitiveType::Triangles, builder.build(), material,
                        material->resource_name);
    }
    model.meshes.push_back({name, mesh});
  }
}

}  // namespace

SkinnedModel build_arms_rig() {
  SkinnedModel model;
  model.name = "Arms";
  model.skeleton = build_skeleton();
  model.meshes.push_back({"Arms", build_arms_mesh(model.skeleton)});
  add_rifle_meshes(model);
  model.clips = build_arms_clips(model.skeleton);
  return model;
}

}  // namespace assetgen
