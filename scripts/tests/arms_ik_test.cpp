// ArmsIK on the generated first-person arms rig, playing its own clips under a camera: hands
// on markers, the hidden left arm, the aim shifts, single finger bends, missing bones and the
// solver's edge cases.

#include "scripts/arms_ik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/core/log.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/viewport.h"
#include "scripts/tests/body_fixture.h"

namespace {

using body_test::kDeg;
using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

// The rig under the view's camera (its frame is the camera's), idling, with an ArmsIK.
class Rig {
 public:
  // The camera becomes a child of the root and the model a child of the camera with no offset of
  // its own, so a position in the rig's frame is also one in the camera's. The default model is
  // reloaded for each Rig, so tests may rename bones or move nodes without touching one another.
  explicit Rig(std::unique_ptr<eng::Node3D> model = body_test::load_model("models/arms.glb"),
               bool with_ik = true)
      : tree_(std::make_unique<eng::Viewport>()) {
    camera_ = tree_.get_root()->add_child(std::make_unique<eng::Camera3D>("Camera"));
    camera_->make_current();
    // Moving and turning the camera makes its frame differ from the world's. A solver that mixed
    // the two up would pass with the camera at the origin, but not here.
    camera_->set_position({0.3f, 1.6f, 2.0f});
    camera_->rotate_y(0.4f);
    model_ = camera_->add_child(std::move(model));
    skeleton_ = model_->find_child_of_type<eng::Skeleton3D>();
    if (auto* player = model_->find_child_of_type<eng::AnimationPlayer>()) {
      // Looping keeps the clip running however many frames a test steps, so a pose after N frames
      // depends on N alone.
      player->get_animation("Rig|AK_Idle")->set_loop_mode(eng::Animation::LoopMode::LINEAR);
      player->play("Rig|AK_Idle");
    }
    // The modifier goes under the skeleton it changes. With `with_ik` false `ik_` stays null, so
    // `ik()` must not be called on such a rig.
    if (with_ik && skeleton_) ik_ = skeleton_->add_child(std::make_unique<ArmsIK>());
  }

  eng::Camera3D& camera() { return *camera_; }
  eng::Node3D& model() { return *model_; }
  eng::Skeleton3D& skeleton() { return *skeleton_; }
  ArmsIK& ik() { return *ik_; }
  void step(int frames = 1) {
    for (int i = 0; i < frames; ++i) tree_.step(body_test::kFrame);
  }
  int bone(std::string_view name) const { return skeleton_->find_bone(name); }
  // A bone's world placement.
  Transform3D world(std::string_view name) const {
    // Bone global poses are in skeleton space. The skeleton's own global transform comes on the
    // left to carry them into the world, where they can be compared with markers.
    return skeleton_->get_global_transform() * skeleton_->get_bone_global_pose(bone(name));
  }
  // A marker in the camera's frame.
  eng::Node3D* marker(const std::string& name, const Transform3D& in_camera) {
    // The tree owns the marker. The returned pointer is borrowed and lasts as long as the Rig, and
    // since the marker hangs under the camera it moves along with it.
    auto* m = camera_->add_child(std::make_unique<eng::Node3D>(name));
    m->set_transform(in_camera);
    return m;
  }
  // Every bone's final pose, skeleton space.
  std::vector<Transform3D> poses() const {
    // The index in the result is the bone index, which lets two rigs made from the same model be
    // compared element by element.
    std::vector<Transform3D> out;
    for (int b = 0; b < skeleton_->get_bone_count(); ++b)
      out.push_back(skeleton_->get_bone_global_pose(b));
    return out;
  }
  // The same rig stepped without a modifier, for the clip's own pose.
  static std::vector<Transform3D> clip_poses(int frames) {
    // The clip is played afresh in a second rig for the same number of fixed frames, so both rigs
    // stand at the same clip time. Callers must pass the total steps their own rig has made, or
    // the idle motion shows up as a difference.
    Rig bare(body_test::load_model("models/arms.glb"), /*with_ik=*/false);
    bare.step(frames);
    return bare.poses();
  }

 private:
  // The tree owns the nodes that the raw pointers below refer to, so those pointers are good for
  // exactly as long as this member lives.
  eng::SceneTree tree_;
  eng::Camera3D* camera_ = nullptr;
  eng::Node3D* model_ = nullptr;
  eng::Skeleton3D* skeleton_ = nullptr;
  ArmsIK* ik_ = nullptr;
};

const ArmsIK::ArmBones& kRight = ArmsIK::ARMS[ArmsIK::R];
const ArmsIK::ArmBones& kLeft = ArmsIK::ARMS[ArmsIK::L];

// The hand bone sits on its target, in place and orientation.
void expect_hand_on(Rig& rig, const ArmsIK::ArmBones& arm, const eng::Node3D& target,
                    const char* what) {
  // Position is compared first, then two basis axes. For a rotation, two matching axes also fix
  // the third, so X and Y are enough to pin the whole orientation.
  const Transform3D hand = rig.world(arm.hand);
  EXPECT_LT(glm::length(hand.origin - target.get_global_position()), 1e-4f) << what;
  EXPECT_LT(eng::angle_between(hand.basis[0], target.get_global_transform().basis[0]), 0.01f)
      << what;
  EXPECT_LT(eng::angle_between(hand.basis[1], target.get_global_transform().basis[1]), 0.01f)
      << what;
}

// The baseline for the other tests: with nothing asked of it, the modifier must hand back the
// clip's pose to within 1e-6 for every bone. Hiding has to be off, since a left arm without a
// target is otherwise scaled down and would differ from the clip.
TEST(ArmsIK, WithoutTargetsOrAimTheClipPoseStaysExactly) {
  Rig rig;
  rig.ik().hide_left_arm = false;
  rig.ik().right_shoulder_aim = {0.1f, -0.2f, -0.1f};  // shifts only while aiming
  rig.step(20);
  const std::vector<Transform3D> clip = Rig::clip_poses(20);
  const std::vector<Transform3D> posed = rig.poses();
  ASSERT_EQ(clip.size(), posed.size());
  for (std::size_t b = 0; b < clip.size(); ++b)
    EXPECT_TRUE(posed[b].is_equal_approx(clip[b], 1e-6)) << rig.skeleton().get_bone_name(int(b));
}

TEST(ArmsIK, HandsCloseOnThePistolAndShotgunMarkers) {
  struct Gun {
    const char* file;
    Vector3 place;  // in the rig's frame (tools/assetgen/README.md)
  };
  // Each gun gets a rig of its own, so no target or pole of the first can linger while the second
  // is checked.
  for (const Gun& g : {Gun{"models/weapons/pistol.glb", {0.1f, -0.16f, -0.36f}},
                       Gun{"models/weapons/shotgun.glb", {0.12f, -0.18f, -0.3f}}}) {
    Rig rig;
    auto* gun = rig.camera().add_child(body_test::load_model(g.file));
    gun->set_position(g.place);
    // Targets and poles are nodes inside the gun model, so they follow the gun, which follows the
    // camera. The solver gets nodes rather than fixed points and has to read their current
    // placement.
    rig.ik().right_target = gun->get_node_as<eng::Node3D>("right_hand");
    rig.ik().left_target = gun->get_node_as<eng::Node3D>("left_hand");
    rig.ik().right_pole = gun->get_node_as<eng::Node3D>("right_pole");
    rig.ik().left_pole = gun->get_node_as<eng::Node3D>("left_pole");
    ASSERT_TRUE(rig.ik().right_target && rig.ik().left_target) << g.file;
    rig.step(10);
    expect_hand_on(rig, kRight, *rig.ik().right_target.get(), g.file);
    expect_hand_on(rig, kLeft, *rig.ik().left_target.get(), g.file);
    // The wrist meets the hand: both markers are within the arms' reach.
    for (const ArmsIK::ArmBones* arm : {&kRight, &kLeft})
      EXPECT_LT(glm::length(rig.world(arm->tip).origin - rig.world(arm->hand).origin), 0.005f)
          << g.file;
    // The elbows bend toward the pole markers' side.
    for (auto [arm, pole] : {std::pair{&kRight, rig.ik().right_pole.get()},
                             std::pair{&kLeft, rig.ik().left_pole.get()}}) {
      // The bend is judged sideways to the line from shoulder to hand. `across` drops the part of
      // a point's offset that lies along that line: with the shoulder at the origin and the hand
      // straight down, (0.1, -0.3, 0.05) becomes (0.1, 0, 0.05).
      const Vector3 shoulder = rig.world(arm->upper).origin;
      const Vector3 hand = rig.world(arm->hand).origin;
      const Vector3 u = glm::normalize(hand - shoulder);
      auto across = [&](const Vector3& p) {
        return (p - shoulder) - u * glm::dot(p - shoulder, u);
      };
      // A positive dot product means the elbow and the pole lie within 90 degrees of each other
      // around the arm's line. Only the side is checked, because the pole gives a direction to
      // bend in and not a place for the elbow.
      EXPECT_GT(glm::dot(across(rig.world(arm->lower).origin), across(pole->get_global_position())),
                0.0f)
          << g.file;
    }
  }
}

TEST(ArmsIK, TheLeftArmHidesWithoutAGripAndIsWholeInTheFrameOneComes) {
  Rig rig;
  rig.step(5);
  // Hiding works by shrinking bones to a scale of 0.0001 rather than to zero. Both the upper arm
  // and the control bone are checked, and the tolerance is far below the scale itself so that a
  // true zero would fail.
  EXPECT_NEAR(rig.skeleton().get_bone_pose_scale(rig.bone(kLeft.upper)).x, 0.0001f, 1e-7f);
  EXPECT_NEAR(rig.skeleton().get_bone_pose_scale(rig.bone(kLeft.ctrl)).x, 0.0001f, 1e-7f);
  // The grip is put about 3.6 cm from where the hand bone is now, converted to the camera's frame
  // because `marker` expects that. It is therefore near the clip's pose, yet far enough away that
  // a hand left alone would miss it.
  auto* grip = rig.marker(
      "grip", Transform3D(Basis(1.0f), rig.camera().to_local(rig.world(kLeft.hand).origin) +
                                           Vector3(0.02f, 0.03f, 0.0f)));
  rig.ik().left_target = grip;
  // One step has to do both jobs, restoring the scale and placing the hand. An arm that came back
  // a frame after its target would fail here.
  rig.step();
  EXPECT_NEAR(rig.skeleton().get_bone_pose_scale(rig.bone(kLeft.upper)).x, 1.0f, 1e-5f);
  expect_hand_on(rig, kLeft, *grip, "left");
  // Target and hiding are switched off together, so this step shows that a missing target alone
  // does not shrink the arm.
  rig.ik().left_target = nullptr;
  rig.ik().hide_left_arm = false;
  rig.step();
  EXPECT_NEAR(rig.skeleton().get_bone_pose_scale(rig.bone(kLeft.upper)).x, 1.0f, 1e-5f);
}

TEST(ArmsIK, TheShoulderGoesHalfWayToItsAimPointAtHalfAim) {
  // The aim point is in the camera's frame. It is taken to the world below before being blended
  // with the clip's shoulder.
  const Vector3 aim_point(-0.21f, -0.21f, -0.03f);
  Rig rig;
  rig.ik().hide_left_arm = false;
  rig.ik().left_shoulder_aim = aim_point;
  rig.ik().aim_weight = 0.5f;
  // Twelve steps here must match the twelve asked of `clip_poses`, because the expected shoulder
  // is halfway between the clip's place at that very frame and the aim point.
  rig.step(12);
  const std::vector<Transform3D> clip = Rig::clip_poses(12);
  const Vector3 animated =
      (rig.skeleton().get_global_transform() * clip[rig.bone(kLeft.upper)]).origin;
  const Vector3 goal = rig.camera().get_global_transform().xform(aim_point);
  EXPECT_LT(glm::length(rig.world(kLeft.upper).origin - eng::lerp(animated, goal, 0.5f)), 1e-4f);
  // Without a target the hand stays where the clip put it.
  const Vector3 clip_hand =
      (rig.skeleton().get_global_transform() * clip[rig.bone(kLeft.hand)]).origin;
  EXPECT_LT(glm::length(rig.world(kLeft.hand).origin - clip_hand), 1e-4f);

  // No camera: no shift at all.
  rig.camera().clear_current();
  // This is the thirteenth step, hence `clip_poses(13)`. The aim weight is still 0.5, so the
  // shoulder's return to the clip can only come from the camera no longer being current.
  rig.step();
  const std::vector<Transform3D> bare = Rig::clip_poses(13);
  EXPECT_TRUE(rig.skeleton()
                  .get_bone_global_pose(rig.bone(kLeft.upper))
                  .is_equal_approx(bare[rig.bone(kLeft.upper)], 1e-6));
}

TEST(ArmsIK, AFingerBendsToItsAngleFromTheClipEveryFrame) {
  Rig rig;
  // The bone is looked up by prefix, so the test does not depend on which finger of the right hand
  // comes first in the skeleton.
  std::string finger;
  for (int b = 0; b < rig.skeleton().get_bone_count(); ++b)
    if (rig.skeleton().get_bone_name(b).starts_with("Bone_R.")) {
      finger = rig.skeleton().get_bone_name(b);
      break;
    }
  ASSERT_FALSE(finger.empty());
  // Reads the bend as the angle at which the rotated +Y axis leans toward +X, in degrees. A turn
  // of -30 degrees about Z takes +Y to (0.5, 0.866), and atan2(0.5, 0.866) gives 30.
  auto bend_of = [&](const eng::Quaternion& q) {
    const Vector3 y = q * Vector3(0, 1, 0);
    return std::atan2(y.x, y.y) / kDeg;
  };
  // The unknown bone sits in the same list to show that an entry without a match does not keep the
  // real finger from bending.
  rig.ik().finger_pose = {{finger, 30.0f}, {"NoSuchBone", 50.0f}};
  rig.ik().finger_weight = 1.0f;
  // Checked after 7, 14 and 21 frames: at full weight the angle is the goal itself, so it must
  // neither build up nor drift with the clip.
  for (int i = 0; i < 3; ++i) {
    rig.step(7);
    EXPECT_NEAR(bend_of(rig.skeleton().get_bone_pose_rotation(rig.bone(finger))), 30.0f, 0.01f);
  }
  rig.ik().finger_weight = 0.5f;
  rig.step();
  // The animated pose is the clip's, before the modifier. With a clip bend of 10 degrees the
  // expected result is 20. Blending from the previous result instead would creep on to 25 and
  // 27.5, which the loop below would catch.
  const float clip = bend_of(rig.skeleton().get_bone_animated_pose(rig.bone(finger)).rotation);
  // The clip's angle is read once before the loop while the clip plays on, which is why the
  // tolerance is wider than at full weight.
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(bend_of(rig.skeleton().get_bone_pose_rotation(rig.bone(finger))),
                eng::lerp(clip, 30.0f, 0.5f), 0.05f);
    rig.step();
  }
}

TEST(ArmsIK, AMissingHandBoneLeavesBothArmsToTheClipAndIsLoggedOnce) {
  // The capture has to exist before the rig does, so that a warning from the very first frame is
  // counted too.
  eng::LogCapture logs;
  std::unique_ptr<eng::Node3D> model = body_test::load_model("models/arms.glb");
  auto* sk = model->find_child_of_type<eng::Skeleton3D>();
  // The bone is renamed before the rig is built, so ArmsIK never sees the skeleton with that name
  // in place.
  sk->set_bone_name(sk->find_bone("Hand_L_016"), "Hand_L_gone");
  Rig rig(std::move(model));
  auto* grip = rig.marker("grip", Transform3D(Basis(1.0f), {0.1f, -0.2f, -0.4f}));
  rig.ik().right_target = grip;
  // Thirty frames with the bone missing must give a single warning, although the lookup is
  // repeated each frame.
  rig.step(30);
  EXPECT_EQ(logs.count(eng::LogLevel::WARNING), 1u);
  EXPECT_TRUE(logs.contains(eng::LogLevel::WARNING, "ArmsIK: в скелете нет кости «Hand_L_016»."));
  const std::vector<Transform3D> posed = rig.poses();
  // The comparison rig gets the same renamed bone. The two then differ only in the modifier, and
  // any effect of the new name on the clip cancels out.
  std::unique_ptr<eng::Node3D> bare_model = body_test::load_model("models/arms.glb");
  auto* bare_sk = bare_model->find_child_of_type<eng::Skeleton3D>();
  bare_sk->set_bone_name(bare_sk->find_bone("Hand_L_016"), "Hand_L_gone");
  Rig bare(std::move(bare_model), /*with_ik=*/false);
  bare.step(30);
  const std::vector<Transform3D> clip = bare.poses();
  for (std::size_t b = 0; b < clip.size(); ++b)
    EXPECT_TRUE(posed[b].is_equal_approx(clip[b], 1e-6)) << rig.skeleton().get_bone_name(int(b));
  // Retried every frame: back under its name, the bone is found and the arm posed.
  rig.skeleton().set_bone_name(rig.skeleton().find_bone("Hand_L_gone"), "Hand_L_016");
  // A single step is enough to recover. The right hand reaches a target it had been given all
  // along, which shows that the missing left bone had been holding back the right arm as well.
  rig.step();
  expect_hand_on(rig, kRight, *grip, "right");
}

TEST(ArmsIK, WithoutTheMiddleTwistBoneTheForearmLosesItsThird) {
  // A target turned about the forearm: the twist spreads over the twist bones.
  auto twist_of = [](bool without_middle) {
    std::unique_ptr<eng::Node3D> model = body_test::load_model("models/arms.glb");
    auto* sk = model->find_child_of_type<eng::Skeleton3D>();
    // Renaming hides the bone from lookup by name but keeps it in the chain, so the forearm's
    // length and the bones after it are unchanged.
    if (without_middle) sk->set_bone_name(sk->find_bone(kRight.twist[1]), "Twist_gone");
    Rig rig(std::move(model));
    rig.step();
    // The hand's current placement in the camera's frame is the starting point for the target. The
    // step before it is needed to have a clip pose to read.
    Transform3D hand =
        rig.camera().get_global_transform().affine_inverse() * rig.world(kRight.hand);
    const Vector3 along =
        glm::normalize(rig.world(kRight.tip).origin - rig.world(kRight.lower).origin);
    const Vector3 along_cam = glm::inverse(rig.camera().get_global_transform().basis) * along;
    // The rotation is multiplied on the left, so it acts about the forearm's axis given in camera
    // space, which is why the axis was converted above. Only the basis changes: the target asks
    // for 60 degrees of twist and no movement.
    hand.basis = eng::basis_from_axis_angle(along_cam, 60.0f * kDeg) * hand.basis;
    auto* grip = rig.marker("grip", hand);
    rig.ik().right_target = grip;
    rig.step();
    expect_hand_on(rig, kRight, *grip, without_middle ? "without the middle bone" : "whole");
    // The turn of the twist bone at the wrist end relative to the forearm, about the forearm.
    const Basis lower = rig.world(kRight.lower).basis;
    // Both X axes are brought into the forearm's own frame and the angle between them is taken
    // about its Y axis, which leaves out whatever the whole arm does in the world.
    const Basis last = rig.world(kRight.twist[2]).basis;
    return eng::signed_angle(glm::inverse(lower) * lower[0], glm::inverse(lower) * last[0],
                             glm::inverse(lower) * lower[1]) /
           kDeg;
  };
  const float whole = twist_of(false);
  const float without = twist_of(true);
  // Makes sure there is a real twist to share. If it were close to zero, the two-thirds check
  // below would pass without proving anything.
  EXPECT_GT(std::abs(whole), 20.0f);
  // Each of the three twist bones carries a third of the turn, and the other two do not make up
  // for the missing one. A whole twist of 45 degrees would come out as 30.
  EXPECT_NEAR(without, whole * 2.0f / 3.0f, 1.5f);
}

// A rig of the arms' bone names built here: each upper arm `upper` long down -Y from its
// shoulder, each forearm `lower` long on down to the wrist point; hands under control bones
// under the root; no clip.
struct PlainRig {
  // With both lengths 0.3 the right shoulder is at (0.2, 0, 0), the elbow at (0.2, -0.3, 0) and
  // the wrist at (0.2, -0.6, 0). The arm starts out straight, and no node is moved, so skeleton,
  // model and world space coincide.
  PlainRig(float upper, float lower) {
    model = tree.get_root()->add_child(std::make_unique<eng::Node3D>("Arms"));
    sk = model->add_child(std::make_unique<eng::Skeleton3D>());
    const int root = sk->add_bone("Root");
    for (const ArmsIK::ArmBones* arm : {&kRight, &kLeft}) {
      const float x = arm == &kRight ? 0.2f : -0.2f;
      const int clavicle =
          sk->add_bone(std::string(arm->clavicle), root, Transform3D(Basis(1.0f), {x, 0, 0}));
      const int up = sk->add_bone(std::string(arm->upper), clavicle, Transform3D());
      int parent =
          sk->add_bone(std::string(arm->lower), up, Transform3D(Basis(1.0f), {0, -upper, 0}));
      // Twist bones point along the forearm, their +Y its length (here -Y of the rig).
      const Transform3D along(eng::basis_from_axis_angle({0, 0, 1}, float(eng::PI)), {0, 0, 0});
      // Only the first twist bone is turned half way round about Z. The later ones inherit that,
      // so their +Y offsets of a third of the forearm lead down and the tip ends a full `lower`
      // below the elbow.
      bool first = true;
      for (std::string_view twist : arm->twist) {
        parent = sk->add_bone(std::string(twist), parent,
                              first ? along : Transform3D(Basis(1.0f), {0, lower / 3, 0}));
        first = false;
      }
      sk->add_bone(std::string(arm->tip), parent, Transform3D(Basis(1.0f), {0, lower / 3, 0}));
      // The control bone starts at the wrist point but hangs from the root, so moving the arm does
      // not carry the hand along. The solver has to place both.
      const int ctrl = sk->add_bone(std::string(arm->ctrl), root,
                                    Transform3D(Basis(1.0f), {x, -upper - lower, 0}));
      sk->add_bone(std::string(arm->hand), ctrl, Transform3D());
    }
    ik = sk->add_child(std::make_unique<ArmsIK>());
    ik->hide_left_arm = false;
  }
  std::vector<Transform3D> poses() const {
    std::vector<Transform3D> out;
    for (int b = 0; b < sk->get_bone_count(); ++b) out.push_back(sk->get_bone_global_pose(b));
    return out;
  }
  Vector3 at(std::string_view name) const {
    return sk->get_bone_global_pose(sk->find_bone(name)).origin;
  }

  eng::SceneTree tree;
  eng::Node3D* model = nullptr;
  eng::Skeleton3D* sk = nullptr;
  ArmsIK* ik = nullptr;
};

TEST(ArmsIK, SolverTable) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // REACHES puts wrist and hand on the target, STRETCHES straightens the arm toward it, HAND_ONLY
  // moves the hand and leaves the arm at rest, and UNCHANGED leaves the entire skeleton alone.
  enum class Expect { REACHES, STRETCHES, HAND_ONLY, UNCHANGED };
  struct Case {
    const char* name;
    float upper, lower;
    Vector3 target;               // the rig's frame
    std::optional<Vector3> pole;  // none: the elbow where it is
    Expect expect;
  };
  // Measured from the right shoulder at (0.2, 0, 0), the first target is about 0.40 away, within
  // the arm's 0.6. The one beyond reach is about 1.58 away. A bone of almost no length, or a
  // target right on the shoulder, gives no usable triangle or direction to solve with.
  const Case cases[] = {
      {"reachable, pole ahead",
       0.3f,
       0.3f,
       {0.3f, -0.3f, 0.25f},
       Vector3(0.2f, -0.3f, 1.0f),
       Expect::REACHES},
      {"reachable, pole behind",
       0.3f,
       0.3f,
       {0.3f, -0.3f, 0.25f},
       Vector3(0.2f, -0.3f, -1.0f),
       Expect::REACHES},
      {"reachable, elbow as it was",
       0.3f,
       0.25f,
       {0.25f, -0.4f, 0.1f},
       std::nullopt,
       Expect::REACHES},
      {"beyond reach", 0.3f, 0.3f, {0.2f, -0.5f, 1.5f}, std::nullopt, Expect::STRETCHES},
      {"zero upper arm", 0.0f, 0.3f, {0.3f, -0.2f, 0.1f}, std::nullopt, Expect::HAND_ONLY},
      {"tiny forearm", 0.3f, 5e-5f, {0.3f, -0.2f, 0.1f}, std::nullopt, Expect::HAND_ONLY},
      {"on the shoulder", 0.3f, 0.3f, {0.2f, 0.0f, 0.0f}, std::nullopt, Expect::HAND_ONLY},
      {"not finite", 0.3f, 0.3f, {nan, 0.0f, 0.0f}, std::nullopt, Expect::UNCHANGED},
  };
  for (const Case& c : cases) {
    PlainRig rig(c.upper, c.lower);
    // The rest poses serve twice: as the expected result where bones must not move, and as the
    // bend direction where a case has no pole.
    const std::vector<Transform3D> before = rig.poses();
    auto* target = rig.model->add_child(std::make_unique<eng::Node3D>("Grip"));
    // The target is a child of the untransformed model, so its local transform can be compared
    // directly with a skeleton-space pose. Its tilt of 0.3 about X makes the orientation count as
    // well.
    target->set_transform(Transform3D(eng::basis_from_axis_angle({1, 0, 0}, 0.3f), c.target));
    rig.ik->right_target = target;
    if (c.pole) {
      auto* pole = rig.model->add_child(std::make_unique<eng::Node3D>("Pole"));
      pole->set_position(*c.pole);
      rig.ik->right_pole = pole;
    }
    rig.tree.step(body_test::kFrame);
    const std::vector<Transform3D> after = rig.poses();
    if (c.expect != Expect::UNCHANGED) {
      for (const Transform3D& t : after) EXPECT_TRUE(body_test::finite(t)) << c.name;
    }
    const Vector3 shoulder = rig.at(kRight.upper), elbow = rig.at(kRight.lower),
                  wrist = rig.at(kRight.tip);
    const Transform3D hand = rig.sk->get_bone_global_pose(rig.sk->find_bone(kRight.hand));
    auto hand_on_target = [&] {
      EXPECT_TRUE(hand.is_equal_approx(target->get_transform(), 1e-5)) << c.name;
    };
    switch (c.expect) {
      case Expect::REACHES: {
        hand_on_target();
        EXPECT_LT(glm::length(wrist - c.target), 1e-4f) << c.name;
        // The wrist is on the target, and the upper arm must still have its length: reaching has
        // to come from turning the bones and not from pulling them longer.
        EXPECT_NEAR(glm::length(elbow - shoulder), c.upper, 1e-5f) << c.name;
        const Vector3 u = glm::normalize(c.target - shoulder);
        // Without a pole the old elbow gives the direction. The arm was straight, but the target
        // lies off its line, so the old elbow still has a sideways part to compare with.
        const Vector3 want =
            (c.pole ? *c.pole : before[rig.sk->find_bone(kRight.lower)].origin) - shoulder;
        EXPECT_GT(glm::dot(elbow - shoulder - u * glm::dot(elbow - shoulder, u),
                           want - u * glm::dot(want, u)),
                  0.0f)
            << c.name;
        break;
      }
      case Expect::STRETCHES:
        hand_on_target();
        EXPECT_GT(glm::dot(glm::normalize(wrist - shoulder), glm::normalize(c.target - shoulder)),
                  0.9999f)
            << c.name;
        // The wrist stops at the arm's full length, 0.6 from the shoulder, while the hand goes to
        // the target 1.58 away. The two come apart by design of this case, so only the direction
        // and the length of the arm are checked.
        EXPECT_NEAR(glm::length(wrist - shoulder), c.upper + c.lower, 1e-3f) << c.name;
        break;
      case Expect::HAND_ONLY:
        hand_on_target();
        // Upper arm, forearm and tip must keep their rest poses, so the hand moving alone is a
        // deliberate result and not a half-solved arm.
        for (std::string_view name : {kRight.upper, kRight.lower, kRight.tip}) {
          const int b = rig.sk->find_bone(name);
          EXPECT_TRUE(after[b].is_equal_approx(before[b], 1e-6)) << c.name << " " << name;
        }
        break;
      case Expect::UNCHANGED:
        // Here the hand is included too: a target that is not a number must reach no bone at all.
        for (std::size_t b = 0; b < before.size(); ++b)
          EXPECT_TRUE(after[b].is_equal_approx(before[b], 1e-6)) << c.name;
        break;
    }
  }
}

}  // namespace
