/*
 * Tests how a skeleton's bone poses compose, how modifiers alter them each frame, and how
 * attachments and skinned meshes read the result. The first tests drive a bare Skeleton3D
 * directly; the later ones use a fixture that puts one in a scene tree and advances it with
 * `tree_.step`. Two poses matter there: the animated pose, which lasts, and the final pose, which
 * modifiers edit on top of it during a step. Tests built on the four-bone chain address its bones
 * by index, 0 to 3.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/anim/bone_attachment_3d.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {
namespace {

constexpr double kFrame = 1.0 / 60.0;

// Compares nine basis and three origin numbers with an absolute tolerance. EXPECT rather than
// ASSERT lets one call report every entry that differs.
void expect_near(const Transform3D& a, const Transform3D& b, float tol = 1e-4f) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      EXPECT_NEAR(a.basis[c][r], b.basis[c][r], tol) << "basis " << c << "," << r;
  for (int r = 0; r < 3; ++r) EXPECT_NEAR(a.origin[r], b.origin[r], tol) << "origin " << r;
}

// The axis may have any length but zero, since it is normalised here; a zero vector would give
// NaNs.
Transform3D turn(const Vector3& axis, float angle, const Vector3& at) {
  return {basis_from_axis_angle(glm::normalize(axis), angle), at};
}

// Root -> Upper -> Lower -> Tip, each a bent offset; Lower also scaled.
void build_chain(Skeleton3D& s) {
  // Indices come out as 0 to 3 in this order, each bone's parent being the one before it; tests
  // rely on both, for example by reading the parent as `bone - 1`.
  s.add_bone("Root", -1, turn({0, 1, 0}, 0.3f, {0, 1, 0}));
  s.add_bone("Upper", 0, turn({1, 0, 0}, 0.4f, {0, 0.5f, 0}));
  // With a scale in the chain, inverting a global pose takes more than transposing its rotation.
  // The scale is uniform, so composing it with rotations brings in no shear, and Tip inherits it.
  s.add_bone("Lower", 1,
             {basis_from_axis_angle({0, 0, 1}, -0.6f) * basis_from_scale({1.5f, 1.5f, 1.5f}),
              {0, 0.4f, 0}});
  s.add_bone("Tip", 2, turn({0, 1, 0}, 0.2f, {0, 0.3f, 0.1f}));
}

// Turns a function into a modifier node. Lambdas passed in may capture test locals by reference,
// so those must be alive whenever the tree is stepped.
class CallbackModifier : public SkeletonModifier3D {
 public:
  explicit CallbackModifier(std::function<void(Skeleton3D&, double)> fn,
                            std::string name = "Modifier")
      : SkeletonModifier3D(std::move(name)), fn_(std::move(fn)) {}

 protected:
  void _process_modification(double delta) override {
    if (Skeleton3D* s = get_skeleton()) fn_(*s, delta);
  }

 private:
  std::function<void(Skeleton3D&, double)> fn_;
};

// Appends its tag to a shared log when processed, so the log's order shows when this node ran
// relative to the modifiers.
class Recorder : public Node {
 public:
  Recorder(std::vector<std::string>& log, std::string tag) : log_(log), tag_(std::move(tag)) {}

 protected:
  void _process(double) override { log_.push_back(tag_); }

 private:
  std::vector<std::string>& log_;
  std::string tag_;
};

TEST(SkeletonBones, ListedParentFirstAndFoundByName) {
  Skeleton3D s;
  build_chain(s);
  EXPECT_EQ(s.get_bone_count(), 4);
  EXPECT_EQ(s.find_bone("Lower"), 2);
  EXPECT_EQ(s.find_bone("lower"), -1) << "names are exact";
  EXPECT_EQ(s.get_bone_parent(3), 2);
  ASSERT_EQ(s.get_bone_children(1).size(), 1u);
  EXPECT_EQ(s.get_bone_children(1)[0], 2);
  // A duplicate name is accepted and takes index 4.
  s.add_bone("Root", -1);
  EXPECT_EQ(s.find_bone("Root"), 0) << "the first bone of a name wins";

  LogCapture logs;
  // Five bones exist by now, so parent index 9 refers to none of them.
  EXPECT_EQ(s.add_bone("Orphan", 9), -1) << "a parent must be listed before its child";
  EXPECT_EQ(logs.count(LogLevel::ERROR), 1u);
  EXPECT_EQ(s.get_bone_count(), 5);
}

TEST(SkeletonPose, StartsAtRestAndGlobalRestComposes) {
  Skeleton3D s;
  build_chain(s);
  // Parents go on the left: a point in Tip's space passes through Lower, Upper and Root in turn to
  // reach skeleton space.
  const Transform3D expected =
      s.get_bone_rest(0) * s.get_bone_rest(1) * s.get_bone_rest(2) * s.get_bone_rest(3);
  expect_near(s.get_bone_global_rest(3), expected);
  expect_near(s.get_bone_global_pose(3), expected);
}

// Setting a bone's global pose keeps it exactly, keeps its children's local poses, and
// recomputes its own local pose from its parent's current global pose.
TEST(SkeletonPose, GlobalPoseRoundTripsOnAChain) {
  const Transform3D wanted = turn({1, 1, 0}, 1.1f, {0.3f, 2.0f, -0.4f});
  for (int bone = 0; bone < 4; ++bone) {
    SCOPED_TRACE("bone " + std::to_string(bone));
    Skeleton3D s;
    build_chain(s);
    std::vector<Transform3D> locals_before;
    for (int i = 0; i < 4; ++i) locals_before.push_back(s.get_bone_pose(i));
    // Root has no parent, so identity takes that place and its local pose equals its global one.
    const Transform3D parent = bone > 0 ? s.get_bone_global_pose(bone - 1) : Transform3D();

    s.set_bone_global_pose(bone, wanted);
    // The tight tolerance is for the value that was set; the local pose, which goes through an
    // inverse, gets the looser default.
    expect_near(s.get_bone_global_pose(bone), wanted, 1e-6f);
    expect_near(s.get_bone_pose(bone), parent.affine_inverse() * wanted);
    for (int i = 0; i < 4; ++i)
      if (i != bone) expect_near(s.get_bone_pose(i), locals_before[i]);
    // The children moved with it.
    Transform3D chain = wanted;
    // Rebuilds the descendants from the locals saved before the edit. For bone 1 this checks
    // wanted * local 2, then that times local 3; for bone 3 the loop does not run.
    for (int i = bone + 1; i < 4; ++i) {
      chain = chain * locals_before[i];
      expect_near(s.get_bone_global_pose(i), chain);
    }
    // A second bone set after the first sees its new parent.
    if (bone < 3) {
      const Transform3D child = turn({0, 0, 1}, -0.5f, {1, 1, 1});
      s.set_bone_global_pose(bone + 1, child);
      expect_near(s.get_bone_global_pose(bone + 1), child, 1e-6f);
      expect_near(s.get_bone_pose(bone + 1), wanted.affine_inverse() * child);
    }
  }
}

TEST(SkeletonPose, ChildFollowsItsMovedParent) {
  Skeleton3D s;
  build_chain(s);
  const Transform3D tip_local = s.get_bone_pose(3);
  const Transform3D lower_before = s.get_bone_global_pose(2);
  s.set_bone_pose_rotation(0, quat_from_axis_angle({0, 0, 1}, 0.9f));
  s.set_bone_pose_position(0, {2, 0, 0});
  const Transform3D lower_after = s.get_bone_global_pose(2);
  // Guards the next check, which would also hold if nothing had moved.
  EXPECT_FALSE(lower_after.is_equal_approx(lower_before));
  expect_near(s.get_bone_global_pose(3), lower_after * tip_local);
  EXPECT_NEAR(s.get_bone_global_pose(0).origin.x, 2.0f, 1e-6f);
}

TEST(SkeletonPose, PartsOfALocalPose) {
  Skeleton3D s;
  s.add_bone("A");
  const Quaternion q = quat_from_axis_angle(glm::normalize(Vector3(1, 2, 3)), 0.7f);
  s.set_bone_pose_rotation(0, q);
  s.set_bone_pose_scale(0, {0.0001f, 0.0001f, 0.0001f});
  s.set_bone_pose_position(0, {1, 2, 3});
  const Transform3D t = s.get_bone_pose(0);
  EXPECT_NEAR(glm::length(t.basis[0]), 0.0001f, 1e-8f);
  // q and -q are the same rotation, so only the size of the dot product counts.
  EXPECT_NEAR(std::abs(glm::dot(s.get_bone_pose_rotation(0), q)), 1.0f, 1e-5f);
  EXPECT_EQ(s.get_bone_pose_position(0), Vector3(1, 2, 3));
  // A mirrored pose comes apart into a proper rotation and negative scales.
  const Transform3D mirrored{basis_from_scale({-1, 1, 1}), {}};
  // A rotation cannot mirror, so the flip has to land in the scale. The recomposed matrix is
  // compared, not the parts, because the split is not unique: scale (-1, 1, 1) equals a half turn
  // about x with scale (-1, -1, -1).
  const BonePose p = BonePose::from_transform(mirrored);
  expect_near(p.to_transform(), mirrored);
}

// Builds Scene > Model > Skeleton3D so that tests can step whole frames. The tree owns the nodes;
// `model_` and `skel_` merely point at them.
class SkeletonFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.set_current_scene(std::make_unique<Node3D>("Scene"));
    model_ = tree_.get_current_scene()->add_child(std::make_unique<Node3D>("Model"));
    skel_ = model_->add_child(std::make_unique<Skeleton3D>());
    build_chain(*skel_);
  }
  CallbackModifier* add_modifier(std::function<void(Skeleton3D&, double)> fn,
                                 std::string name = "Modifier") {
    return skel_->add_child(std::make_unique<CallbackModifier>(std::move(fn), std::move(name)));
  }

  SceneTree tree_;
  Node3D* model_ = nullptr;
  Skeleton3D* skel_ = nullptr;
};

TEST_F(SkeletonFrame, AModifiersEditIsGoneNextFrame) {
  bool edit = true;
  const Transform3D raised = turn({1, 0, 0}, 0.5f, {0, 3, 0});
  // `edit` is captured by reference, so the test can silence the modifier while it stays active in
  // the tree.
  add_modifier([&](Skeleton3D& s, double) {
    if (!edit) return;
    s.set_bone_global_pose(1, raised);
    s.set_bone_pose_scale(3, {0.0001f, 0.0001f, 0.0001f});
  });
  const Transform3D animated_upper = skel_->get_bone_global_pose(1);
  tree_.step(kFrame);
  expect_near(skel_->get_bone_global_pose(1), raised, 1e-6f);
  // Tip's scale of 0.0001 times the 1.5 inherited from Lower gives about 0.00015, well below the
  // limit.
  EXPECT_LT(glm::length(skel_->get_bone_global_pose(3).basis[0]), 0.01f);
  // The lasting pose is untouched.
  expect_near(skel_->get_bone_animated_pose(1).to_transform(), skel_->get_bone_rest(1));

  edit = false;
  tree_.step(kFrame);
  expect_near(skel_->get_bone_global_pose(1), animated_upper);
  EXPECT_NEAR(glm::length(skel_->get_bone_pose(3).basis[0]), 1.0f, 1e-5f);
}

// A weight below 1 toward a fixed goal blends from the animated pose every frame: it does
// not creep toward the goal over frames.
TEST_F(SkeletonFrame, PartialEditsDoNotAccumulate) {
  add_modifier([](Skeleton3D& s, double) {
    // If the previous result were fed back in, each frame would close half the remaining gap, and
    // after six steps only 1/64 of it would be left.
    const Quaternion now = s.get_bone_pose_rotation(2);
    s.set_bone_pose_rotation(2, slerp(now, quat_from_axis_angle({1, 0, 0}, 1.0f), 0.5f));
  });
  tree_.step(kFrame);
  const Transform3D first = skel_->get_bone_pose(2);
  for (int i = 0; i < 5; ++i) tree_.step(kFrame);
  expect_near(skel_->get_bone_pose(2), first);
}

TEST_F(SkeletonFrame, WritesOutsideThePassLast) {
  add_modifier([](Skeleton3D& s, double) { s.set_bone_pose_position(3, {5, 5, 5}); });
  tree_.step(kFrame);
  skel_->set_bone_pose_position(1, {0, 2, 0});  // as game code between frames
  EXPECT_EQ(skel_->get_bone_pose_position(3), skel_->get_bone_rest(3).origin)
      << "a lasting write restarts the final pose from the animated one";
  EXPECT_EQ(skel_->get_bone_pose_position(1), Vector3(0, 2, 0));
  tree_.step(kFrame);
  // The direct write survives the step, while Tip's offset is back only because the modifier ran
  // again.
  EXPECT_EQ(skel_->get_bone_pose_position(1), Vector3(0, 2, 0));
  EXPECT_EQ(skel_->get_bone_pose_position(3), Vector3(5, 5, 5));
}

TEST_F(SkeletonFrame, ModifiersRunAfterAnimationAndProcessInChildOrder) {
  std::vector<std::string> log;
  auto* body = tree_.get_current_scene()->add_child(std::make_unique<Recorder>(log, "body"));
  // Even at priority 20 the body is expected in the log ahead of both modifiers.
  body->set_process_priority(20);
  auto clip = make_ref<Animation>();
  const int t = clip->add_track(Animation::TrackType::POSITION, "Skeleton3D:Upper");
  clip->position_track_insert_key(t, 0.0, {0, 7, 0});
  auto* player = model_->add_child(std::make_unique<AnimationPlayer>());
  player->add_animation("Pose", clip);
  player->play("Pose");
  add_modifier(
      [&](Skeleton3D& s, double) {
        // `std::to_string` prints six decimals, so the keyed height 7 is logged as 7.000000.
        // Seeing it here shows the animation was applied before the modifier ran.
        log.push_back("first:" + std::to_string(s.get_bone_pose_position(1).y));
      },
      "First");
  add_modifier([&](Skeleton3D&, double) { log.push_back("second"); }, "Second");
  skel_->skeleton_updated.connect([&] { log.push_back("updated"); });
  tree_.step(kFrame);
  EXPECT_EQ(log, (std::vector<std::string>{"body", "first:7.000000", "second", "updated"}));

  log.clear();
  // Reordering the children is enough to reorder the modifiers.
  skel_->move_child(skel_->get_node("Second"), 0);
  tree_.step(kFrame);
  EXPECT_EQ(log, (std::vector<std::string>{"body", "second", "first:7.000000", "updated"}));
}

TEST_F(SkeletonFrame, ModifiersStopWithTheirSubtreeAndThePause) {
  int runs = 0;
  auto* modifier = add_modifier([&](Skeleton3D& s, double) {
    ++runs;
    s.set_bone_pose_position(3, {9, 9, 9});
  });
  tree_.step(kFrame);
  ASSERT_EQ(runs, 1);

  model_->set_process_mode(Node::ProcessMode::DISABLED);
  tree_.step(kFrame);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(skel_->get_bone_pose_position(3), Vector3(9, 9, 9))
      << "a frozen skeleton keeps what was drawn";
  // Restored first, so that the next step is held back by the pause alone.
  model_->set_process_mode(Node::ProcessMode::INHERIT);

  tree_.set_paused(true);
  tree_.step(kFrame);
  EXPECT_EQ(runs, 1);
  tree_.set_paused(false);

  // Unlike the frozen case, the skeleton itself still runs, so Tip returns to its animated pose
  // instead of keeping the last edit.
  modifier->set_active(false);
  tree_.step(kFrame);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(skel_->get_bone_pose_position(3), skel_->get_bone_rest(3).origin)
      << "no modifier ran: animated pose";
  modifier->set_active(true);
  modifier->set_process(false);
  tree_.step(kFrame);
  EXPECT_EQ(runs, 1);
  modifier->set_process(true);
  tree_.step(kFrame);
  EXPECT_EQ(runs, 2);
}

TEST_F(SkeletonFrame, BoneAttachmentFollowsTheFinalPose) {
  const Transform3D lifted = turn({0, 1, 0}, 1.0f, {1, 2, 3});
  add_modifier([&](Skeleton3D& s, double) { s.set_bone_global_pose(2, lifted); });
  auto* attachment = skel_->add_child(std::make_unique<BoneAttachment3D>("Muzzle"));
  attachment->set_bone_name("Lower");
  // Naming the bone places the attachment at once, before any step has run the modifier.
  expect_near(attachment->get_transform(), skel_->get_bone_global_pose(2));
  EXPECT_EQ(attachment->get_bone_idx(), 2);
  // The attachment's local transform is in skeleton space, so this offset may show up only in the
  // global one.
  skel_->set_position({0, 0, 10});
  tree_.step(kFrame);
  expect_near(attachment->get_transform(), lifted, 1e-6f);
  expect_near(attachment->get_global_transform(), skel_->get_global_transform() * lifted);
}

// Two meshes on one skeleton with different skins; the skin swaps at run time.
TEST_F(SkeletonFrame, SkinsPoseTheirMeshesAndSwapAtRunTime) {
  auto full = make_ref<Skin>();
  // Each bind is the inverse of a bone's global rest, so pose times bind is identity while the
  // bone is at rest.
  for (int b = 0; b < 4; ++b) full->add_bind(b, skel_->get_bone_global_rest(b).affine_inverse());
  auto named = make_ref<Skin>();
  named->add_named_bind("Tip", skel_->get_bone_global_rest(3).affine_inverse());
  named->add_named_bind("Missing", Transform3D());

  auto make = [&](const char* name, const Ref<Skin>& skin) {
    auto* mi = skel_->add_child(std::make_unique<MeshInstance3D>(name));
    mi->set_mesh(make_mesh(box_arrays()));
    mi->skin = skin;
    attach_skin_pose(*mi);
    return mi;
  };
  MeshInstance3D* body = make("Body", full);
  MeshInstance3D* shadow = make("BodyShadow", named);
  skel_->set_position({4, 0, 0});
  skel_->set_physics_interpolation_mode(Node3D::InterpolationMode::OFF);

  const Transform3D moved = turn({1, 0, 0}, 0.7f, {0, 1.2f, 0.3f});
  add_modifier([&](Skeleton3D& s, double) { s.set_bone_global_pose(3, moved); });
  tree_.step(kFrame);

  Transform3D world;
  std::span<const Transform3D> bones;
  ASSERT_TRUE(body->skin_pose->skin_pose(world, bones));
  EXPECT_EQ(world.origin, Vector3(4, 0, 0));
  ASSERT_EQ(bones.size(), 4u);
  expect_near(bones[0], Transform3D());  // an unmoved bone at its bind pose
  expect_near(bones[3], moved * full->get_bind_pose(3));

  ASSERT_TRUE(shadow->skin_pose->skin_pose(world, bones));
  // The array has one entry per bind, not per bone, in the skin's order: entry 0 is Tip, which is
  // bone 3.
  ASSERT_EQ(bones.size(), 2u);
  expect_near(bones[0], moved * named->get_bind_pose(0));
  expect_near(bones[1], Transform3D());  // a bind naming no bone stays put

  // The first-person copy: bind poses scaled down, swapped in for a frame.
  Ref<Skin> collapsed = full->duplicate();
  // The scale stands left of the bind, so vertices are first taken into Tip's space and then
  // shrunk towards Tip's origin.
  collapsed->set_bind_pose(
      3, Transform3D(basis_from_scale({0.001f, 0.001f, 0.001f}), {}) * full->get_bind_pose(3));
  // No step follows the swap: the next query must already use the new skin.
  body->skin = collapsed;
  ASSERT_TRUE(body->skin_pose->skin_pose(world, bones));
  // `moved` has no scale and the bind undoes Lower's 1.5, so this is about 0.667 and the collapsed
  // length about 0.00067.
  const float full_length = glm::length((moved * full->get_bind_pose(3)).basis[0]);
  EXPECT_NEAR(glm::length(bones[3].basis[0]), 0.001f * full_length, 1e-6f);
  EXPECT_NEAR(glm::length(full->get_bind_pose(3).basis[0]), 1.0f / 1.5f, 1e-5f)
      << "the original skin is untouched";

  // The skeleton goes away: bind pose at the mesh's own place.
  body->reparent(tree_.get_current_scene());
  EXPECT_FALSE(body->skin_pose->skin_pose(world, bones));
}

}  // namespace
}  // namespace eng
