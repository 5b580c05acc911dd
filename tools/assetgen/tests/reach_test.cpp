// Both hands of the humanoid reach every gun's grips, hip and aimed, in the body's stance and
// in the lobby, with the hold tables the bodies use and the fit of each display model.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "tools/assetgen/humanoid.h"
#include "tools/assetgen/rig.h"
#include "tools/assetgen/weapons.h"

namespace {

using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

struct Grip {
  Vector3 point, fingers, thumb_side;
  float depth;
};
struct Placement {  // where the weapon is held: the right grip point, the barrel direction, the
                    // roll
  Vector3 grip_pos, aim;
  float roll = 0.0f;
};
struct Gun {
  const char* id;
  Grip right, left;  // the lobby's grips (display units)
  Placement lobby;
  Placement hip, ads;          // the body's stances
  Vector3 stance_left;         // the body's left grip point (display units)
  float blade_yaw, chest_yaw;  // the body's standing hips and chest yaw, degrees
  assetgen::GunFit fit;
  assetgen::ModelNode (*build)();
};

const Gun kGuns[] = {
    {"rifle",
     {{0, -0.012f, 0.005f}, {0, -0.34f, -0.94f}, {0, 0.94f, -0.34f}, 0.03f},
     {{0, 0.125f, -0.44f}, {0.75f, 0, -0.65f}, {0, 0, -1}, 0.035f},
     {{-0.1f, 1.04f, 0.17f}, {0.8f, -0.42f, 0.42f}, 12},
     {{-0.13f, 1.2f, 0.36f}, {0.04f, -0.05f, 1.0f}},
     {{-0.1f, 1.37f, 0.33f}, {0, 0, 1}},
     {0, 0.1f, -0.3f},
     -20,
     -9,
     assetgen::kRifleFit,
     assetgen::build_rifle},
    {"shotgun",
     {{0, 0.021f, -0.03f}, {0, -0.82f, -0.57f}, {0, 0.57f, -0.82f}, 0.032f},
     {{0, 0.045f, -0.34f}, {0.75f, 0, -0.65f}, {0, 0, -1}, 0.035f},
     {{-0.1f, 1.04f, 0.17f}, {0.8f, -0.42f, 0.42f}, 12},
     {{-0.13f, 1.2f, 0.36f}, {0.04f, -0.05f, 1.0f}},
     {{-0.1f, 1.37f, 0.33f}, {0, 0, 1}},
     {0, 0.04f, -0.24f},
     -20,
     -9,
     assetgen::kShotgunFit,
     assetgen::build_shotgun},
    {"pistol",
     {{0, 0.008f, 0}, {0, -0.164f, -0.986f}, {0, 0.986f, -0.164f}, 0.03f},
     {{-0.03f, -0.01f, -0.01f}, {0, -0.164f, -0.986f}, {0, 0.986f, -0.164f}, 0.03f},
     {{-0.03f, 1.04f, 0.28f}, {0.15f, -0.75f, 0.64f}, 0},
     {{-0.06f, 1.2f, 0.4f}, {0.05f, -0.08f, 1.0f}},
     {{-0.05f, 1.37f, 0.42f}, {0, 0, 1}},
     {-0.03f, -0.01f, -0.01f},
     -8,
     -2,
     assetgen::kPistolFit,
     assetgen::build_pistol},
};

// The weapon holder's place in the model frame for a held placement (the lobby's make_hold).
Transform3D hold_transform(const Placement& placement, const Grip& right, float k) {
  const Vector3 aim = glm::normalize(placement.aim);
  const Vector3 z = -aim;
  Vector3 y = Vector3(0, 1, 0) - z * glm::dot(Vector3(0, 1, 0), z);
  y = glm::dot(y, y) < 1e-8f ? Vector3(0, 0, 1) : glm::normalize(y);
  Basis b(glm::cross(y, z), y, z);
  b = eng::basis_from_axis_angle(aim, glm::radians(placement.roll)) * b;
  return Transform3D(b, placement.grip_pos - b * (right.point * k));
}

class Body {
 public:
  explicit Body(const assetgen::SkinnedModel& model) : model_(model), pose_(model.skeleton) {}

  Vector3 at(const std::string& bone) const {
    return model_.skeleton_in_model.xform(pose_.global(model_.skeleton.at(bone)).origin);
  }
  float arm_length(const std::string& side) const {
    const auto& sk = model_.skeleton;
    const Vector3 a = sk.global_rest(sk.at(side + "Arm")).origin,
                  e = sk.global_rest(sk.at(side + "ForeArm")).origin,
                  w = sk.global_rest(sk.at(side + "Hand")).origin;
    return (glm::length(e - a) + glm::length(w - e)) / assetgen::kFighterUnitsPerMetre;
  }
  // The standing stance of the procedural body: hips shifted and yawed, the spine turning the
  // chest back to the stance's chest yaw, both shoulders lifted by the breath.
  void stand(float blade_degrees, float chest_degrees, const Vector3& hips_shift) {
    const int hips = model_.skeleton.at("Hips");
    Transform3D g = pose_.global(hips);
    g.origin += hips_shift * assetgen::kFighterUnitsPerMetre;
    g.basis = eng::basis_from_axis_angle({0, 1, 0}, glm::radians(blade_degrees)) * g.basis;
    pose_.set_global(hips, g);
    pose_.rotate_global(model_.skeleton.at("LeftShoulder"), {0, 0, 1}, glm::radians(1.1f));
    pose_.rotate_global(model_.skeleton.at("RightShoulder"), {0, 0, 1}, glm::radians(-1.1f));
    for (const char* spine : {"Spine", "Spine1", "Spine2"}) {
      pose_.rotate_global(model_.skeleton.at(spine), {0, 1, 0},
                          glm::radians(chest_degrees - blade_degrees) / 3.0f);
    }
  }

  // Where the hand bone must stand to close on a grip (the poses' hand target), model frame.
  Vector3 hand_target(const std::string& side, const Grip& grip, const Transform3D& weapon,
                      float k) const {
    const auto& sk = model_.skeleton;
    const Vector3 wrist = rest(side + "Hand");
    auto p = [&](const char* joint) { return rest(side + "Hand" + joint) - wrist; };
    const Vector3 middle = p("Middle1"), F = glm::normalize(middle);
    Vector3 S = p("Index1") - p("Pinky1");
    S = glm::normalize(S - F * glm::dot(S, F));
    Vector3 N = glm::cross(F, S);
    Vector3 t = p("Middle3") - middle;
    t -= F * glm::dot(t, F);
    if (glm::dot(N, t) < 0.0f) N = -N;
    const Vector3 palm = middle * 0.5f;
    (void)sk;

    const Vector3 f = glm::normalize(weapon.basis * grip.fingers);
    Vector3 s = weapon.basis * grip.thumb_side;
    s = glm::normalize(s - f * glm::dot(s, f));
    Vector3 n = glm::cross(f, s);
    if (glm::dot(glm::cross(F, S), N) < 0.0f) n = -n;
    const Basis R = Basis(f, s, n) * glm::inverse(Basis(F, S, N));
    // The hand keeps its base-pose orientation relative to the torso's turn, which changes
    // the grip's rotation but not where the palm centre must go.
    return weapon.xform(grip.point * k) - n * grip.depth - R * palm;
  }

 private:
  Vector3 rest(const std::string& bone) const {
    return model_.skeleton_in_model.xform(
        model_.skeleton.global_rest(model_.skeleton.at(bone)).origin);
  }
  const assetgen::SkinnedModel& model_;
  assetgen::Pose pose_;
};

float display_k(const Gun& gun) {
  const eng::AABB box = assetgen::model_bounds(assetgen::display_model(gun.build(), gun.fit));
  return gun.fit.length / std::max(box.size.z, 0.001f);
}

TEST(Reach, DisplayModelsHaveTheDepthsTheHoldsAreLaidOutFor) {
  for (const Gun& gun : kGuns) {
    SCOPED_TRACE(gun.id);
    EXPECT_NEAR(display_k(gun), gun.fit.k, 0.002f);
    // Barrel along -Z, so the muzzle end is the front of the box.
    const eng::AABB box = assetgen::model_bounds(assetgen::display_model(gun.build(), gun.fit));
    EXPECT_LT(box.position.z, -0.2f * box.size.z);
  }
}

// Reach margin: the solver stops 0.1 mm short of a straight arm; a grip needs a few mm more.
constexpr float kMargin = 0.005f;

TEST(Reach, BothHandsReachTheBodysHipAndAimedGrips) {
  static const assetgen::SkinnedModel fighter = assetgen::build_humanoid();
  for (const Gun& gun : kGuns) {
    const float k = display_k(gun);
    Grip left = gun.left;
    left.point = gun.stance_left;
    for (const bool aimed : {false, true}) {
      SCOPED_TRACE(std::string(gun.id) + (aimed ? " aimed" : " hip"));
      Body body(fighter);
      const Vector3 chest0 = body.at("Spine2");
      // Standing still: the hips over the right leg and lowered a little.
      body.stand(gun.blade_yaw, gun.chest_yaw, {-0.035f * 0.6f, -0.025f, 0});
      Transform3D weapon = hold_transform(aimed ? gun.ads : gun.hip, gun.right, k);
      weapon.origin += body.at("Spine2") - chest0;  // the hold follows the chest
      for (const auto& [side, grip] :
           {std::pair<std::string, Grip>{"Right", gun.right}, {"Left", left}}) {
        const float reach =
            glm::length(body.hand_target(side, grip, weapon, k) - body.at(side + "Arm"));
        EXPECT_LT(reach, body.arm_length(side) - kMargin) << side << " hand";
      }
    }
  }
}

TEST(Reach, BothHandsReachTheLobbyGrips) {
  static const assetgen::SkinnedModel fighter = assetgen::build_humanoid();
  for (const Gun& gun : kGuns) {
    SCOPED_TRACE(gun.id);
    const float k = display_k(gun);
    Body body(fighter);
    // The lobby pose rides the weapon on the chest; its stance shifts the hips.
    body.stand(0, 0, {-0.035f, -0.03f, 0});
    const Transform3D weapon = Transform3D(Basis(1.0f), Vector3(-0.035f, -0.03f, 0)) *
                               hold_transform(gun.lobby, gun.right, k);
    for (const auto& [side, grip] :
         {std::pair<std::string, Grip>{"Right", gun.right}, {"Left", gun.left}}) {
      const float reach =
          glm::length(body.hand_target(side, grip, weapon, k) - body.at(side + "Arm"));
      EXPECT_LT(reach, body.arm_length(side) - kMargin) << side << " hand";
    }
  }
}

}  // namespace
