// The player on tarven, driven only by key and mouse events through the input map: it walks,
// slides, jumps, climbs the box stairs, turns, switches views and weapons, dies and respawns.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/scene3d/camera_3d.h"
#include "scenes/tests/tarven_player.h"

namespace {

using eng::Key;
using eng::MouseButton;
using eng::Vector3;

// Mouse travel in pixels for a 90° turn at 0.0025 rad per pixel: 1.5708 / 0.0025 ≈ 628. Positive x
// turns right, which lowers the yaw, so a left turn passes it negated.
constexpr float PIXELS_PER_QUARTER_TURN = static_cast<float>(eng::PI / 2.0 / 0.0025);

class PlayerOnTarven : public ::testing::Test {
 protected:
  // Must stay declared before p and world, whose initializers read it; members are built in
  // declaration order. Each test gets a fresh fixture, so no test sees another's state.
  TarvenPlayer t;
  Player* p = t.player;
  PlayerWorld& world = t.world;

  Vector3 at() const { return p->get_global_position(); }
  // Leaves out velocity.y, so falling or stepping does not count as speed.
  float flat_speed() const { return std::hypot(p->velocity.x, p->velocity.z); }
};

// No frame is stepped here: TarvenPlayer has to hand over a player that already stands on the
// floor with its camera current. Yaw 0 faces -z, so -90° faces +x.
TEST_F(PlayerOnTarven, StandsAtThePlayerStartFacingItsHeading) {
  const eng::Transform3D start = t.arena->get_player_start();
  EXPECT_NEAR(glm::distance(at(), start.origin), 0.0f, 0.01f);
  EXPECT_TRUE(p->is_on_floor());
  EXPECT_NEAR(p->get_body_yaw(), -eng::PI / 2.0, 1e-4) << "facing east, into the square";
  EXPECT_TRUE(p->get_camera()->is_current());
  EXPECT_NEAR(p->get_eye_position().y, start.origin.y + 1.65f, 1e-3f);
}

TEST_F(PlayerOnTarven, WalkingCoversWhatTheAccelerationRuleGives) {
  const float x0 = at().x;
  world.hold(Key::W);
  const double w = 1.0 - std::exp(-14.0 / 60.0);
  double v = 0.0, expected = 0.0;
  for (int i = 0; i < 60; ++i) {
    world.step();
    // The speed is updated before it is added to the distance, so each frame moves at its new
    // speed. Swapping the two lines would shorten the expected path by almost 0.09 m, beyond the
    // 0.01 m tolerance.
    v += (5.5 - v) * w;
    expected += v / 60.0;
  }
  EXPECT_NEAR(at().x - x0, expected, 0.01);
  EXPECT_NEAR(at().z, 0.0f, 1e-3f);
  EXPECT_NEAR(at().y, 0.0f, 1e-3f);
  EXPECT_TRUE(p->is_on_floor());
}

TEST_F(PlayerOnTarven, RunningAndPressingCrouchSlides) {
  std::vector<bool> ended;
  int started = 0;
  p->slide_started.connect([&] { ++started; });
  // The flag tells a slide that was cut short (true) from one that ran its full time (false).
  p->slide_ended.connect([&](bool interrupted) { ended.push_back(interrupted); });
  world.hold(Key::W);
  world.run(0.6);
  world.tap(Key::C);
  std::vector<float> speeds;
  double time = 0.0;
  float lowest_eye = 2.0f;
  // Stops in the frame that reports the end; the 1.5 s limit keeps a slide that never ends from
  // hanging the test.
  while (ended.empty() && time < 1.5) {
    world.step();
    time += PlayerWorld::FRAME;
    if (p->is_sliding()) speeds.push_back(flat_speed());
    lowest_eye = std::min(lowest_eye, p->get_eye_offset());
  }
  EXPECT_EQ(started, 1);
  ASSERT_EQ(ended, std::vector<bool>{false});
  EXPECT_NEAR(time, 0.7, 0.02);
  ASSERT_FALSE(speeds.empty());
  EXPECT_GT(speeds.front(), 10.1f);
  EXPECT_LE(speeds.front(), 10.5f);
  EXPECT_LT(speeds.back(), 3.2f);
  EXPECT_GE(speeds.back(), 3.0f);
  for (std::size_t i = 1; i < speeds.size(); ++i) EXPECT_LT(speeds[i], speeds[i - 1]);
  EXPECT_NEAR(lowest_eye, 0.75f, 0.01f) << "down to the slide's eye height";
}

TEST_F(PlayerOnTarven, SpaceInASlideJumpsOutOfIt) {
  std::vector<bool> ended;
  p->slide_ended.connect([&](bool interrupted) { ended.push_back(interrupted); });
  world.hold(Key::W);
  world.run(0.6);
  world.tap(Key::C);
  world.run(0.25);
  ASSERT_TRUE(p->is_sliding());
  world.tap(Key::Space);
  world.step();
  EXPECT_EQ(ended, std::vector<bool>{true});
  // Read a single frame after the key, before gravity has taken more off the jump speed.
  EXPECT_NEAR(p->velocity.y, 6.573f, 0.005f);
  world.release(Key::W);
  ASSERT_TRUE(world.run_until([&] { return p->is_on_floor(); }, 2.0));
  EXPECT_NEAR(at().y, 0.0f, 1e-3f);
}

TEST_F(PlayerOnTarven, HoldingCrouchLowersTheEyeAndReleasingStands) {
  world.hold(Key::C);
  world.run(0.8);
  EXPECT_TRUE(p->is_crouching());
  EXPECT_NEAR(p->get_eye_position().y - at().y, 1.1f, 1e-3f);
  world.release(Key::C);
  world.run(0.8);
  EXPECT_FALSE(p->is_crouching());
  EXPECT_NEAR(p->get_eye_position().y - at().y, 1.65f, 1e-3f);
}

TEST_F(PlayerOnTarven, TheBoxStairsLeadUpToTheWalkwayAndDownAgain) {
  // East along z = 0 to x = -17, a quarter turn left (north), then up the stairs toward -z.
  world.hold(Key::W);
  // W is let go 0.6 m before x = -17 because the body coasts on while its speed decays; the next
  // run lets it come to rest before the turn.
  ASSERT_TRUE(world.run_until([&] { return at().x > -17.6f; }, 3.0));
  world.release(Key::W);
  world.run(0.6);
  world.mouse_motion({-PIXELS_PER_QUARTER_TURN, 0.0f});
  world.run(0.5);
  EXPECT_NEAR(p->get_body_yaw(), 0.0, 1e-3) << "facing -z";
  world.hold(Key::W);
  float worst_lag = 0.0f, worst_rise = 0.0f;
  float last_eye = p->get_eye_position().y;
  // The condition doubles as a probe: it runs as the walk goes on and records the extremes before
  // it tests for the end.
  ASSERT_TRUE(world.run_until(
      [&] {
        const float drawn = p->get_global_transform_interpolated().origin.y;
        const float eye = p->get_eye_position().y;
        // How far the eye trails its standing height over the drawn body. With the body drawn at
        // 0.5 and the eye at 1.9, the lag is 0.5 + 1.65 - 1.9 = 0.25 m.
        worst_lag = std::max(worst_lag, drawn + 1.65f - eye);
        worst_rise = std::max(worst_rise, eye - last_eye);
        last_eye = eye;
        return at().z < -17.5f;
      },
      4.0));
  world.release(Key::W);
  world.run(0.5);
  EXPECT_NEAR(at().y, 3.0f, 0.01f) << "on the walkway";
  EXPECT_GT(worst_lag, 0.05f) << "the eye followed the steps smoothly";
  EXPECT_LE(worst_lag, 0.5f + 1e-4f);
  EXPECT_LT(worst_rise, 0.15f);
  // Once the climb is over the lag is gone: 3.0 m of walkway plus 1.65 m of standing eye height.
  EXPECT_NEAR(p->get_eye_position().y, 4.65f, 1e-3f);

  // Half a turn and back down: the eye goes down with the body at once.
  world.mouse_motion({2.0f * PIXELS_PER_QUARTER_TURN, 0.0f});
  world.run(0.6);
  world.hold(Key::W);
  float worst_gap = 0.0f;
  bool descended = false;
  ASSERT_TRUE(world.run_until(
      [&] {
        const float drawn = p->get_global_transform_interpolated().origin.y;
        // Measuring starts only when the body has dropped 0.1 m below the walkway, and then stays
        // on to the bottom, landing included.
        if (drawn < 2.9f) descended = true;
        if (descended)
          worst_gap = std::max(worst_gap, std::abs(p->get_eye_position().y - drawn - 1.65f));
        return at().z > -11.0f;
      },
      4.0));
  // Without this check the gap test below would pass on its starting value of 0 if the player
  // never came down.
  EXPECT_TRUE(descended);
  EXPECT_NEAR(at().y, 0.0f, 0.01f);
  EXPECT_LT(worst_gap, 1e-4f);
}

TEST_F(PlayerOnTarven, TheMouseTurnsTheViewOnlyWhenCaptured) {
  const float yaw = p->get_body_yaw();
  world.mouse_motion({100.0f, 0.0f});
  world.run(1.0);
  // 100 pixels × 0.0025 = 0.25 rad to the right. The two ignored motions below go the other way,
  // so either one, if applied, would bring the yaw back to its start.
  EXPECT_NEAR(p->get_body_yaw(), yaw - 0.25f, 1e-4f);
  world.mouse_motion({-100.0f, 0.0f}, /*emulated=*/true);
  world.run(0.5);
  EXPECT_NEAR(p->get_body_yaw(), yaw - 0.25f, 1e-4f) << "touch emulation does not turn";
  world.display.mouse_set_mode(eng::MouseMode::Visible);
  world.mouse_motion({-100.0f, 0.0f});
  world.run(0.5);
  EXPECT_NEAR(p->get_body_yaw(), yaw - 0.25f, 1e-4f) << "nor does an uncaptured mouse";
  world.display.mouse_set_mode(eng::MouseMode::Captured);
  world.mouse_motion({0.0f, 100.0f});
  world.run(1.0);
  EXPECT_NEAR(p->get_view_pitch(), -0.25f, 1e-4f) << "moving down looks down";
}

TEST_F(PlayerOnTarven, VSwitchesToTheThirdPersonCamera) {
  std::vector<bool> changes;
  p->view_changed.connect([&](bool third) { changes.push_back(third); });
  eng::Camera3D* third = p->third_person_camera.get();
  world.tap(Key::V);
  world.step();
  EXPECT_EQ(changes, std::vector<bool>{true});
  EXPECT_GT(p->get_third_person_blend(), 0.0f);
  EXPECT_TRUE(third->is_current()) << "current once the blend leaves 0";
  world.run(0.5);
  EXPECT_EQ(p->get_third_person_blend(), 1.0f);
  EXPECT_GT(glm::distance(third->get_global_position(), p->get_eye_position()), 2.0f);
  world.tap(Key::V);
  world.run(0.5);
  EXPECT_EQ(changes, (std::vector<bool>{true, false}));
  EXPECT_TRUE(p->get_camera()->is_current());
}

TEST_F(PlayerOnTarven, NumberKeysTheWheelAndTheRightButtonWorkTheSlots) {
  WeaponSlots* slots = p->weapons.get();
  std::vector<int> changed;
  // Slot indices count from 0 while the keys count from 1, so Num2 gives 1. The wheel wraps at
  // both ends: down from 3 gives 0, up from 0 gives 3.
  slots->weapon_changed.connect([&](int i) { changed.push_back(i); });
  world.tap(Key::Num2);
  world.run(0.6);
  EXPECT_EQ(slots->held, 1);
  world.tap(Key::Num4);
  world.run(0.6);
  EXPECT_EQ(slots->held, 3);
  world.wheel(MouseButton::WheelDown);  // round to the rifle
  world.run(0.6);
  EXPECT_EQ(slots->held, 0);
  world.wheel(MouseButton::WheelUp);
  world.run(0.6);
  EXPECT_EQ(slots->held, 3);
  world.tap(Key::Num3);
  world.run(0.6);
  EXPECT_EQ(changed, (std::vector<int>{1, 3, 0, 3, 2}));
  world.button(MouseButton::Right, true);
  world.run(0.3);
  EXPECT_EQ(slots->aim_amount, 1.0f);
  // The base 75° divided by the rifle-sized zoom of 1.25 is not assumed here for other guns: the
  // held slot is 2, and its aimed view is 60°.
  EXPECT_NEAR(p->get_camera()->fov, 60.0f, 1e-3f);
  world.button(MouseButton::Right, false);
  world.run(0.3);
  EXPECT_NEAR(p->get_camera()->fov, 75.0f, 1e-3f);
}

TEST_F(PlayerOnTarven, ALethalHitInASlideDiesIntoTheDeathOrbitThenRespawns) {
  std::vector<std::string> events;
  p->health_changed.connect(
      [&](float h, float) { events.push_back(h > 0 ? "health" : "no health"); });
  p->damaged.connect([&](float, std::optional<Vector3>) { events.push_back("damaged"); });
  p->slide_ended.connect([&](bool i) { events.push_back(i ? "slide cut" : "slide done"); });
  p->died.connect([&] { events.push_back("died"); });
  world.hold(Key::W);
  world.run(0.6);
  world.tap(Key::C);
  world.run(0.2);
  ASSERT_TRUE(p->is_sliding());
  p->take_damage(1000.0f, at() + Vector3(8, 1.4f, 0));
  // Compared with no frame stepped in between, so take_damage has to send all four signals itself,
  // in this order, with the health already at 0 in the first.
  EXPECT_EQ(events, (std::vector<std::string>{"no health", "damaged", "slide cut", "died"}));
  p->weapons->lock();
  world.release(Key::W);
  // The orbit: from the eyes to behind and above the body.
  eng::Camera3D* third = p->third_person_camera.get();
  world.run(0.1);
  EXPECT_TRUE(third->is_current());
  world.run(1.5);
  const Vector3 body = at();
  const Vector3 cam = third->get_global_position();
  EXPECT_GT(cam.y - body.y, 2.0f);
  EXPECT_GT(std::hypot(cam.x - body.x, cam.z - body.z), 1.5f);
  // A camera looks along its own -z, hence the negated third basis column. The 0.2 rad allowed is
  // about 11°.
  const Vector3 seen = -third->get_global_basis()[2];
  EXPECT_LT(eng::angle_between(seen, body + Vector3(0, 0.6f, 0) - cam), 0.2f) << "looks at it";
  // Keys do nothing to the dead.
  world.tap(Key::V);
  world.tap(Key::Space);
  world.run(0.3);
  // The flag holds the player's chosen view, not which camera is drawing: it stays false during
  // the orbit, and that is what brings first person back after the respawn.
  EXPECT_FALSE(p->third_person);
  EXPECT_NEAR(glm::distance(at(), body), 0.0f, 0.05f);

  // Drops the events of the death, so the list compared below holds only what the respawn sends.
  events.clear();
  p->respawn();
  p->weapons->reset(0);
  world.step();
  EXPECT_EQ(events, std::vector<std::string>{"health"});
  EXPECT_FALSE(p->is_dead);
  EXPECT_NEAR(glm::distance(at(), t.arena->get_player_start().origin), 0.0f, 0.01f);
  EXPECT_TRUE(p->get_camera()->is_current()) << "back in first person, as wanted";
  world.hold(Key::W);
  world.run(0.5);
  EXPECT_GT(at().x, t.arena->get_player_start().origin.x + 1.0f) << "and walking again";
}

TEST_F(PlayerOnTarven, ABarrelOfOneMetreStopsTheWalk) {
  // A quarter turn left from the start faces -z, toward the barrel at (-26, -10).
  world.mouse_motion({-PIXELS_PER_QUARTER_TURN, 0.0f});
  world.run(0.5);
  world.hold(Key::W);
  // Long enough to show a real stop: at 5.5 m/s three seconds would cover about 16 m, well past
  // the barrel, yet the player has to rest at z = -9.2, 0.8 m short of its centre.
  world.run(3.0);
  EXPECT_NEAR(at().y, 0.0f, 1e-3f) << "not climbed";
  EXPECT_NEAR(at().z, -10.0f + 0.4f + 0.4f, 0.05f) << "stopped against it";
}

}  // namespace
