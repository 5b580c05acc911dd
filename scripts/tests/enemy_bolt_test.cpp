// The energy bolt in a small world with the real player: what it hits in a step, what it
// passes, how it ends, and how it shows its charge.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/scene_registry.h"
#include "engine/scene3d/light_3d.h"
#include "scripts/enemy_bolt.h"
#include "scripts/tests/enemy_world.h"

namespace {

EnemyBolt* add_bolt(EnemyWorld& world, const eng::Vector3& at) {
  std::unique_ptr<eng::Node> node =
      eng::SceneRegistry::global().instantiate("scenes/effects/enemy_bolt");
  auto* bolt = dynamic_cast<EnemyBolt*>(node.get());
  if (!bolt) return nullptr;
  world.scene->add_child(std::move(node));
  bolt->set_global_position(at);
  return bolt;
}

struct BoltCase {
  const char* name;
  float lane_x;    // the bolt flies along -z at this x, 1 m up, from z = 0
  float player_z;  // the player stands on the lane's axis (x = 0) here
  float player_x;
  float wall_face_z;  // a wall whose face looks along +z; 0: none
  float wall_from_x;  // the wall spans x from here to +2 m
  bool stranger;      // another enemy's body (layers 2 and 3) at z = -3
  bool player_dead;
  float speed;
  int damaged;  // hits the player took from the bolt
  int sparks;
};

class BoltFlight : public ::testing::TestWithParam<BoltCase> {};

TEST_P(BoltFlight, TheBoltHitsItsTargetOrTheWorldAndNothingElse) {
  const BoltCase& c = GetParam();
  EnemyWorld world;
  SparksCounter sparks;
  world.add_box({0, -0.5f, 0}, {40, 1, 40});
  if (c.wall_face_z != 0.0f)
    world.add_box({c.wall_from_x + 1.0f, 1.5f, c.wall_face_z - 0.5f}, {2, 3, 1}, 1, "Wall");
  if (c.stranger) world.add_box({0, 1, -3}, {1, 2, 0.4f}, 2 | 4, "Stranger");
  Player* player = world.spawn_player({c.player_x, 0, c.player_z});
  world.step(3);
  if (c.player_dead) player->take_damage(1000.0f);
  int damaged = 0;
  player->damaged.connect(player, [&](float amount, std::optional<eng::Vector3> from) {
    ++damaged;
    EXPECT_FLOAT_EQ(amount, 10.0f);
    ASSERT_TRUE(from);
    EXPECT_TRUE(eng::is_equal_approx(*from, eng::Vector3(7, 8, 9)));
  });

  EnemyBolt* bolt = add_bolt(world, {c.lane_x, 1.0f, 0.0f});
  ASSERT_NE(bolt, nullptr);
  bolt->speed = c.speed;
  world.step();
  bolt->launch({0, 0, -1}, 10.0f, player, {7, 8, 9});
  EXPECT_TRUE(eng::is_equal_approx(-bolt->get_global_basis()[2], eng::Vector3(0, 0, -1), 1e-5));
  const eng::Weak<EnemyBolt> weak(bolt);
  world.run_until([&] { return !weak || weak->is_finished(); }, 4.0);
  ASSERT_TRUE(!weak || weak->is_finished());
  EXPECT_EQ(damaged, c.damaged);
  EXPECT_EQ(sparks.made, c.sparks);
  if (c.sparks > 0) {
    const eng::Node3D* placed = find_sparks(*world.scene);
    ASSERT_NE(placed, nullptr);
    EXPECT_NEAR(placed->get_global_position().z, c.wall_face_z + 0.03f, 1e-3);
    EXPECT_TRUE(eng::is_equal_approx(placed->get_global_basis()[1], eng::Vector3(0, 0, 1), 1e-4));
  }
  world.run(0.5);
  EXPECT_FALSE(weak);  // the burst or fizzle freed it
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoltFlight,
    ::testing::Values(
        BoltCase{"Target", 0, -6, 0, -10, -1, false, false, 22, 1, 0},
        BoltCase{"WallInFront", 0, -6, 0, -3, -1, false, false, 22, 0, 1},
        // The lane grazes the capsule (0.4 m, the ball 0.14 m) 0.535 m from its axis, so only
        // the step from z = -5.87 to -6.23 meets it, at z = -6, beside a wall whose face is
        // level with the axis: both at the same distance, and the target wins.
        BoltCase{"TieGoesToTheTarget", 0.535f, -6, 0, -6, 0.42f, false, false, 22, 1, 0},
        BoltCase{"WallNearerInTheSameStep", 0.535f, -6, 0, -5.9f, 0.42f, false, false, 22, 0, 1},
        BoltCase{"WallFartherInTheSameStep", 0.535f, -6, 0, -6.1f, 0.42f, false, false, 22, 1, 0},
        BoltCase{"DeadTargetIsPassed", 0, -6, 0, -10, -1, false, true, 22, 0, 1},
        BoltCase{"OtherBodiesNeverStopIt", 0, -6, 0, -10, -1, true, false, 22, 1, 0},
        BoltCase{"LifetimeEndsWithoutHarm", 0, -6, 5, 0, 0, false, false, 22, 0, 0}),
    [](const ::testing::TestParamInfo<BoltCase>& info) { return std::string(info.param.name); });

TEST(EnemyBolt, ALifetimeFizzleShrinksAwayAfterThreeSecondsOfFlight) {
  EnemyWorld world;
  EnemyBolt* bolt = add_bolt(world, {0, 1, 0});
  world.step();
  bolt->launch({0, 0, -1}, 10.0f, nullptr, {});
  const eng::Weak<EnemyBolt> weak(bolt);
  world.run(2.95);
  EXPECT_FALSE(bolt->is_finished());
  EXPECT_NEAR(bolt->get_global_position().z, -22.0f * 2.95f, 0.5f);
  world.run(0.1);
  ASSERT_TRUE(weak);
  EXPECT_TRUE(bolt->is_finished());
  EXPECT_FALSE(bolt->is_flying);
  world.run(0.25);
  EXPECT_FALSE(weak);
}

TEST(EnemyBolt, TheChargeGrowsTheBallAndTheLightUntilLaunchAndEndsAreFinal) {
  EnemyWorld world;
  EnemyBolt* bolt = add_bolt(world, {0, 1, 0});
  world.step();
  ASSERT_NE(bolt, nullptr);
  auto* visual = bolt->get_node_as<eng::Node3D>("Visual");
  auto* trail = bolt->get_node_as<eng::Node3D>("Visual/Trail");
  auto* light = bolt->get_node_as<eng::OmniLight3D>("Light");
  ASSERT_TRUE(visual && trail && light);
  EXPECT_TRUE(bolt->is_in_group("enemy_bolts"));
  EXPECT_TRUE(bolt->is_set_as_top_level());
  struct Row {
    float charge, size, light;
  };
  for (const Row& row : {Row{0.0f, 0.12f, 0.312f}, Row{0.5f, 0.7228f, 1.8793f},
                         Row{1.0f, 1.0f, 2.6f}, Row{-1.0f, 0.12f, 0.312f}, Row{4.0f, 1.0f, 2.6f}}) {
    bolt->set_charge(row.charge);
    EXPECT_NEAR(visual->get_scale().x, row.size, 1e-3) << row.charge;
    EXPECT_NEAR(light->light_energy, row.light, 1e-3) << row.charge;
    EXPECT_FALSE(trail->is_visible());
  }
  bolt->set_charge(0.0f);
  bolt->launch({1, 0, 0}, 10.0f, nullptr, {});
  EXPECT_FLOAT_EQ(visual->get_scale().x, 1.0f);
  EXPECT_FLOAT_EQ(light->light_energy, 2.6f);
  EXPECT_TRUE(trail->is_visible());
  bolt->set_charge(0.0f);  // flying: nothing changes
  EXPECT_FLOAT_EQ(visual->get_scale().x, 1.0f);

  // A held bolt dropped by its robot fizzles; a second fizzle changes nothing.
  EnemyBolt* held = add_bolt(world, {0, 1, 3});
  world.step();
  held->set_charge(1.0f);
  held->fizzle();
  world.run(0.09);
  const float half_way = held->get_node_as<eng::Node3D>("Visual")->get_scale().x;
  EXPECT_LT(half_way, 0.8f);
  held->fizzle();
  world.step();
  EXPECT_LT(held->get_node_as<eng::Node3D>("Visual")->get_scale().x, half_way);
}

}  // namespace
