// The character mover in the fixture arena, driven the way the player drives it: full
// speed set on the floor, gravity only in the air, 60 steps per second.
#include "engine/physics/character_mover.h"
#include "engine/physics/tests/fixture_arena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace eng {
namespace {

constexpr float DT = 1.0f / 60.0f;
constexpr float GRAVITY = 18.0f;
constexpr float RUN = 5.5f;
constexpr float CROUCH = 2.6f;
constexpr float RADIUS = 0.4f;
constexpr float HEIGHT = 1.8f;
constexpr float CROUCH_HEIGHT = 1.25f;
const Vector3 FORWARD{0, 0, -1};

Transform3D at(const Vector3& origin) { return Transform3D(origin); }

// A player-like body: feet at the origin, a 1.8 m capsule of radius 0.4, layer 2, mask 1.
struct Walker {
  // Each walker fills its own space with the arena, so tests and loop rounds cannot affect one
  // another.
  PhysicsSpace space;
  PhysicsBodyId body;
  CharacterMover mover;
  Transform3D transform;
  std::shared_ptr<CapsuleShape3D> standing = std::make_shared<CapsuleShape3D>(RADIUS, HEIGHT);
  std::shared_ptr<CapsuleShape3D> crouched =
      std::make_shared<CapsuleShape3D>(RADIUS, CROUCH_HEIGHT);

  explicit Walker(const Vector3& feet) : transform(feet) {
    fixture::add_arena(space);
    body = space.create_body();
    space.body_set_collision_layer(body, 2);
    space.body_set_collision_mask(body, 1);
    space.body_add_shape(body, standing, at({0, HEIGHT / 2, 0}));
    space.body_set_transform(body, transform);
    mover.floor_max_angle = static_cast<float>(deg_to_rad(50.0));
    mover.floor_snap_length = 0.5f;
    mover.floor_constant_speed = true;
    // Runs 15 steps without input. From rest, gravity covers 0.005 * (1 + 2 + ... + 15) = 0.6 m in
    // that time, so a walker placed up to about half a metre above the floor is on it when the
    // test begins.
    settle();
  }

  void crouch() {
    // Swaps shape 0 in place and puts its centre at 0.625, half the new height. The feet stay
    // where they are and the top comes down from 1.8 to 1.25; with the old centre of 0.9 the
    // capsule would hang 0.275 above the floor.
    space.body_set_shape(body, 0, crouched);
    space.body_set_shape_transform(body, 0, at({0, CROUCH_HEIGHT / 2, 0}));
  }

  // One physics step: gravity in the air; the walk velocity on the floor, or in the air
  // when walking (without input the air keeps the horizontal velocity).
  void step(const Vector3& walk) {
    // Gravity is added before the move and only off the floor, so a body at rest has zero velocity
    // and no downward pull to turn into sliding on a slope.
    if (!mover.is_on_floor()) mover.velocity.y -= GRAVITY * DT;
    if (mover.is_on_floor() || walk != Vector3()) {
      mover.velocity.x = walk.x;
      mover.velocity.z = walk.z;
    }
    mover.move(space, body, transform, DT);
  }
  void walk(const Vector3& velocity, float seconds) {
    // Rounded since the quotient is a float: 0.25 / DT could come out just under 15, and
    // truncating would lose a step.
    for (int i = 0; i < static_cast<int>(std::lround(seconds / DT)); ++i) step(velocity);
  }
  void settle() { walk({}, 0.25f); }
  const Vector3& feet() const { return transform.origin; }

  // The headroom test: a slimmer standing capsule where the body is.
  bool room_to_stand() const {
    ShapeQuery q;
    q.shape = std::make_shared<CapsuleShape3D>(RADIUS - 0.03f, HEIGHT);
    q.transform = at(feet() + Vector3(0, HEIGHT / 2, 0));
    q.collision_mask = 1;
    q.exclude = {body};
    return space.intersect_shape(q, 1).empty();
  }
};

TEST(Mover, StandsOnTheFloorMeshAndWalksAcrossItsEdgesFlat) {
  Walker w({9, 0.5f, 4});  // dropped from half a metre, clear of the lanes
  w.walk({}, 1.0f);
  EXPECT_TRUE(w.mover.is_on_floor());
  EXPECT_NEAR(w.feet().y, 0.0f, 2e-3f);
  for (const Vector3& direction : {Vector3(1, 0, 1), Vector3(0, 0, -1), Vector3(-1, 0, 0.3f)}) {
    const Vector3 velocity = glm::normalize(direction) * RUN;
    for (int i = 0; i < 60; ++i) {
      const Vector3 before = w.feet();
      w.step(velocity);
      ASSERT_TRUE(w.mover.is_on_floor()) << "step " << i;
      ASSERT_NEAR(w.feet().y, 0.0f, 2e-3f) << "step " << i;
      // A run step covers 5.5 / 60 = 0.092 m. Measuring it at every step shows a catch on an inner
      // edge of the mesh that the end position might hide.
      ASSERT_NEAR(glm::length(w.feet() - before), RUN * DT, 1e-3f) << "step " << i;
    }
    w.walk(-velocity, 1.0f);  // back to where it started
  }
}

struct LaneCase {
  const char* name;
  Vector3 start;
  float speed;
  float seconds;
  float end_height;    // feet height at the end
  float min_z, max_z;  // where the feet end along the lane
};

class MoverLane : public testing::TestWithParam<LaneCase> {};

TEST_P(MoverLane, EndsWhereExpected) {
  const LaneCase& c = GetParam();
  Walker w(c.start);
  w.walk(FORWARD * c.speed, c.seconds);
  EXPECT_NEAR(w.feet().y, c.end_height, 0.01f);
  EXPECT_GE(w.feet().z, c.min_z);
  EXPECT_LE(w.feet().z, c.max_z);
  EXPECT_NEAR(w.feet().x, c.start.x, 1e-3f) << "walked straight";
}

// Blocked in front of a feature: the capsule's front touches its face at FEATURE_Z.
constexpr float BLOCKED_Z = fixture::FEATURE_Z + RADIUS;

// The climbing runs cover 0.8 s * 5.5 = 4.4 m or 2 s * 2.6 = 5.2 m. The blocked ones push on for
// 1.5 s, or 8.25 m, so ending at the obstacle means being held there. At the 55 degree slope, a
// ball of radius R touching both floor and slope has its centre R * tan(55 / 2) = 0.4 * 0.52 =
// 0.21 m before the slope's foot, the middle of the range 0.19 to 0.23.
INSTANTIATE_TEST_SUITE_P(
    Arena, MoverLane,
    testing::Values(LaneCase{"up_a_30_cm_step", fixture::STEP_30_START, RUN, 0.8f, 0.3f, -5, -3},
                    LaneCase{"up_a_30_cm_step_crouch_speed", fixture::STEP_30_START, CROUCH, 2.0f,
                             0.3f, -6, -3},
                    LaneCase{"up_a_40_cm_step", fixture::STEP_40_START, RUN, 0.8f, 0.4f, -5, -3},
                    LaneCase{"up_a_40_cm_step_crouch_speed", fixture::STEP_40_START, CROUCH, 2.0f,
                             0.4f, -6, -3},
                    LaneCase{"not_up_a_60_cm_ledge", fixture::LEDGE_60_START, RUN, 1.5f, 0.0f,
                             BLOCKED_Z - 0.01f, BLOCKED_Z + 0.01f},
                    // The round bottom meets the slope 0.21 m in front of its foot.
                    LaneCase{"not_up_a_55_degree_slope", fixture::SLOPE_55_START, RUN, 1.5f, 0.0f,
                             fixture::FEATURE_Z + 0.19f, fixture::FEATURE_Z + 0.23f}),
    [](const testing::TestParamInfo<LaneCase>& info) { return std::string(info.param.name); });

TEST(Mover, WalksDownStepsWithoutLeavingTheFloor) {
  struct Case {
    Vector3 lane;
    float rise;
    float speed;
  };
  for (const Case& c :
       {Case{fixture::STEP_30_START, 0.3f, RUN}, Case{fixture::STEP_40_START, 0.4f, RUN},
        Case{fixture::STEP_40_START, 0.4f, CROUCH}}) {
    SCOPED_TRACE(testing::Message() << c.rise << " m at " << c.speed << " m/s");
    // On the step's top near its far end (z = -6), walking off it.
    Walker w({c.lane.x, c.rise + 0.05f, -5.5f});
    ASSERT_NEAR(w.feet().y, c.rise, 2e-3f);
    for (int i = 0; i < 45; ++i) {
      w.step(FORWARD * c.speed);
      // Snapping must hold the body to the ground as it leaves the top: both rises are below
      // floor_snap_length, 0.5 m. One step in the air is enough to fail.
      ASSERT_TRUE(w.mover.is_on_floor()) << "step " << i << " at z " << w.feet().z;
    }
    EXPECT_NEAR(w.feet().y, 0.0f, 2e-3f);
    EXPECT_LT(w.feet().z, -6.5f);
  }
}

TEST(Mover, StopsHalfWayOverAStepEdgeWithoutSlipping) {
  Walker w(fixture::STEP_40_START);
  // Stops at the first step with the feet above 0.1 m. At crouch speed a step is 0.043 m long,
  // short enough to catch the body with its round bottom still on the edge; 200 steps bound the
  // loop if it does not climb.
  for (int i = 0; i < 200 && w.feet().y < 0.1f; ++i) w.step(FORWARD * CROUCH);
  ASSERT_GT(w.feet().y, 0.1f);
  ASSERT_LT(w.feet().y, 0.39f) << "still rounding the edge";
  w.walk({}, 1.0f);
  EXPECT_TRUE(w.mover.is_on_floor());
  EXPECT_GT(w.feet().y, 0.1f) << "stays up on the edge";
}

TEST(Mover, ClimbsA40DegreeSlopeAtWalkingSpeedAlongIt) {
  Walker w(fixture::SLOPE_40_START);
  w.walk(FORWARD * RUN, 0.5f);  // onto the slope
  const Vector3 before = w.feet();
  w.walk(FORWARD * RUN, 0.25f);
  EXPECT_TRUE(w.mover.is_on_floor());
  // The round bottom touches the slope below its centre: the feet float R / cos - R above.
  const float lift = RADIUS / std::cos(static_cast<float>(deg_to_rad(40.0))) - RADIUS;
  EXPECT_NEAR(w.feet().y, fixture::slope_height(40, w.feet().z) + lift, 2e-3f) << "on it";
  EXPECT_GT(w.feet().y, before.y + 0.5f);
  // That is 1.375 m in a quarter second, measured along the slope. Of this sin 40 = 0.64 is
  // height, about 0.88 m, well over the 0.5 m asked for above.
  EXPECT_NEAR(glm::length(w.feet() - before), RUN * 0.25f, 0.02f)
      << "the same speed along the slope as on the flat";
  EXPECT_NEAR(std::acos(w.mover.get_floor_normal().y), deg_to_rad(40.0), 1e-3);
}

TEST(Mover, NoCreepStandingOnA40DegreeSlope) {
  Walker w(fixture::SLOPE_40_START);
  w.walk(FORWARD * RUN, 0.6f);
  w.walk({}, 0.1f);
  const Vector3 rest = w.feet();
  // Five seconds of standing: even a drift of a hundredth of a millimetre per step would add up to
  // 3 mm and fail.
  for (int i = 0; i < 300; ++i) {
    w.step({});
    ASSERT_TRUE(w.mover.is_on_floor()) << "step " << i;
  }
  EXPECT_LT(glm::length(w.feet() - rest), 1e-3f);
  EXPECT_EQ(w.mover.velocity, Vector3());
}

TEST(Mover, SlidesBackDownA55DegreeSlope) {
  // Drop the body onto the slope's upper part.
  const float z = fixture::FEATURE_Z - 1.5f;
  Walker w({fixture::SLOPE_55_START.x, fixture::slope_height(55, z) + 0.3f, z});
  // 55 degrees is over the 50 degree floor_max_angle, so even after settling on the slope the body
  // does not count as standing.
  EXPECT_FALSE(w.mover.is_on_floor());
  w.walk({}, 1.0f);
  EXPECT_GT(w.feet().z, fixture::FEATURE_Z) << "slid off the slope's foot";
  EXPECT_NEAR(w.feet().y, 0.0f, 0.01f);
}

TEST(Mover, SnapsDownAShallowRampWhenRunningButNotWhenJumping) {
  for (float speed : {RUN, 10.5f}) {
    SCOPED_TRACE(speed);
    Walker w(fixture::RAMP_DOWN_START);
    ASSERT_NEAR(w.feet().y, 1.0f, 2e-3f);
    for (int i = 0; i < 120 && w.feet().z > -6; ++i) {
      w.step(FORWARD * speed);
      ASSERT_TRUE(w.mover.is_on_floor()) << "step " << i << " at z " << w.feet().z;
    }
    EXPECT_NEAR(w.feet().y, 0.0f, 2e-3f);
  }

  Walker w(fixture::RAMP_DOWN_START);
  w.walk(FORWARD * RUN, 0.3f);  // to the top of the ramp
  // The step adds no gravity as the body is still on the floor, so it rises 6.573 / 60 = 0.11 m.
  // That is within the 0.5 m snap length: the mover has to leave out the snap when the velocity
  // points up, or the jump would be pulled back.
  w.mover.velocity.y = 6.573f;  // jump
  w.step(FORWARD * RUN);
  EXPECT_FALSE(w.mover.is_on_floor());
  EXPECT_GT(w.feet().y, 1.0f);
}

TEST(Mover, SlidingAlongAWallKeepsTheTangentSpeed) {
  struct Case {
    float degrees;  // between the walk and the wall
  };
  for (const Case c : {Case{10}, Case{45}, Case{80}}) {
    SCOPED_TRACE(c.degrees);
    Walker w({fixture::WALL_X + RADIUS + 0.05f, 0, 4});
    const float a = static_cast<float>(deg_to_rad(c.degrees));
    // The wall's normal is +x, so sin a is the part pressed into the wall and cos a the part along
    // it. At 80 degrees 0.96 m/s is left, 0.48 m in half a second.
    const Vector3 velocity = Vector3(-std::sin(a), 0, -std::cos(a)) * RUN;
    w.walk(velocity, 0.2f);  // into contact
    const Vector3 before = w.feet();
    w.walk(velocity, 0.5f);
    EXPECT_TRUE(w.mover.is_on_wall());
    EXPECT_NEAR(w.mover.get_wall_normal().x, 1.0f, 1e-3f);
    EXPECT_NEAR(w.feet().x, fixture::WALL_X + RADIUS, 2e-3f) << "pressed against it";
    EXPECT_NEAR(before.z - w.feet().z, RUN * std::cos(a) * 0.5f, 0.01f);
    EXPECT_NEAR(w.feet().y, 0.0f, 2e-3f) << "the wall does not lift the body";
    EXPECT_NEAR(w.mover.get_real_velocity().z, -RUN * std::cos(a), 0.01f);
  }
}

TEST(Mover, CrouchedCapsuleFitsUnderTheCeilingAndStandingUpIsRefused) {
  Walker standing(fixture::CEILING_START);
  standing.walk(FORWARD * CROUCH, 1.5f);
  EXPECT_NEAR(standing.feet().z, BLOCKED_Z, 0.2f) << "the standing capsule meets the slab";
  EXPECT_NEAR(standing.feet().y, 0.0f, 2e-3f);

  Walker w(fixture::CEILING_START);
  EXPECT_TRUE(w.room_to_stand());
  w.crouch();
  w.walk(FORWARD * CROUCH, 1.75f);
  EXPECT_LT(w.feet().z, fixture::FEATURE_Z - 2) << "under the slab";
  EXPECT_NEAR(w.feet().y, 0.0f, 2e-3f);
  EXPECT_FALSE(w.room_to_stand());
  w.walk(FORWARD * CROUCH, 1.5f);
  EXPECT_LT(w.feet().z, fixture::FEATURE_Z - fixture::CEILING_DEPTH - RADIUS);
  EXPECT_TRUE(w.room_to_stand()) << "out from under it";
}

TEST(Mover, FallsIntoThePit) {
  Walker w(fixture::PIT_START);
  w.walk(FORWARD * RUN, 0.75f);
  EXPECT_FALSE(w.mover.is_on_floor());
  EXPECT_LT(w.feet().y, -1.0f);
  EXPECT_LT(w.mover.velocity.y, -5.0f);
}

TEST(Mover, AJumpUnderTheCeilingStopsAtIt) {
  Walker w({fixture::CEILING_START.x, 0, fixture::FEATURE_Z - 2});
  w.crouch();
  // The constructor's standing capsule does not fit here. Settling again after the change of shape
  // lets the crouched one come to rest on the floor before the jump.
  w.settle();
  w.mover.velocity.y = 6.573f;
  w.step({});
  // One step rises at most 0.11 m, which is enough to reach the slab from the crouched height.
  EXPECT_TRUE(w.mover.is_on_ceiling());
  EXPECT_LE(w.mover.velocity.y, 0.0f) << "the upward speed is gone";
  EXPECT_LT(w.feet().y + CROUCH_HEIGHT, fixture::CEILING_HEIGHT + 1e-3f);
  w.walk({}, 0.5f);
  EXPECT_TRUE(w.mover.is_on_floor());
  EXPECT_NEAR(w.feet().y, 0.0f, 2e-3f);
}

TEST(Mover, PushesOutOfAnOverlapWhileStandingStill) {
  // Nothing is walked here: the constructor's 15 steps without input have to do the pushing out.
  Walker w({fixture::WALL_X + RADIUS - 0.1f, 0, 4});  // 10 cm into the wall
  EXPECT_GT(w.feet().x, fixture::WALL_X + RADIUS - 0.01f);
  EXPECT_NEAR(w.feet().y, 0.0f, 2e-3f);
}

TEST(Mover, ContactsAreForgottenWhenReset) {
  Walker w(fixture::STEP_30_START);
  ASSERT_TRUE(w.mover.is_on_floor());
  w.mover.reset_contacts();
  EXPECT_FALSE(w.mover.is_on_floor());
  // No floor means a zero normal, not the last one seen.
  EXPECT_EQ(w.mover.get_floor_normal(), Vector3());
}

}  // namespace
}  // namespace eng
