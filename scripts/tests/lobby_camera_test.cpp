/*
 * Checks a lobby camera in a small simulated world, where each test builds its scene, feeds it
 * input and advances time with step and run. The planner tests turn a start, an end and a least
 * lift into the control point of a quadratic curve and compare how high it rises. The flight tests
 * await tasks and compare the base pose, which has no lean, with the global transform, which
 * includes it. The parallax tests send pointer, finger and tilt input through the world and read
 * back the smoothed cursor or the resulting lean. Input and sensor readings take effect on a later
 * step, so assertions about them come after time has advanced.
 */
#include "scripts/lobby_camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/core/math.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/range.h"
#include "scripts/lobby_fighter.h"
#include "scripts/lobby_view.h"
#include "scripts/tests/lobby_world.h"
#include "scripts/weapon_stand.h"

namespace {

using eng::Transform3D;
using eng::Vector2;
using eng::Vector3;
using lobby_test::LobbyWorld;

// Radians in one degree: multiply to get radians, divide to get degrees.
constexpr float kDeg = static_cast<float>(eng::PI / 180.0);

// A 10 m flight at eye height across the origin.
const Vector3 kFrom{-5.0f, 1.6f, 0.0f};
// Start and end are 10 m apart at equal height, so the plain lift is 0.12 * 10 = 1.2 m and the
// curve's x runs evenly from -5 to 5.
const Vector3 kTo{5.0f, 1.6f, 0.0f};

float lift_of(const LobbyCamera& camera, const Vector3& a, const Vector3& b, float least = 0.0f) {
  return camera.plan_control_point(a, b, least).y - (a.y + b.y) * 0.5f;
}

// The least distance of the curve to the vertical segment from `foot` 1.85 m up.
float closest_to_axis(const Vector3& a, const Vector3& control, const Vector3& b,
                      const Vector3& foot) {
  // Starts above any distance in these scenes, so the first sample replaces it.
  float best = 1e9f;
  // Samples both ends and 1999 points between them. On a 10 m flight they lie roughly 5 mm apart,
  // fine enough to compare with a clearance of 0.9 m.
  for (int i = 0; i <= 2000; ++i) {
    const Vector3 p = eng::quadratic_bezier(a, control, b, static_cast<float>(i) / 2000.0f);
    const Vector3 q = eng::closest_point_on_segment(p, foot, foot + Vector3(0.0f, 1.85f, 0.0f));
    best = std::min(best, glm::length(p - q));
  }
  return best;
}

// Hands the view to the world and returns a plain pointer for the test to use. The view is placed
// only after it has joined the world.
LobbyView* add_view(LobbyWorld& world, const char* name, const Vector3& eye, const Vector3& target,
                    float fov = 55.0f) {
  auto view = std::make_unique<LobbyView>(name);
  view->fov = fov;
  auto* added = world.add(std::move(view));
  added->look_at_from_position(eye, target);
  return added;
}

// A lobby fighter without a model, shown at `at`.
LobbyFighter* add_fighter(LobbyWorld& world, const Vector3& at) {
  // The Turntable child is attached before the fighter enters the world, and the fighter is shown
  // only once it is there, because the planner avoids only a shown fighter.
  auto fighter = std::make_unique<LobbyFighter>("LobbyFighter");
  fighter->add_child(std::make_unique<eng::Node3D>("Turntable"));
  fighter->set_position(at);
  auto* added = world.add(std::move(fighter));
  added->set_shown(true);
  return added;
}

// ---- the planner, on a world of boxes

class Planner : public testing::Test {
 protected:
  LobbyWorld world;
  // The initializer uses world, so world must stay declared above camera: members are initialized
  // in the order of their declaration.
  LobbyCamera* camera = world.add(std::make_unique<LobbyCamera>());
};

// One wall height and the lift the planner must choose for it. The wall is 0.2 m thick and stands
// on the ground at x = 0.
struct WallCase {
  float wall_top;  // 0: no wall
  float lift;
};

class PlannerWalls : public Planner, public testing::WithParamInterface<WallCase> {};

// A wall across the middle of the flight: the curve crosses it at 1.6 + lift / 2.
TEST_P(PlannerWalls, ATenMetreFlightRisesOnePointTwoAndTriesHigherLiftsWhileBlocked) {
  const WallCase c = GetParam();
  // A box is placed by its centre, so half the height as y puts its foot on the ground.
  if (c.wall_top > 0.0f) world.add_box({0.0f, c.wall_top / 2.0f, 0.0f}, {0.2f, c.wall_top, 6.0f});
  EXPECT_NEAR(lift_of(*camera, kFrom, kTo), c.lift, 1e-4f) << "wall top " << c.wall_top;
}

INSTANTIATE_TEST_SUITE_P(Lifts, PlannerWalls,
                         testing::Values(WallCase{0.0f, 1.2f}, WallCase{3.0f, 4.4f},
                                         WallCase{4.5f, 7.6f}, WallCase{6.0f, 10.8f},
                                         WallCase{8.0f, 14.0f}, WallCase{9.0f, 16.0f},
                                         // Still blocked at the top: the highest lift is taken.
                                         WallCase{30.0f, 16.0f}));

// With sixteen equal segments the first one spans x from -5 to -4.375. A wall at -4.7 therefore
// falls inside it, while one at -4.0 falls in the second segment, which is tested.
TEST_F(Planner, TheFirstAndLastSegmentsAreNotTestedSoAStartInsideAWallStillFlies) {
  // Thin walls across the first and the last sixteenth of the curve, as when the player's
  // head is against a wall.
  world.add_box({-4.7f, 2.0f, 0.0f}, {0.1f, 4.0f, 4.0f});
  world.add_box({4.7f, 2.0f, 0.0f}, {0.1f, 4.0f, 4.0f});
  EXPECT_NEAR(lift_of(*camera, kFrom, kTo), 1.2f, 1e-4f);
  // The same wall one segment further in blocks the low path.
  world.add_box({-4.0f, 2.0f, 0.0f}, {0.1f, 4.0f, 4.0f});
  // At x = -4 the curve has risen by 0.18 of the lift. Lift 10.8 gives 1.6 + 1.94 = 3.54 m, below
  // the 4 m top, while 16 gives 4.48 m and passes over.
  EXPECT_NEAR(lift_of(*camera, kFrom, kTo), 16.0f, 1e-4f);
}

TEST_F(Planner, IgnoredBodiesOtherLayersAndTheSwitchOffNeverBlock) {
  eng::StaticBody3D* wall = world.add_box({0.0f, 1.5f, 0.0f}, {0.2f, 3.0f, 6.0f});
  // Shows first that this wall does block. Without it, the plain lifts expected below would also
  // come from a wall that merely missed the path.
  ASSERT_NEAR(lift_of(*camera, kFrom, kTo), 4.4f, 1e-4f);
  camera->ignored_bodies = {wall->get_rid()};
  EXPECT_NEAR(lift_of(*camera, kFrom, kTo), 1.2f, 1e-4f) << "the player's body is ignored";
  camera->ignored_bodies.clear();
  // Each case undoes the one before it, so only one reason for not blocking is at work at a time.
  wall->set_collision_layer(2);
  EXPECT_NEAR(lift_of(*camera, kFrom, kTo), 1.2f, 1e-4f) << "only the world's layer 1 counts";
  wall->set_collision_layer(1);
  camera->avoid_obstacles = false;
  EXPECT_NEAR(lift_of(*camera, kFrom, kTo), 1.2f, 1e-4f) << "the path is never tested";
}

// The fighter stands 0.4 m beside the path and is treated as an upright segment 1.85 m tall. The
// low curve passes at 2.2 m, about sqrt(0.4² + 0.35²) = 0.53 m from the head, so the next lift,
// 4.4, is taken.
TEST_F(Planner, PathsKeepClearOfTheShownFighter) {
  LobbyFighter* fighter = add_fighter(world, {0.0f, 0.0f, 0.4f});
  camera->lobby_fighter = fighter;
  const Vector3 control = camera->plan_control_point(kFrom, kTo, 0.0f);
  EXPECT_NEAR(control.y - 1.6f, 4.4f, 1e-4f);
  EXPECT_GE(closest_to_axis(kFrom, control, kTo, fighter->get_position()), 0.9f);
  // The low path would have passed the head closer than the clearance.
  EXPECT_LT(closest_to_axis(kFrom, kFrom * 0.5f + kTo * 0.5f + Vector3(0, 1.2f, 0), kTo,
                            fighter->get_position()),
            0.9f);

  fighter->set_shown(false);
  EXPECT_NEAR(lift_of(*camera, kFrom, kTo), 1.2f, 1e-4f) << "a hidden fighter is not avoided";
  fighter->set_shown(true);
  fighter->set_position({0.0f, 0.0f, 1.2f});  // the low path passes 0.9 m and more away
  EXPECT_NEAR(lift_of(*camera, kFrom, kTo), 1.2f, 1e-4f);
  // At its middle the low path is sqrt(1.2² + 0.35²) = 1.25 m from the head. That is enough for a
  // clearance of 0.9 but not for 1.5, so the same fighter now forces a higher lift.
  camera->fighter_clearance = 1.5f;
  EXPECT_NEAR(lift_of(*camera, kFrom, kTo), 4.4f, 1e-4f);
}

TEST_F(Planner, LiftsGrowWithTheFlightUpToTheHighestAndADiveRisesAtLeastItsHeight) {
  // The least lift wins over the plain one: 3.0 against 0.12 * 10 = 1.2.
  EXPECT_NEAR(lift_of(*camera, kFrom, kTo, camera->dive_height), 3.0f, 1e-4f);
  // A 50 m flight gets 0.12 * 50 = 6 m. One of 1000 m would get 120 m and is held to the cap of
  // 16.
  EXPECT_NEAR(lift_of(*camera, {-25, 1.6f, 0}, {25, 1.6f, 0}), 6.0f, 1e-4f);
  EXPECT_NEAR(lift_of(*camera, {-500, 1.6f, 0}, {500, 1.6f, 0}), 16.0f, 1e-4f);
  // A flight of no length has no lift, and its control point stays at the height of the shared end
  // point.
  EXPECT_NEAR(lift_of(*camera, kFrom, kFrom), 0.0f, 1e-4f);
}

TEST(PlannerOutsideTheScene, TakesThePlainLift) {
  LobbyWorld world;
  world.add_box({0.0f, 5.0f, 0.0f}, {0.2f, 10.0f, 6.0f});
  // This camera is never added to the world, so the tall box that would stop a 1.2 m lift has no
  // effect on its plan.
  LobbyCamera loose;
  EXPECT_NEAR(lift_of(loose, kFrom, kTo), 1.2f, 1e-4f);
}

// ---- flights

class Flights : public testing::Test {
 protected:
  void SetUp() override {
    camera = world.add(std::make_unique<LobbyCamera>());
    // Sway would move the camera a little on each frame and spoil the exact pose comparisons;
    // tests that need it switch it on themselves.
    camera->idle_sway = 0.0f;
    home = add_view(world, "Home", {0.0f, 1.6f, 6.0f}, {0.0f, 1.2f, 0.0f}, 55.0f);
    arsenal = add_view(world, "Arsenal", {8.0f, 1.6f, 4.0f}, {6.0f, 1.0f, 0.0f}, 50.0f);
    settings = add_view(world, "Settings", {-6.0f, 5.0f, 6.0f}, {0.0f, 0.0f, -4.0f}, 60.0f);
    // Gives each flight test a known start, at rest on the home view with a field of view of 55.
    camera->jump_to_view(home);
    world.step();
  }
  // Compares the origin and each basis column by distance, so a wrong rotation or scale fails as
  // well as a wrong place.
  static void expect_pose(const Transform3D& got, const Transform3D& want, const char* what) {
    EXPECT_LT(glm::length(got.origin - want.origin), 1e-4f) << what;
    for (int c = 0; c < 3; ++c)
      EXPECT_LT(glm::length(got.basis[c] - want.basis[c]), 1e-4f) << what << " axis " << c;
  }

  LobbyWorld world;
  LobbyCamera* camera = nullptr;
  LobbyView* home = nullptr;
  LobbyView* arsenal = nullptr;
  LobbyView* settings = nullptr;
};

TEST_F(Flights, JumpingCutsToTheViewAndANullViewChangesNothing) {
  EXPECT_TRUE(camera->is_current());
  expect_pose(camera->get_global_transform(), home->get_global_transform(), "home");
  EXPECT_FLOAT_EQ(camera->fov, 55.0f);
  camera->jump_to_view(nullptr);
  expect_pose(camera->get_global_transform(), home->get_global_transform(), "still home");

  // A null view must still give back a finished task; a caller awaiting it would otherwise wait
  // for a flight that never began.
  eng::Task<> none = camera->go_to_view(nullptr);
  EXPECT_TRUE(none.is_done()) << "no view: back at once";
  EXPECT_FALSE(camera->is_flying());
  eng::Task<> cut = camera->go_to_view(arsenal, 0.0);
  EXPECT_TRUE(cut.is_done()) << "duration 0 cuts to the end";
  expect_pose(camera->get_base_pose(), arsenal->get_global_transform(), "cut to the arsenal");
  EXPECT_FLOAT_EQ(camera->fov, 50.0f);
}

TEST_F(Flights, AFlightFollowsItsArcWithCubicEasingAndEndsOnTheView) {
  eng::Task<> flight = camera->go_to_view(arsenal);
  const Vector3 a = home->get_global_position(), b = arsenal->get_global_position();
  // Plans the same curve again from the same ends, so the flight can be measured against its own
  // arc. Both views are 1.6 m high, so the lift is simply the control point's height less 1.6.
  const Vector3 control = camera->plan_control_point(a, b, 0.0f);
  EXPECT_NEAR(control.y - 1.6f, glm::length(b - a) * 0.12f, 1e-4f);
  world.run(0.35);  // half of view_flight_time: the cubic in-out is at 0.5 there
  EXPECT_LT(
      glm::length(camera->get_base_pose().origin - eng::quadratic_bezier(a, control, b, 0.5f)),
      0.02f);
  // Halfway through the easing the field of view is halfway too: (55 + 50) / 2 = 52.5.
  EXPECT_NEAR(camera->get_base_fov(), 52.5f, 0.05f);
  EXPECT_FALSE(flight.is_done());
  // Brings the total to 0.75 s, just past the 0.7 s flight, so the end does not depend on landing
  // exactly on a frame.
  world.run(0.4);
  EXPECT_TRUE(flight.is_done());
  expect_pose(camera->get_base_pose(), arsenal->get_global_transform(), "arrived");
  expect_pose(camera->get_global_transform(), arsenal->get_global_transform(), "no parallax");
}

TEST_F(Flights, ATabChosenMidFlightCancelsTheOldWaiterAndFliesOnFromWhereTheCameraIs) {
  eng::Task<> first = camera->go_to_view(arsenal);
  world.run(0.3);
  // Taken before the second flight replaces the first. One frame of cubic easing covers almost no
  // distance, so a start from anywhere but here would exceed the 0.05 m limit.
  const Transform3D mid = camera->get_base_pose();
  eng::Task<> second = camera->go_to_view(settings);
  EXPECT_TRUE(first.is_cancelled()) << "the old waiter never resumes";
  world.step();
  EXPECT_LT(glm::length(camera->get_base_pose().origin - mid.origin), 0.05f)
      << "the new flight starts where the camera was";
  world.run(0.8);
  EXPECT_TRUE(second.is_done());
  expect_pose(camera->get_base_pose(), settings->get_global_transform(), "at the settings");
}

TEST_F(Flights, FlyToDivesWithoutParallaxFromWhereTheCameraIsSeen) {
  camera->idle_sway = 0.025f;
  // The top right corner leans the camera both ways, up to 0.22 m right and 0.12 m up. The seen
  // pose is then clearly apart from the base pose, and starting the dive from the wrong one would
  // show.
  world.mouse_to({1280.0f, 0.0f});
  world.run(3.0);
  const Transform3D seen = camera->get_global_transform();
  ASSERT_GT(glm::length(seen.origin - home->get_global_position()), 0.1f) << "leaning";
  const Transform3D eye(eng::basis_looking_at({0, 0, -1}), {2.0f, 1.7f, -4.0f});
  eng::Task<> dive = camera->fly_to(eye, 75.0f, 0.8);
  // The weight drops to zero at once without a visible jump, because the dive takes the leaning
  // pose as its starting point.
  EXPECT_FLOAT_EQ(camera->get_parallax_weight(), 0.0f);
  // A step of no time applies the flight's pose without moving along it, so the start can be
  // compared exactly.
  world.step(0.0);
  expect_pose(camera->get_global_transform(), seen, "starts exactly where it was seen");
  world.run(0.4);
  EXPECT_FLOAT_EQ(camera->get_parallax_weight(), 0.0f);
  expect_pose(camera->get_global_transform(), camera->get_base_pose(), "no parallax, no sway");
  world.run(0.45);
  EXPECT_TRUE(dive.is_done());
  expect_pose(camera->get_global_transform(), eye, "in the player's eyes");
  EXPECT_FLOAT_EQ(camera->fov, 75.0f);
}

TEST_F(Flights, ReturningCutsToTheEyesAndBringsTheParallaxBackOverItsTime) {
  const Transform3D eye(eng::basis_looking_at({0, 0, -1}), {2.0f, 1.7f, -4.0f});
  // The cut happens within the call, before any step. A late cut would leave a frame at the old
  // pose.
  eng::Task<> back = camera->return_to_view(eye, 75.0f, home, 0.8);
  expect_pose(camera->get_global_transform(), eye, "a cut to the eyes");
  EXPECT_FLOAT_EQ(camera->get_parallax_weight(), 0.0f);
  // The flight is about 10.2 m long, so its plain lift would be only about 1.22 m; the least lift
  // of 3 decides here.
  EXPECT_GE(camera->plan_control_point(eye.origin, home->get_global_position(), 3.0f).y -
                (eye.origin.y + 1.6f) / 2.0f,
            3.0f - 1e-4f);
  world.run(0.8);
  EXPECT_TRUE(back.is_done());
  expect_pose(camera->get_base_pose(), home->get_global_transform(), "home");
  // After a return the weight waits for the arrival and only then takes its 0.6 s, so half is
  // reached 0.3 s later, at about 1.1 s in all.
  EXPECT_LT(camera->get_parallax_weight(), 0.05f) << "the weight only starts coming back";
  world.run(0.3);
  EXPECT_NEAR(camera->get_parallax_weight(), 0.5f, 0.06f) << "sine in and out over 0.6 s";
  world.run(0.35);
  EXPECT_FLOAT_EQ(camera->get_parallax_weight(), 1.0f);
}

TEST_F(Flights, AViewFlightAfterADiveFadesTheParallaxBackWhileFlying) {
  eng::Task<> dive = camera->fly_to(arsenal->get_global_transform(), 50.0f, 0.2);
  world.run(0.3);
  ASSERT_TRUE(dive.is_done());
  ASSERT_FLOAT_EQ(camera->get_parallax_weight(), 0.0f);
  // Unlike a return, a flight between views starts the 0.6 s fade on departure. The weight is
  // about half at 0.3 s and full before the 0.7 s flight ends.
  eng::Task<> flight = camera->go_to_view(home);
  world.run(0.3);
  EXPECT_NEAR(camera->get_parallax_weight(), 0.5f, 0.06f);
  world.run(0.45);
  EXPECT_TRUE(flight.is_done());
  EXPECT_FLOAT_EQ(camera->get_parallax_weight(), 1.0f);
}

TEST_F(Flights, ADiveReplacedByAViewFlightCancelsItsCaller) {
  const Transform3D eye(eng::basis_looking_at({0, 0, -1}), {2.0f, 1.7f, -4.0f});
  eng::Task<> back = camera->return_to_view(eye, 75.0f, home, 0.8);
  world.run(0.2);
  // A new flight cancels the pending task whichever call started it, so code waiting on the return
  // does not run on as if the camera had reached home.
  eng::Task<> flight = camera->go_to_view(arsenal, 0.3);
  EXPECT_TRUE(back.is_cancelled());
  world.run(0.4);
  EXPECT_TRUE(flight.is_done());
}

// ---- parallax

class Parallax : public testing::Test {
 protected:
  void SetUp() override {
    camera = world.add(std::make_unique<LobbyCamera>());
    camera->idle_sway = 0.0f;
    world.step();
  }
  // The camera's lean from its base pose: shift in the base's axes, turn right and down.
  Vector3 shift() const {
    // Multiplying by the inverse of the base pose expresses the seen pose in the base's own axes,
    // leaving only the lean.
    return (camera->get_base_pose().affine_inverse() * camera->get_global_transform()).origin;
  }
  // The camera looks along its negative z axis, so forward is the negated third column. Straight
  // ahead gives atan2(0, 1) = 0, and a turn toward positive x counts as right.
  float turn_right_degrees() const {
    const Vector3 f =
        -(camera->get_base_pose().affine_inverse() * camera->get_global_transform()).basis[2];
    return std::atan2(f.x, -f.z) / kDeg;
  }
  // The sign is flipped because a forward vector that points down has a negative y, and down
  // counts as positive here.
  float turn_down_degrees() const {
    const Vector3 f =
        -(camera->get_base_pose().affine_inverse() * camera->get_global_transform()).basis[2];
    return -std::asin(f.y) / kDeg;
  }

  LobbyWorld world;
  LobbyCamera* camera = nullptr;
};

// The expected lean once the cursor has settled. Window y grows downward, so a pointer at the
// bottom edge gives a negative y shift and a positive turn down.
struct PointerCase {
  Vector2 pointer;  // window pixels of a 1280 x 720 window
  Vector3 shift;
  float right_degrees;
  float down_degrees;
};

class ParallaxPointer : public Parallax, public testing::WithParamInterface<PointerCase> {};

TEST_P(ParallaxPointer, TheViewLeansTowardThePointer) {
  const PointerCase c = GetParam();
  world.mouse_to(c.pointer);
  // At a rate of 2.2 per second the remaining error after 6 s is e^(-13.2), about two millionths,
  // far below the tolerances.
  world.run(6.0);
  EXPECT_LT(glm::length(shift() - c.shift), 1e-3f) << shift().x << " " << shift().y;
  EXPECT_NEAR(turn_right_degrees(), c.right_degrees, 0.01f);
  EXPECT_NEAR(turn_down_degrees(), c.down_degrees, 0.01f);
}

// The pointer is measured from the window's centre in half sizes. For (960, 540) that is 320 / 640
// = 0.5 and 180 / 360 = 0.5, hence half of each full lean: 0.11, -0.06, 0.8 and 0.5.
INSTANTIATE_TEST_SUITE_P(Edges, ParallaxPointer,
                         testing::Values(PointerCase{{1280, 360}, {0.22f, 0, 0}, 1.6f, 0.0f},
                                         PointerCase{{0, 360}, {-0.22f, 0, 0}, -1.6f, 0.0f},
                                         PointerCase{{640, 720}, {0, -0.12f, 0}, 0.0f, 1.0f},
                                         PointerCase{{640, 0}, {0, 0.12f, 0}, 0.0f, -1.0f},
                                         PointerCase{{960, 540}, {0.11f, -0.06f, 0}, 0.8f, 0.5f},
                                         PointerCase{{640, 360}, {0, 0, 0}, 0.0f, 0.0f},
                                         // Outside the window: clamped to the edge.
                                         PointerCase{{4000, 360}, {0.22f, 0, 0}, 1.6f, 0.0f}));

TEST_F(Parallax, TheCursorFollowsAtItsRateAndACapturedPointerCentresTheView) {
  world.mouse_to({1280.0f, 360.0f});
  world.run(1.0);
  // 1 - e^(-2.2) after one second.
  EXPECT_NEAR(camera->get_cursor().x, 1.0f - std::exp(-2.2f), 0.01f);
  // A captured pointer has no meaningful place in the window, so the target becomes the centre and
  // the cursor eases back to it.
  world.display.mouse_set_mode(eng::MouseMode::Captured);
  world.run(6.0);
  EXPECT_LT(glm::length(camera->get_cursor()), 1e-3f);
}

TEST_F(Parallax, AHeldButtonOrADraggedPieceHoldsTheLeanWhileTheSwayGoesOn) {
  camera->idle_sway = 0.025f;
  LobbyFighter* fighter = add_fighter(world, {0.0f, 0.0f, -3.0f});
  camera->lobby_fighter = fighter;
  world.mouse_to({1280.0f, 360.0f});
  world.run(0.5);
  const Vector2 held = camera->get_cursor();
  ASSERT_GT(held.x, 0.3f);

  world.button(eng::MouseButton::Left, true);
  world.step();
  // Read after the step that delivers the press, since that is the value the hold must keep. The
  // comparison below is exact, because a held cursor must not drift at all.
  const Vector2 at_press = camera->get_cursor();
  const Transform3D before = camera->get_global_transform();
  world.run(1.0);
  EXPECT_EQ(camera->get_cursor(), at_press) << "held while the button is down";
  EXPECT_GT(glm::length(camera->get_global_transform().origin - before.origin), 1e-3f)
      << "the sway goes on";
  world.button(eng::MouseButton::Left, false);
  world.run(0.5);
  EXPECT_GT(camera->get_cursor().x, at_press.x);

  // The fighter turned by a drag (its drag, not the camera's button) holds it too.
  eng::InputEventMouseButton press(eng::MouseButton::Left, true);
  // The press goes straight to the fighter and not through the world, so the camera sees no button
  // down and only the drag can be what holds the lean.
  ASSERT_TRUE(fighter->handle_input(press));
  ASSERT_TRUE(fighter->is_dragging());
  const Vector2 dragging = camera->get_cursor();
  // Moves the pointer to the opposite edge, so a cursor that was not held would run left. The same
  // move proves the release once the drag is cancelled.
  world.mouse_to({0.0f, 360.0f});
  world.run(1.0);
  EXPECT_EQ(camera->get_cursor(), dragging);
  fighter->cancel_drag();
  world.run(1.0);
  EXPECT_LT(camera->get_cursor().x, dragging.x);
}

TEST_F(Parallax, AFingersGlanceLeansTheViewAndIsHeldHalfASecondAfterTheFingerLifts) {
  GameInput::touch_ui = true;
  world.touch(0, true, {1280.0f, 360.0f});
  world.run(6.0);
  // A finger at the right edge would be a full 1.0 for the mouse; touch scales it to 0.6.
  EXPECT_NEAR(camera->get_cursor().x, 0.6f, 1e-3f) << "touch_strength";
  world.touch(0, false, {1280.0f, 360.0f});
  world.run(0.45);
  EXPECT_NEAR(camera->get_cursor().x, 0.6f, 1e-3f) << "the glance is held";
  world.run(1.0);
  // By now 1.45 s have passed since the finger lifted, of which 0.5 s were held, leaving about
  // 0.95 s of easing. The bound counts 0.9 s and adds 0.02 as slack for whole frames.
  EXPECT_LT(camera->get_cursor().x, 0.6f * std::exp(-2.2f * 0.9f) + 0.02f) << "eases back";
}

TEST_F(Parallax, ACancelledTouchLeavesNoGlanceAndTheMouseIsAFingerOnlyInTouchMode) {
  GameInput::touch_ui = true;
  world.touch(0, true, {1280.0f, 360.0f});
  world.run(2.0);
  world.touch(0, false, {1280.0f, 360.0f}, /*canceled=*/true);
  world.run(0.3);
  // A held glance would still read about 0.59. Easing from the cancel onward gives 0.59 *
  // e^(-0.66), about 0.31.
  EXPECT_LT(camera->get_cursor().x, 0.4f) << "no glance held";

  world.mouse_to({0.0f, 360.0f});
  world.button(eng::MouseButton::Left, true);
  world.step();
  ASSERT_EQ(camera->get_last_finger(), LobbyCamera::MOUSE_FINGER);
  // In touch mode a pressed left button steers, where in mouse mode it would hold the lean. Moving
  // from the left edge to the right shows that the finger's place is updated while it is down.
  world.mouse_to({1280.0f, 360.0f});
  world.run(4.0);
  EXPECT_NEAR(camera->get_cursor().x, 0.6f, 0.01f) << "the mouse finger follows the pointer";
  world.button(eng::MouseButton::Left, false);
  world.step();
  EXPECT_EQ(camera->get_last_finger(), -1);

  // A mouse press the platform made from a touch is not a finger of its own.
  world.button(eng::MouseButton::Left, true, /*emulated=*/true);
  world.step();
  EXPECT_EQ(camera->get_last_finger(), -1);
  GameInput::touch_ui = false;
  world.button(eng::MouseButton::Left, true);
  world.step();
  EXPECT_TRUE(camera->get_fingers().empty()) << "with the mouse interface it is the pointer";
}

TEST_F(Parallax, ANewFirstFingerDropsStaleFingersAndTheNewestLeftFingerLeads) {
  GameInput::touch_ui = true;
  world.touch(0, true, {100.0f, 100.0f});
  // Fingers are kept in the order they were pressed, which is what lets the lead fall back to the
  // previous one when the newest lifts.
  world.touch(1, true, {200.0f, 100.0f});
  world.touch(2, true, {300.0f, 100.0f});
  world.step();
  EXPECT_EQ(camera->get_last_finger(), 2);
  world.touch(2, false, {300.0f, 100.0f});
  world.step();
  EXPECT_EQ(camera->get_last_finger(), 1) << "the most recently pressed of the rest";
  world.touch(7, false, {300.0f, 100.0f});  // an unknown finger: ignored
  world.step();
  EXPECT_EQ(camera->get_fingers().size(), 2u);
  // Finger 0 again: the releases of the others were lost.
  world.touch(0, true, {640.0f, 360.0f});
  // Finger 0 was already listed, so its second press shows that the list is out of date. Without
  // the reset, finger 1 would remain as a finger that no longer touches the screen.
  world.step();
  EXPECT_EQ(camera->get_fingers().size(), 1u);
  EXPECT_EQ(camera->get_last_finger(), 0);
}

TEST_F(Parallax, AFingerThatStartedOnASliderNeverSteersTheView) {
  GameInput::touch_ui = true;
  auto layer = std::make_unique<eng::CanvasLayer>("UI");
  auto* slider = layer->add_child(std::make_unique<eng::HSlider>("Volume"));
  slider->set_rect(eng::Rect2(100.0f, 600.0f, 400.0f, 40.0f));
  world.tree.get_root()->add_child(std::move(layer));
  world.step();

  world.touch(0, true, {300.0f, 620.0f});
  world.step();
  // Confirms that the press really landed on the slider; otherwise the still camera below would
  // prove nothing.
  ASSERT_TRUE(slider->has_focus() || slider->is_hovered()) << "the slider took the finger";
  // The finger is judged by where it was pressed, not by where it is now. Leaving the slider must
  // not turn a volume drag into a glance.
  world.drag(0, {1280.0f, 360.0f});  // off the slider, to the edge
  world.run(2.0);
  EXPECT_LT(glm::length(camera->get_cursor()), 1e-4f);
  world.touch(0, false, {1280.0f, 360.0f});
  world.run(0.3);
  EXPECT_LT(glm::length(camera->get_cursor()), 1e-4f) << "an ignored finger leaves no glance";

  slider->release_focus();
  world.touch(0, true, {1280.0f, 100.0f});
  world.run(2.0);
  EXPECT_GT(camera->get_cursor().x, 0.4f) << "a finger away from the slider steers";
}

// Gravity as a device held upright and turned about its screen's normal.
Vector3 gravity_tilted(float degrees) {
  // Zero degrees gives gravity straight down the screen, and a positive angle moves it toward
  // positive x, which the camera answers with a cursor to the right.
  return Vector3(std::sin(degrees * kDeg), -std::cos(degrees * kDeg), 0.0f) * 9.81f;
}

TEST_F(Parallax, TiltFromTheNeutralGivesFullDeflectionFadingAsTheNeutralFollows) {
  GameInput::touch_ui = true;
  world.display.script_sensors(gravity_tilted(0.0f), Vector3(0.0f));
  // Lets the camera take the upright pose as its neutral before the device is tilted, since tilt
  // is measured from the neutral.
  world.run(0.5);
  world.display.script_sensors(gravity_tilted(14.0f), Vector3(0.0f));
  world.step();
  // The first frame's target: full deflection, reached by the cursor at its rate.
  const float first = camera->get_cursor().x / (1.0f - std::exp(-2.2f / 60.0f));
  EXPECT_NEAR(first, 1.0f, 0.03f);
  world.run(3.0);
  const float after = camera->get_cursor().x;
  EXPECT_GT(after, 0.1f);
  EXPECT_LT(after, 0.55f) << "the neutral follows over about 3 s";
  // A tilt that is kept becomes the new neutral, so the lean fades although the device stays at 14
  // degrees.
  world.run(12.0);
  EXPECT_LT(camera->get_cursor().x, 0.05f);
}

TEST_F(Parallax, TheAccelerometerServesWithoutAGravitySensorAndNoSensorMeansNoTilt) {
  GameInput::touch_ui = true;
  world.run(2.0);
  EXPECT_LT(glm::length(camera->get_cursor()), 1e-6f) << "no sensor, no tilt";
  // A zero gravity vector counts as no gravity sensor, so the reading is taken from the
  // accelerometer, passed second.
  world.display.script_sensors(Vector3(0.0f), gravity_tilted(0.0f));
  world.run(0.5);
  world.display.script_sensors(Vector3(0.0f), gravity_tilted(-14.0f));
  world.run(0.5);
  EXPECT_LT(camera->get_cursor().x, -0.2f) << "tilted the other way";
  // With no strength the tilt adds nothing, and the cursor eases back to the centre even though
  // the readings stay the same.
  camera->tilt_strength = 0.0f;
  world.run(6.0);
  EXPECT_GT(camera->get_cursor().x, -0.01f);
}

TEST_F(Parallax, TheSwayFollowsItsPeriodAndTheCameraRestsWhenNotCurrent) {
  camera->idle_sway = 0.025f;
  world.run(9.0 / 4.0);  // a quarter period: sin at its peak
  // The sine is flat at its peak, so being a frame early or late changes the shift by far less
  // than the tolerance.
  EXPECT_NEAR(shift().x, 0.025f, 1e-3f);
  auto other = std::make_unique<eng::Camera3D>("Other");
  auto* second = world.add(std::move(other));
  // Making another camera current must stop the sway as well, so the transform is compared for
  // exact equality.
  second->make_current();
  const Transform3D still = camera->get_global_transform();
  world.run(1.0);
  EXPECT_EQ(camera->get_global_transform(), still) << "no per-frame work off screen";
}

}  // namespace
