#include "tools/assetgen/humanoid.h"

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "tools/assetgen/geometry.h"

namespace assetgen {

namespace {

// ---- proportions (model frame, metres)

struct Joint {
  const char* name;
  const char* parent;
  Vector3 at;
};

// Centre line, parents first.
constexpr Joint kTrunk[] = {
    {"Hips", nullptr, {0, 0.98f, 0}},     {"Spine", "Hips", {0, 1.07f, 0}},
    {"Spine1", "Spine", {0, 1.18f, 0}},   {"Spine2", "Spine1", {0, 1.30f, 0}},
    {"Neck", "Spine2", {0, 1.47f, 0}},  // the head bone stays below the standing head height
    {"Head", "Neck", {0, 1.515f, 0.01f}}, {"HeadTop_End", "Head", {0, 1.74f, 0.01f}},
};

// One side, written for the left (+X); the right side mirrors x. "%" stands for the side word.
constexpr Joint kEye = {"%Eye", "Head", {0.032f, 1.615f, 0.09f}};
constexpr Joint kShoulder = {"%Shoulder", "Spine2", {0.05f, 1.42f, 0.01f}};
constexpr Joint kArm = {"%Arm", "%Shoulder", {0.16f, 1.42f, 0.03f}};
constexpr Joint kLeg[] = {
    {"%UpLeg", "Hips", {0.09f, 0.93f, 0}},           {"%Leg", "%UpLeg", {0.09f, 0.50f, 0.01f}},
    {"%Foot", "%Leg", {0.09f, 0.08f, -0.02f}},       {"%ToeBase", "%Foot", {0.09f, 0.02f, 0.12f}},
    {"%Toe_End", "%ToeBase", {0.09f, 0.02f, 0.20f}},
};

// Arms hang in an A-pose; lengths chosen so both hands reach every gun's grips (tested).
constexpr float kUpperArm = 0.32f;
constexpr float kForearm = 0.29f;
constexpr float kArmDropDegrees = 52.0f;   // below the horizontal
constexpr float kElbowBendDegrees = 8.0f;  // forearm tipped forward: a relaxed elbow

// Fingers in the hand frame: F along the hand, S across toward the thumb, P out of the palm.
struct Finger {
  const char* word;
  Vector3 knuckle;    // (F, S, P)
  Vector3 direction;  // (F, S, P), of the straight first segment
  float lengths[3];
  float curl_degrees[3];  // bend toward the palm at joints 1, 2 and 3 (cumulative)
  float radius;
};
constexpr Finger kFingers[] = {
    {"Thumb",
     {0.022f, 0.024f, 0.014f},
     {0.55f, 0.65f, 0.5f},
     {0.036f, 0.031f, 0.026f},
     {4, 8, 8},
     0.0115f},
    {"Index", {0.086f, 0.025f, 0}, {1, 0.06f, 0}, {0.042f, 0.026f, 0.021f}, {6, 12, 10}, 0.0095f},
    {"Middle", {0.09f, 0.002f, 0}, {1, 0, 0}, {0.046f, 0.029f, 0.022f}, {6, 12, 10}, 0.0098f},
    {"Ring", {0.086f, -0.02f, 0}, {1, -0.05f, 0}, {0.043f, 0.027f, 0.021f}, {7, 13, 10}, 0.0093f},
    {"Pinky", {0.078f, -0.039f, 0}, {1, -0.12f, 0}, {0.034f, 0.021f, 0.018f}, {8, 14, 10}, 0.0085f},
};

std::string sided(const char* pattern, const char* side) {
  std::string s(pattern);
  if (const size_t at = s.find('%'); at != std::string::npos) s.replace(at, 1, side);
  return s;
}

Vector3 mirrored(Vector3 p, float side_x) { return {p.x * side_x, p.y, p.z}; }

Vector3 rotate(const Vector3& v, const Vector3& axis, float degrees) {
  return eng::basis_from_axis_angle(glm::normalize(axis), glm::radians(degrees)) * v;
}

// ---- skeleton

struct HandFrame {
  Vector3 wrist, f, s, p;
  Vector3 at(const Vector3& fsp) const { return wrist + f * fsp.x + s * fsp.y + p * fsp.z; }
  Vector3 dir(const Vector3& fsp) const {
    return glm::normalize(f * fsp.x + s * fsp.y + p * fsp.z);
  }
};

struct Side {
  const char* word;
  float x;  // +1 left, -1 right
  Vector3 shoulder, elbow, wrist;
  HandFrame hand;
};

Side make_side(const char* word, float x) {
  Side side{word, x, {}, {}, {}, {}};
  side.shoulder = mirrored(kArm.at, x);
  const float drop = glm::radians(kArmDropDegrees);
  const Vector3 upper_dir(x * std::cos(drop), -std::sin(drop), 0.0f);
  // The forearm tips forward about the axis across the arm.
  const Vector3 fore_dir =
      rotate(upper_dir, glm::cross(upper_dir, Vector3(0, 0, 1)), kElbowBendDegrees);
  side.elbow = side.shoulder + upper_dir * kUpperArm;
  side.wrist = side.elbow + fore_dir * kForearm;
  // Palms face the thighs, thumbs forward.
  HandFrame& h = side.hand;
  h.wrist = side.wrist;
  h.f = fore_dir;
  h.s = glm::normalize(Vector3(0, 0, 1) - h.f * h.f.z);
  const Vector3 inward(-x, 0, 0);
  h.p = glm::normalize(inward - h.f * glm::dot(inward, h.f) - h.s * glm::dot(inward, h.s));
  return side;
}

// Joint positions of one finger, knuckle to tip.
std::array<Vector3, 4> finger_joints(const HandFrame& h, const Finger& finger) {
  std::array<Vector3, 4> j{};
  j[0] = h.at(finger.knuckle);
  const Vector3 straight = h.dir(finger.direction);
  // Fingers curl toward the palm; the thumb also across it.
  const Vector3 toward =
      std::string_view(finger.word) == "Thumb" ? glm::normalize(h.p - 0.6f * h.s) : h.p;
  const Vector3 axis = glm::cross(straight, toward);
  float bend = 0.0f;
  for (int k = 0; k < 3; ++k) {
    bend += finger.curl_degrees[k];
    j[k + 1] = j[k] + rotate(straight, axis, bend) * finger.lengths[k];
  }
  return j;
}

// Bones are placed by position only: every global rest rotation is the identity.
class SkeletonWriter {
 public:
  explicit SkeletonWriter(RigSkeleton& skeleton) : skeleton_(skeleton) {}
  void add(const std::string& name, const std::string& parent, const Vector3& at_metres) {
    const int p = parent.empty() ? -1 : skeleton_.at(parent);
    skeleton_.add_global(name, p, Transform3D(at_metres * kFighterUnitsPerMetre));
    at_[name] = at_metres;
  }
  Vector3 at(const std::string& name) const { return at_.at(name); }

 private:
  RigSkeleton& skeleton_;
  std::map<std::string, Vector3> at_;
};

void build_skeleton(SkeletonWriter& w, const Side (&sides)[2]) {
  for (const Joint& j : kTrunk) w.add(j.name, j.parent ? j.parent : "", j.at);
  for (const Side& s : sides) w.add(sided(kEye.name, s.word), kEye.parent, mirrored(kEye.at, s.x));
  for (const Side& s : sides) {
    w.add(sided(kShoulder.name, s.word), kShoulder.parent, mirrored(kShoulder.at, s.x));
    w.add(sided(kArm.name, s.word), sided(kArm.parent, s.word), s.shoulder);
    w.add(sided("%ForeArm", s.word), sided("%Arm", s.word), s.elbow);
    const std::string hand = sided("%Hand", s.word);
    w.add(hand, sided("%ForeArm", s.word), s.wrist);
    for (const Finger& f : kFingers) {
      const std::array<Vector3, 4> j = finger_joints(s.hand, f);
      std::string parent = hand;
      for (int k = 0; k < 4; ++k) {
        const std::string name = hand + f.word + std::to_string(k + 1);
        w.add(name, parent, j[k]);
        parent = name;
      }
    }
  }
  for (const Side& s : sides) {
    for (const Joint& j : kLeg)
      w.add(sided(j.name, s.word), sided(j.parent, s.word), mirrored(j.at, s.x));
  }
}

// ---- surfaces

struct Surfaces {
  std::map<std::string, SurfaceBuilder> by_material;
  SurfaceBuilder& operator[](const std::string& material) { return by_material[material]; }
};

// A limb segment from joint a to joint b, overlapping a little past both joints.
void limb(SurfaceBuilder& out, const Vector3& a, const Vector3& b, float radius, int bone) {
  out.add(capsule(radius, glm::length(b - a) + radius), segment_frame(a, b), bone);
}

void build_surfaces(Surfaces& s, const RigSkeleton& sk, const SkeletonWriter& w,
                    const Side (&sides)[2]) {
  auto bone = [&](const std::string& name) { return sk.at(name); };
  auto at = [&](const std::string& name) { return w.at(name); };
  auto blob = [&](const std::string& material, const Vector3& centre, const Vector3& radii,
                  const std::string& b, bool upper_half = false) {
    s[material].add(ellipsoid(radii, upper_half), Transform3D(centre), bone(b));
  };
  auto block = [&](const std::string& material, const Transform3D& place, const Vector3& size,
                   const std::string& b) { s[material].add(box(size), place, bone(b)); };

  // Torso: overlapping shells, each on one spine bone, so that nothing opens when the
  // first-person view collapses the head, the shoulders and the arms.
  blob("jumpsuit", {0, 0.95f, 0}, {0.165f, 0.11f, 0.115f}, "Hips");
  blob("jumpsuit", {0, 1.10f, 0}, {0.15f, 0.1f, 0.105f}, "Spine");
  blob("jumpsuit", {0, 1.23f, 0}, {0.165f, 0.105f, 0.115f}, "Spine1");
  blob("jumpsuit", {0, 1.36f, 0}, {0.19f, 0.11f, 0.125f}, "Spine2");
  limb(s["jumpsuit"], at("Neck") - Vector3(0, 0.02f, 0), at("Head"), 0.05f, bone("Neck"));

  // Head and gear.
  blob("face", {0, 1.612f, 0.012f}, {0.083f, 0.108f, 0.094f}, "Head");
  blob("material", {0, 1.652f, 0}, {0.108f, 0.092f, 0.118f}, "Head", true);
  block("Material.001", Transform3D(Vector3(0, 1.618f, 0.1f)), {0.15f, 0.045f, 0.03f}, "Head");
  for (const Side& side : sides) {
    s["Headphones"].add(
        cylinder(0.038f, 0.035f),
        segment_frame({side.x * 0.08f, 1.6f, 0}, {side.x * 0.115f, 1.6f, 0}, {0, 0, 1}),
        bone("Head"));
  }
  block("plate", Transform3D(Vector3(0, 1.31f, 0.118f)), {0.3f, 0.22f, 0.04f}, "Spine2");
  block("plate", Transform3D(Vector3(0, 1.31f, -0.118f)), {0.3f, 0.22f, 0.035f}, "Spine2");

  for (const Side& side : sides) {
    const std::string word = side.word;
    // Arms and shoulder pads.
    limb(s["jumpsuit"], side.shoulder, side.elbow, 0.052f, bone(word + "Arm"));
    limb(s["jumpsuit"], side.elbow, side.wrist, 0.043f, bone(word + "ForeArm"));
    const Vector3 along = glm::normalize(side.elbow - side.shoulder);
    const Vector3 up = glm::normalize(glm::cross(Vector3(0, 0, side.x), along));
    block("ShoulderPads", frame_yz(side.shoulder + along * 0.05f + up * 0.05f, up, {0, 0, 1}),
          {0.12f, 0.035f, 0.12f}, word + "Arm");

    // Gloves: the palm and every finger segment on its own bone.
    const HandFrame& h = side.hand;
    block("gloves", Transform3D(Basis(h.s, h.f, h.p), h.at({0.048f, -0.004f, 0})),
          {0.085f, 0.095f, 0.032f}, word + "Hand");
    for (const Finger& f : kFingers) {
      for (int k = 1; k <= 3; ++k) {
        const std::string name = word + "Hand" + f.word + std::to_string(k);
        const std::string next = word + "Hand" + f.word + std::to_string(k + 1);
        limb(s["gloves"], at(name), at(next), f.radius, bone(name));
      }
    }

    // Legs and boots.
    limb(s["jumpsuit"], at(word + "UpLeg"), at(word + "Leg"), 0.078f, bone(word + "UpLeg"));
    limb(s["jumpsuit"], at(word + "Leg"), at(word + "Foot") + Vector3(0, 0.06f, 0), 0.058f,
         bone(word + "Leg"));
    const float x = side.x * 0.09f;
    s["boots"].add(cylinder(0.062f, 0.12f), Transform3D(Vector3(x, 0.15f, -0.01f)),
                   bone(word + "Leg"));
    block("boots", Transform3D(Vector3(x, 0.06f, 0.03f)), {0.105f, 0.12f, 0.21f}, word + "Foot");
    block("boots", Transform3D(Vector3(x, 0.035f, 0.165f)), {0.1f, 0.07f, 0.1f}, word + "ToeBase");
  }
}

}  // namespace

SkinnedModel build_humanoid() {
  SkinnedModel model;
  model.name = "Fighter";
  model.skeleton_in_model =
      Transform3D(eng::basis_from_scale(Vector3(1.0f / kFighterUnitsPerMetre)), Vector3(0));

  const Side sides[2] = {make_side("Left", 1.0f), make_side("Right", -1.0f)};
  SkeletonWriter writer(model.skeleton);
  build_skeleton(writer, sides);

  Surfaces surfaces;
  build_surfaces(surfaces, model.skeleton, writer, sides);

  // Surface order and colours. "arms" is deliberately absent: it names the first-person
  // sleeves, whose outfit materials are scaled for metre-sized meshes.
  struct Look {
    const char* material;
    eng::Color colour;
    float roughness;
  };
  static const Look kLooks[] = {
      {"jumpsuit", {0.3f, 0.33f, 0.25f}, 0.85f},     {"gloves", {0.12f, 0.12f, 0.11f}, 0.8f},
      {"boots", {0.1f, 0.08f, 0.06f}, 0.75f},        {"face", {0.78f, 0.6f, 0.5f}, 0.7f},
      {"plate", {0.24f, 0.26f, 0.21f}, 0.6f},        {"ShoulderPads", {0.26f, 0.28f, 0.22f}, 0.65f},
      {"material", {0.27f, 0.29f, 0.23f}, 0.55f},    {"Headphones", {0.09f, 0.09f, 0.1f}, 0.5f},
      {"Material.001", {0.08f, 0.1f, 0.12f}, 0.15f},
  };
  auto body = eng::make_ref<eng::Mesh>();
  body->resource_name = "Body";
  const Transform3D to_units(eng::basis_from_scale(Vector3(kFighterUnitsPerMetre)), Vector3(0));
  for (const Look& look : kLooks) {
    SurfaceBuilder& b = surfaces[look.material];
    b.transform_all(to_units);
    body->add_surface(eng::PrimitiveType::Triangles, b.build(),
                      make_material(look.material, look.colour, look.roughness), look.material);
  }
  model.meshes.push_back({"Body", body});
  return model;
}

}  // namespace assetgen
