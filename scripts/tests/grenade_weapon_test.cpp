// The grenade weapon of the real player scene on a flat ground, driven by key and mouse events
// on the virtual clock: the throw's phases and their times, the edges of its buttons, the count
// and the way back to the gun, cancelling, restocking; the launch's start and velocity; the
// blast's damage rule, effects, sound and shake; the first-person hands through the throw.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/skeleton_3d.h"
#include "engine/core/log.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "scripts/arms_ik.h"
#include "scripts/explosion.h"
#include "scripts/grenade.h"
#include "scripts/grenade_model.h"
#include "scripts/grenade_weapon.h"
#include "scripts/tests/blast_target.h"
#include "scripts/tests/player_world.h"
#include "scripts/viewmodel.h"

namespace {

using eng::Key;
using eng::MouseButton;
using eng::Transform3D;
using eng::Vector3;
using Phase = GrenadeThrowState::Phase;

constexpr double FRAME = PlayerWorld::FRAME;
// Slots count from 0, so key 4 takes slot 3 and key 2 takes slot 1.
constexpr int GRENADE_SLOT = 3;

// `center` is the middle of the box and `size` its full extent: the ground's 1 m thick floor at y
// -0.5 has its top at y 0, where the player stands. The boxes keep the default collision layer,
// which the exposure test relies on when it looks for cover with masks 1 and 2.
eng::StaticBody3D* add_box(eng::Node& parent, const std::string& name, const Vector3& center,
                           const Vector3& size) {
  auto* body = parent.add_child(std::make_unique<eng::StaticBody3D>(name));
  body->set_position(center);
  auto* shape = body->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
  shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
  return body;
}

std::unique_ptr<eng::Node> flat_ground() {
  auto root = std::make_unique<eng::Node3D>("Ground");
  add_box(*root, "Floor", {0.0f, -0.5f, 0.0f}, {400.0f, 1.0f, 400.0f});
  return root;
}

// Drives the weapon through the same path as a player: button and key events go into the world, a
// step advances the clock, and the weapon's signals come back as named entries in `events`. The
// tests compare those entries and the weapon's phase with `now`, so time must pass through step()
// and not through world.step() directly.
class GrenadeHand : public ::testing::Test {
 protected:
  struct Event {
    std::string what;
    double at;
  };

  eng::LogCapture logs;
  PlayerWorld world{flat_ground()};
  Player* p = nullptr;
  WeaponSlots* slots = nullptr;
  GrenadeWeapon* grenade = nullptr;
  double now = 0.0;
  std::vector<Event> events;

  // The explosions' shared state is reset before and after each test so that one test's blasts
  // can't reach the next. scene_guns is set before the spawn, and slot 0 is made the held gun,
  // which the tests of the empty hand expect to get back.
  void SetUp() override {
    Explosion::reset_for_tests();
    world.scene_guns = true;
    p = world.spawn({0.0f, 0.0f, 0.0f});
    slots = world.slots();
    slots->reset(0);
    step();
    grenade = dynamic_cast<GrenadeWeapon*>(slots->get_node("Grenade"));
    ASSERT_NE(grenade, nullptr);
    // The node found by name must be the very object in the slot, or key 4 would bring up a weapon
    // other than the one the tests watch.
    ASSERT_EQ(slots->weapons[GRENADE_SLOT], static_cast<SlotWeapon*>(grenade));
    grenade->pin_pulled.connect(grenade, [this] { note("pin"); });
    grenade->reserve_changed.connect(grenade,
                                     [this](int n) { note("reserve " + std::to_string(n)); });
    grenade->launched.connect(grenade, [this](Vector3, Vector3, bool) { note("launched"); });
    grenade->thrown.connect(grenade, [this](bool l) { note(l ? "thrown long" : "thrown short"); });
  }
  void TearDown() override { Explosion::reset_for_tests(); }

  void note(const std::string& what) { events.push_back({what, now}); }
  // The clock moves before the world does, so a signal is noted with the time at the end of its
  // frame. Signals of one frame get exactly the same `at`, which lets a test pick them out with
  // ==.
  void step(int frames = 1, double frame = FRAME) {
    for (int i = 0; i < frames; ++i) {
      now += frame;
      world.step(frame);
    }
  }
  void run(double seconds) { step(static_cast<int>(seconds / FRAME + 0.5)); }
  // The condition is checked before each step and once more after the last, so a state that
  // already holds costs no frame and the world stops in the frame that first met it.
  bool run_until(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5); ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }
  // Key 4, then until the grenade is up and ready.
  void take() {
    world.tap(Key::Num4);
    // An ASSERT in a helper ends the helper alone, not the test that called it. The grenade counts
    // as up once its slot is held and the switch has finished.
    ASSERT_TRUE(
        run_until([&] { return slots->held == GRENADE_SLOT && !slots->is_switching(); }, 2.0));
    step();
  }
  void press(MouseButton b) { world.button(b, true); }
  void let_go(MouseButton b) { world.button(b, false); }
  std::vector<Grenade*> flying() const { return world.scene->find_children_of_type<Grenade>(); }
  // Finds the earliest entry, as `events` is not cleared between throws. -1 means that the signal
  // has not come.
  double first(const std::string& what) const {
    for (const Event& e : events)
      if (e.what == what) return e.at;
    return -1.0;
  }
};

// ---- the phase machine

TEST_F(GrenadeHand, ALongThrowRunsItsPhasesInOrderAndTime) {
  take();
  ASSERT_EQ(grenade->get_phase(), Phase::IDLE);
  const int count = grenade->reserve;
  press(MouseButton::Left);
  step();
  ASSERT_EQ(grenade->get_phase(), Phase::PULL);
  // Times are counted from the frame that entered PULL, since the press is first seen in that
  // step.
  const double start = now;
  struct Change {
    Phase phase;
    double at;
  };
  std::vector<Change> changes{{Phase::PULL, 0.0}};
  bool let = false;
  // The phases add up to 1.94 s, and up to a frame more for each still ends well inside 2.5 s.
  while (now - start < 2.5) {
    if (!let && grenade->get_phase() == Phase::WINDUP) {
      let_go(MouseButton::Left);  // let go during the wind-up: no cocked wait
      let = true;
    }
    step();
    if (grenade->get_phase() != changes.back().phase)
      changes.push_back({grenade->get_phase(), now - start});
  }
  const std::vector<Phase> order{Phase::PULL,   Phase::WINDUP, Phase::SWING,
                                 Phase::HIDDEN, Phase::DRAW,   Phase::IDLE};
  ASSERT_EQ(changes.size(), order.size());
  const double lengths[] = {0.34, 0.3, 0.4, 0.4, 0.5};
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(static_cast<int>(order[i]));
    EXPECT_EQ(changes[i].phase, order[i]);
    if (i == 0) continue;
    // A change shows at a frame's end, so a length is rounded up to whole frames: the 0.34 s pull
    // takes 21 frames, 0.35 s. The lower bound also rejects a phase cut short by the overshoot of
    // the one before it.
    const double took = changes[i].at - changes[i - 1].at;
    EXPECT_GE(took, lengths[i - 1] - 1e-6);
    EXPECT_LE(took, lengths[i - 1] + FRAME + 1e-6)
        << "a phase lasts its length and a frame at most";
  }
  EXPECT_NEAR(first("pin") - start, 0.25, FRAME + 1e-6);
  // The release, 0.075 s into the swing: the count, the launch, then the throw.
  const double swing = start + changes[2].at;
  const double released = first("launched");
  // With frames of 1/60 s the release falls on the fifth frame of the swing, at 0.083 s.
  EXPECT_GE(released - swing, 0.075 - 1e-6);
  EXPECT_LE(released - swing, 0.075 + FRAME + 1e-6);
  std::vector<std::string> at_release;
  for (const Event& e : events)
    if (e.at == released) at_release.push_back(e.what);
  // The order matters to listeners: the count has already dropped when the launch is announced,
  // and the thrown signal closes the release.
  EXPECT_EQ(at_release, (std::vector<std::string>{"reserve " + std::to_string(count - 1),
                                                  "launched", "thrown long"}));
  EXPECT_EQ(grenade->reserve, count - 1);
  // The grenades are counted in the reserve alone; ammo stays 0 before and after a throw.
  EXPECT_EQ(grenade->ammo, 0);
}

TEST_F(GrenadeHand, TheButtonsEdgesDecideWhetherAndHowItThrows) {
  // Enough for the three throws below, so that none of them ends in EMPTY instead of coming back
  // to IDLE.
  grenade->reserve = 5;
  // Holding fire while switching to the grenade throws nothing; a fresh press does.
  press(MouseButton::Left);
  take();
  run(0.5);
  EXPECT_EQ(grenade->get_phase(), Phase::IDLE);
  let_go(MouseButton::Left);
  step();
  press(MouseButton::Left);
  step();
  EXPECT_EQ(grenade->get_phase(), Phase::PULL);
  EXPECT_TRUE(grenade->get_throw_state()->long_throw);
  // Letting go one frame into the pull doesn't cancel the throw: it still runs through pull,
  // wind-up and swing, which 2.5 s covers.
  let_go(MouseButton::Left);
  run(2.5);
  ASSERT_EQ(grenade->get_phase(), Phase::IDLE);

  // Both buttons in one frame: a long throw.
  press(MouseButton::Left);
  press(MouseButton::Right);
  step();
  EXPECT_EQ(grenade->get_phase(), Phase::PULL);
  EXPECT_TRUE(grenade->get_throw_state()->long_throw);
  let_go(MouseButton::Left);
  let_go(MouseButton::Right);
  run(2.5);

  // "aim" alone: a short throw.
  press(MouseButton::Right);
  step();
  EXPECT_FALSE(grenade->get_throw_state()->long_throw);
  let_go(MouseButton::Right);
  run(2.5);
  EXPECT_EQ(grenade->get_phase(), Phase::IDLE);
  EXPECT_EQ(first("thrown short") > first("thrown long"), true);
}

TEST_F(GrenadeHand, HoldingKeepsItCockedAndTheFuseStartsAtTheRelease) {
  take();
  press(MouseButton::Left);
  // The pull and wind-up take 0.64 s, so most of this is spent cocked. It is also longer than the
  // 2 s fuse, so a fuse burning in the hand would show as a shortened one below.
  run(3.0);
  EXPECT_EQ(grenade->get_phase(), Phase::COCKED);
  EXPECT_TRUE(flying().empty());
  let_go(MouseButton::Left);
  ASSERT_TRUE(run_until([&] { return !flying().empty(); }, 0.2));
  EXPECT_NEAR(flying().front()->fuse, 2.0f, FRAME + 1e-4) << "its full fuse";

  // Input stops being live while cocked (the pointer is freed): the throw goes off at once.
  run(2.5);
  press(MouseButton::Left);
  run(1.0);
  ASSERT_EQ(grenade->get_phase(), Phase::COCKED);
  // The button is still down here, so the swing that follows can't come from letting go. The
  // pointer is captured again afterwards so that the release of the button is delivered as live
  // input.
  world.display.mouse_set_mode(eng::MouseMode::Visible);
  step();
  EXPECT_EQ(grenade->get_phase(), Phase::SWING);
  world.display.mouse_set_mode(eng::MouseMode::Captured);
  let_go(MouseButton::Left);
}

TEST_F(GrenadeHand, TheLastGrenadeEmptiesTheHandAndTheLastGunComesBackInFourTenths) {
  grenade->reserve = 1;
  take();
  press(MouseButton::Left);
  step();
  let_go(MouseButton::Left);
  // The slots change in the same frame that enters EMPTY: slot 0, the gun chosen in SetUp, is
  // already held while its switch is still running.
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::EMPTY; }, 2.0));
  EXPECT_EQ(grenade->reserve, 0);
  EXPECT_EQ(slots->held, 0) << "the last gun, at once";
  EXPECT_TRUE(slots->is_switching());
  const double swapped = now;
  ASSERT_TRUE(run_until([&] { return !slots->is_switching(); }, 1.0));
  EXPECT_NEAR(now - swapped, 0.4, 2 * FRAME);
  EXPECT_FALSE(grenade->can_select());
  world.tap(Key::Num4);
  run(0.3);
  EXPECT_EQ(slots->held, 0) << "no grenade to take";

  // Grenades picked up later: the inactive weapon readies one and waits in IDLE.
  grenade->add_reserve(2);
  step();
  EXPECT_EQ(grenade->get_phase(), Phase::IDLE);
  EXPECT_TRUE(grenade->can_select());
}

TEST_F(GrenadeHand, WithAnInfiniteReserveEveryThrowIsFollowedByADraw) {
  grenade->infinite_reserve = true;
  // With one grenade a counted throw would end in EMPTY. Reaching DRAW twice with the reserve
  // still at 1 shows that the infinite reserve neither spends nor checks it.
  grenade->reserve = 1;
  take();
  for (int i = 0; i < 2; ++i) {
    press(MouseButton::Left);
    step();
    let_go(MouseButton::Left);
    ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::DRAW; }, 2.0));
    EXPECT_EQ(grenade->reserve, 1);
    ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::IDLE; }, 1.0));
  }
}

TEST_F(GrenadeHand, ASwitchBeforeTheReleaseCancelsTheThrowAndPutsThePinBack) {
  take();
  const int count = grenade->reserve;
  press(MouseButton::Left);
  // About 0.2 s in, the ring is hooked but the pin signal, due at 0.25 s, has not come. This is
  // the moment when a cancel has the most to undo: the pin, the ring and the left arm have all
  // left their rest.
  run(0.2);  // the ring hooked, the pin on its way out
  ASSERT_EQ(grenade->get_phase(), Phase::PULL);
  ASSERT_TRUE(grenade->is_hooked());
  let_go(MouseButton::Left);
  world.tap(Key::Num1);
  step();
  // The slots wait for the throw; a lock (death) takes it away.
  EXPECT_EQ(slots->held, GRENADE_SLOT);
  // Key 1 alone is held back while a throw is under way, but a lock doesn't wait. As the release
  // has not been reached, the reserve stays whole and no grenade appears.
  slots->lock();
  step();
  EXPECT_EQ(grenade->get_phase(), Phase::IDLE);
  EXPECT_EQ(grenade->reserve, count);
  EXPECT_TRUE(flying().empty());
  EXPECT_FALSE(grenade->is_hooked());
  const eng::Node3D* model = grenade->get_held_model();
  EXPECT_TRUE(model->get_node_as<eng::Node3D>("Pin")->get_transform().is_equal_approx(
      GrenadeModel::pin_rest()));
  EXPECT_TRUE(model->get_node_as<eng::Node3D>("Ring")->get_transform().is_equal_approx(
      GrenadeModel::ring_rest()));
  EXPECT_TRUE(model->get_node_as<eng::Node3D>("Ring")->is_visible());
  EXPECT_EQ(grenade->get_ik()->left_target.get(), nullptr) << "the left arm collapses";
}

TEST_F(GrenadeHand, ASwitchAfterTheReleaseLetsTheGrenadeFlyAndReadiesANewOne) {
  take();
  press(MouseButton::Left);
  step();
  let_go(MouseButton::Left);
  ASSERT_TRUE(run_until([&] { return !flying().empty(); }, 1.5));
  world.tap(Key::Num2);
  ASSERT_TRUE(run_until([&] { return slots->held == 1; }, 1.0)) << "a switch after the release";
  EXPECT_FALSE(flying().empty());
  // The weapon is no longer held, yet its phases keep running: it passes through DRAW to IDLE and
  // clears `released`, so it is ready when next taken.
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::DRAW; }, 1.0));
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::IDLE; }, 1.0));
  EXPECT_FALSE(grenade->get_throw_state()->released);
}

TEST_F(GrenadeHand, GrenadesPickedUpDuringTheLastHiddenStillEmptyTheHand) {
  grenade->reserve = 1;
  take();
  press(MouseButton::Left);
  step();
  let_go(MouseButton::Left);
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::HIDDEN; }, 1.5));
  grenade->add_reserve(2);
  // Waits for whichever phase follows HIDDEN instead of for EMPTY, so that a wrong turn into DRAW
  // is caught. At the release the reserve was 0; the two grenades added later don't alter that
  // outcome.
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() != Phase::HIDDEN; }, 1.0));
  EXPECT_EQ(grenade->get_phase(), Phase::EMPTY) << "the count at the release decides";
  EXPECT_EQ(slots->held, 0);
  step();
  EXPECT_EQ(grenade->get_phase(), Phase::IDLE) << "inactive with grenades";
}

TEST_F(GrenadeHand, RestockLeavesAFreshGrenadeInAnyPhase) {
  take();
  for (const Phase at :
       {Phase::PULL, Phase::WINDUP, Phase::COCKED, Phase::SWING, Phase::HIDDEN, Phase::DRAW}) {
    SCOPED_TRACE(static_cast<int>(at));
    // Each round starts in IDLE with the button up, because the press must be a new edge. For
    // COCKED the button stays down, since letting go earlier would lead from the wind-up straight
    // into the swing.
    press(MouseButton::Left);
    step();
    if (at != Phase::COCKED) let_go(MouseButton::Left);
    ASSERT_TRUE(run_until([&] { return grenade->get_phase() == at; }, 3.0));
    grenade->restock();
    EXPECT_EQ(grenade->get_phase(), Phase::IDLE);
    EXPECT_EQ(grenade->ammo, 0);
    // Restocking refills the reserve after each of the six rounds, so the loop can't run out of
    // grenades part way.
    EXPECT_EQ(grenade->reserve, grenade->reserve_start);
    EXPECT_FALSE(grenade->get_throw_state()->released);
    // A pin clock of -1 means that no pull is under way.
    EXPECT_EQ(grenade->get_pin_clock(), -1.0);
    let_go(MouseButton::Left);
    step();
  }
  // In IDLE the state reports the time since IDLE was entered, without bound.
  run(5.0);
  EXPECT_GT(grenade->get_throw_state()->t, 4.9f);
}

TEST_F(GrenadeHand, TheWeaponsBaseLeavesTheGrenadeWithoutFlashPartsAlone) {
  take();
  grenade->set_active(false);
  grenade->restock();
  grenade->set_active(true);
  run(0.2);
  // The grenade has no flash parts, so switching it off, restocking and switching it on must pass
  // through the weapon base without logging an error about them.
  EXPECT_EQ(logs.count(eng::LogLevel::ERROR), 0u);
  EXPECT_EQ(grenade->get_flash_time(), 0.0f);
  EXPECT_FALSE(grenade->can_aim());
  EXPECT_FALSE(grenade->is_gun());
  EXPECT_EQ(grenade->get_save_id(), "grenade");
  EXPECT_FLOAT_EQ(grenade->get_shot_damage(), 150.0f);
  const std::unique_ptr<eng::Node3D> display = grenade->create_display_model();
  EXPECT_EQ(display->get_name(), "Grenade");
  ASSERT_EQ(display->get_child_count(), 1);
  EXPECT_TRUE(display->get_child(0)->has_node("Ring")) << "with its safety parts";
}

// ---- the launch

TEST_F(GrenadeHand, LaunchVelocitiesFollowTheAimTheLoftAndThePlayersMotion) {
  take();
  // The basis is made orthonormal so that its transpose is its inverse, which turns a world
  // velocity into camera axes with -z forward and y up.
  const eng::Basis cam = eng::orthonormalized(p->get_camera()->get_global_basis());
  auto in_camera = [&](const Vector3& v) { return glm::transpose(cam) * v; };
  // A long throw leaves at 20 m/s raised by 13 degrees: 20 × cos 13° is 19.49 forward and 20 × sin
  // 13° is 4.50 up. The short one is 9 m/s raised by 8 degrees, giving 8.91 and 1.25.
  const Vector3 lng = in_camera(grenade->_launch_velocity(/*long_throw=*/true));
  EXPECT_NEAR(-lng.z, 19.49f, 0.005f);
  EXPECT_NEAR(lng.y, 4.50f, 0.005f);
  EXPECT_NEAR(lng.x, 0.0f, 1e-4f);
  const Vector3 shrt = in_camera(grenade->_launch_velocity(/*long_throw=*/false));
  EXPECT_NEAR(-shrt.z, 8.91f, 0.005f);
  EXPECT_NEAR(shrt.y, 1.25f, 0.005f);

  p->velocity = Vector3(0.0f, 0.0f, -5.0f);  // running forward
  // The throw takes over 0.6 of the player's velocity: 5 m/s forward adds 3 m/s, and backing away
  // at 5 m/s takes 3 m/s off the short throw.
  EXPECT_NEAR(glm::length(grenade->_launch_velocity(true) - (cam * lng + p->velocity * 0.6f)), 0.0f,
              1e-4f);
  EXPECT_GT(glm::length(grenade->_launch_velocity(true)), 20.0f);
  p->velocity = Vector3(0.0f, 0.0f, 5.0f);  // backing away
  EXPECT_LT(glm::length(grenade->_launch_velocity(false)), 9.0f);

  // The network match's cap: a faster launch keeps its direction at the cap's speed.
  p->velocity = Vector3(0.0f, 0.0f, -30.0f);
  const Vector3 fast = grenade->_launch_velocity(true);
  grenade->max_launch_speed = 32.0f;
  const Vector3 capped = grenade->_launch_velocity(true);
  EXPECT_NEAR(glm::length(capped), 32.0f, 1e-3f);
  EXPECT_NEAR(glm::dot(glm::normalize(capped), glm::normalize(fast)), 1.0f, 1e-6f);
  p->velocity = Vector3(0.0f);
  EXPECT_NEAR(glm::length(grenade->_launch_velocity(true)), 20.0f, 1e-3f) << "slower: unchanged";
}

TEST_F(GrenadeHand, TheStartIsWhereTheHandIsSeenAndNeverInAWall) {
  take();
  press(MouseButton::Left);
  step();
  let_go(MouseButton::Left);
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::SWING; }, 1.0));
  const eng::Camera3D* camera = p->get_camera();
  const Transform3D cam(eng::orthonormalized(camera->get_global_basis()),
                        camera->get_global_position());
  const Vector3 hand = cam.affine_inverse().xform(grenade->_hand_point());
  const Vector3 model =
      cam.affine_inverse().xform(grenade->get_held_model()->get_global_position());
  EXPECT_LE(hand.z, -0.25f + 1e-5f) << "at least a quarter metre before the eye";
  // On the camera's ray through the spot where the hands' narrower projection draws the model.
  const float camera_fov = eng::deg_to_rad(camera->fov), hands_fov = eng::deg_to_rad(60.0f);
  // The hands are drawn with a 60 degree field of view, so the same offset from the axis lands
  // farther out on the screen than under the wider camera. Scaling x/z and y/z by the ratio of the
  // half-angle tangents finds the world point seen at that spot; for a 90 degree camera k would be
  // about 1.73.
  const float k = std::tan(camera_fov / 2) / std::tan(hands_fov / 2);
  EXPECT_NEAR(hand.x / -hand.z, k * model.x / -model.z, 1e-4f);
  EXPECT_NEAR(hand.y / -hand.z, k * model.y / -model.z, 1e-4f);

  // A wall 0.15 m before the eye, nearer than the hand: the start stays off it, between the
  // eye and the hand.
  auto* wall = add_box(*world.scene, "Wall", cam.xform({0.0f, 0.0f, -0.25f}), {4.0f, 4.0f, 0.2f});
  wall->set_basis(cam.basis);
  const Vector3 start =
      cam.affine_inverse().xform(grenade->_clear_point(cam.origin, cam.xform(hand)));
  EXPECT_GT(start.z, -0.15f + Grenade::RADIUS) << "not in the wall";
  EXPECT_LE(start.z, 0.0f) << "not behind the eye";
  // `along` is the start's share of the way from eye to hand. `contact` is the share at which a
  // ball of the grenade's radius touches the wall; the start is held 0.05 short of it, but not
  // behind the eye when that difference is negative.
  const float along = glm::dot(start, glm::normalize(hand)) / glm::length(hand);
  const float contact = (0.15f - Grenade::RADIUS) / -hand.z;
  EXPECT_NEAR(along, std::max(contact - 0.05f, 0.0f), 0.01f) << "5 % of the way short of it";
}

// ---- the blast

TEST_F(GrenadeHand, TheBlastDealsItsFalloffByDistanceAndExposure) {
  struct Case {
    float distance, exposure, damage;
  };
  // Damage is full up to 1 m, then falls in a straight line to 15 at 7 m, and is nothing beyond.
  // It is then multiplied by the exposure. At 2.55 m: 150 - 135 × 1.55 / 6 = 115.125, and at
  // exposure 0.8 that is 92.1.
  const Case cases[] = {{0.0f, 1.0f, 150.0f}, {1.0f, 1.0f, 150.0f},   {2.55f, 1.0f, 115.125f},
                        {4.0f, 1.0f, 82.5f},  {7.0f, 1.0f, 15.0f},    {7.01f, 1.0f, 0.0f},
                        {0.5f, 0.8f, 120.0f}, {2.55f, 0.8f, 92.1f},   {4.0f, 0.8f, 66.0f},
                        {7.0f, 0.8f, 12.0f},  {2.55f, 0.6f, 69.075f}, {3.0f, 0.0f, 0.0f}};
  for (const Case& c : cases)
    EXPECT_NEAR(grenade->blast_damage(c.distance, c.exposure), c.damage, 1e-3f)
        << c.distance << " m seen " << c.exposure;

  // The body's segment from 0.45 to 1.55 m above the feet, less its thickness.
  const Vector3 feet(10.0f, 0.0f, -10.0f);
  Vector3 closest;
  // The blast is level with a point on the segment, so the distance is 3 m less the body's 0.45 m
  // thickness. `closest` is the point on the axis, before the thickness is taken off.
  EXPECT_NEAR(GrenadeWeapon::body_distance(feet + Vector3(3.0f, 1.2f, 0.0f), feet, &closest), 2.55f,
              1e-5f);
  EXPECT_EQ(closest, feet + Vector3(0.0f, 1.2f, 0.0f));
  // The nearest point is the segment's lower end, 0.447 m away. That is less than the thickness,
  // so the result is held at 0 and doesn't go negative.
  EXPECT_FLOAT_EQ(GrenadeWeapon::body_distance(feet + Vector3(0.2f, 0.05f, 0.0f), feet), 0.0f);
  EXPECT_NEAR(GrenadeWeapon::body_distance(feet + Vector3(0.0f, 3.55f, 0.0f), feet), 1.55f, 1e-5f);

  // Three rays from just above the blast to the feet, the middle and the head: boxes across
  // the lowest and the highest leave one open. A blast 3 m from the axis at chest height.
  const eng::PhysicsSpace& space = *eng::get_physics_space(p);
  const Vector3 at = feet + Vector3(3.0f, 1.2f, 0.0f);
  EXPECT_FLOAT_EQ(GrenadeWeapon::_exposure(space, at, feet, 1), 1.0f);
  // The rays don't weigh the same. Blocking the lowest costs 0.2 and blocking the highest another
  // 0.2, so the middle one carries the remaining 0.6, which the last box takes away.
  add_box(*world.scene, "Low", feet + Vector3(1.5f, 0.75f, 0.0f), {0.2f, 0.5f, 2.0f});
  EXPECT_FLOAT_EQ(GrenadeWeapon::_exposure(space, at, feet, 1), 0.8f);
  add_box(*world.scene, "High", feet + Vector3(1.5f, 1.63f, 0.0f), {0.2f, 0.3f, 2.0f});
  EXPECT_FLOAT_EQ(GrenadeWeapon::_exposure(space, at, feet, 1), 0.6f);
  EXPECT_NEAR(grenade->blast_damage(2.55f, GrenadeWeapon::_exposure(space, at, feet, 1)), 69.075f,
              1e-3f);
  EXPECT_FLOAT_EQ(GrenadeWeapon::_exposure(space, at, feet, 2), 1.0f) << "only the cover mask";
  add_box(*world.scene, "Middle", feet + Vector3(1.5f, 1.25f, 0.0f), {0.2f, 0.3f, 2.0f});
  EXPECT_FLOAT_EQ(GrenadeWeapon::_exposure(space, at, feet, 1), 0.0f);
}

TEST_F(GrenadeHand, ABlastHurtsTheEnemiesInReachAndNotThoseBehindCover) {
  const Vector3 at(0.0f, 0.05f, -10.0f);
  auto add_target = [&](const char* name, const Vector3& feet) {
    auto* t = world.scene->add_child(std::make_unique<BlastTarget>(name));
    t->set_position(feet);
    return t;
  };
  // The offset of -0.05 puts the targets' feet on the ground, as the blast is 5 cm above it. The
  // cover stands from the ground to 4 m, halfway to the hidden target, and blocks its three rays.
  BlastTarget* near = add_target("Near", at + Vector3(2.0f, -0.05f, 0.0f));
  add_target("Far", at + Vector3(5.0f, -0.05f, 0.0f));
  BlastTarget* hidden = add_target("Hidden", at + Vector3(-4.0f, -0.05f, 0.0f));
  BlastTarget* away = add_target("Away", at + Vector3(0.0f, -0.05f, 8.0f));
  add_box(*world.scene, "Cover", at + Vector3(-2.0f, 1.95f, 0.0f), {0.4f, 4.0f, 4.0f});
  struct Hit {
    bool killed, headshot;
    float damage;
    Vector3 point;
  };
  std::vector<Hit> hits;
  grenade->hit_confirmed.connect(grenade, [&](bool k, bool h, float d, Vector3 pt) {
    hits.push_back({k, h, d, pt});
  });
  std::vector<int> blasts;
  grenade->exploded.connect(grenade, [&](Vector3 where, int n) {
    EXPECT_EQ(where, at);
    blasts.push_back(n);
  });
  // The signals fire inside this call, so `hits` and `blasts` are filled when it returns, without
  // a step.
  grenade->explode_at(at);

  ASSERT_EQ(hits.size(), 2u);
  // The nearest body point is the segment's lower end, 0.4 m above the blast, hence the 0.16. The
  // near target is 1.59 m away and takes about 136.7; the far one is 4.57 m away and takes about
  // 69.8.
  const float d_near = std::sqrt(4.0f + 0.16f) - 0.45f, d_far = std::sqrt(25.0f + 0.16f) - 0.45f;
  EXPECT_TRUE(hits[0].killed);
  EXPECT_FALSE(hits[0].headshot);
  EXPECT_NEAR(hits[0].damage, 150.0f - 135.0f * (d_near - 1.0f) / 6.0f, 1e-3f);
  // Two points are in play: the hit signal reports a spot 1.3 m above the feet, while the target
  // itself is given the closest point of its body, 0.45 m up.
  EXPECT_EQ(hits[0].point, near->get_position() + Vector3(0.0f, 1.3f, 0.0f)) << "at the chest";
  EXPECT_FALSE(hits[1].killed);
  EXPECT_NEAR(hits[1].damage, 150.0f - 135.0f * (d_far - 1.0f) / 6.0f, 1e-3f);
  EXPECT_EQ(blasts, std::vector<int>{2});
  ASSERT_EQ(near->calls.size(), 1u);
  EXPECT_EQ(near->calls[0].shape, -1) << "a blast: no shape, no head";
  EXPECT_EQ(near->calls[0].point, near->get_position() + Vector3(0.0f, 0.45f, 0.0f));
  EXPECT_NEAR(glm::length(near->calls[0].direction), 1.0f, 1e-5f);
  EXPECT_TRUE(hidden->calls.empty()) << "behind cover";
  EXPECT_TRUE(away->calls.empty()) << "8 m away";
  EXPECT_FLOAT_EQ(p->health, p->max_health) << "the player's own grenade never hurts the player";

  // A second blast skips the dead.
  grenade->explode_at(at);
  EXPECT_EQ(near->calls.size(), 1u);
  EXPECT_EQ(blasts, (std::vector<int>{2, 1}));
}

TEST_F(GrenadeHand, WithoutDamageABlastStillShowsSoundsAndShakes) {
  auto* t = world.scene->add_child(std::make_unique<BlastTarget>("T"));
  t->set_position({0.0f, 0.0f, -3.0f});
  grenade->deal_damage = false;
  int reported = -1;
  grenade->exploded.connect(grenade, [&](Vector3, int n) { reported = n; });
  grenade->explode_at(p->get_eye_position());
  EXPECT_EQ(reported, 0);
  EXPECT_TRUE(t->calls.empty());
  ASSERT_EQ(grenade->get_explosions().size(), 1u);
  EXPECT_NE(dynamic_cast<Explosion*>(grenade->get_explosions().front().get()), nullptr);
  // At the camera itself: the full shake, strength 1 and gain 2.4.
  EXPECT_FLOAT_EQ(p->get_trauma(), 1.0f);
  // Follows 1 + 1.4 × strength, with strength 1 at the camera. The trauma would be 1.4 by the same
  // measure but stops at 1.
  EXPECT_FLOAT_EQ(p->get_shake_gain(), 2.4f);
}

TEST_F(GrenadeHand, ShakesFadeWithTheCamerasDistanceAndTheSeventhEffectFreesTheFirst) {
  // Strength is the square of what is left of the 26 m reach: at 13 m it is 0.5 × 0.5 = 0.25, so
  // the trauma is 0.35 and the gain 1.35.
  grenade->explode_at(p->get_eye_position() + Vector3(0.0f, 0.0f, -13.0f));
  EXPECT_NEAR(p->get_trauma(), 1.4f * 0.25f, 1e-4f);
  EXPECT_NEAR(p->get_shake_gain(), 1.0f + 1.4f * 0.25f, 1e-4f);
  run(3.0);
  const float before = p->get_trauma();
  grenade->explode_at(p->get_eye_position() + Vector3(0.0f, 0.0f, -26.0f));
  EXPECT_FLOAT_EQ(p->get_trauma(), before) << "26 m and farther do not shake";

  const eng::Weak<eng::Node> first = grenade->get_explosions().front();
  // These four and the two blasts above make six, the most that are kept.
  for (int i = 0; i < 4; ++i) grenade->explode_at(Vector3(2.0f * i, 0.05f, -20.0f));
  EXPECT_EQ(grenade->get_explosions().size(), 6u);
  EXPECT_FALSE(first->is_queued_for_deletion());
  grenade->explode_at(Vector3(0.0f, 0.05f, -30.0f));
  EXPECT_EQ(grenade->get_explosions().size(), 6u);
  // The oldest effect leaves the list at once, but its node is freed through the deletion queue,
  // so a step must pass before the weak pointer is null.
  step();
  EXPECT_EQ(first.get(), nullptr) << "the seventh frees the first";
}

// ---- the hands

class GrenadePose : public GrenadeHand {
 protected:
  eng::Skeleton3D* skeleton() const { return grenade->arms->find_child_of_type<eng::Skeleton3D>(); }
  Vector3 bone(const char* name) const {
    const eng::Skeleton3D* s = skeleton();
    return (s->get_global_transform() * s->get_bone_global_pose(s->find_bone(name))).origin;
  }
  // The ring's lowest point in the world.
  Vector3 ring_grip() const {
    const auto* ring = grenade->get_held_model()->get_node_as<eng::Node3D>("Ring");
    return ring->get_global_transform().xform(GrenadeModel::ring_grip_point());
  }
  // A key pose is relative to the rest: its turn is applied in the axes of the holder's parent,
  // and its offset is added to the origin without being rotated.
  Transform3D pose_at(const GrenadeWeapon::KeyPose& k) const {
    return {eng::basis_from_euler(glm::radians(k.degrees)) * rest.basis, rest.origin + k.offset};
  }
  void SetUp() override {
    GrenadeHand::SetUp();
    take();
    rest = grenade->holder->get_transform();
    view_rest = grenade->view->get_transform();
  }
  Transform3D rest, view_rest;
};

TEST_F(GrenadePose, TheHolderPassesTheKeyPosesAndTheViewDropsAway) {
  press(MouseButton::Left);
  step();
  // Lands between 0.2 s, when the pose is complete, and 0.34 s, when the pull ends.
  run(0.22);  // the present pose is fully in at 0.2 s
  ASSERT_EQ(grenade->get_phase(), Phase::PULL);
  EXPECT_TRUE(
      grenade->holder->get_transform().is_equal_approx(pose_at(GrenadeWeapon::POSE_PRESENT), 1e-4));
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::COCKED; }, 1.0));
  step();
  const Transform3D cocked = grenade->holder->get_transform();
  const Transform3D cock = pose_at(GrenadeWeapon::POSE_COCK_LONG);
  EXPECT_LT(glm::distance(cocked.origin, cock.origin), 0.0018f * 1.5f) << "a slight tremor";
  EXPECT_TRUE(eng::is_equal_approx(cocked.basis, cock.basis, 1e-4));
  EXPECT_TRUE(grenade->view->get_transform().is_equal_approx(view_rest)) << "no drop yet";
  let_go(MouseButton::Left);
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::HIDDEN; }, 1.0));
  step();
  const Transform3D drop(eng::basis_from_euler(glm::radians(Vector3(-30.0f, 0.0f, 10.5f))),
                         Vector3(0.02f, -0.42f, 0.0f));
  // The drop is multiplied on the right, so it acts in the view's own axes. It is complete by
  // HIDDEN, when the arms and the model are switched off out of sight.
  EXPECT_TRUE(grenade->view->get_transform().is_equal_approx(view_rest * drop, 1e-4));
  EXPECT_TRUE(grenade->holder->get_transform().is_equal_approx(
      pose_at(GrenadeWeapon::POSE_FOLLOW_LONG), 1e-4));
  EXPECT_FALSE(grenade->arms->is_visible());
  EXPECT_FALSE(grenade->get_held_model()->is_visible());
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::DRAW; }, 1.0));
  run(0.25);  // half the draw: an eighth of the drop left
  // The drop left over is the cube of the remaining share of the draw. Halfway that is 0.125, or
  // about 5 cm of the 42. The phase's own time is used, as the frames don't land exactly on 0.25
  // s.
  const float k = std::pow(1.0f - static_cast<float>(grenade->get_phase_time()) / 0.5f, 3.0f);
  EXPECT_NEAR(grenade->view->get_transform().origin.y - view_rest.origin.y, -0.42f * k, 1e-4f);
  EXPECT_TRUE(grenade->holder->get_transform().is_equal_approx(rest)) << "the right hand at rest";
  EXPECT_TRUE(grenade->arms->is_visible());
  EXPECT_TRUE(grenade->get_held_model()->is_visible());
}

TEST_F(GrenadePose, TheFingersGripOpenAtTheReleaseAndTheLeftIndexHooks) {
  const ArmsIK* ik = grenade->get_ik();
  ASSERT_NE(ik, nullptr);
  auto bend = [&](const char* name) { return ik->finger_pose.at(name); };
  EXPECT_FLOAT_EQ(bend("Bone_R.005_039"), 34.0f) << "gripped in IDLE";
  // In IDLE the left fingers have no entry at all, so `bend` may be asked for them only once a
  // throw has begun.
  EXPECT_EQ(ik->finger_pose.count("Bone_L.006_019"), 0u);
  EXPECT_FLOAT_EQ(ik->aim_weight, 0.0f);
  EXPECT_FLOAT_EQ(ik->finger_weight, 1.0f);
  press(MouseButton::Left);
  step();
  run(0.05);
  EXPECT_FLOAT_EQ(bend("Bone_L.006_019"), 20.0f) << "straight until 0.08 s";
  run(0.1);
  EXPECT_FLOAT_EQ(bend("Bone_L.006_019"), 62.0f);
  EXPECT_FLOAT_EQ(bend("Bone_L.007_020"), 48.0f);
  let_go(MouseButton::Left);
  ASSERT_TRUE(run_until([&] { return grenade->get_phase() == Phase::SWING; }, 1.0));
  EXPECT_FLOAT_EQ(bend("Bone_R.017_051"), 38.0f) << "still gripped at the swing's start";
  // The release comes at 0.075 s and the swing lasts 0.4 s, so at 0.13 s the hand has let go and
  // the fingers have finished opening while the swing is still running.
  ASSERT_TRUE(run_until([&] { return grenade->get_phase_time() > 0.13; }, 1.0));
  EXPECT_FLOAT_EQ(bend("Bone_R.017_051"), 12.0f) << "open after the release";
  EXPECT_FLOAT_EQ(bend("Bone_R.021_055"), 4.0f);
}

TEST_F(GrenadePose, TheLeftHandCarriesThePinAndRingAwayFromTheHook) {
  press(MouseButton::Left);
  step();
  const Transform3D ring_rest = GrenadeModel::ring_rest();
  auto* ring = grenade->get_held_model()->get_node_as<eng::Node3D>("Ring");
  auto* pin = grenade->get_held_model()->get_node_as<eng::Node3D>("Pin");
  int hooked_frames = 0;
  // The button stays down, so the throw can't go on to the swing and hide the model while the pin
  // clock is being followed past the point where the left hand is gone.
  while (grenade->get_pin_clock() < GrenadeWeapon::LEFT_GONE_AT + 0.05) {
    const float s = static_cast<float>(grenade->get_pin_clock());
    SCOPED_TRACE(s);
    if (s < GrenadeWeapon::HOOK_AT) {
      EXPECT_FALSE(grenade->is_hooked());
      EXPECT_TRUE(ring->get_transform().is_equal_approx(ring_rest));
      EXPECT_EQ(grenade->get_ik()->left_target.get(), grenade->left_hand.get());
    } else if (s < GrenadeWeapon::LEFT_GONE_AT) {
      ++hooked_frames;
      EXPECT_TRUE(grenade->is_hooked());
      // The ring rides with the hand: its lowest point on the hand's hook point.
      const Vector3 hook =
          grenade->left_hand->get_global_transform().xform(GrenadeWeapon::LEFT_HOOK_POINT);
      EXPECT_LT(glm::distance(ring_grip(), hook), 1e-4f);
      EXPECT_TRUE(ring->is_visible());
      EXPECT_TRUE(pin->is_visible());
    } else {
      EXPECT_FALSE(ring->is_visible()) << "gone with the hand";
      EXPECT_FALSE(pin->is_visible());
      EXPECT_EQ(grenade->get_ik()->left_target.get(), nullptr);
    }
    step();
  }
  // More than a third of a second with the ring hooked; without this the middle branch could be
  // skipped and the test would still pass.
  EXPECT_GT(hooked_frames, 20);
  EXPECT_TRUE(grenade->is_pin_out());
  let_go(MouseButton::Left);
}

TEST_F(GrenadePose, AFrameThatJumpsPastTheHookHooksAtOnce) {
  press(MouseButton::Left);
  step();
  // The frame steps over HOOK_AT, so no frame falls on the hook itself. The weapon must notice the
  // crossing and place the ring from the hand's current position, not from where the hand was when
  // it hooked.
  step(1, 0.2);  // one long frame: the pin clock jumps from 0 to 0.2
  ASSERT_GE(grenade->get_pin_clock(), 0.2 - 1e-9);
  EXPECT_TRUE(grenade->is_hooked());
  const Vector3 hook =
      grenade->left_hand->get_global_transform().xform(GrenadeWeapon::LEFT_HOOK_POINT);
  EXPECT_LT(glm::distance(ring_grip(), hook), 1e-4f) << "placed where the hand carries it";
  EXPECT_GT(glm::distance(ring_grip(),
                          grenade->get_held_model()->get_global_transform().xform(
                              GrenadeModel::ring_rest().xform(GrenadeModel::ring_grip_point()))),
            0.005f)
      << "already pulled off the grenade";
  let_go(MouseButton::Left);
}

// The real rig's arms reach: at each moment of the throw the arm's wrist point meets its hand
// (the arms IK puts the hand on its target and bends the arm to it; out of reach they part).
TEST_F(GrenadePose, TheRigsArmsReachTheirHandsThroughTheThrow) {
  press(MouseButton::Left);
  step();
  struct Moment {
    const char* what;
    std::function<bool()> reached;
    bool left;
  };
  auto at_seq = [&](double s) { return [this, s] { return grenade->get_pin_clock() >= s; }; };
  // The inner lambda copies `ph` and `t`, because it is called long after `in` has returned and
  // its parameters are gone.
  auto in = [&](Phase ph, double t) {
    return [this, ph, t] { return grenade->get_phase() == ph && grenade->get_phase_time() >= t; };
  };
  // Listed in the order in which the throw reaches them, as run_until can only move forward. The
  // first three follow the pin clock, the others the time within a phase.
  const Moment moments[] = {
      {"reaching for the ring", at_seq(0.08), true},
      {"hooking", at_seq(0.15), true},
      {"pulling", at_seq(0.28), true},
      {"presented", in(Phase::PULL, 0.3), false},
      {"gathering", in(Phase::WINDUP, 0.15), false},
      {"cocked", in(Phase::COCKED, 0.1), false},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.what);
    ASSERT_TRUE(run_until(m.reached, 1.5));
    const char* tip = m.left ? "BoneTwist_01.L_end_064" : "BoneTwist_01.R_end_065";
    const char* hand = m.left ? "Hand_L_016" : "Hand_R_037";
    EXPECT_LT(glm::distance(bone(tip), bone(hand)), 0.002f);
    if (!m.left) {
      EXPECT_LT(glm::distance(bone(hand), grenade->right_hand->get_global_position()), 1e-3f);
    }
    if (std::string(m.what) == "hooking") {
      // The ring's wire lies in the crook of the curled index, within a finger's thickness of
      // its middle and its end bone.
      const Vector3 middle = bone("Bone_L.006_019"), end = bone("Bone_L.007_020");
      // The rig has no bone beyond the finger's last joint, so the tip is estimated by carrying on
      // in the same direction for 0.8 of the previous bone's length.
      const Vector3 tip_point = end + (end - middle) * 0.8f;
      const Vector3 grip = ring_grip();
      const float to_middle = glm::distance(grip, eng::closest_point_on_segment(grip, middle, end));
      const float to_end = glm::distance(grip, eng::closest_point_on_segment(grip, end, tip_point));
      EXPECT_LT(to_middle, 0.02f);
      EXPECT_LT(to_end, 0.02f);
    }
  }
  let_go(MouseButton::Left);
  // 0.08 s is just past the release and 0.35 s just before the swing's end, so the arm is checked
  // at both ends of its fastest movement.
  for (const Moment& m : {Moment{"released", in(Phase::SWING, 0.08), false},
                          Moment{"following through", in(Phase::SWING, 0.35), false}}) {
    SCOPED_TRACE(m.what);
    ASSERT_TRUE(run_until(m.reached, 1.5));
    EXPECT_LT(glm::distance(bone("BoneTwist_01.R_end_065"), bone("Hand_R_037")), 0.002f);
  }
}

}  // namespace
