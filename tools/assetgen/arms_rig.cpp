#include "tools/assetgen/arms_rig.h"

#include <cmath>
#include <cstdio>

#include "tools/assetgen/arms_layout.h"
#include "tools/assetgen/geometry.h"
#include "tools/assetgen/limbs.h"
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

GrenadeViewPlace first_person_grenade_place() {
  GrenadeViewPlace p;
  // Low and a little right of the middle, so that the long throw's cocked arm stays at the
  // picture's right edge.
  p.holder = Transform3D(Vector3(0.08f, -0.2f, -0.42f));
  // The palm on the lever's side of the body, a little behind it, the fingers round its front.
  p.right_hand = arms_hand_pose(HandSide::Right, {0.034f, -0.004f, 0.008f}, {-1.0f, 0.0f, -0.3f},
                                {0.15f, -0.3f, -0.94f});
  // Out of view below the left of the picture, already turned as it will hook the ring.
  const Vector3 back = glm::normalize(Vector3(-0.15f, 0.9f, 0.4f));
  Vector3 fingers(0.85f, 0.25f, -0.45f);
  fingers = glm::normalize(fingers - back * glm::dot(fingers, back));
  p.left_hand =
      Transform3D(Basis(back, fingers, glm::cross(back, fingers)), Vector3(-0.12f, -0.42f, -0.3f));
  p.right_pole = Vector3(0.55f, -0.6f, 0.0f);
  p.left_pole = Vector3(-0.4f, -0.7f, -0.3f);
  return p;
}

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
// and gloves by the weights of the hand and finger bones. Each arm is one tube from behind the
// shoulder to the wrist, its weights crossing the elbow and spreading the forearm's twist over
// the three twist bones; each glove a palm and five fingers, weighted across their joints.
eng::Ref<eng::Mesh> build_arms_mesh(const RigSkeleton& sk) {
  SurfaceBuilder b(0.25f);
  auto at = [&](const std::string& name) { return sk.global_rest(sk.at(name)); };
  for (const ArmNames* arm : {&kRight, &kLeft}) {
    const Transform3D hand = at(arm->hand);
    const Vector3 shoulder = at(arm->upper).origin, elbow = at(arm->lower).origin,
                  wrist = at(arm->tip).origin;
    LimbPath sleeve;
    sleeve.joints = {{shoulder - glm::normalize(elbow - shoulder) * 0.06f, sk.at(arm->clavicle)},
                     {shoulder, sk.at(arm->upper)},
                     {elbow, sk.at(arm->lower)}};
    for (int i = 0; i < 3; ++i)
      sleeve.joints.push_back({at(arm->twist[i]).origin, sk.at(arm->twist[i])});
    sleeve.joints.push_back({wrist - glm::normalize(wrist - elbow) * 0.006f, -1});
    sleeve.blend = 0.035f;
    sleeve.spacing = 0.018f;
    // Shares of the whole sleeve: the shoulder at about 0.09, the elbow at 0.55.
    const auto sleeve_profile = keyed_profile({{0.0f, 0.05f, 0.05f},
                                               {0.12f, 0.053f, 0.052f},
                                               {0.4f, 0.048f, 0.046f},
                                               {0.55f, 0.043f, 0.042f},
                                               {0.65f, 0.046f, 0.043f},
                                               {0.88f, 0.037f, 0.033f},
                                               {0.96f, 0.035f, 0.031f},
                                               {1.0f, 0.038f, 0.034f}});
    b.add_skinned(loft(sleeve.rings(sleeve_profile, hand.basis[0]), 18, Cap::Round, Cap::Round));

    // The palm from inside the cuff to the knuckles, across the hand's Z, its thickness on X.
    const Vector3 z = glm::normalize(hand.basis[2]);
    LimbPath palm;
    palm.joints = {{hand.xform({0, 0, 0.0065f}), sk.at(arm->hand)},
                   {hand.xform({0, 0.083f, 0.0065f}), -1}};
    palm.root_bone = sk.at(arm->twist[2]);
    palm.root_blend = 0.015f;
    palm.lead_in = 0.022f;
    palm.spacing = 0.01f;
    const auto palm_profile = [](float s, float) {
      const float t = eng::smoothstep(-0.022f, 0.083f, s);
      return LimbPath::Section{{glm::mix(0.028f, 0.043f, t), glm::mix(0.021f, 0.0155f, t)}, 3.0f};
    };
    b.add_skinned(loft(palm.rings(palm_profile, z), 20, Cap::Round, Cap::Round));

    // Fingers: each from inside the palm over its three segments to a round tip.
    auto finger = [&](int first, int count, float tip_length, float radius, float base_scale,
                      int root) {
      LimbPath f;
      for (int k = 0; k < count; ++k) {
        f.joints.push_back(
            {at(finger_bone(*arm, first + k)).origin, sk.at(finger_bone(*arm, first + k))});
      }
      const Transform3D last = at(finger_bone(*arm, first + count - 1));
      f.joints.push_back({last.xform(Vector3(0, tip_length - radius * 0.85f, 0)), -1});
      f.root_bone = root;
      f.root_blend = 0.006f;
      f.lead_in = 0.012f;
      f.blend = 0.005f;
      f.spacing = 0.007f;
      const auto profile = keyed_profile({{0.0f, radius * base_scale, radius * 0.92f * base_scale},
                                          {0.35f, radius * 0.98f, radius * 0.88f},
                                          {1.0f, radius * 0.82f, radius * 0.74f}});
      b.add_skinned(loft(f.rings(profile, z), 12, Cap::Round, Cap::Round));
    };
    for (const FingerSpec& spec : kFingerSpecs) {
      finger(spec.first + 1, 3, spec.lengths[2], spec.radius, 1.05f,
             sk.at(finger_bone(*arm, spec.first)));
    }
    finger(20, 3, kThumbLengths[2], 0.0115f, 1.4f, sk.at(arm->hand));
  }
  return single_surface_mesh("Arms", b.build(),
                             make_material("arms", eng::Color(0.26f, 0.29f, 0.22f), 0.85f));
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
  // The rifle's line of sight rides its bone, so it follows the clips.
  const int rifle = model.skeleton.at(kRifleBone);
  model.markers.push_back(
      {"Sight", kRifleBone,
       model.skeleton.global_rest(rifle).inverse() * layout().rifle * rifle_sight()});
  model.clips = build_arms_clips(model.skeleton);
  return model;
}

}  // namespace assetgen
