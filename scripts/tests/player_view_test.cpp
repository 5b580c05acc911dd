/*
 * Spawns the real player in a scripted arena and checks what its head and two cameras do in answer
 * to mouse, touch, recoil, shake, slides, steps, walls and view switches. A test spawns a player,
 * feeds it input through the fake display or calls it directly, advances the virtual clock frame
 * by frame, then reads back angles, positions and fields of view. Frames last 1/60 s, so the
 * timing limits are really frame counts. Angles are radians, with positive yaw to the left and
 * positive pitch up, which is why right turns are compared with a minus sign.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/scene3d/camera_3d.h"
#include "scripts/tests/player_world.h"
#include "scripts/tests/test_weapon.h"

namespace {

using eng::Key;
using eng::MouseButton;
using eng::Vector3;

constexpr double DEG = eng::PI / 180.0;

// Runs as the hook of PlayerWorld::spawn, after the scene's own guns are taken out and before the
// player enters the tree, so the slots start with these test weapons.
void add_weapons(Player& p) {
  WeaponSlots* slots = p.weapons.get();
  slots->add_child(std::make_unique<TestWeapon>("Rifle"));
  slots->add_child(std::make_unique<TestWeapon>("Pistol"));
  slots->add_child(std::make_unique<TestWeapon>("Shotgun"));
  slots->add_child(std::make_unique<TestWeapon>("Grenade", /*gun=*/false));
}

// Taken from the global basis, so the roll of the body or of any parent counts too, not just the
// head's own.
float roll_of(const eng::Node3D* head) { return eng::get_euler(head->get_global_basis()).z; }

class PlayerViewTest : public ::testing::Test {
 protected:
  PlayerWorld world;
  // The one frame run here lets the player process once before a test sends input or takes its
  // starting values.
  Player* spawn(const Vector3& at = {-3, 0, 8}, float yaw = 0.0f) {
    Player* p = world.spawn(at, yaw, add_weapons);
    world.step();
    return p;
  }
  // Follows world.player, which each spawn overwrites: after a second spawn this is the second
  // player's head.
  eng::Node3D* head() const { return world.player->get_node_as<eng::Node3D>("Head"); }
};

// ---- look

struct LookCase {
  const char* name;
  bool aiming;
  bool scale_sensitivity;
  bool captured;
  bool emulated;
  float fov;   // expected first-person field of view
  float turn;  // expected turn, radians to the right, for 100 px
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of the
// raw bytes of the struct.
void PrintTo(const LookCase& c, std::ostream* os) { *os << c.name; }

class LookTest : public PlayerViewTest, public ::testing::WithParamInterface<LookCase> {};

// The half second before the motion lets the zoom finish, so the whole turn is measured at one
// field of view; the second after it lets the turn settle. Body and head are both compared, since
// the head must end up facing where the body's yaw says.
TEST_P(LookTest, MouseMotionTurnsByPixelsScaledWithTheZoom) {
  const LookCase& c = GetParam();
  Player* p = spawn();
  p->aim_scale_sensitivity = c.scale_sensitivity;
  if (c.aiming) world.button(MouseButton::Right, true);
  world.run(0.5);
  // PlayerWorld starts with the mouse captured, so only the uncaptured case has to change the
  // mode, and it does so after the zoom has settled.
  if (!c.captured) world.display.mouse_set_mode(eng::MouseMode::Visible);
  EXPECT_NEAR(p->get_camera()->fov, c.fov, 1e-3f);
  world.mouse_motion({100.0f, 0.0f}, c.emulated);
  world.run(1.0);
  EXPECT_NEAR(-p->get_body_yaw(), c.turn, 1e-4f);
  EXPECT_NEAR(-eng::get_euler(head()->get_global_basis()).y, c.turn, 1e-4f);
}

// Unzoomed, 100 px turn 0.25 rad, or 0.0025 rad per pixel. The factor 0.752399 is about tan(30°) /
// tan(37.5°) = 0.7524, the ratio of the half-angle tangents at 60 and 75 degrees. A motion marked
// as emulated from touch must turn nothing, or a swipe would count twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookTest,
    ::testing::Values(LookCase{"HipFire", false, true, true, false, 75.0f, 0.25f},
                      LookCase{"AimedScaled", true, true, true, false, 60.0f, 0.25f * 0.752399f},
                      LookCase{"AimedUnscaled", true, false, true, false, 60.0f, 0.25f},
                      LookCase{"Uncaptured", false, true, false, false, 75.0f, 0.0f},
                      LookCase{"TouchEmulated", false, true, true, true, 75.0f, 0.0f}),
    [](const ::testing::TestParamInfo<LookCase>& info) { return info.param.name; });

TEST_F(PlayerViewTest, PitchStopsAt85DegreesAlsoWithRecoil) {
  Player* p = spawn();
  world.mouse_motion({0.0f, -100000.0f});  // far up
  world.run(1.0);
  EXPECT_NEAR(p->get_view_pitch(), 85.0 * DEG, 1e-4);
  // Thirty kicks of 5 degrees add up to 150, so a limit applied only to the mouse's part of the
  // pitch would be passed here. The head is checked as well as the player's own number.
  for (int i = 0; i < 30; ++i) {
    p->add_recoil(5.0f, 0.0f);
    world.step();
    EXPECT_LE(p->get_view_pitch(), 85.0 * DEG + 1e-5);
    EXPECT_LE(eng::get_euler(head()->get_global_basis()).x, 85.0 * DEG + 1e-4);
  }
  world.mouse_motion({0.0f, 200000.0f});  // far down
  world.run(1.0);
  EXPECT_NEAR(p->get_view_pitch(), -85.0 * DEG, 1e-4);
}

// Recoil is an offset laid over the aim: get_look_yaw includes it while get_body_yaw does not. The
// peak is 0.6 of the kick, so 1.3 degrees up shows as about 0.78 and 0.4 to the left as about
// 0.24.
TEST_F(PlayerViewTest, RecoilKicksUpAndLeftThenReturnsToTheAim) {
  Player* p = spawn();
  const float yaw = p->get_body_yaw();
  p->add_recoil(1.3f, 0.4f);
  float peak = 0.0f, peak_time = 0.0f, yaw_peak = 0.0f;
  for (int i = 1; i <= 60; ++i) {
    world.step();
    if (p->get_view_pitch() > peak) {
      peak = p->get_view_pitch();
      peak_time = i / 60.0f;
    }
    yaw_peak = std::max(yaw_peak, p->get_look_yaw() - yaw);
  }
  const float kick = static_cast<float>(1.3 * DEG);
  // At 60 frames per second the tolerance admits a peak in frame 2, 3 or 4, that is 0.033 to 0.067
  // s.
  EXPECT_NEAR(peak_time, 0.05f, 0.018f);
  EXPECT_NEAR(peak / kick, 0.6f, 0.06f);
  EXPECT_NEAR(yaw_peak / static_cast<float>(0.4 * DEG), 0.6f, 0.06f) << "turned left";
  EXPECT_LT(p->get_view_pitch(), 0.02f * kick) << "back where it was aimed after a second";
  EXPECT_EQ(p->get_body_yaw(), yaw) << "the look targets never move";
}

TEST_F(PlayerViewTest, ShakeTraumaAddsUpToOneAndDiesAwayIn1Over1Point8Seconds) {
  Player* p = spawn();
  p->add_shake(0.5f, 1.6f);
  // Without a gain argument the call adds trauma, 0.5 + 0.3 = 0.8, but must not pull the gain of
  // 1.6 back down.
  p->add_shake(0.3f);
  EXPECT_FLOAT_EQ(p->get_trauma(), 0.8f);
  EXPECT_FLOAT_EQ(p->get_shake_gain(), 1.6f);
  p->add_shake(5.0f);
  EXPECT_FLOAT_EQ(p->get_trauma(), 1.0f);
  // While it lasts the head shakes within the nominal angles times the gain.
  float worst_roll = 0.0f;
  // The condition doubles as a probe: run_until calls it before each frame and once at the end, so
  // the roll is sampled on every frame until the trauma is gone.
  world.run_until(
      [&] {
        worst_roll = std::max(worst_roll, std::abs(roll_of(head())));
        return p->get_trauma() <= 0.0f;
      },
      1.0);
  world.run(0.0);
  EXPECT_GT(worst_roll, 0.1f * 3.0f * DEG);
  // The nominal roll is 3 degrees, so with the gain of 1.6 and 5 percent of slack the limit is
  // 5.04 degrees.
  EXPECT_LE(worst_roll, 1.6f * 3.0f * DEG * 1.05f);
  // Gone 1/1.8 s after it was 1, and the gain back to 1.
  Player* q = spawn({3, 0, 8});
  q->add_shake(1.0f, 2.0f);
  // Trauma falls by 1.8 a second: 1 - 0.9 = 0.1 is left after 0.5 s, and it has reached zero by
  // 0.6 s.
  world.run(0.5);
  EXPECT_GT(q->get_trauma(), 0.0f);
  world.run(0.1);
  EXPECT_EQ(q->get_trauma(), 0.0f);
  EXPECT_EQ(q->get_shake_gain(), 1.0f);
  EXPECT_NEAR(roll_of(q->get_node_as<eng::Node3D>("Head")), 0.0f, 1e-6f);
}

TEST_F(PlayerViewTest, AFullSlideWidensTheViewAndRollsIt) {
  Player* p = spawn();
  // The slide needs a run-up, so W is held for 0.6 s before C is tapped. At full slide the view is
  // 6 degrees wider than the usual 75.
  world.hold(Key::W);
  world.run(0.6);
  world.tap(Key::C);
  world.run(0.3);
  ASSERT_TRUE(p->is_sliding());
  EXPECT_FLOAT_EQ(p->get_slide_amount(), 1.0f);
  EXPECT_NEAR(p->get_camera()->fov, 81.0f, 1e-3f);
  EXPECT_NEAR(roll_of(head()), 1.8 * DEG, 1e-4);
  world.run(0.7);
  ASSERT_FALSE(p->is_sliding());
  EXPECT_NEAR(p->get_camera()->fov, 75.0f, 1e-3f);
}

// ---- eye following the body

TEST_F(PlayerViewTest, TheEyeFollowsAStepUpSmoothlyAndAStepDownAtOnce) {
  Player* p = spawn(eng::fixture::STEP_40_START);
  world.hold(Key::W);
  // The eye stands 1.65 m above the feet. A body already at 0.4 with the eye still at 1.65 gives a
  // lag of 0.4 + 1.65 - 1.65 = 0.4.
  float worst_lag = 0.0f, biggest_rise = 0.0f;
  float last_eye = p->get_eye_position().y;
  bool climbed = false;
  for (int i = 0; i < 60; ++i) {
    world.step();
    const float body = p->get_global_transform_interpolated().origin.y;
    const float eye = p->get_eye_position().y;
    climbed = climbed || body > 0.39f;
    worst_lag = std::max(worst_lag, body + 1.65f - eye);
    biggest_rise = std::max(biggest_rise, eye - last_eye);
    last_eye = eye;
  }
  ASSERT_TRUE(climbed);
  EXPECT_GT(worst_lag, 0.1f) << "followed smoothly, not at once";
  EXPECT_LE(worst_lag, 0.5f + 1e-4f);
  EXPECT_LT(biggest_rise, 0.2f);
  // Off the far end: down at once, frame by frame with the body as drawn.
  ASSERT_TRUE(world.run_until([&] { return p->get_global_position().y < 0.39f; }, 2.0));
  for (int i = 0; i < 20; ++i) {
    world.step();
    // The interpolated transform is the body as drawn between physics ticks; comparing with the
    // physics position instead would show a false offset while falling.
    const float drawn = p->get_global_transform_interpolated().origin.y;
    EXPECT_NEAR(p->get_visual_feet().y, drawn, 1e-5f);
    EXPECT_NEAR(p->get_eye_position().y, drawn + 1.65f, 1e-5f);
  }
  EXPECT_NEAR(p->get_global_position().y, 0.0f, 0.01f);
}

// ---- views

TEST_F(PlayerViewTest, VBlendsIntoThirdPersonAndBack) {
  Player* p = spawn();
  eng::Camera3D* first = p->get_camera();
  eng::Camera3D* third = p->third_person_camera.get();
  std::vector<bool> changes;
  p->view_changed.connect([&](bool tp) { changes.push_back(tp); });
  ASSERT_TRUE(first->is_current());
  EXPECT_EQ(third->cull_mask & eng::render_layer_bit(2), 0u) << "no arms in third person";

  world.tap(Key::V);
  world.step();
  // The signal comes when the switch begins, not when the blend ends, and the third-person camera
  // is current from the first blended frame. Only the aim still starts at the first-person camera.
  EXPECT_EQ(changes, std::vector<bool>{true});
  EXPECT_GT(p->get_third_person_blend(), 0.0f);
  EXPECT_EQ(p->get_view_camera(), third);
  EXPECT_TRUE(third->is_current());
  EXPECT_EQ(p->get_aim_transform().origin, first->get_global_position()) << "below half way";

  world.run(0.1);
  const float part = p->get_third_person_blend();
  EXPECT_NEAR(part, 7.0f / 15.0f, 1e-4f);  // 7 frames of 1/60 s at 4 per second
  world.tap(Key::V);                       // back before it is done: reverses from where it is
  // Three frames back take the blend from 7/15 to about 4/15. The 30 frames after the next tap
  // could cover twice the full range, so it ends at exactly 1.
  world.run(0.05);
  EXPECT_LT(p->get_third_person_blend(), part);
  world.tap(Key::V);
  world.run(0.5);
  EXPECT_EQ(p->get_third_person_blend(), 1.0f);
  EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));

  // Behind, right and above the eye, looking where the eye looks.
  const eng::Transform3D eye = head()->get_global_transform();
  // In the eye's own space forward is -z, so a positive z lies behind the eye and a positive x to
  // its right.
  const Vector3 offset = eye.xform_inv(third->get_global_position());
  EXPECT_NEAR(offset.x, 0.62f, 1e-3f);
  EXPECT_NEAR(offset.y, 0.15f, 1e-3f);
  EXPECT_NEAR(offset.z, 2.1f, 1e-3f);
  EXPECT_NEAR(third->fov, first->fov, 1e-5f);
}

// With an offset of 2.1 m backwards the camera would be at x = -7.1, past the wall. After the
// teleport to x = -2 it wants about x = -4.1, which is clear, so only the recovery speed limits
// it.
TEST_F(PlayerViewTest, AWallBehindPullsTheThirdPersonCameraInAndItRecoversAt4MetresASecond) {
  // Facing +x at x = -5: the wanted camera would stand inside the wall at x = -6.
  Player* p = spawn({-5, 0, 0}, static_cast<float>(-eng::PI / 2.0));
  eng::Camera3D* third = p->third_person_camera.get();
  p->set_third_person(true, /*instant=*/true);
  world.step();
  EXPECT_GT(third->get_global_position().x, -6.0f + 0.19f) << "kept off the wall";
  // Away from the wall, the camera moves back out at 4 m/s, not at once.
  p->teleport_to({-2, 0, 0});
  world.step();
  const Vector3 eye = head()->get_global_position();
  const float reach = glm::length(third->get_global_position() - eye);
  const float full = glm::length(Vector3(0.62f, 0.15f, 2.1f));
  world.step();
  const float next = glm::length(third->get_global_position() - head()->get_global_position());
  ASSERT_LT(reach, full - 0.1f) << "still pulled in";
  // One frame at 4 m/s is 0.067 m. The full reach is about 2.19 m, so the second that follows is
  // more than enough to regain it.
  EXPECT_NEAR(next - reach, 4.0f / 60.0f, 0.01f);
  world.run(1.0);
  EXPECT_NEAR(glm::length(third->get_global_position() - head()->get_global_position()), full,
              1e-3f);
}

// The camera sits 0.62 m to the right of the eye and 0.15 m above it, so a shot merely parallel to
// the view would hit about 0.64 m off. The shot has to be angled to meet the centre ray on the
// wall at x = -6.
TEST_F(PlayerViewTest, InThirdPersonShotsLeaveTheEyeTowardTheViewsCentre) {
  Player* p = spawn({-3, 0, 0}, static_cast<float>(eng::PI / 2.0));  // facing the wall
  p->set_third_person(true, /*instant=*/true);
  world.run(0.1);
  const eng::Transform3D aim = p->get_aim_transform(1);
  EXPECT_NEAR(glm::distance(aim.origin, head()->get_global_position()), 0.0f, 1e-5f);
  // The camera's centre ray and the shot meet on the wall.
  const eng::Transform3D cam = p->third_person_camera->get_global_transform();
  const Vector3 dir = -cam.basis[2];
  const float t = (-6.0f - cam.origin.x) / dir.x;
  const Vector3 seen = cam.origin + dir * t;
  const Vector3 shot = -aim.basis[2];
  const float u = (-6.0f - aim.origin.x) / shot.x;
  EXPECT_LT(glm::distance(aim.origin + shot * u, seen), 0.01f);
}

// A swipe of the whole area's height is 140 degrees before sensitivity: 0.1 * 140 * 0.5 = 7
// degrees to the right.
TEST_F(PlayerViewTest, TouchSwipesTurnByTheirShareOfTheTouchArea) {
  Player* p = spawn();
  p->touch_sensitivity = 0.5f;
  GameInput::add_touch_look({0.1f, 0.0f});  // a tenth of the area's height to the right
  world.run(1.0);
  EXPECT_NEAR(p->get_body_yaw(), -0.1f * 140.0 * DEG * 0.5f, 1e-4);
  p->take_damage(1000.0f);
  const float yaw = p->get_body_yaw();
  GameInput::add_touch_look({0.3f, 0.0f});
  world.run(0.5);
  EXPECT_EQ(p->get_body_yaw(), yaw) << "discarded while dead";
  // The swipe is consumed while dead rather than left waiting, so it cannot turn the player later.
  EXPECT_EQ(GameInput::take_touch_look(), eng::Vector2(0.0f));
}

TEST_F(PlayerViewTest, AnInactiveViewLeavesTheCamerasAlone) {
  Player* p = spawn();
  auto* other = world.scene->add_child(std::make_unique<eng::Camera3D>("Lobby"));
  other->make_current();
  p->set_view_active(false);
  // The toggle is remembered though no camera may change yet: reactivating the view makes the
  // third-person camera current.
  p->toggle_view();
  world.run(0.5);
  EXPECT_TRUE(other->is_current());
  p->set_view_active(true);
  EXPECT_TRUE(p->third_person_camera->is_current());
}

}  // namespace
