// Steps: the boxes a flight is built of, rebuilds, and a flight that a fighter walks and a
// navigation bake joins.

#include "scripts/steps.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/nav/navigation_map.h"
#include "engine/nav/navigation_mesh_generator.h"
#include "engine/nav/navigation_region_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/tests/arena_test_util.h"

namespace {

using eng::Vector3;

// Full extents, not half, and the centre in the flight's own space.
struct Box {
  Vector3 size, centre;
};

// The boxes of step n (1-based), read from its mesh node and its shape node, which must agree.
Box box_of(const Steps& steps, int n) {
  const auto* mesh = steps.get_node_as<eng::MeshInstance3D>("Step" + std::to_string(n));
  const auto* shape =
      steps.get_node_as<eng::CollisionShape3D>("Step" + std::to_string(n) + "Shape");
  EXPECT_TRUE(mesh && shape) << "step " << n;
  // The expectation above does not stop the function, and a fatal assertion is not allowed where a
  // value is returned. The empty box avoids the null pointers and makes expect_box fail too.
  if (!mesh || !shape) return {};
  const Vector3 size = static_cast<const eng::BoxShape3D*>(shape->get_shape().get())->get_size();
  EXPECT_EQ(mesh->get_mesh()->get_aabb().size, size);
  EXPECT_EQ(mesh->get_position(), shape->get_position());
  // The mark is what lets a rebuild tell its own nodes from children added by hand, so both nodes
  // of a step must carry it.
  EXPECT_TRUE(mesh->get_meta(Steps::META_GENERATED).get_bool());
  EXPECT_TRUE(shape->get_meta(Steps::META_GENERATED).get_bool());
  return {size, shape->get_position()};
}

// Takes faces instead of centres. Each box starts at z = 0 and runs towards +z, so a lower step is
// a deeper box lying under the ones above it.
void expect_box(const Box& box, float width, float top, float bottom, float depth) {
  EXPECT_NEAR(box.size.x, width, 1e-5f);
  EXPECT_NEAR(box.centre.y + box.size.y / 2, top, 1e-5f) << "top";
  EXPECT_NEAR(box.centre.y - box.size.y / 2, bottom, 1e-5f) << "bottom";
  EXPECT_NEAR(box.size.z, depth, 1e-5f) << "depth";
  EXPECT_NEAR(box.centre.z - box.size.z / 2, 0.0f, 1e-5f) << "from the origin plane";
  EXPECT_NEAR(box.centre.x, 0.0f, 1e-6f);
}

// Step 1 is the lowest. In a flight of N, step n has its top at -0.3 * (N - n + 1) and a depth of
// 0.45 * (N - n + 1): for step 2 of 4 that is -0.9 and 1.35. All bottoms lie 0.6 below the lowest
// step's top, here -1.2 - 0.6 = -1.8.
TEST(StepsTest, BoxesOfOneStepAndOfTheDefaultFlight) {
  auto tree = arena_test::make_tree();
  auto* one = tree->get_root()->add_child(std::make_unique<Steps>("One"));
  one->set_step_count(1);
  EXPECT_EQ(one->get_child_count(), 2);
  expect_box(box_of(*one, 1), 1.2f, -0.3f, -0.9f, 0.45f);

  auto* flight = tree->get_root()->add_child(std::make_unique<Steps>("Flight"));
  EXPECT_EQ(flight->get_child_count(), 8);
  EXPECT_EQ(flight->get_shape_count_total(), 4);
  expect_box(box_of(*flight, 1), 1.2f, -1.2f, -1.8f, 1.8f);
  expect_box(box_of(*flight, 2), 1.2f, -0.9f, -1.8f, 1.35f);
  expect_box(box_of(*flight, 4), 1.2f, -0.3f, -1.8f, 0.45f);
}

TEST(StepsTest, ARebuildFreesOnlyTheGeneratedChildren) {
  auto tree = arena_test::make_tree();
  auto steps = std::make_unique<Steps>("Steps");
  steps->set_step_count(6);  // outside the tree: nothing built yet
  EXPECT_EQ(steps->get_child_count(), 0);
  auto* rail = steps->add_child(std::make_unique<eng::MeshInstance3D>("Rail"));
  Steps* flight = tree->get_root()->add_child(std::move(steps));
  // Entering the tree builds the flight: six steps of two nodes each, plus the rail.
  EXPECT_EQ(flight->get_child_count(), 13);
  auto material = eng::make_ref<eng::StandardMaterial3D>();
  // Set before the two rebuilding calls on purpose: the material must carry over to the boxes made
  // later.
  flight->set_material(material);
  flight->set_step_count(2);
  flight->set_width(3.0f);
  // Two steps of two nodes plus the rail. The old nodes must be gone as soon as the setter
  // returns, as no frame is run in between.
  EXPECT_EQ(flight->get_child_count(), 5);
  EXPECT_EQ(flight->get_node("Rail"), rail);
  EXPECT_EQ(flight->get_node("Step3"), nullptr);
  expect_box(box_of(*flight, 1), 3.0f, -0.6f, -1.2f, 0.9f);
  EXPECT_EQ(flight->get_node_as<eng::MeshInstance3D>("Step2")->get_mesh()->surface_get_material(0),
            material);
  EXPECT_EQ(flight->get_shape_count_total(), 2);
}

// The default flight between an upper floor (z < 0, top at 0) and a lower one (z > 1.8, top
// one rise below the lowest step).
class StepsFixture : public testing::Test {
 protected:
  void SetUp() override {
    eng::Node* root = tree_->get_root();
    add_slab(root, "Upper", {0, -0.5f, -5}, {6, 1, 10});
    add_slab(root, "Lower", {0, -2.0f, 6.8f}, {6, 1, 10});
    steps_ = root->add_child(std::make_unique<Steps>("Steps"));
    steps_->set_width(3.0f);
  }
  // The position is the slab's centre, so its top is at.y + size.y / 2: -0.5 + 0.5 = 0 for the
  // upper floor and -2.0 + 0.5 = -1.5 for the lower.
  static void add_slab(eng::Node* root, const char* name, const Vector3& at, const Vector3& size) {
    auto* body = root->add_child(std::make_unique<eng::StaticBody3D>(name));
    auto* shape = body->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
    shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
    body->set_position(at);
  }

  std::unique_ptr<eng::SceneTree> tree_ = arena_test::make_tree();
  Steps* steps_ = nullptr;
};

TEST_F(StepsFixture, AFighterWalksTheFlightUpAndDown) {
  auto* walker =
      tree_->get_root()->add_child(std::make_unique<arena_test::Walker>(Vector3(0, -1.5f, 5)));
  walker->walk = {0, 0, -3.0f};
  // 7.5 m at 3 m/s is 2.5 s, so unhindered the walker would go from z = 5 to -2.5. The check at -1
  // leaves room for time lost on the steps.
  arena_test::step(*tree_, 150);  // 7.5 m
  EXPECT_NEAR(walker->get_position().y, 0.0f, 0.05f) << "up on the upper floor";
  EXPECT_LT(walker->get_position().z, -1.0f);
  EXPECT_TRUE(walker->is_on_floor());

  walker->walk = {0, 0, 3.0f};
  // Raised so that the walk down records its own minimum, not the start on the lower floor.
  walker->lowest = 1e9f;
  arena_test::step(*tree_, 150);
  EXPECT_NEAR(walker->get_position().y, -1.5f, 0.05f) << "down on the lower floor";
  EXPECT_GT(walker->get_position().z, 3.0f);
  EXPECT_GT(walker->lowest, -1.55f) << "never sinks below the lower floor";
}

TEST_F(StepsFixture, ABakeJoinsBothFloors) {
  eng::NavigationMeshSourceGeometryData geometry;
  const eng::NavigationMesh settings;
  eng::parse_source_geometry(settings, tree_->get_root(), geometry);
  auto* region =
      tree_->get_root()->add_child(std::make_unique<eng::NavigationRegion3D>("Navigation"));
  region->set_navigation_mesh(eng::bake_navigation_mesh(settings, geometry));
  // Lets the map take in the new region before it is queried.
  arena_test::step(*tree_, 2);
  eng::NavigationMap* map = region->get_navigation_map();
  const Vector3 below(0, -1.5f, 9), above(0, 0, -7);
  // Both floors must be in the mesh first; otherwise the path check below would say nothing about
  // the steps.
  ASSERT_NEAR(map->get_closest_point(below).y, -1.5f, 0.1f);
  ASSERT_NEAR(map->get_closest_point(above).y, 0.0f, 0.1f);
  const std::vector<Vector3> path = map->get_path(below, above);
  ASSERT_GE(path.size(), 2u);
  // The end point is what proves the join: a path stopping at the foot of the flight could also
  // have two points.
  EXPECT_NEAR(glm::distance(path.back(), above), 0.0f, 0.2f) << "the path reaches the top";
}

}  // namespace
