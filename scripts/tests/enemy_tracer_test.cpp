// The enemy tracer in a small world with the real player and the real sound node: what stops
// it, what it hurts, where it whizzes, how its tail draws in, and the launches it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "engine/scene3d/material.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/enemy_tracer.h"
#include "scripts/tests/enemy_world.h"

namespace {

// NaN answers false to every ordered comparison, so a check such as speed <= 0 does not catch it,
// and infinity passes speed > 0. Hence the separate rows for both below.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

EnemyTracer* add_tracer(EnemyWorld& world) {
  return world.scene->add_child(std::make_unique<EnemyTracer>());
}

struct TracerCase {
  const char* name;
  float lane_x;  // flies along -z from (lane_x, 1.4, 0)
  // The face towards the muzzle is half a metre nearer than the centre: a wall at -5 stops the
  // bullet at -4.5.
  float wall_z;  // a 1 m thick box centred here; 0: none
  // 1 is the world, which throws sparks; 2 is a body, which stops the bullet without them.
  std::uint32_t wall_layer;
  bool with_target;  // the player stands at (0, 0, -10)
  int damaged;
  int sparks;
  int whizzes;
  float stop_z;  // where the head stops (the flight's end when nothing is hit)
};

class TracerFlight : public ::testing::TestWithParam<TracerCase> {};

TEST_P(TracerFlight, ATracerStopsOnWhatItMeetsAndHurtsOnlyItsTarget) {
  const TracerCase& c = GetParam();
  HearingWorld hearing;
  EnemyWorld& world = hearing.world;
  SparksCounter sparks;
  world.add_box({0, -0.5f, 0}, {40, 1, 200});
  if (c.wall_z != 0.0f) world.add_box({0, 1.5f, c.wall_z}, {6, 3, 1}, c.wall_layer, "Wall");
  Player* player = world.spawn_player({0, 0, -10});
  hearing.step(3);
  int damaged = 0;
  player->damaged.connect(player, [&](float amount, std::optional<eng::Vector3> from) {
    ++damaged;
    EXPECT_FLOAT_EQ(amount, 4.0f);
    ASSERT_TRUE(from);
    EXPECT_TRUE(eng::is_equal_approx(*from, eng::Vector3(c.lane_x, 1.4f, 0)));
  });
  EnemyTracer* tracer = add_tracer(world);
  tracer->max_distance = 60.0f;
  tracer->launch({c.lane_x, 1.4f, 0}, {0, 0, -1}, c.with_target ? player : nullptr);
  const eng::Weak<EnemyTracer> weak(tracer);
  float stopped_at = 0.0f;
  // The tracer frees itself during the loop, so each read goes through weak. The longest flight,
  // 60 m at 75 m/s, is 48 steps, and 120 leave room for the tail. stopped_at keeps the first stop
  // seen, with 0 for none yet; no row stops at 0.
  for (int i = 0; i < 120 && weak; ++i) {
    hearing.step();
    if (weak && weak->is_stopped() && stopped_at == 0.0f) stopped_at = weak->get_head_position().z;
  }
  EXPECT_FALSE(weak) << "freed once its tail drew in";
  EXPECT_EQ(damaged, c.damaged);
  EXPECT_EQ(sparks.made, c.sparks);
  EXPECT_EQ(hearing.count("bullet_whiz"), c.whizzes);
  EXPECT_NEAR(stopped_at, c.stop_z, 0.05f);
  if (c.sparks > 0) {
    const eng::Node3D* placed = find_sparks(*world.scene);
    ASSERT_NE(placed, nullptr);
    EXPECT_NEAR(placed->get_global_position().z, c.wall_z + 0.5f + 0.02f, 1e-3);
    EXPECT_TRUE(eng::is_equal_approx(placed->get_global_basis()[1], eng::Vector3(0, 0, 1), 1e-4));
  }
  if (c.whizzes > 0) {
    // Once, where the flight passed closest to the ears (level with the eye, beside it).
    const HeardSound& whiz = hearing.heard.front();
    const eng::Vector3 ear = player->get_eye_position();
    // The flight moves 75 / 60 = 1.25 m a step, so a closest point judged step by step can lie up
    // to half of that, 0.625 m, from the ear along the lane.
    EXPECT_NEAR(whiz.at.z, ear.z, 75.0f / 60.0f / 2.0f + 1e-3f);
    EXPECT_NEAR(whiz.at.x, c.lane_x, 1e-4);
    EXPECT_FLOAT_EQ(whiz.unit_size, 1.5f);
    EXPECT_FLOAT_EQ(whiz.max_distance, 12.0f);
  }
}

// A lane 1.2 m aside clears the capsule and is near enough to be heard, one 3 m aside is not. The
// flights that hit nothing end at max_distance, -60. The player stands there in every row; only
// being passed to launch() makes it the target.
INSTANTIATE_TEST_SUITE_P(
    Table, TracerFlight,
    ::testing::Values(
        // At chest height into the player: damage once, no sparks, never a whiz.
        TracerCase{"HitsTheTarget", 0, 0, 0, true, 1, 0, 0, -9.6f},
        TracerCase{"AnotherBodyStopsIt", 0, -5, 2, true, 0, 0, 0, -4.5f},
        TracerCase{"AWallThrowsSparks", 0, -5, 1, true, 0, 1, 0, -4.5f},
        TracerCase{"PassesByAndWhizzesOnce", 1.2f, 0, 0, true, 0, 0, 1, -60.0f},
        TracerCase{"PassesFarAndStaysSilent", 3.0f, 0, 0, true, 0, 0, 0, -60.0f},
        // Without a target the player's body is only a body: it stops the bullet unhurt.
        TracerCase{"WithoutATargetItIsHarmless", 0, 0, 0, false, 0, 0, 0, -9.6f},
        TracerCase{"WithoutATargetItNeverWhizzes", 1.2f, 0, 0, false, 0, 0, 0, -60.0f}),
    [](const ::testing::TestParamInfo<TracerCase>& info) { return std::string(info.param.name); });

TEST(EnemyTracer, AtItsFlightsEndTheTailDrawsInWithinAboutThirtyFiveMilliseconds) {
  EnemyWorld world;
  EnemyTracer* tracer = add_tracer(world);
  tracer->max_distance = 30.0f;
  tracer->launch({0, 2, 0}, {0, 0, -1}, nullptr);
  EXPECT_TRUE(tracer->is_in_group("enemy_tracers"));
  const eng::Weak<EnemyTracer> weak(tracer);
  int steps = 0;
  while (weak && !weak->is_stopped() && steps < 100) {
    world.step();
    ++steps;
    if (weak && !weak->is_stopped()) {
      // The ribbon grows out of the muzzle: after one step it is 1.25 m long, after two 2.5 m, and
      // from the third on it keeps its full 2.6 m.
      EXPECT_NEAR(weak->get_tail_distance(), std::min(weak->get_travelled(), 2.6f), 1e-4);
    }
  }
  ASSERT_TRUE(weak);
  EXPECT_NEAR(tracer->get_head_position().z, -30.0f, 1e-3);
  EXPECT_NEAR(tracer->get_tail_distance(), 2.6f, 1e-4);
  EXPECT_FALSE(tracer->get_head()->is_visible());
  // 2.6 m at 75 m/s is 0.035 s: gone on the third step after the stop.
  int after = 0;
  // Each step takes 1.25 m off the tail: 2.6, 1.35, 0.1, gone. While it lasts, the fade falls with
  // the length, 1.35 / 2.6 = 0.52, and the ribbon's far end stays at the point of the stop.
  while (weak && after < 10) {
    world.step();
    ++after;
    if (weak) {
      const auto fade =
          std::get<float>(tracer->get_ribbon()->get_instance_shader_parameter("fade"));
      EXPECT_NEAR(fade, tracer->get_tail_distance() / 2.6f, 1e-5);
      EXPECT_TRUE(eng::is_equal_approx(tracer->get_ribbon()->get_global_position() +
                                           eng::Vector3(0, 0, -1) * tracer->get_tail_distance(),
                                       eng::Vector3(0, 2, -30), 1e-3));
    }
  }
  EXPECT_FALSE(weak);
  EXPECT_EQ(after, 3);
}

// A step covers 1.25 m, so the wall at 0.5 m is met in the first one, and the ribbon is as long as
// the way flown, 0.5 m, not the usual 2.6.
TEST(EnemyTracer, AHitInTheFirstStepDrawsARibbonFromTheMuzzleThatShrinksIntoTheHit) {
  EnemyWorld world;
  world.add_box({0, 2, -1.0f}, {4, 4, 1});  // face at z = -0.5
  EnemyTracer* tracer = add_tracer(world);
  tracer->launch({0, 2, 0}, {0, 0, -1}, nullptr);
  world.step();
  ASSERT_TRUE(tracer->is_stopped());
  EXPECT_NEAR(tracer->get_head_position().z, -0.5f, 1e-3);
  EXPECT_NEAR(tracer->get_tail_distance(), 0.5f, 1e-3);
  // The ribbon runs from the muzzle to the hit: its local z = 0 at the tail, z = -1 at the head.
  const eng::Transform3D ribbon = tracer->get_ribbon()->get_global_transform();
  EXPECT_TRUE(eng::is_equal_approx(ribbon.xform({0, 0, -1}), tracer->get_head_position(), 1e-3));
  EXPECT_TRUE(eng::is_equal_approx(ribbon.origin, eng::Vector3(0, 2, 0), 1e-3));
  const eng::Weak<EnemyTracer> weak(tracer);
  // At 1.25 m a step so short a tail would be gone at once; it has to outlast two steps and go on
  // the third, as a full one does.
  world.step(2);
  ASSERT_TRUE(weak);
  EXPECT_LT(tracer->get_tail_distance(), 0.5f);
  EXPECT_TRUE(eng::is_equal_approx(tracer->get_ribbon()->get_global_transform().xform({0, 0, -1}),
                                   eng::Vector3(0, 2, -0.5f), 1e-3));
  world.step();
  EXPECT_FALSE(weak);
}

struct BadLaunch {
  const char* name;
  eng::Vector3 from;
  eng::Vector3 direction;
  float speed;
  float max_distance;
};

class TracerLaunch : public ::testing::TestWithParam<BadLaunch> {};

// A refused launch leaves the tracer unlaunched with its physics off, so no step can move it, and
// frees it only at the end of the frame. That is why the pointer may still be read right after the
// call.
TEST_P(TracerLaunch, ALaunchThatCouldNeverEndFreesTheTracerAtOnce) {
  const BadLaunch& c = GetParam();
  EnemyWorld world;
  EnemyTracer* tracer = add_tracer(world);
  tracer->speed = c.speed;
  tracer->max_distance = c.max_distance;
  const eng::Weak<EnemyTracer> weak(tracer);
  tracer->launch(c.from, c.direction, nullptr);
  EXPECT_FALSE(tracer->is_launched());
  EXPECT_FALSE(tracer->is_physics_processing());
  world.step();
  EXPECT_FALSE(weak);
}

// Each row spoils one value and leaves the others fit for a flight, so a refusal can be traced to
// it.
INSTANTIATE_TEST_SUITE_P(
    Table, TracerLaunch,
    ::testing::Values(BadLaunch{"ZeroDirection", {0, 1, 0}, {0, 0, 0}, 75, 160},
                      BadLaunch{"NaNDirection", {0, 1, 0}, {NaN, 0, -1}, 75, 160},
                      BadLaunch{"InfiniteDirection", {0, 1, 0}, {0, 0, -INF}, 75, 160},
                      BadLaunch{"NaNStart", {NaN, 1, 0}, {0, 0, -1}, 75, 160},
                      BadLaunch{"InfiniteStart", {0, INF, 0}, {0, 0, -1}, 75, 160},
                      BadLaunch{"ZeroSpeed", {0, 1, 0}, {0, 0, -1}, 0, 160},
                      BadLaunch{"NegativeSpeed", {0, 1, 0}, {0, 0, -1}, -75, 160},
                      BadLaunch{"NaNSpeed", {0, 1, 0}, {0, 0, -1}, NaN, 160},
                      BadLaunch{"ZeroDistance", {0, 1, 0}, {0, 0, -1}, 75, 0},
                      BadLaunch{"InfiniteDistance", {0, 1, 0}, {0, 0, -1}, 75, INF}),
    [](const ::testing::TestParamInfo<BadLaunch>& info) { return std::string(info.param.name); });

// Not being launched yet differs from a refused launch: the idle tracer stays in the scene,
// hidden.
TEST(EnemyTracer, AnUnlaunchedTracerWaitsAndADirectionOfAnyLengthFlies) {
  EnemyWorld world;
  EnemyTracer* idle = add_tracer(world);
  world.step(10);
  EXPECT_FALSE(idle->is_launched());
  EXPECT_FALSE(idle->get_ribbon()->is_visible());
  EnemyTracer* tracer = add_tracer(world);
  // The length is divided out: one step goes 75 / 60 = 1.25 m, not 250 times as far.
  tracer->launch({0, 1, 0}, {0, 0, -250}, nullptr);
  world.step();
  EXPECT_NEAR(tracer->get_head_position().z, -75.0f / 60.0f, 1e-4);
}

}  // namespace
