// FighterPose on the generated fighter and on small skeletons built here: the bone-name rule,
// preparation and its warnings, the base pose, the two-bone solver, hands on grips, the head
// look and the lobby's hold.

#include "scripts/fighter_pose.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/skin.h"
#include "engine/core/log.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/lobby_fighter.h"
#include "scripts/tests/body_fixture.h"

namespace {

using body_test::Fighter;
using body_test::find_short;
using body_test::kDeg;
using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

// Opens the parts of the pose that the tests measure.
class PoseProbe : public FighterPose {
 public:
  using FighterPose::_base_global;
  using FighterPose::_base_local;
  using FighterPose::_hand_frames;
  using FighterPose::_hand_target;
  using FighterPose::_ids;
  using FighterPose::_two_bone;
  using FighterPose::HandFrame;
  using FighterPose::LEFT;
  using FighterPose::RIGHT;
  using FighterPose::Side;
};

// Both texts are looked up word for word in the captured log, so a new wording in the pose class
// has to be repeated here.
constexpr const char* kMissingArm =
    "FighterPose: в скелете нет кости «LeftArm» (ожидается скелет Mixamo).";
constexpr const char* kMissingFoot =
    "FighterPose: в скелете нет кости «RightFoot» (ожидается скелет Mixamo).";

// ---- bone names

struct NameCase {
  const char* bone;
  const char* short_name;
};

// The prefix goes from the front and the suffix from the back, one of each at most:
// "mixamorig_Spine1_07" loses "mixamorig_" and "_07" and gives "Spine1", while "LeftArm_2_15"
// loses only "_15" and keeps its "_2".
TEST(FighterPoseNames, ShortNameDropsOnePrefixAndOneNumberSuffix) {
  const NameCase cases[] = {
      {"mixamorig:Hips", "Hips"},
      {"mixamorig_Hips", "Hips"},
      {"mixamorigHips", "Hips"},
      {"Hips_12", "Hips"},
      {"Hips", "Hips"},
      {"mixamorig:LeftHandIndex1", "LeftHandIndex1"},
      {"mixamorig_Spine1_07", "Spine1"},
      {"LeftArm_2_15", "LeftArm_2"},
      {"mixamorig:mixamorig:Head", "mixamorig:Head"},  // one prefix only
      {"Spine_", "Spine_"},                            // no digits after the underscore
      {"Spine12", "Spine12"},                          // digits without an underscore
  };
  for (const NameCase& c : cases)
    EXPECT_EQ(FighterPose::_short_name(c.bone), c.short_name) << c.bone;
}

TEST(FighterPoseNames, TheLowerIndexWinsAShortNameTwoBonesShare) {
  Fighter<PoseProbe> f;
  const int hips = f.skeleton().find_bone("Hips");
  const int toe = f.skeleton().find_bone("RightToe_End");
  ASSERT_GE(hips, 0);
  // The duplicate has to sit on the higher index, or the test could not tell "lower index wins"
  // from "last one wins".
  ASSERT_GT(toe, hips);
  // This name shortens to "Hips" as well. It is set before the first step because the name table
  // is built when the pose prepares itself.
  f.skeleton().set_bone_name(toe, "mixamorig:Hips_3");
  f.step();
  ASSERT_TRUE(f.pose().is_ready());
  EXPECT_EQ(f.pose()._ids.at("Hips"), hips);
}

// ---- preparation

TEST(FighterPosePreparation, AMissingBoneIsLoggedOnceAndRetriedEveryFrame) {
  // The capture exists before the fighter does, so a warning logged while the fighter is being
  // built would be counted too.
  eng::LogCapture logs;
  Fighter<PoseProbe> f;
  eng::Skeleton3D& sk = f.skeleton();
  const int arm = sk.find_bone("LeftArm");
  const int foot = sk.find_bone("RightFoot");
  // Two bones are missing at once, yet only the arm may be reported at first: preparation stops at
  // the first gap it meets, and the foot comes up only after the arm is back.
  sk.set_bone_name(arm, "LeftArmGone");
  sk.set_bone_name(foot, "RightFootGone");
  // Snapshot from before the first frame. A pose that is not ready must not write to the skeleton,
  // so every bone has to match it after thirty frames.
  std::vector<Transform3D> before;
  for (int b = 0; b < sk.get_bone_count(); ++b) before.push_back(sk.get_bone_global_pose(b));

  f.step(30);
  EXPECT_FALSE(f.pose().is_ready());
  // Thirty failed attempts leave one warning, so the count shows that repeats of the same gap stay
  // quiet.
  EXPECT_EQ(logs.count(eng::LogLevel::WARNING), 1u);
  EXPECT_TRUE(logs.contains(eng::LogLevel::WARNING, kMissingArm));
  for (int b = 0; b < sk.get_bone_count(); ++b)
    EXPECT_TRUE(sk.get_bone_global_pose(b).is_equal_approx(before[b])) << sk.get_bone_name(b);

  // The retry finds the arm back and stops at the next missing bone, which logs once too.
  sk.set_bone_name(arm, "LeftArm");
  f.step(10);
  EXPECT_FALSE(f.pose().is_ready());
  EXPECT_EQ(logs.count(eng::LogLevel::WARNING), 2u);
  EXPECT_TRUE(logs.contains(eng::LogLevel::WARNING, kMissingFoot));

  // Nothing resets the pose here. One further frame is enough to become ready, which shows the
  // retry is still running after forty failed frames.
  sk.set_bone_name(foot, "RightFoot");
  f.step();
  EXPECT_TRUE(f.pose().is_ready());
  EXPECT_EQ(logs.count(eng::LogLevel::WARNING), 2u);
}

TEST(FighterPosePreparation, WaitsSilentlyForAModelRootInTheScene) {
  eng::LogCapture logs;
  Fighter<PoseProbe> f;
  // Unlike a missing bone, an absent model root is an ordinary waiting state: not ready, no
  // warning, and ready on the first frame after the root is set.
  f.pose().model_root = nullptr;
  f.step(5);
  EXPECT_FALSE(f.pose().is_ready());
  EXPECT_EQ(logs.count(eng::LogLevel::WARNING), 0u);
  f.pose().model_root = &f.model();
  f.step();
  EXPECT_TRUE(f.pose().is_ready());
}

// A bind pose gives a bone its base pose unless it is scaled or mirrored; then the rest does.
TEST(FighterPosePreparation, ScaledBindsFallBackToTheRest) {
  struct Case {
    const char* name;
    // Uniform factor put on the forearm's bind: 1 leaves it alone, 0.001 all but flattens it, and
    // -1 flips the handedness of its basis.
    float bind_scale;
    bool from_bind;
  };
  for (const Case& c : {Case{"plain bind", 1.0f, true}, Case{"collapsed bind", 0.001f, false},
                        Case{"mirrored bind", -1.0f, false}}) {
    // Each case edits the rest and the skin, so it needs a fighter of its own that has not
    // prepared its base pose yet.
    Fighter<PoseProbe> f;
    eng::Skeleton3D& sk = f.skeleton();
    const int forearm = sk.find_bone("LeftForeArm");
    // Move the rest away from the bind so the two sources differ.
    Transform3D rest = sk.get_bone_rest(forearm);
    // Only the rest moves; the bind keeps the old place. The two sources now lie far more than the
    // 1e-3 tolerance below apart, so the forearm's position tells which one was used.
    rest.origin += Vector3(0.0f, 3.0f, 0.0f);
    sk.set_bone_rest(forearm, rest);
    auto* mesh = f.model().find_child_of_type<eng::MeshInstance3D>();
    // The mesh's skin is read as const, so the binds are changed on a duplicate that is then
    // handed to the mesh.
    auto skin = static_cast<const eng::Skin*>(mesh->skin.get())->duplicate();
    for (int i = 0; i < skin->get_bind_count(); ++i) {
      // A bind names its bone either by index or, when the index is negative, by name; both forms
      // have to be resolved to find the forearm.
      const int bone = skin->get_bind_bone(i) >= 0 ? skin->get_bind_bone(i)
                                                   : sk.find_bone(skin->get_bind_name(i));
      // The scale is multiplied on the left, so the point that the bind maps to the origin stays
      // the same. The place implied by the bind is thus equal in all three cases, and only its
      // scale or handedness can cause the fallback.
      if (bone == forearm)
        skin->set_bind_pose(
            i, Transform3D(eng::basis_from_scale(Vector3(c.bind_scale)), Vector3(0.0f)) *
                   skin->get_bind_pose(i));
    }
    mesh->skin = skin;
    f.step();
    ASSERT_TRUE(f.pose().is_ready()) << c.name;
    const Vector3 at = f.pose()._base_global[forearm].origin;
    // Where the forearm would be if its base came from the moved rest, seen from the parent's base
    // pose. Landing on this point means the rest was used, which is expected exactly when
    // from_bind is false.
    const Vector3 rest_at = (f.pose()._base_global[sk.get_bone_parent(forearm)] * rest).origin;
    EXPECT_EQ(glm::length(at - rest_at) < 1e-3f, !c.from_bind) << c.name;
  }
}

TEST(FighterPosePreparation, AHandWithoutFingerBonesIsLeftOffTheWeapon) {
  eng::LogCapture logs;
  Fighter<PoseProbe> f;
  eng::Skeleton3D& sk = f.skeleton();
  // Losing one finger bone does not stop preparation as a missing arm bone does: the pose still
  // becomes ready, and only this hand's frame is marked unusable.
  sk.set_bone_name(sk.find_bone("LeftHandMiddle1"), "Gone");
  float k = 1.0f;
  // hold_gun fills in k, which make_hold then needs, so the gun has to be created before the hold.
  f.pose().weapon = f.hold_gun("models/weapons/rifle_display.glb", 0.94f, &k);
  f.pose().hold = LobbyFighter::make_hold(LobbyFighter::hold_spec("rifle"), k);
  f.step(20);
  ASSERT_TRUE(f.pose().is_ready());
  EXPECT_FALSE(f.pose()._hand_frames[PoseProbe::LEFT].usable);
  EXPECT_TRUE(f.pose()._hand_frames[PoseProbe::RIGHT].usable);
  EXPECT_EQ(logs.count(eng::LogLevel::WARNING), 1u);
  EXPECT_TRUE(logs.contains_fragment(eng::LogLevel::WARNING, "«LeftHand»"));
  // The left arm keeps its base pose; the right one took the grip.
  for (const char* bone : {"LeftArm", "LeftForeArm", "LeftHand"}) {
    const int b = sk.find_bone(bone);
    EXPECT_TRUE(sk.get_bone_pose(b).is_equal_approx(f.pose()._base_local[b], 1e-4)) << bone;
  }
  const int right = sk.find_bone("RightForeArm");
  // The tolerance is ten times looser than the one for the left arm, so passing here takes a real
  // movement of the forearm and not rounding noise.
  EXPECT_FALSE(sk.get_bone_pose(right).is_equal_approx(f.pose()._base_local[right], 1e-3));
  for (int b = 0; b < sk.get_bone_count(); ++b)
    EXPECT_TRUE(body_test::finite(sk.get_bone_global_pose(b)));
}

// ---- the two-bone solver, on a chain of three bones

struct SolveCase {
  const char* name;
  float upper, lower;  // segment lengths
  // Where the tip should go, in skeleton space. The chain's root sits at the origin, so this is
  // also the vector from root to goal.
  Vector3 goal;
  // A direction, not a point: the side toward which the middle joint should bend.
  Vector3 pole;
  // REACHES puts the tip on the goal. STRETCHES aims it at the goal but stops at the nearest
  // distance the segments allow. UNCHANGED means the solver must leave all three bones as they
  // were.
  enum Expect { REACHES, STRETCHES, UNCHANGED } expect;
};

TEST(FighterPoseSolver, TwoBoneTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A goal is reachable when its distance lies between the difference and the sum of the segments.
  // The first is about 1.33 away, within 0 to 2; "out of reach" is about 5.1 away, beyond 2;
  // "folded short" is 0.1 away, closer than 1 - 0.5 = 0.5.
  const SolveCase cases[] = {
      {"reachable", 1.0f, 1.0f, {0.5f, -1.2f, 0.3f}, {0, 0, 1}, SolveCase::REACHES},
      {"reachable, pole behind", 1.0f, 0.8f, {0.3f, -1.1f, -0.2f}, {0, 0, -1}, SolveCase::REACHES},
      {"pole along the goal", 1.0f, 1.0f, {0.0f, -1.5f, 0.0f}, {0, -1, 0}, SolveCase::REACHES},
      {"out of reach", 1.0f, 1.0f, {0.0f, -5.0f, 1.0f}, {0, 0, 1}, SolveCase::STRETCHES},
      {"folded short", 1.0f, 0.5f, {0.0f, -0.1f, 0.0f}, {0, 0, 1}, SolveCase::STRETCHES},
      {"zero upper segment", 0.0f, 1.0f, {0.5f, -0.5f, 0.0f}, {0, 0, 1}, SolveCase::UNCHANGED},
      {"tiny lower segment", 1.0f, 5e-5f, {0.5f, -0.5f, 0.0f}, {0, 0, 1}, SolveCase::UNCHANGED},
      {"goal on the root", 1.0f, 1.0f, {0.0f, 5e-6f, 0.0f}, {0, 0, 1}, SolveCase::UNCHANGED},
      {"goal not finite", 1.0f, 1.0f, {nan, 0.0f, 0.0f}, {0, 0, 1}, SolveCase::UNCHANGED},
  };
  for (const SolveCase& c : cases) {
    eng::Skeleton3D sk;
    const int upper = sk.add_bone("Upper", -1, Transform3D());
    // The chain hangs straight down along -Y with no bend of its own, so the start pose gives no
    // hint of which way the joint should go.
    const int lower = sk.add_bone("Lower", upper, Transform3D(Basis(1.0f), {0.0f, -c.upper, 0.0f}));
    const int tip = sk.add_bone("Tip", lower, Transform3D(Basis(1.0f), {0.0f, -c.lower, 0.0f}));
    // Kept in the order upper, lower, tip, which the UNCHANGED checks index as 0, 1 and 2.
    std::vector<Transform3D> before{sk.get_bone_global_pose(upper), sk.get_bone_global_pose(lower),
                                    sk.get_bone_global_pose(tip)};
    // A bare pose is enough: the solver takes the skeleton and the bones as arguments and needs no
    // prepared fighter.
    PoseProbe pose;
    pose._two_bone(sk, upper, lower, tip, c.goal, c.pole);
    const Vector3 root = sk.get_bone_global_pose(upper).origin;
    const Vector3 joint = sk.get_bone_global_pose(lower).origin;
    const Vector3 end = sk.get_bone_global_pose(tip).origin;
    for (int b : {upper, lower, tip})
      EXPECT_TRUE(body_test::finite(sk.get_bone_global_pose(b))) << c.name;
    switch (c.expect) {
      case SolveCase::REACHES: {
        EXPECT_LT(glm::length(end - c.goal), 1e-3f) << c.name;
        // The solver may turn the bones but not lengthen them, so the joint stays one upper
        // segment away from the root.
        EXPECT_NEAR(glm::length(joint - root), c.upper, 1e-4f) << c.name;
        // The joint bends toward the pole's side of the root-goal line (or its fallback).
        const Vector3 u = glm::normalize(c.goal - root);
        const Vector3 pole_side = c.pole - u * glm::dot(c.pole, u);
        // With the pole along the goal nothing is left after the projection: u and the pole are
        // both (0, -1, 0). No side is preferred then, so only the reach is checked.
        if (glm::length(pole_side) > 1e-3f) {
          EXPECT_GT(glm::dot(joint - root, pole_side), 0.0f) << c.name;
        }
        break;
      }
      case SolveCase::STRETCHES: {
        const Vector3 u = glm::normalize(c.goal - root);
        // Pointing at the goal, at the nearest reachable distance.
        EXPECT_GT(glm::dot(glm::normalize(end - root), u), 0.999f) << c.name;
        // Too far gives the full length, as with 1 + 1 = 2 for "out of reach"; too near gives the
        // tightest fold, as with 1 - 0.5 = 0.5 for "folded short".
        const float reach = glm::length(c.goal - root) > c.upper + c.lower
                                ? c.upper + c.lower
                                : std::abs(c.upper - c.lower);
        EXPECT_NEAR(glm::length(end - root), reach, 2e-3f) << c.name;
        break;
      }
      case SolveCase::UNCHANGED:
        EXPECT_TRUE(sk.get_bone_global_pose(upper).is_equal_approx(before[0])) << c.name;
        EXPECT_TRUE(sk.get_bone_global_pose(lower).is_equal_approx(before[1])) << c.name;
        EXPECT_TRUE(sk.get_bone_global_pose(tip).is_equal_approx(before[2])) << c.name;
        break;
    }
  }
}

// ---- hands on the lobby's grips

class LobbyHoldTest : public ::testing::Test {
 protected:
  // Puts a gun in the fighter's hands. hold_gun must run first, because it sets the k that
  // make_hold takes; no frame is stepped here, so the caller has to do that before measuring.
  void hold(const std::string& id, const std::string& file, float length) {
    float k = 1.0f;
    holder_ = f_.hold_gun(file, length, &k);
    f_.pose().weapon = holder_;
    f_.pose().hold = LobbyFighter::make_hold(LobbyFighter::hold_spec(id), k);
  }
  // Where the hold asks the hand to be, and where it is (skeleton space).
  void expect_on_grip(PoseProbe::Side side, const HandGrip& grip, const char* what) {
    eng::Skeleton3D& sk = f_.skeleton();
    const PoseProbe::HandFrame& frame = f_.pose()._hand_frames[side];
    const int hand = sk.find_bone(side == PoseProbe::LEFT ? "LeftHand" : "RightHand");
    const Transform3D H = sk.get_bone_global_pose(hand);
    // The holder's transform is in model space; the inverse of skeleton_in_model brings it into
    // the space of the bone poses, so the two can be compared.
    const Transform3D W = f_.pose().skeleton_in_model().affine_inverse() * holder_->get_transform();
    // Length of one basis axis, which stands for the whole scale as long as that is uniform. It
    // turns the grip's depth from the weapon's units into the skeleton's.
    const float scale = glm::length(W.basis[0]);
    const Vector3 palm = H.xform(frame.palm);
    // Any scale in the bone is stripped, so the palm normal keeps its length when multiplied by
    // the depth.
    const Basis R = eng::orthonormalized(H.basis);
    const Vector3 n = R * frame.N;
    // The palm centre lies `depth` behind the grip point along the palm normal.
    EXPECT_LT(glm::length(palm + n * (grip.depth * scale) - W.xform(grip.point)), 0.01f) << what;
    EXPECT_LT(body_test::degrees_between(R * frame.F, W.basis * grip.fingers), 0.5f) << what;
    const Vector3 f = glm::normalize(W.basis * grip.fingers);
    Vector3 s = W.basis * grip.thumb_side;
    // The grip's thumb side need not be square to its fingers, so the part along them is removed
    // before comparing. Fingers (1, 0, 0) with thumb side (1, 1, 0) leave (0, 1, 0).
    s -= f * glm::dot(s, f);
    EXPECT_LT(body_test::degrees_between(R * frame.S, s), 0.5f) << what;
  }

  Fighter<PoseProbe> f_;
  // Null until hold() is first called; afterwards it points to the current gun's holder.
  eng::Node3D* holder_ = nullptr;
};

TEST_F(LobbyHoldTest, BothHandsCloseOnTheGripsOfEveryGun) {
  struct Gun {
    const char* id;
    const char* file;
    float length;
  };
  for (const Gun& g : {Gun{"rifle", "models/weapons/rifle_display.glb", 0.94f},
                       Gun{"shotgun", "models/weapons/shotgun_display.glb", 0.62f},
                       Gun{"pistol", "models/weapons/pistol_display.glb", 0.27f}}) {
    // The pose's weapon pointer still refers to the old holder until hold() replaces it, so no
    // frame may run between these two calls.
    if (holder_) holder_->free();
    hold(g.id, g.file, g.length);
    f_.step(3);
    ASSERT_TRUE(f_.pose().is_ready());
    expect_on_grip(PoseProbe::RIGHT, f_.pose().hold->right, g.id);
    // The left grip is optional in a hold; this dereference relies on the specs of all three guns
    // having one.
    expect_on_grip(PoseProbe::LEFT, *f_.pose().hold->left, g.id);
  }
}

TEST_F(LobbyHoldTest, TheWeaponRidesOnTheChestAndTheFingersCurl) {
  hold("rifle", "models/weapons/rifle_display.glb", 0.94f);
  f_.step();
  // The holder rides rigidly on the chest: its place relative to the chest bone is the
  // hold's relative to the base-pose chest, whatever the breathing and the stance do.
  eng::Skeleton3D& chest_sk = f_.skeleton();
  const int chest = chest_sk.find_bone("Spine2");
  const Transform3D S = f_.pose().skeleton_in_model();
  // The hold gives the weapon's place in model space for a chest in its base pose. Multiplying by
  // the inverse of that chest turns it into a fixed offset from the bone.
  const Transform3D expected =
      (S * f_.pose()._base_global[chest]).affine_inverse() * f_.pose().hold->weapon;
  // Samples after 1, 41 and 81 frames, so that breathing and stance have time to move the chest
  // between them.
  for (int i = 0; i < 3; ++i) {
    const Transform3D chest_now = S * chest_sk.get_bone_global_pose(chest);
    EXPECT_TRUE(
        (chest_now.affine_inverse() * holder_->get_transform()).is_equal_approx(expected, 1e-4));
    f_.step(40);
  }
  eng::Skeleton3D& sk = f_.skeleton();
  // The right middle finger bends toward the palm by the hold's curls (80, 85, 50 degrees).
  const int k1 = sk.find_bone("RightHandMiddle1"), k4 = sk.find_bone("RightHandMiddle4");
  const PoseProbe::HandFrame& frame = f_.pose()._hand_frames[PoseProbe::RIGHT];
  const Transform3D H = sk.get_bone_global_pose(sk.find_bone("RightHand"));
  // Tip and knuckle are taken into the hand's own frame, where N and F are given, so the arm's
  // attitude plays no part.
  const Vector3 tip = H.affine_inverse().xform(sk.get_bone_global_pose(k4).origin);
  const Vector3 knuckle = H.affine_inverse().xform(sk.get_bone_global_pose(k1).origin);
  // Curled by more than 120 degrees in all, the finger tip points back along the palm normal.
  EXPECT_GT(glm::dot(glm::normalize(tip - knuckle), frame.N), 0.5f);
  // The curls add up along the finger to 80, 165 and 215 degrees. Per unit of length the segments
  // go 0.17, -0.97 and -0.82 along F, so the tip ends up behind the knuckle.
  EXPECT_LT(glm::dot(glm::normalize(tip - knuckle), frame.F), 0.0f);
}

TEST_F(LobbyHoldTest, AGripOutOfReachStillGetsTheHand) {
  hold("rifle", "models/weapons/rifle_display.glb", 0.94f);
  // A copy is edited and assigned back, which leaves the grips as they were and changes only the
  // weapon's place.
  HoldRecord far = *f_.pose().hold;
  far.weapon.origin += Vector3(0.0f, 0.0f, 0.6f);  // well in front of the arms' reach
  f_.pose().hold = far;
  f_.step(2);
  expect_on_grip(PoseProbe::RIGHT, far.right, "right");
  expect_on_grip(PoseProbe::LEFT, *far.left, "left");
  // The arm is stretched toward the hand: the elbow is almost straight.
  eng::Skeleton3D& sk = f_.skeleton();
  const Vector3 a = sk.get_bone_global_pose(sk.find_bone("RightArm")).origin;
  const Vector3 e = sk.get_bone_global_pose(sk.find_bone("RightForeArm")).origin;
  const Vector3 w = sk.get_bone_global_pose(sk.find_bone("RightHand")).origin;
  // A cosine of 0.99 is about 8 degrees, the largest bend allowed between the upper arm and the
  // line from elbow to hand.
  EXPECT_GT(glm::dot(glm::normalize(e - a), glm::normalize(w - e)), 0.99f);
}

TEST_F(LobbyHoldTest, OnlyTheGivenGripsArePosedAndCurlServesBothHands) {
  hold("rifle", "models/weapons/rifle_display.glb", 0.94f);
  const HoldRecord full = *f_.pose().hold;
  HoldRecord one = full;
  // Without a left grip the left arm has no target and must stay in its base pose, even though the
  // weapon and the right grip are present.
  one.left.reset();
  f_.pose().hold = one;
  f_.step(2);
  eng::Skeleton3D& sk = f_.skeleton();
  for (const char* bone : {"LeftArm", "LeftForeArm", "LeftHand"}) {
    const int b = sk.find_bone(bone);
    EXPECT_TRUE(sk.get_bone_pose(b).is_equal_approx(f_.pose()._base_local[b], 1e-4)) << bone;
  }
  expect_on_grip(PoseProbe::RIGHT, one.right, "right");

  // No left curl set but a `curl` one: the left hand curls with it.
  HoldRecord shared = full;
  // An empty left set is what makes the pose turn to the shared one; with the rifle's own left
  // curls still in place, `curl` would not be tested.
  shared.curl_left = FingerCurls();
  // The third triple belongs to the middle finger and starts at the knuckle. The others are zero,
  // so a mix-up of fingers would show on the index finger.
  shared.curl = FingerCurls({0, 0, 0}, {0, 0, 0}, {70, 70, 40}, {0, 0, 0}, {0, 0, 0});
  f_.pose().hold = shared;
  f_.step(2);
  // The middle finger bends at its knuckle by the set's 70 degrees, the index finger not at all.
  auto knuckle_bend = [&](const char* bone) {
    const int b = sk.find_bone(bone);
    const int next = sk.get_bone_children(b)[0];
    const Vector3 now = sk.get_bone_global_pose(next).origin - sk.get_bone_global_pose(b).origin;
    // The arm and wrist have moved as well. Taking each bone direction back through its hand's
    // basis cancels that, and what remains is the bend at the knuckle.
    const Transform3D hand_now = sk.get_bone_global_pose(sk.find_bone("LeftHand"));
    const Transform3D& hand0 = f_.pose()._base_global[sk.find_bone("LeftHand")];
    const Vector3 base = f_.pose()._base_global[next].origin - f_.pose()._base_global[b].origin;
    // Both in the hand's own frame.
    return eng::angle_between(glm::inverse(hand_now.basis) * now,
                              glm::inverse(hand0.basis) * base) /
           kDeg;
  };
  EXPECT_NEAR(knuckle_bend("LeftHandMiddle1"), 70.0f, 1.0f);
  EXPECT_LT(knuckle_bend("LeftHandIndex1"), 0.1f);
}

TEST_F(LobbyHoldTest, NoWeaponOrNoHoldPosesNeither) {
  hold("rifle", "models/weapons/rifle_display.glb", 0.94f);
  // Copied out because the loop below overwrites the pose's hold, and clears it in the second
  // case.
  const HoldRecord record = *f_.pose().hold;
  eng::Skeleton3D& sk = f_.skeleton();
  struct Case {
    const char* name;
    bool weapon;
    bool hold;
  };
  for (const Case& c :
       {Case{"hold without weapon", false, true}, Case{"weapon without hold", true, false}}) {
    // An identity transform serves as a marker: if the pose placed the weapon in either case, the
    // holder would no longer be at identity.
    holder_->set_transform(Transform3D());
    f_.pose().weapon = c.weapon ? holder_ : nullptr;
    f_.pose().hold = c.hold ? std::optional<HoldRecord>(record) : std::nullopt;
    f_.step(2);
    EXPECT_TRUE(holder_->get_transform().is_equal_approx(Transform3D())) << c.name;
    for (const char* bone : {"RightArm", "RightForeArm", "RightHand", "LeftHand"}) {
      const int b = sk.find_bone(bone);
      EXPECT_TRUE(sk.get_bone_pose(b).is_equal_approx(f_.pose()._base_local[b], 1e-4))
          << c.name << bone;
    }
  }
}

TEST_F(LobbyHoldTest, FingersAlongTheThumbSideLeaveThatArmAlone) {
  hold("rifle", "models/weapons/rifle_display.glb", 0.94f);
  HoldRecord bad = *f_.pose().hold;
  // Parallel to the fingers, the thumb side has nothing left once its part along them is removed,
  // so no hand orientation can be built from the two.
  bad.left->thumb_side = bad.left->fingers * 2.0f;
  f_.pose().hold = bad;
  f_.step(2);
  eng::Skeleton3D& sk = f_.skeleton();
  for (const char* bone : {"LeftArm", "LeftForeArm", "LeftHand"}) {
    const int b = sk.find_bone(bone);
    EXPECT_TRUE(sk.get_bone_pose(b).is_equal_approx(f_.pose()._base_local[b], 1e-4)) << bone;
  }
  expect_on_grip(PoseProbe::RIGHT, bad.right, "right");
  // Normalising a zero-length side would give NaN, which children inherit from their parents;
  // hence the check on every bone and not just the left arm.
  for (int b = 0; b < sk.get_bone_count(); ++b)
    EXPECT_TRUE(body_test::finite(sk.get_bone_global_pose(b)));
}

// With an animation driving the body there is no breathing or stance, only look and hold.
TEST_F(LobbyHoldTest, AnAnimatedBodyKeepsItsPoseButHoldsTheGun) {
  hold("rifle", "models/weapons/rifle_display.glb", 0.94f);
  f_.pose().use_base_pose = false;
  eng::Skeleton3D& sk = f_.skeleton();
  const int spine = sk.find_bone("Spine1");
  const int hips = sk.find_bone("Hips");
  // An "animation": the animated pose of the spine leans 20 degrees.
  Transform3D lean = sk.get_bone_rest(spine);
  lean.basis = eng::basis_from_axis_angle({1, 0, 0}, 20.0f * kDeg) * lean.basis;
  // Written once, not per frame. Anything the pose added on top would remain or build up over the
  // thirty frames and break the comparison with lean.
  sk.set_bone_pose(spine, lean);
  f_.step(30);
  EXPECT_TRUE(sk.get_bone_pose(spine).is_equal_approx(lean, 1e-5));
  // Nothing animates the hips, so they should still be at rest; a stance applied by mistake would
  // shift them.
  EXPECT_TRUE(sk.get_bone_pose(hips).is_equal_approx(sk.get_bone_rest(hips), 1e-5));
  expect_on_grip(PoseProbe::RIGHT, f_.pose().hold->right, "right");
  expect_on_grip(PoseProbe::LEFT, *f_.pose().hold->left, "left");
}

// ---- head look

// Breathing and sway off, so the head stands still and only the look turns it.
template <class P>
void hold_breath(P& pose) {
  // Both the reference fighter and the measured one get this before their first step, so the
  // difference between their heads is the look alone.
  pose.breath_chest_degrees = pose.breath_shoulder_degrees = pose.sway_degrees = 0.0f;
  pose.stance_sway = 0.0f;
}

TEST(FighterPoseLook, TheHeadFollowsTheTargetWithinItsLimits) {
  struct Case {
    const char* name;
    Vector3 offset;            // of the target from the head, model frame
    // Sizes without sign. The products come to 12.6 degrees of yaw and 6.3 of pitch, so after one
    // second the checks expect about 11.97 and 5.99.
    float yaw_deg, pitch_deg;  // the goal's size
  };
  const Case cases[] = {
      {"straight behind", {0.0f, 0.0f, -5.0f}, 28.0f * 0.45f, 0.0f},
      {"far to the left", {50.0f, 0.0f, 1.0f}, 28.0f * 0.45f, 0.0f},
      {"straight above", {0.0f, 50.0f, 0.0f}, 0.0f, 14.0f * 0.45f},
      {"on the head", {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f},
  };
  // The reference: the same fighter stepped for the same sixty frames but with no target, so its
  // head shows the pose without any look.
  Fighter<PoseProbe> still;
  hold_breath(still.pose());
  still.step(60);
  for (const Case& c : cases) {
    Fighter<PoseProbe> f;
    hold_breath(f.pose());
    // The stage takes ownership of the node; the pose is given only a plain pointer to it.
    auto* target = f.stage().add_child(std::make_unique<eng::Node3D>("Target"));
    f.pose().look_target = target;
    target->set_position(still.in_model("Head").origin + c.offset);
    f.step(60);
    // One second: about 95 % of the way to the goal.
    const Basis turned = f.in_model("Head").basis * glm::inverse(still.in_model("Head").basis);
    const Vector3 fwd = turned * Vector3(0, 0, 1);
    // The absolute value is taken because a target straight behind may be followed to either side.
    // Yaw is zero when the gaze stays on +Z.
    EXPECT_NEAR(std::abs(std::atan2(fwd.x, fwd.z)) / kDeg, 0.95f * c.yaw_deg, 0.4f) << c.name;
    // Rounding can push the component just past 1, where asin gives NaN, so it is clamped first.
    EXPECT_NEAR(std::asin(std::clamp(fwd.y, -1.0f, 1.0f)) / kDeg, 0.95f * c.pitch_deg, 0.4f)
        << c.name;
    // Matters most for the target placed on the head: the direction to it has next to no length,
    // and the head must still get a valid pose.
    EXPECT_TRUE(body_test::finite(f.in_model("Head"))) << c.name;
  }
}

}  // namespace
