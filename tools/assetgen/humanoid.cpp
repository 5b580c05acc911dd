#include "tools/assetgen/humanoid.h"

#include <array>
#include <cmath>
#include <map>
#include <string>

#include "tools/assetgen/geometry.h"
#include "tools/assetgen/limbs.h"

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
//
// Every limb is one lofted tube through its joints (limbs.h), weighted across each joint; the
// torso is one tube up the spine. Nothing that the first-person view collapses (head, neck,
// shoulders, arms) weighs on the torso's front.

struct Surfaces {
  std::map<std::string, SurfaceBuilder> by_material;
  SurfaceBuilder& operator[](const std::string& material) { return by_material[material]; }
};

// A section of fixed half sizes.
LimbPath::Profile constant(float x, float z, float exponent = 2.0f) {
  return [=](float, float) { return LimbPath::Section{{x, z}, exponent}; };
}

// The head's skin: an ellipsoid shaped by the brow, eye sockets, cheekbones, nose, mouth, jaw
// and chin, in the model's frame; rigid on the head.
eng::SurfaceArrays sculpted_head(const Vector3& centre, const Vector3& radii) {
  constexpr int kColumns = 48, kRows = 36;
  eng::SurfaceArrays a;
  auto gauss = [](float d, float sigma) { return std::exp(-(d * d) / (2 * sigma * sigma)); };
  for (int r = 0; r <= kRows; ++r) {
    const float lat = static_cast<float>(eng::PI) * r / kRows;  // 0 at the crown
    for (int c = 0; c < kColumns; ++c) {
      const float lon = 2.0f * static_cast<float>(eng::PI) * c / kColumns;  // 0 facing +Z
      const Vector3 d(std::sin(lat) * std::sin(lon), std::cos(lat), std::sin(lat) * std::cos(lon));
      Vector3 p = centre + d * radii;
      // Features by the point's side and height from the centre (the eyes are at +0.003).
      const float x = p.x - centre.x, y = p.y - centre.y;
      const float front = eng::smoothstep(0.3f, 0.8f, d.z);
      // The nose: a ridge from under the brow growing to its tip 4.5 cm below the eyes, with
      // wings either side of the tip.
      const float ridge = y > -0.045f
                              ? (0.005f + 0.015f * eng::clamp((-0.005f - y) / 0.04f, 0.0f, 1.0f)) *
                                    gauss(std::max(y + 0.005f, 0.0f), 0.01f)
                              : 0.02f * gauss(y + 0.045f, 0.006f);
      float forward = ridge * gauss(x, 0.0095f);
      forward += 0.006f * gauss(std::abs(x) - 0.013f, 0.006f) * gauss(y + 0.043f, 0.006f);
      forward += 0.005f * gauss(x, 0.018f) * gauss(y + 0.068f, 0.004f);  // upper lip
      forward += 0.004f * gauss(x, 0.016f) * gauss(y + 0.08f, 0.004f);   // lower lip
      forward -= 0.003f * gauss(x, 0.02f) * gauss(y + 0.088f, 0.003f);   // under the lip
      forward += 0.008f * gauss(x, 0.016f) * gauss(y + 0.097f, 0.009f);  // chin
      const float cheeks = 0.007f * gauss(std::abs(x) - 0.047f, 0.012f) * gauss(y + 0.022f, 0.014f);
      // The jaw narrows below the cheekbones; the skull is fuller behind.
      const float jaw = eng::smoothstep(-0.03f, -0.1f, y);
      p.x = centre.x + x * (1.0f - 0.12f * jaw);
      p.z += -0.008f * eng::smoothstep(-0.3f, -0.8f, d.z) * (1.0f - jaw);
      p.z += forward * front;
      p += d * (cheeks * front);
      a.positions.push_back(p);
      a.uvs.push_back({static_cast<float>(c) / kColumns, static_cast<float>(r) / kRows});
    }
  }
  // Rows 0 and kRows are the poles: their columns share one point each.
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const int c1 = (c + 1) % kColumns;
      const int i00 = r * kColumns + c, i01 = r * kColumns + c1;
      const int i10 = (r + 1) * kColumns + c, i11 = (r + 1) * kColumns + c1;
      if (r > 0) a.indices.insert(a.indices.end(), {i00, i10, i01});
      if (r + 1 < kRows) a.indices.insert(a.indices.end(), {i01, i10, i11});
    }
  }
  a.normals = eng::generate_normals(a);
  return a;
}

void build_surfaces(Surfaces& s, const RigSkeleton& sk, const SkeletonWriter& w,
                    const Side (&sides)[2]) {
  auto bone = [&](const std::string& name) { return sk.at(name); };
  auto at = [&](const std::string& name) { return w.at(name); };
  auto skinned = [&](const std::string& material, const eng::SurfaceArrays& part) {
    s[material].add_skinned(part);
  };
  auto rigid = [&](const std::string& material, const eng::SurfaceArrays& part,
                   const Transform3D& place,
                   const std::string& b) { s[material].add(part, place, bone(b)); };

  // Torso: one tube from the crotch to the base of the neck, crossing from the hips up the
  // spine.
  LimbPath torso;
  torso.joints = {{{0, 0.86f, 0}, bone("Hips")},
                  {{0, 1.07f, 0}, bone("Spine")},
                  {{0, 1.18f, 0.003f}, bone("Spine1")},
                  {{0, 1.30f, 0.008f}, bone("Spine2")},
                  {{0, 1.49f, 0.0f}, -1}};
  torso.blend = 0.05f;
  torso.spacing = 0.025f;
  const auto torso_profile = keyed_profile({{0.0f, 0.115f, 0.085f},
                                            {0.111f, 0.158f, 0.104f},
                                            {0.19f, 0.164f, 0.11f},
                                            {0.333f, 0.15f, 0.1f},
                                            {0.413f, 0.142f, 0.097f},
                                            {0.508f, 0.15f, 0.103f},
                                            {0.619f, 0.163f, 0.112f},
                                            {0.73f, 0.174f, 0.119f},
                                            {0.825f, 0.18f, 0.12f},
                                            {0.905f, 0.165f, 0.108f},
                                            {0.952f, 0.125f, 0.085f},
                                            {1.0f, 0.07f, 0.06f}},
                                           2.6f);
  skinned("jumpsuit", loft(torso.rings(torso_profile, {1, 0, 0}), 28, Cap::Round, Cap::Flat));
  // The belt round the hips and the collar round the neck.
  LimbPath belt;
  belt.joints = {{{0, 0.93f, 0}, bone("Hips")}, {{0, 0.985f, 0}, -1}};
  belt.spacing = 0.02f;
  skinned("plate",
          loft(belt.rings(constant(0.168f, 0.115f, 2.6f), {1, 0, 0}), 28, Cap::Flat, Cap::Flat));

  // Neck skin from inside the collar into the head.
  LimbPath neck;
  neck.joints = {{{0, 1.40f, 0}, bone("Spine2")},
                 {at("Neck"), bone("Neck")},
                 {at("Head") + Vector3(0, 0, 0.002f), bone("Head")},
                 {{0, 1.56f, 0.012f}, -1}};
  neck.blend = 0.03f;
  neck.spacing = 0.015f;
  skinned(
      "face",
      loft(neck.rings(keyed_profile(
                          {{0.0f, 0.052f, 0.05f}, {0.45f, 0.048f, 0.046f}, {1.0f, 0.05f, 0.05f}}),
                      {1, 0, 0}),
           16, Cap::Round, Cap::Round));
  LimbPath collar;
  collar.joints = {{{0, 1.465f, 0.0f}, bone("Spine2")}, {{0, 1.505f, 0.004f}, -1}};
  collar.spacing = 0.0125f;
  skinned(
      "jumpsuit",
      loft(collar.rings(keyed_profile({{0.0f, 0.068f, 0.064f}, {1.0f, 0.058f, 0.056f}}), {1, 0, 0}),
           20, Cap::Round, Cap::Round));

  // Head and gear: the sculpted face under the helmet, the visor across the eyes, the
  // headphones on a band over the helmet.
  rigid("face", sculpted_head({0, 1.612f, 0.012f}, {0.081f, 0.106f, 0.093f}), Transform3D(),
        "Head");
  rigid("material", ellipsoid({0.108f, 0.092f, 0.118f}, true), Transform3D(Vector3(0, 1.652f, 0)),
        "Head");
  rigid("material", rounded_box({0.034f, 0.026f, 0.014f}, 0.005f),
        Transform3D(Vector3(0, 1.708f, 0.112f)), "Head");  // the mount at the helmet's front
  auto arc = [&](const Vector3& centre, float rx, float rz_or_ry, float from, float to,
                 bool vertical, const std::string& b) {
    LimbPath path;
    constexpr int kSteps = 14;
    for (int k = 0; k <= kSteps; ++k) {
      const float a = glm::radians(from + (to - from) * k / kSteps);
      const Vector3 p = vertical ? centre + Vector3(rx * std::cos(a), rz_or_ry * std::sin(a), 0)
                                 : centre + Vector3(rx * std::sin(a), 0, rz_or_ry * std::cos(a));
      path.joints.push_back({p, k < kSteps ? bone(b) : -1});
    }
    path.spacing = 0.012f;
    return path;
  };
  const LimbPath visor = arc({0, 1.617f, 0.012f}, 0.091f, 0.104f, -62.0f, 62.0f, false, "Head");
  skinned("Material.001", loft(visor.rings(constant(0.0235f, 0.0045f, 4.0f), {0, 1, 0}), 12,
                               Cap::Round, Cap::Round));
  const LimbPath band = arc({0, 1.6f, 0}, 0.113f, 0.146f, 8.0f, 172.0f, true, "Head");
  skinned("Headphones",
          loft(band.rings(constant(0.013f, 0.004f, 3.0f), {0, 0, 1}), 10, Cap::Round, Cap::Round));
  for (const Side& side : sides) {
    rigid("Headphones", cylinder(0.038f, 0.035f, 20),
          segment_frame({side.x * 0.08f, 1.6f, 0}, {side.x * 0.115f, 1.6f, 0}, {0, 0, 1}), "Head");
    rigid("Headphones", cylinder(0.028f, 0.01f, 16),
          segment_frame({side.x * 0.114f, 1.6f, 0}, {side.x * 0.124f, 1.6f, 0}, {0, 0, 1}), "Head");
  }

  // The plate carrier: front and back plates with pouches, on the chest.
  rigid("plate", rounded_box({0.3f, 0.22f, 0.04f}, 0.014f), Transform3D(Vector3(0, 1.31f, 0.124f)),
        "Spine2");
  rigid("plate", rounded_box({0.3f, 0.22f, 0.035f}, 0.012f),
        Transform3D(Vector3(0, 1.31f, -0.124f)), "Spine2");
  for (const float x : {-0.075f, 0.0f, 0.075f}) {
    rigid("plate", rounded_box({0.062f, 0.075f, 0.03f}, 0.01f),
          Transform3D(Vector3(x, 1.255f, 0.156f)), "Spine2");
  }

  for (const Side& side : sides) {
    const std::string word = side.word;
    // The arm: one tube from inside the shoulder to the wrist, its end tucked into the glove.
    const Vector3 along = glm::normalize(side.elbow - side.shoulder);
    LimbPath arm;
    // The deltoid's ring sits a little out and up from the joint, clear of the chest.
    arm.joints = {{side.shoulder - along * 0.04f - Vector3(0, 0.004f, 0), bone(word + "Shoulder")},
                  {side.shoulder + Vector3(side.x * 0.006f, 0.006f, 0), bone(word + "Arm")},
                  {side.elbow, bone(word + "ForeArm")},
                  {side.wrist - glm::normalize(side.wrist - side.elbow) * 0.008f, -1}};
    arm.blend = 0.04f;
    arm.spacing = 0.02f;
    const auto arm_profile = keyed_profile({{0.0f, 0.042f, 0.044f},
                                            {0.09f, 0.053f, 0.054f},
                                            {0.26f, 0.052f, 0.05f},
                                            {0.45f, 0.047f, 0.045f},
                                            {0.56f, 0.042f, 0.041f},
                                            {0.66f, 0.046f, 0.044f},
                                            {0.86f, 0.037f, 0.034f},
                                            {0.95f, 0.034f, 0.031f},
                                            {1.0f, 0.037f, 0.034f}});
    skinned("jumpsuit", loft(arm.rings(arm_profile, side.hand.s), 18, Cap::Round, Cap::Round));
    const Vector3 up = glm::normalize(glm::cross(Vector3(0, 0, side.x), along));
    rigid("ShoulderPads", rounded_box({0.13f, 0.03f, 0.13f}, 0.013f),
          frame_yz(side.shoulder + along * 0.035f + up * 0.056f, up, {0, 0, 1}), word + "Arm");

    // The glove: a palm from inside the sleeve's cuff to the knuckles, then each finger.
    const HandFrame& h = side.hand;
    LimbPath palm;
    palm.joints = {{h.at({0.0f, -0.007f, 0.0f}), bone(word + "Hand")},
                   {h.at({0.074f, -0.007f, -0.001f}), -1}};
    palm.root_bone = bone(word + "ForeArm");
    palm.root_blend = 0.015f;
    palm.lead_in = 0.022f;
    palm.spacing = 0.01f;
    const auto palm_profile = [](float s, float) {
      const float t = eng::smoothstep(-0.022f, 0.074f, s);
      return LimbPath::Section{{glm::mix(0.026f, 0.043f, t), glm::mix(0.021f, 0.015f, t)}, 3.0f};
    };
    skinned("gloves", loft(palm.rings(palm_profile, h.s), 20, Cap::Round, Cap::Round));
    for (const Finger& f : kFingers) {
      const std::string base = word + "Hand" + f.word;
      const bool thumb = std::string_view(f.word) == "Thumb";
      LimbPath finger;
      for (int k = 1; k <= 4; ++k)
        finger.joints.push_back(
            {at(base + std::to_string(k)), k < 4 ? bone(base + std::to_string(k)) : -1});
      // The round tip ends on the last joint.
      const Vector3 last = finger.joints[3].at - finger.joints[2].at;
      finger.joints[3].at -= glm::normalize(last) * f.radius * 0.85f;
      finger.root_bone = bone(word + "Hand");
      finger.root_blend = thumb ? 0.012f : 0.006f;
      finger.lead_in = thumb ? 0.016f : 0.012f;
      finger.blend = 0.005f;
      finger.spacing = 0.008f;
      const float r = f.radius;
      const auto profile = thumb ? keyed_profile({{0.0f, r * 1.45f, r * 1.2f},
                                                  {0.3f, r * 1.05f, r * 0.95f},
                                                  {1.0f, r * 0.85f, r * 0.78f}})
                                 : keyed_profile({{0.0f, r * 1.05f, r * 0.92f},
                                                  {0.5f, r * 0.95f, r * 0.85f},
                                                  {1.0f, r * 0.82f, r * 0.74f}});
      skinned("gloves", loft(finger.rings(profile, h.s), 10, Cap::Round, Cap::Round));
    }

    // The leg from inside the hips to the top of the boot.
    const Vector3 hip = at(word + "UpLeg"), knee = at(word + "Leg"), ankle = at(word + "Foot");
    LimbPath leg;
    leg.joints = {{hip + Vector3(-side.x * 0.005f, 0.07f, 0), bone("Hips")},
                  {hip, bone(word + "UpLeg")},
                  {knee, bone(word + "Leg")},
                  {glm::mix(knee, ankle, 0.78f), -1}};
    leg.blend = 0.055f;
    leg.spacing = 0.025f;
    const auto leg_profile = keyed_profile({{0.0f, 0.09f, 0.09f},
                                            {0.085f, 0.088f, 0.089f},
                                            {0.2f, 0.082f, 0.086f},
                                            {0.45f, 0.068f, 0.071f},
                                            {0.6f, 0.056f, 0.058f},
                                            {0.72f, 0.058f, 0.063f},
                                            {0.9f, 0.048f, 0.051f},
                                            {1.0f, 0.046f, 0.049f}});
    skinned("jumpsuit", loft(leg.rings(leg_profile, {1, 0, 0}), 20, Cap::Round, Cap::Round));

    // Boots: the shaft over the trouser's end down into the foot, then the foot from heel to
    // toe cap with its sole flat on the ground.
    const float x = side.x * 0.09f;
    LimbPath shaft;
    shaft.joints = {{glm::mix(knee, ankle, 0.6f), bone(word + "Leg")},
                    {ankle, bone(word + "Foot")},
                    {ankle - Vector3(0, 0.03f, 0), -1}};
    shaft.blend = 0.03f;
    shaft.spacing = 0.02f;
    skinned("boots", loft(shaft.rings(keyed_profile({{0.0f, 0.06f, 0.064f},
                                                     {0.15f, 0.057f, 0.061f},
                                                     {0.75f, 0.05f, 0.056f},
                                                     {1.0f, 0.05f, 0.056f}}),
                                      {1, 0, 0}),
                          18, Cap::Round, Cap::Round));
    constexpr float kFootHalfHeight = 0.046f;
    LimbPath foot;
    foot.joints = {{{x, kFootHalfHeight, -0.03f}, bone(word + "Foot")},
                   {{x, kFootHalfHeight, at(word + "ToeBase").z}, bone(word + "ToeBase")},
                   {{x, kFootHalfHeight, 0.17f}, -1}};
    foot.blend = 0.03f;
    foot.spacing = 0.02f;
    const auto foot_profile = [&](float s, float) {
      const float t = eng::smoothstep(0.0f, 0.2f, s);
      return LimbPath::Section{
          {glm::mix(0.049f, 0.054f, t) - 0.006f * eng::smoothstep(0.16f, 0.2f, s), kFootHalfHeight},
          3.4f};
    };
    skinned("boots", loft(foot.rings(foot_profile, {1, 0, 0}), 20, Cap::Round, Cap::Round));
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
      {"jumpsuit", {0.34f, 0.37f, 0.28f}, 0.85f},    {"gloves", {0.33f, 0.32f, 0.3f}, 0.75f},
      {"boots", {0.34f, 0.28f, 0.22f}, 0.7f},        {"face", {0.78f, 0.6f, 0.5f}, 0.6f},
      {"plate", {0.28f, 0.3f, 0.24f}, 0.6f},         {"ShoulderPads", {0.3f, 0.32f, 0.25f}, 0.65f},
      {"material", {0.31f, 0.33f, 0.26f}, 0.55f},    {"Headphones", {0.3f, 0.3f, 0.31f}, 0.5f},
      {"Material.001", {0.1f, 0.12f, 0.14f}, 0.15f},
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
