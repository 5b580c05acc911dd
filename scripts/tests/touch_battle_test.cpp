// A battle on tarven played by touch alone: the real arena, the real player scene with its
// rifle, pistol, shotgun and grenade, the kill series and rank trackers, robots and scenes/hud
// with its touch controls; fingers scripted on the fake display and delivered through the
// platform input, the mouse never captured, the virtual clock with a test OS that moves with it.

#include <gtest/gtest.h>

#include "scripts/tests/touch_battle.h"

namespace {

using eng::Vector2;
using Pad = TouchControls::Pad;

TEST_F(TouchBattle, TheControlsShowAndTheHudHandedThemItsSlotsPlayerAndCards) {
  EXPECT_TRUE(touch->is_visible());
  EXPECT_TRUE(touch->is_live());
  EXPECT_EQ(touch->slots.get(), player->weapons.get());
  EXPECT_EQ(touch->player.get(), player);
  ASSERT_EQ(touch->slot_cards.size(), 4u);
  EXPECT_EQ(touch->slot_cards[2].get(), hud->get_slot_panels()[2]);
  EXPECT_EQ(touch->score_plate.get(), hud->get_node_as<ModeHud>("ModeHud"));
}

TEST_F(TouchBattle, TheStickWalksAndRunsThePlayerAndASwipeTurnsIt) {
  const float yaw = player->get_look_yaw();
  swipe(1, Vector2(700.0f, 300.0f), Vector2(0.5f * 720.0f, 0.0f));  // half a screen height
  run(0.5);
  EXPECT_NEAR(eng::rad_to_deg(player->get_look_yaw() - yaw), -70.0f, 1.5f) << "right turns right";

  down(0, stick(0.0f, 0.0f));
  drag(0, stick(0.0f, -0.5f));
  run(0.6);
  const float walk = 0.25f + 0.3f * (0.38f / 0.78f);
  EXPECT_NEAR(speed(), walk * player->move_speed, 0.35f);
  EXPECT_FALSE(touch->is_running());
  drag(0, stick(0.0f, -1.0f));
  run(0.6);
  EXPECT_TRUE(touch->is_running());
  EXPECT_NEAR(speed(), player->move_speed, 0.5f);
  // Forward is where the view looks.
  const eng::Transform3D eye =
      player->get_node_as<eng::Camera3D>("Head/Camera")->get_global_transform();
  const Vector2 ahead = glm::normalize(Vector2(-eye.basis[2].x, -eye.basis[2].z));
  EXPECT_GT(glm::dot(glm::normalize(Vector2(player->velocity.x, player->velocity.z)), ahead),
            0.95f);
  up(0, stick(0.0f, -1.0f));
  run(0.6);
  EXPECT_LT(speed(), 0.3f);
}

TEST_F(TouchBattle, TheFirePadKillsARobotAndBothFirePadsHoldFireTillBothLift) {
  Enemy* robot = robot_ahead();
  down(0, pad(Pad::FIRE));
  EXPECT_TRUE(pressed("fire"));
  ASSERT_TRUE(run_until([&] { return robot->is_dead; }, 1.5));
  up(0, pad(Pad::FIRE));
  EXPECT_EQ(streak->best_streak, 1) << "the kill counted for the series";
  run(0.3);

  const int before = rifle->ammo;
  down(0, pad(Pad::FIRE));
  down(1, pad(Pad::FIRE_LEFT));
  run(0.2);
  up(0, pad(Pad::FIRE));
  const int after_one = rifle->ammo;
  EXPECT_LT(after_one, before);
  run(0.2);
  EXPECT_LT(rifle->ammo, after_one) << "the left finger still holds the trigger";
  up(1, pad(Pad::FIRE_LEFT));
  const int stopped = rifle->ammo;
  run(0.3);
  EXPECT_EQ(rifle->ammo, stopped);
}

TEST_F(TouchBattle, ACrouchTapLatchesALongPressHoldsAndASlideDropsTheLatch) {
  down(0, pad(Pad::CROUCH));
  run(0.1);
  up(0, pad(Pad::CROUCH));
  run(0.5);
  EXPECT_TRUE(player->is_crouching()) << "latched";
  down(0, pad(Pad::CROUCH));
  run(0.1);
  up(0, pad(Pad::CROUCH));
  run(0.5);
  EXPECT_FALSE(player->is_crouching()) << "the next tap ends it";

  down(0, pad(Pad::CROUCH));
  run(0.4);
  EXPECT_TRUE(player->is_crouching());
  up(0, pad(Pad::CROUCH));
  run(0.5);
  EXPECT_FALSE(player->is_crouching()) << "a long press holds only while down";

  // Running forward, a quick tap slides and leaves the player standing.
  int slides = 0;
  player->slide_started.connect([&slides] { ++slides; });
  down(1, stick(0.0f, 0.0f));
  drag(1, stick(0.0f, -1.0f));
  run(0.8);
  ASSERT_TRUE(touch->is_running());
  down(0, pad(Pad::CROUCH));
  up(0, pad(Pad::CROUCH));
  run(0.1);
  EXPECT_EQ(slides, 1);
  EXPECT_FALSE(touch->is_crouch_latched());
  up(1, stick(0.0f, -1.0f));
  ASSERT_TRUE(run_until([&] { return !player->is_sliding(); }, 3.0));
  run(0.5);
  EXPECT_FALSE(player->is_crouching());
}

TEST_F(TouchBattle, ACardTapPicksAndTheGrenadesAimPadHoldsTheThrowAndTurnsTheView) {
  down(0, card(1));
  up(0, card(1));
  EXPECT_EQ(player->weapons->selected, 1);
  EXPECT_EQ(touch->get_flashed_card(), 1);
  EXPECT_GT(touch->get_card_flash(), 0.0f);

  // With a gun, a tap on the aim pad aims until the next slot comes up.
  run(0.6);
  down(0, pad(Pad::AIM));
  up(0, pad(Pad::AIM));
  run(0.4);
  EXPECT_TRUE(player->weapons->is_aiming());
  down(0, card(3));
  up(0, card(3));
  EXPECT_EQ(player->weapons->selected, 3);
  EXPECT_FALSE(touch->is_aim_toggled()) << "a new weapon never comes up aimed";
  EXPECT_FALSE(pressed("aim"));
  ASSERT_TRUE(run_until([&] { return !player->weapons->is_switching(); }, 2.0));
  run(0.3);
  EXPECT_NEAR(touch->get_grenade_blend(), 1.0f, 1e-6f);

  // The grenade: aim is held while the finger stays, and the finger turns the view.
  int short_throws = 0;
  grenade->thrown.connect([&short_throws](bool long_throw) { short_throws += long_throw ? 0 : 1; });
  const int grenades = grenade->reserve;
  const float yaw = player->get_look_yaw();
  down(0, pad(Pad::AIM));
  EXPECT_TRUE(pressed("aim"));
  for (int i = 1; i <= 4; ++i) drag(0, pad(Pad::AIM) + Vector2(18.0f * i, 0.0f));
  run(0.6);
  EXPECT_TRUE(pressed("aim"));
  EXPECT_EQ(short_throws, 0) << "cocked while held";
  EXPECT_LT(player->get_look_yaw(), yaw - eng::deg_to_rad(10.0f));
  up(0, pad(Pad::AIM) + Vector2(72.0f, 0.0f));
  EXPECT_FALSE(pressed("aim"));
  ASSERT_TRUE(run_until([&] { return short_throws == 1; }, 2.0));
  EXPECT_EQ(grenade->reserve, grenades - 1);
}

TEST_F(TouchBattle, ThePauseButtonAndTheScorePlateAskTheGame) {
  int pauses = 0, boards = 0;
  touch->pause_requested.connect([&pauses] { ++pauses; });
  touch->scoreboard_requested.connect([&boards] { ++boards; });
  down(0, touch->get_pause_center());
  drag(0, Vector2(640.0f, 300.0f));
  drag(0, touch->get_pause_center() + Vector2(4.0f, 4.0f));
  up(0, touch->get_pause_center() + Vector2(4.0f, 4.0f));
  EXPECT_EQ(pauses, 1) << "dragged off and back onto the button";

  // The network plate takes taps once it shows.
  NetInfo info;
  info.title = "Склад";
  info.kills = 3;
  info.humans = 2;
  info.bots = 8;
  hud->set_net_info(info);
  run(0.3);
  auto* plate = hud->get_node_as<ModeHud>("ModeHud");
  plate->update_draw_list();  // as the renderer would: the plate finds its place as it draws
  Vector2 on_plate(-1.0f);
  for (float y = 4.0f; y < 160.0f && on_plate.x < 0.0f; y += 4.0f)
    if (plate->hit_net_plate(Vector2(640.0f, y))) on_plate = Vector2(640.0f, y);
  ASSERT_GE(on_plate.x, 0.0f) << "the plate is at the top centre";
  down(0, touch->to_local(on_plate));
  EXPECT_FALSE(pressed("fire"));
  up(0, touch->to_local(on_plate));
  EXPECT_EQ(boards, 1);
}

// Whatever ends the controls' turn lets go of everything they hold.
TEST_F(TouchBattle, FocusLossAModeSwitchDeathPauseAndAHiddenHudReleaseEverything) {
  struct Case {
    const char* what;
    std::function<void(TouchBattle&)> end;
    std::function<void(TouchBattle&)> restore;
  } cases[] = {
      {"window focus lost", [](TouchBattle& t) { t.world.display.script_focus(false); },
       [](TouchBattle& t) { t.world.display.script_focus(true); }},
      {"mode switched", [](TouchBattle&) { GameInput::set_mobile_ui(GameInput::OFF); },
       [](TouchBattle&) { GameInput::set_mobile_ui(GameInput::ON); }},
      {"paused", [](TouchBattle& t) { t.world.tree.set_paused(true); },
       [](TouchBattle& t) { t.world.tree.set_paused(false); }},
      {"the HUD hidden", [](TouchBattle& t) { t.hud->hide(); },
       [](TouchBattle& t) { t.hud->show(); }},
      {"death", [](TouchBattle& t) { t.player->take_damage(1000.0f); }, [](TouchBattle&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    down(0, stick(0.0f, 0.0f));
    drag(0, stick(0.0f, -1.0f));
    down(1, pad(Pad::FIRE));
    down(2, pad(Pad::CROUCH));
    run(0.4);
    ASSERT_TRUE(pressed("fire") && pressed("crouch"));
    ASSERT_GT(speed(), 1.0f);
    c.end(*this);
    step();
    step();
    EXPECT_FALSE(pressed("fire") || pressed("crouch"));
    EXPECT_EQ(GameInput::touch_move, Vector2(0.0f));
    EXPECT_TRUE(touch->get_pointers().empty());
    c.restore(*this);
    step();
    for (int f = 0; f < 3; ++f) up(f, Vector2(0.0f));
    run(0.5);
    if (!player->is_dead) {
      EXPECT_LT(speed(), 0.3f) << "nothing kept walking";
      EXPECT_FALSE(player->is_crouching()) << "nor crouching";
    }
  }
  EXPECT_FALSE(touch->is_live()) << "dead";
  EXPECT_FALSE(touch->is_visible()) << "the HUD hides the controls of a dead player";
}

TEST_F(TouchBattle, AFingerAndTheMousePressThePlatformMadeOfItCountOnce) {
  int views = 0;
  touch->view_toggle_requested.connect([&views] { ++views; });
  const Vector2 at = touch->get_view_center();
  world.display.script_input(eng::InputEventScreenTouch(0, true, at));
  eng::InputEventMouseButton echo(eng::MouseButton::Left, true, at);
  echo.emulated = true;
  world.display.script_input(echo);
  step();
  EXPECT_EQ(touch->get_pointers().size(), 1u);
  world.display.script_input(eng::InputEventScreenTouch(0, false, at));
  echo.pressed = false;
  world.display.script_input(echo);
  step();
  EXPECT_EQ(views, 1);
  EXPECT_TRUE(touch->get_pointers().empty());
}

// The automatic choice on a desktop: the interface comes on at the first touch, and that touch
// already plays.
class AutoTouchBattle : public TouchBattle {
 public:
  void SetUp() override {
    mobile_ui = GameInput::AUTO;
    TouchBattle::SetUp();
  }
};

TEST_F(AutoTouchBattle, TheFirstTouchTurnsTheControlsOnAndPlays) {
  EXPECT_FALSE(GameInput::touch_ui);
  EXPECT_FALSE(touch->is_visible());
  const float yaw = player->get_look_yaw();
  swipe(0, Vector2(700.0f, 300.0f), Vector2(0.25f * 720.0f, 0.0f));
  EXPECT_TRUE(GameInput::touch_ui);
  run(0.3);
  EXPECT_TRUE(touch->is_visible());
  EXPECT_NEAR(eng::rad_to_deg(player->get_look_yaw() - yaw), -35.0f, 1.5f);
}

// A phone (the "mobile" feature, as --feature-tags=mobile gives): the touch interface is on by
// itself, and a left mouse button is one more finger that never hands the interface back.
class PhoneBattle : public TouchBattle {
 public:
  void SetUp() override {
    os.set_features({"mobile"});
    mobile_ui = GameInput::AUTO;
    TouchBattle::SetUp();
  }
};

TEST_F(PhoneBattle, TheMouseIsOneFingerAndNeverTurnsTheInterfaceOff) {
  ASSERT_TRUE(GameInput::touch_ui);
  ASSERT_TRUE(touch->is_live());
  const int before = rifle->ammo;
  const Vector2 fire = pad(Pad::FIRE) * ui.get_content_scale();
  world.display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, true, fire));
  run(0.3);
  EXPECT_EQ(touch->get_pointers().count(TouchControls::MOUSE_POINTER), 1u);
  EXPECT_LT(rifle->ammo, before) << "the mouse holds the fire pad";
  world.display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, false, fire));
  run(2.0);
  EXPECT_TRUE(GameInput::touch_ui);
  EXPECT_FALSE(pressed("fire"));
}

}  // namespace
