/*
 * Checks how Node3D objects derive their world pose, visibility and drawn pose from their parents
 * and from the fixed physics step. The first tests build small hierarchies without a SceneTree, as
 * transforms and visibility need only the parent links. The interpolation tests add a tree,
 * because its steps take the previous and current snapshots that the drawn pose is blended from.
 * Parents own their children, so the raw pointers from add_child are valid only while the owner
 * lives.
 */
#include <gtest/gtest.h>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"

namespace eng {
namespace {

void expect_near(const Vector3& a, const Vector3& b) {
  EXPECT_NEAR(a.x, b.x, 1e-5f);
  EXPECT_NEAR(a.y, b.y, 1e-5f);
  EXPECT_NEAR(a.z, b.z, 1e-5f);
}

TEST(Node3DTransform, GlobalFollowsTheNode3DParentChain) {
  Node3D root("Root");
  auto* arm = root.add_child(std::make_unique<Node3D>("Arm"));
  auto* hand = arm->add_child(std::make_unique<Node3D>("Hand"));
  root.set_position({1, 0, 0});
  arm->set_rotation({0, float(PI / 2), 0});  // yaw left: local -z becomes world -x
  hand->set_position({0, 0, -2});
  // The arm's yaw turns the offset (0, 0, -2) into (-2, 0, 0), and the root adds 1 on x.
  expect_near(hand->get_global_position(), {-1, 0, 0});

  root.set_position({0, 5, 0});  // moving an ancestor refreshes the cached globals below it
  expect_near(hand->get_global_position(), {-2, 5, 0});

  hand->set_global_position({0, 0, 0});
  expect_near(hand->get_position(), {0, -5, 0});  // in the arm's (rotated) frame
  expect_near(hand->get_global_position(), {0, 0, 0});
  expect_near(hand->to_global({0, 0, -1}), {-1, 0, 0});
  expect_near(hand->to_local({-1, 0, 0}), {0, 0, -1});

  // A plain Node between breaks the chain.
  auto* group = root.add_child(std::make_unique<Node>("Group"));
  auto* loose = group->add_child(std::make_unique<Node3D>("Loose"));
  loose->set_position({0, 1, 0});
  // The root stands at (0, 5, 0), so an inherited transform would have given y = 6.
  expect_near(loose->get_global_position(), {0, 1, 0});
}

TEST(Node3DTransform, RotationAndScaleSettersKeepEachOther) {
  Node3D n;
  n.set_scale({2, 3, 4});
  n.set_rotation({0.3f, 1.2f, -0.4f});
  expect_near(n.get_scale(), {2, 3, 4});
  expect_near(n.get_rotation(), {0.3f, 1.2f, -0.4f});
  n.set_scale({1, 1, 1});
  expect_near(n.get_rotation(), {0.3f, 1.2f, -0.4f});
}

TEST(Node3DTransform, TopLevelKeepsTheWorldPose) {
  Node3D root("Root");
  auto* head = root.add_child(std::make_unique<Node3D>("Head"));
  root.set_position({0, 0, 10});
  head->set_position({0, 1.6f, 0});
  head->set_as_top_level(true);
  expect_near(head->get_global_position(), {0, 1.6f, 10});
  expect_near(head->get_position(), {0, 1.6f, 10});
  root.set_position({50, 0, 0});  // no longer follows
  expect_near(head->get_global_position(), {0, 1.6f, 10});
  head->set_as_top_level(false);  // follows again, from where it stands
  expect_near(head->get_global_position(), {0, 1.6f, 10});
  // The world pose is kept and the local one is recomputed against the root's new place: 0 - 50 =
  // -50.
  expect_near(head->get_position(), {-50, 1.6f, 10});
}

TEST(Node3DTransform, LookAtPointsMinusZAtTheTarget) {
  Node3D n;
  n.set_position({1, 0, 0});
  n.look_at({1, 0, 5});
  expect_near(-n.get_global_basis()[2], {0, 0, 1});
}

TEST(Node3DVisibility, InTreeAndBoundedAtAnAncestor) {
  Node3D arena("Arena");
  auto* loader = arena.add_child(std::make_unique<Node3D>("Loader"));
  auto* model = loader->add_child(std::make_unique<Node3D>("Model"));
  auto* mesh = model->add_child(std::make_unique<Node3D>("Mesh"));
  arena.hide();  // an inactive arena
  EXPECT_FALSE(mesh->is_visible_in_tree());
  // The walk up stops at loader, so the hidden arena above it does not count, while a hidden model
  // in between does.
  EXPECT_TRUE(mesh->is_visible_in_tree_up_to(loader));
  model->hide();
  EXPECT_FALSE(mesh->is_visible_in_tree_up_to(loader));
  EXPECT_TRUE(mesh->is_visible());
  int changes = 0;
  model->visibility_changed.connect([&] { ++changes; });
  model->show();
  model->show();
  // The second show finds the node already visible and must not emit again.
  EXPECT_EQ(changes, 1);
}

TEST(Node3DInterpolation, DrawnBetweenTheLastTwoPhysicsSteps) {
  SceneTree tree;
  auto* body = tree.get_root()->add_child(std::make_unique<Node3D>("Body"));
  auto* head = tree.get_root()->add_child(std::make_unique<Node3D>("Head"));
  head->set_physics_interpolation_mode(Node3D::InterpolationMode::OFF);
  EXPECT_TRUE(body->is_physics_interpolated());
  EXPECT_FALSE(head->is_physics_interpolated());

  // Moves 1 m per step inside the fixed step.
  const HookId id = tree.add_hook(FrameHook::AFTER_PHYSICS_STEP, 0, [&](double) {
    body->translate({1, 0, 0});
    head->translate({1, 0, 0});
  });
  tree.step(1.0 / 60.0);  // one step: 0 -> 1
  tree.step(0.5 / 60.0);  // half way to the next step
  // The snapshots are 0 and 1 and half a step has built up, so the body is drawn at 0.5. With
  // interpolation off the head shows its real position.
  EXPECT_NEAR(body->get_global_transform_interpolated().origin.x, 0.5f, 1e-5f);
  EXPECT_NEAR(head->get_global_transform_interpolated().origin.x, 1.0f, 1e-5f);
  tree.step(0.5 / 60.0);  // second step: 1 -> 2, fraction 0
  // The snapshots are now 1 and 2, and fraction 0 means the older one. Drawing therefore trails
  // the simulation, while an explicit fraction of 0.25 gives 1.25.
  EXPECT_NEAR(body->get_global_transform_interpolated().origin.x, 1.0f, 1e-5f);
  EXPECT_NEAR(body->get_global_transform_interpolated(0.25).origin.x, 1.25f, 1e-5f);

  body->set_position({100, 0, 0});      // a teleport...
  body->reset_physics_interpolation();  // ...without a glide
  // A previous snapshot left at the old place would put the halfway pose well short of 100.
  EXPECT_NEAR(body->get_global_transform_interpolated(0.5).origin.x, 100.0f, 1e-5f);

  tree.remove_hook(id);
  tree.step(1.0 / 60.0);
  tree.step(1.0 / 60.0);  // at rest: both snapshots equal
  EXPECT_EQ(body->get_physics_previous_transform(), body->get_physics_current_transform());
  EXPECT_NEAR(body->get_global_transform_interpolated(0.5).origin.x, 100.0f, 1e-5f);
}

TEST(Node3DInterpolation, ChildrenFollowAMovingParentAndReenterWithoutAGlide) {
  SceneTree tree;
  auto* parent = tree.get_root()->add_child(std::make_unique<Node3D>("P"));
  auto* child = parent->add_child(std::make_unique<Node3D>("C"));
  // Both positions are set after the nodes entered the tree, so the first step still has the entry
  // pose at the origin as its previous snapshot.
  child->set_position({0, 1, 0});
  parent->set_position({2, 0, 0});
  tree.step(1.0 / 60.0);
  expect_near(child->get_physics_current_transform().origin, {2, 1, 0});
  expect_near(child->get_physics_previous_transform().origin, {0, 0, 0});  // where it entered

  // Holding the returned pointer keeps the subtree alive, and so parent and child stay usable
  // until it is added again.
  std::unique_ptr<Node> out = tree.get_root()->remove_child(parent);
  parent->set_position({-7, 0, 0});  // moved while out of the tree
  tree.get_root()->add_child(std::move(out));
  // Entering again restarts the snapshots for the child too, not just for the node that was added:
  // -7 from the parent plus its own y = 1.
  expect_near(child->get_physics_previous_transform().origin, {-7, 1, 0});
  expect_near(child->get_global_transform_interpolated(0.5).origin, {-7, 1, 0});
}

}  // namespace
}  // namespace eng
