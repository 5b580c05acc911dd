#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/log.h"
#include "scripts/tests/player_world.h"
#include "scripts/tests/test_weapon.h"

namespace {

using eng::Key;
using eng::Vector3;

constexpr float YAW_MINUS_X = static_cast<float>(eng::PI / 2.0);  // facing -x
constexpr float YAW_PLUS_Z = static_cast<float>(eng::PI);         // facing +z

// The four slots of the game: three guns and a grenade.
void add_weapons(Player& p) {
  WeaponSlots* slots = p.weapons.get();
  slots->add_child(std::make_unique<TestWeapon>("Rifle"));
  slots->add_child(std::make_unique<TestWeapon>("Pistol"));
  slots->add_child(std::make_unique<TestWeapon>("Shotgun"));
  slots->add_child(std::make_unique<TestWeapon>("Grenade", /*gun=*/false));
}

float flat_speed(const Player& p) { return std::hypot(p.velocity.x, p.velocity.z); }

class PlayerMovementTest : public ::testing::Test {
 protected:
  PlayerWorld world;

  Player* spawn(const Vector3& at, float yaw = 0.0f) { return world.spawn(at, yaw, add_weapons); }
  // Runs forward (W held) until at full speed.
  void run_up() {
    world.hold(Key::W);
    world.run(0.6);
  }
};

TEST_F(PlayerMovementTest, WalkingFollowsTheAccelerationRule) {
  Player* p = spawn({-3, 0, 8});
  world.step();  // standing: the first move finds the floor
  world.hold(Key::W);
  // The wished velocity is approached by 1 - e^(-14 dt) per step.
  const double w = 1.0 - std::exp(-14.0 / 60.0);
  double v = 0.0, expected = 0.0;
  for (int i = 0; i < 60; ++i) {
    world.step();
    v += (5.5 - v) * w;
    expected += v / 60.0;
  }
  EXPECT_NEAR(8.0f - p->get_global_position().z, expected, 0.005);
  EXPECT_NEAR(p->velocity.z, -5.5f, 0.01f);
  EXPECT_NEAR(p->get_global_position().x, -3.0f, 1e-3f);
  EXPECT_TRUE(p->is_on_floor());
}

// ---- the slide

struct SlideStartCase {
  const char* name;
  float speed;            // flat speed when crouch is pressed
  float forward;          // forward input (the touch stick's, below 1)
  float heading_degrees;  // between the motion and the facing
  bool after_slide;       // within the cooldown of a slide that just ended
  bool crouched;          // already crouched (under the low ceiling)
  bool slides;
};

void PrintTo(const SlideStartCase& c, std::ostream* os) { *os << c.name; }

class SlideStartTest : public PlayerMovementTest,
                       public ::testing::WithParamInterface<SlideStartCase> {};

TEST_P(SlideStartTest, CrouchPressedSlidesOnlyWhenRunningForward) {
  const SlideStartCase& c = GetParam();
  // The ceiling lane: under the slab a released crouch stays crouched.
  Player* p = spawn(c.crouched ? Vector3(30, 0, 1) : Vector3(-3, 0, 8));
  int started = 0;
  std::vector<bool> ended;
  p->slide_started.connect([&] { ++started; });
  p->slide_ended.connect([&](bool interrupted) { ended.push_back(interrupted); });
  world.step();
  if (c.crouched) {
    world.hold(Key::LeftCtrl);
    world.hold(Key::W);
    world.run(1.5);
    world.release(Key::LeftCtrl);
    world.release(Key::W);
    world.run(0.1);
    ASSERT_LT(p->get_global_position().z, -2.5f);
    ASSERT_TRUE(p->is_crouching());
  }
  if (c.after_slide) {
    run_up();
    world.tap(Key::C);
    ASSERT_TRUE(world.run_until([&] { return !ended.empty(); }, 1.0));
    world.run(0.1);  // crouch released: standing again, 0.1 s into the 0.3 s cooldown
    ASSERT_FALSE(p->is_crouching());
    started = 0;
  }
  if (c.forward < 1.0f) {
    GameInput::touch_move = eng::Vector2(0.0f, -c.forward);
  } else {
    world.hold(Key::W);
  }
  // The motion the press meets, whatever the walk made of it so far.
  const float h = static_cast<float>(eng::deg_to_rad(c.heading_degrees));
  p->velocity = Vector3(-std::sin(h), 0.0f, -std::cos(h)) * c.speed;
  world.hold(Key::C);
  world.step();
  EXPECT_EQ(p->is_sliding(), c.slides);
  EXPECT_EQ(started, c.slides ? 1 : 0);
  EXPECT_TRUE(p->is_crouching()) << "a refused slide still crouches (or stays crouched)";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SlideStartTest,
    ::testing::Values(SlideStartCase{"FullSpeedAhead", 5.5f, 1.0f, 0.0f, false, false, true},
                      SlideStartCase{"JustFastEnough", 4.45f, 1.0f, 0.0f, false, false, true},
                      SlideStartCase{"TooSlow", 4.3f, 1.0f, 0.0f, false, false, false},
                      SlideStartCase{"WeakForwardInput", 5.5f, 0.4f, 0.0f, false, false, false},
                      SlideStartCase{"HalfForwardInput", 5.5f, 0.5f, 0.0f, false, false, true},
                      SlideStartCase{"MovingAside", 5.5f, 1.0f, 80.0f, false, false, false},
                      SlideStartCase{"WithinTheCone", 5.5f, 1.0f, 70.0f, false, false, true},
                      SlideStartCase{"InTheCooldown", 5.5f, 1.0f, 0.0f, true, false, false},
                      SlideStartCase{"AlreadyCrouched", 5.5f, 1.0f, 0.0f, false, true, false}),
    [](const ::testing::TestParamInfo<SlideStartCase>& info) { return info.param.name; });

TEST_F(PlayerMovementTest, ASlideRunsItsCourseAndEndsUninterrupted) {
  Player* p = spawn({-3, 0, 8});
  std::vector<bool> ended;
  p->slide_ended.connect([&](bool interrupted) { ended.push_back(interrupted); });
  world.step();
  run_up();
  world.tap(Key::C);
  std::vector<float> speeds;
  double time = 0.0;
  while (ended.empty() && time < 1.0) {
    world.step();
    time += PlayerWorld::FRAME;
    if (p->is_sliding()) speeds.push_back(flat_speed(*p));
  }
  ASSERT_EQ(ended, std::vector<bool>{false});
  EXPECT_NEAR(time, 0.7, 0.02);
  ASSERT_GE(speeds.size(), 40u);
  // 10.5 m/s falling along (1 - k)^1.6 to 3.0 m/s.
  for (std::size_t i = 0; i < speeds.size(); ++i) {
    const double k = (i + 1) / 42.0;
    EXPECT_NEAR(speeds[i], 3.0 + 7.5 * std::pow(1.0 - k, 1.6), 0.02) << "step " << i;
  }
  EXPECT_GT(speeds.front(), 10.1f);
  EXPECT_LT(speeds.back(), 3.2f);
  EXPECT_TRUE(p->is_crouching()) << "still crouched until the next crouch update";
  world.step();
  EXPECT_FALSE(p->is_crouching());
}

TEST_F(PlayerMovementTest, JumpingOutOfASlideInterruptsIt) {
  Player* p = spawn({-3, 0, 8});
  std::vector<bool> ended;
  p->slide_ended.connect([&](bool interrupted) { ended.push_back(interrupted); });
  world.step();
  run_up();
  world.tap(Key::C);
  world.run(0.2);
  ASSERT_TRUE(p->is_sliding());
  world.tap(Key::Space);
  world.step();
  EXPECT_EQ(ended, std::vector<bool>{true});
  // The vertical speed right after the launch step: sqrt(2 g h) less nothing yet.
  EXPECT_NEAR(p->velocity.y, std::sqrt(2.0f * 18.0f * 1.2f), 0.01f);
  EXPECT_FALSE(p->is_on_floor());
}

TEST_F(PlayerMovementTest, ASlideOffALedgeEndsAfterATenthOfASecondInTheAir) {
  // The pit lane: a hole in the floor from z = -2 to -6.
  Player* p = spawn({36, 0, 3});
  std::vector<bool> ended;
  p->slide_ended.connect([&](bool interrupted) { ended.push_back(interrupted); });
  world.step();
  run_up();
  world.tap(Key::C);
  double airborne = 0.0;
  ASSERT_TRUE(world.run_until(
      [&] {
        if (!p->is_on_floor() && p->is_sliding()) airborne += PlayerWorld::FRAME;
        return !ended.empty();
      },
      1.0));
  EXPECT_EQ(ended, std::vector<bool>{true});
  EXPECT_NEAR(airborne, 0.12, 0.02);
  EXPECT_LT(p->get_global_position().y, -0.05f);
}

TEST_F(PlayerMovementTest, AHeadOnWallEndsTheSlideAShallowOneTurnsIt) {
  // The wall's face is the plane x = -6.
  {
    Player* p = spawn({0, 0, 8}, YAW_MINUS_X);
    std::vector<bool> ended;
    p->slide_ended.connect([&](bool interrupted) { ended.push_back(interrupted); });
    world.step();
    run_up();
    world.tap(Key::C);
    ASSERT_TRUE(world.run_until([&] { return !ended.empty(); }, 1.0));
    EXPECT_EQ(ended, std::vector<bool>{true});
    EXPECT_LT(p->get_global_position().x, -5.0f) << "ended at the wall, not by its time";
    p->queue_free();
    world.release(Key::W);
    world.step();
  }
  const float twenty = static_cast<float>(eng::deg_to_rad(20.0));
  Player* p = spawn({-4.2f, 0, 8}, twenty);  // running 20° toward the wall
  std::vector<bool> ended;
  p->slide_ended.connect([&](bool interrupted) { ended.push_back(interrupted); });
  world.step();
  world.hold(Key::W);
  world.run(0.3);
  world.tap(Key::C);
  bool touched = false;
  ASSERT_TRUE(world.run_until(
      [&] {
        touched = touched || p->is_on_wall();
        return !ended.empty();
      },
      1.0));
  EXPECT_TRUE(touched);
  EXPECT_EQ(ended, std::vector<bool>{false}) << "deflected, it runs its full time";
  EXPECT_NEAR(p->get_slide_direction().x, 0.0f, 0.02f);
  EXPECT_NEAR(p->get_slide_direction().z, -1.0f, 0.01f);
}

// ---- jumping: the buffer before landing, the grace after leaving the floor

struct JumpCase {
  const char* name;
  double frame;  // seconds per rendered frame: several per step, or several steps per frame
  double press_before_landing;  // seconds; negative: after walking off the ledge
  bool jumps;
};

void PrintTo(const JumpCase& c, std::ostream* os) { *os << c.name; }

class JumpTimingTest : public PlayerMovementTest, public ::testing::WithParamInterface<JumpCase> {
 protected:
  // Frames from the start of the run until the player first leaves the floor (walking off
  // the platform) or first lands again (dropped from 2 m).
  static int frames_until(PlayerWorld& w, Player* p, bool landing, double frame) {
    for (int i = 0; i < 400; ++i) {
      if (p->is_on_floor() == landing) return i;
      w.step(frame);
    }
    return -1;
  }
  Player* setup(PlayerWorld& w, bool landing, double frame) {
    // A drop from 2 m (kept in the air: no floor within a metre) or a walk off the 1 m
    // platform's back edge.
    Player* p = landing ? w.spawn({-3, 2, 8}, 0.0f, add_weapons)
                        : w.spawn({42, 1, 1}, YAW_PLUS_Z, add_weapons);
    if (!landing) {
      w.run(0.05, frame);  // standing on the ledge
      w.hold(Key::W);
    }
    return p;
  }
};

TEST_P(JumpTimingTest, PressesAreBufferedAndTheLedgeForgivesALatePress) {
  const JumpCase& c = GetParam();
  const bool landing = c.press_before_landing > 0.0;
  // A dry run finds the moment, a second run presses relative to it.
  int moment = 0;
  {
    PlayerWorld dry;
    Player* p = setup(dry, landing, c.frame);
    moment = frames_until(dry, p, landing, c.frame);
    ASSERT_GT(moment, 0);
  }
  Player* p = setup(world, landing, c.frame);
  const int press = moment - static_cast<int>(std::lround(c.press_before_landing / c.frame));
  for (int i = 0; i < press; ++i) world.step(c.frame);
  world.tap(Key::Space);
  bool jumped = false;
  for (double t = 0.0; t < 0.4; t += c.frame) {
    world.step(c.frame);
    jumped = jumped || p->velocity.y > 5.0f;
  }
  EXPECT_EQ(jumped, c.jumps);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JumpTimingTest,
    ::testing::Values(JumpCase{"BufferedThreeFramesPerStep", 1.0 / 180.0, 0.10, true},
                      JumpCase{"TooEarlyThreeFramesPerStep", 1.0 / 180.0, 0.16, false},
                      JumpCase{"BufferedThreeStepsPerFrame", 1.0 / 20.0, 0.10, true},
                      JumpCase{"TooEarlyThreeStepsPerFrame", 1.0 / 20.0, 0.20, false},
                      JumpCase{"CoyoteThreeFramesPerStep", 1.0 / 180.0, -0.07, true},
                      JumpCase{"TooLateThreeFramesPerStep", 1.0 / 180.0, -0.14, false},
                      JumpCase{"CoyoteThreeStepsPerFrame", 1.0 / 20.0, -0.05, true},
                      JumpCase{"TooLateThreeStepsPerFrame", 1.0 / 20.0, -0.15, false}),
    [](const ::testing::TestParamInfo<JumpCase>& info) { return info.param.name; });

// ---- crouching and headroom

TEST_F(PlayerMovementTest, UnderALowCeilingTheCrouchHoldsUntilThereIsRoom) {
  Player* p = spawn({30, 0, 1});  // the ceiling lane, its slab's underside 1.3 m up
  world.step();
  world.hold(Key::C);
  world.hold(Key::W);
  world.run(1.5);
  ASSERT_LT(p->get_global_position().z, -2.5f);
  world.release(Key::C);
  std::vector<float> stood_at;
  for (int i = 0; i < 120 && stood_at.empty(); ++i) {
    world.step();
    if (!p->is_crouching()) stood_at.push_back(p->get_global_position().z);
  }
  ASSERT_EQ(stood_at.size(), 1u);
  // The slab ends at z = -6; the thinner headroom capsule clears it 0.37 m on.
  EXPECT_LT(stood_at[0], -6.3f);
  EXPECT_GT(stood_at[0], -6.6f);
}

TEST_F(PlayerMovementTest, OnOpenFloorAReleasedCrouchStandsAtOnce) {
  Player* p = spawn({-3, 0, 8});
  world.step();
  world.hold(Key::C);
  world.run(0.8);
  ASSERT_TRUE(p->is_crouching());
  EXPECT_NEAR(p->get_eye_offset(), 1.1f, 1e-3f);
  EXPECT_NEAR(p->get_crouch_amount(), 1.0f, 1e-3f);
  world.release(Key::C);
  world.step();
  EXPECT_FALSE(p->is_crouching()) << "the floor underfoot is no ceiling";
}

TEST_F(PlayerMovementTest, AMidAirCrouchKeepsTheEyeWhereItIs) {
  // Two players jump side by side; one crouches at the top. Drawn at 144 frames per second,
  // between the physics steps.
  constexpr double frame = 1.0 / 144.0;
  Player* a = spawn({-3, 0, 8});
  Player* b = spawn({3, 0, 8});
  world.step(frame);
  world.step(frame);
  a->velocity.y = b->velocity.y = 6.0f;
  world.run(0.2, frame);
  world.hold(Key::C);  // both read "crouch": only b is allowed to
  a->controls_enabled = false;
  const float feet_before = b->get_global_position().y;
  float worst = 0.0f;
  bool crouched = false;
  for (int i = 0; i < 40; ++i) {
    world.step(frame);
    crouched = crouched || b->is_crouching();
    ASSERT_FALSE(a->is_on_floor());
    worst = std::max(worst, std::abs(b->get_eye_position().y - a->get_eye_position().y));
  }
  EXPECT_TRUE(crouched);
  EXPECT_FALSE(a->is_crouching());
  EXPECT_GT(b->get_global_position().y - a->get_global_position().y, 0.54f)
      << "the feet came up by the crouch drop (" << feet_before << ")";
  EXPECT_LT(worst, 0.001f);
}

TEST_F(PlayerMovementTest, EqualEyeHeightsGiveNoCrouchAmount) {
  Player* p = spawn({-3, 0, 8});
  p->crouch_eye_height = p->eye_height;
  world.hold(Key::C);
  world.run(0.3);
  ASSERT_TRUE(p->is_crouching());
  EXPECT_EQ(p->get_crouch_amount(), 0.0f);
}

// ---- spawning

TEST_F(PlayerMovementTest, ASpawnJustAboveTheFloorStandsOnItAHigherOneKeepsItsHeight) {
  Player* low = spawn({-3, 0.4f, 8});
  EXPECT_NEAR(low->get_global_position().y, 0.0f, 1e-4f);
  Player* high = spawn({3, 1.2f, 8});
  EXPECT_NEAR(high->get_global_position().y, 1.2f, 1e-4f);
  // A 55° slope is no floor to stand a spawn on.
  Player* steep = spawn({24, 1.5f, -2.5f});
  EXPECT_NEAR(steep->get_global_position().y, 1.5f, 1e-4f);
}

TEST_F(PlayerMovementTest, StepsAndStairsAreClimbedCoverIsNot) {
  struct Lane {
    Vector3 start;
    float top;
    bool climbed;
  };
  const Lane lanes[] = {{eng::fixture::STEP_30_START, 0.3f, true},
                        {eng::fixture::STEP_40_START, 0.4f, true},
                        {eng::fixture::LEDGE_60_START, 0.6f, false}};
  for (const Lane& lane : lanes) {
    Player* p = spawn(lane.start);
    world.step();
    world.hold(Key::W);
    world.run(0.8);
    world.release(Key::W);
    world.run(0.3);
    if (lane.climbed) {
      EXPECT_NEAR(p->get_global_position().y, lane.top, 0.01f) << lane.top;
    } else {
      EXPECT_NEAR(p->get_global_position().y, 0.0f, 0.01f) << lane.top;
      EXPECT_GT(p->get_global_position().z, eng::fixture::FEATURE_Z - 0.1f);
    }
    p->queue_free();
    world.step();
  }
}

TEST_F(PlayerMovementTest, AFallFromTheArenaComesBackToTheSpawnWithItsHealth) {
  Player* p = spawn({36, 0, 0});  // beside the pit
  world.step();
  p->take_damage(30.0f);
  world.hold(Key::W);
  world.run(1.0);
  world.release(Key::W);
  ASSERT_LT(p->get_global_position().y, -1.0f);
  ASSERT_TRUE(world.run_until([&] { return p->get_global_position().y > -0.01f; }, 5.0));
  EXPECT_NEAR(p->get_global_position().x, 36.0f, 1e-3f);
  EXPECT_NEAR(p->get_global_position().z, 0.0f, 1e-3f);
  EXPECT_EQ(p->health, 70.0f);
  EXPECT_FALSE(p->is_dead);
}

TEST_F(PlayerMovementTest, SideInputSteersASlide) {
  Player* p = spawn({-3, 0, 8});
  world.step();
  run_up();
  world.tap(Key::C);
  world.step();
  ASSERT_TRUE(p->is_sliding());
  const Vector3 before = p->get_slide_direction();
  world.release(Key::W);  // full side input: D alone
  world.hold(Key::D);
  world.run(0.3);
  ASSERT_TRUE(p->is_sliding());
  // 1.1 rad/s toward the right: turning right is a negative angle about the vertical.
  const float turned = eng::signed_angle(before, p->get_slide_direction(), eng::VECTOR3_UP);
  EXPECT_NEAR(turned, -1.1f * 0.3f, 0.02f);
}

TEST_F(PlayerMovementTest, ATeleportStandsStillThereAtOnceWithoutAGlide) {
  Player* p = spawn({-3, 0, 8});
  world.step();
  run_up();
  const Vector3 to(3, 0, 4);
  p->teleport_to(to);
  EXPECT_EQ(p->velocity, Vector3(0.0f));
  EXPECT_EQ(p->get_global_position(), to);
  EXPECT_NEAR(p->get_eye_position().y, 1.65f, 1e-4f) << "the head placed at once";
  EXPECT_NEAR(p->get_eye_position().x, 3.0f, 1e-4f);
  world.release(Key::W);
  world.step(PlayerWorld::FRAME / 2.0);  // drawn between two steps: no glide from the old place
  EXPECT_LT(glm::distance(p->get_global_transform_interpolated().origin, to), 0.05f);
}

TEST_F(PlayerMovementTest, AFrozenPlayersBodyCountsAsGrounded) {
  Player* p = spawn({-3, 2, 8});  // in the air
  world.step();
  EXPECT_FALSE(p->is_body_grounded());
  p->set_process_mode(eng::Node::ProcessMode::DISABLED);
  EXPECT_TRUE(p->is_body_grounded()) << "switched off: a body shown meanwhile stands";
  const Vector3 at = p->get_global_position();
  world.run(0.5);
  EXPECT_EQ(p->get_global_position(), at) << "and nothing of it runs";
}

}  // namespace
