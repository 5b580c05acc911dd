/*
 * Tests a registry that maps scene paths to builder functions and optional root properties.
 * instantiate runs the builder, then marks the result with its path and makes the root the owner
 * of the nodes below it. Properties can be read through a PackedScene without building anything.
 * The fixture registers a small spark scene and a robot that nests it, and counts the robot's
 * builds.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"

namespace eng {
namespace {

struct SceneRegistryTest : ::testing::Test {
  SceneRegistry scenes;
  int builds = 0;

  void SetUp() override {
    scenes.add("scenes/effects/spark", [] { return std::make_unique<Node3D>("Spark"); });
    // The builder captures the fixture for its counter and for the registry itself, which it calls
    // again while one instantiate is already running.
    scenes.add("scenes/robot",
               [this] {
                 ++builds;
                 auto root = std::make_unique<Node3D>("Robot");
                 // add_child returns the new child, so the chained call puts Head under Body and
                 // not under the root.
                 root->add_child(std::make_unique<Node3D>("Body"))
                     ->add_child(std::make_unique<Node3D>("Head"));
                 root->add_child(scenes.instantiate("scenes/effects/spark"));  // a nested instance
                 return root;
               },
               {{"display_name", "Робот"}, {"head_multiplier", 2.0}});
  }
};

TEST_F(SceneRegistryTest, RootPropertiesWithoutBuilding) {
  const Ref<PackedScene> robot = scenes.get("scenes/robot");
  ASSERT_TRUE(robot);
  EXPECT_EQ(robot->get_root_property("display_name").get_string(), "Робот");
  EXPECT_DOUBLE_EQ(robot->get_root_property("head_multiplier", 1.0).get_float(), 2.0);
  // The fallback applies to missing names alone; for a stored one, as in the line above, 2.0 wins
  // over the 1.0 passed in.
  EXPECT_DOUBLE_EQ(robot->get_root_property("missing", 1.5).get_float(), 1.5);
  EXPECT_EQ(builds, 0);
}

TEST_F(SceneRegistryTest, InstancesAreIndependentAndOwnedByTheirRoot) {
  std::unique_ptr<Node> a = scenes.instantiate("scenes/robot");
  std::unique_ptr<Node> b = scenes.get("scenes/robot")->instantiate();
  ASSERT_TRUE(a && b);
  // Both ways of instantiating run the builder anew, so the two robots share no nodes.
  EXPECT_EQ(builds, 2);
  EXPECT_NE(a->get_node("Body/Head"), b->get_node("Body/Head"));
  EXPECT_EQ(a->get_scene_file_path(), "scenes/robot");
  EXPECT_EQ(a->get_owner(), nullptr);
  // Ownership reaches all the way down: Head is a grandchild, yet its owner is the root and not
  // Body.
  EXPECT_EQ(a->get_node("Body/Head")->get_owner(), a.get());
  Node* spark = a->get_node("Spark");
  // The nested scene's root belongs to the robot that contains it but keeps the path of its own
  // scene.
  EXPECT_EQ(spark->get_owner(), a.get());
  EXPECT_EQ(spark->get_scene_file_path(), "scenes/effects/spark");
}

TEST_F(SceneRegistryTest, UnknownAndEmptyScenes) {
  LogCapture logs;
  EXPECT_FALSE(scenes.has("scenes/nothing"));
  EXPECT_EQ(scenes.get("scenes/nothing"), nullptr);
  EXPECT_EQ(logs.count(LogLevel::ERROR), 0u);  // looking is not an error
  EXPECT_EQ(scenes.instantiate("scenes/nothing"), nullptr);
  EXPECT_TRUE(logs.contains(LogLevel::ERROR, "SceneRegistry: нет сцены «scenes/nothing»."));

  // The path is registered, but its builder yields nothing. That is an error as well, the second
  // in this capture after the unknown scene.
  scenes.add("scenes/broken", [] { return std::unique_ptr<Node>(); });
  EXPECT_EQ(scenes.instantiate("scenes/broken"), nullptr);
  EXPECT_EQ(logs.count(LogLevel::ERROR), 2u);
}

TEST_F(SceneRegistryTest, ReplacingAScene) {
  // Holds on to the old scene, builder included, so replacing the entry changes what later lookups
  // find and not what this reference builds.
  const Ref<PackedScene> old_spark = scenes.get("scenes/effects/spark");
  scenes.add("scenes/effects/spark", [] { return std::make_unique<Node>("Spark2"); });
  EXPECT_EQ(scenes.instantiate("scenes/effects/spark")->get_name(), "Spark2");
  EXPECT_EQ(old_spark->instantiate()->get_name(),
            "Spark");  // a reference already taken still works
  scenes.remove("scenes/effects/spark");
  EXPECT_FALSE(scenes.has("scenes/effects/spark"));
}

}  // namespace
}  // namespace eng
