// The screens in a battle on tarven, opened and answered as the game controller will: the
// player dies and, 2.4 s later, the result screen comes up over the paused tree with the
// battle's statistics; the touch pause button brings the pause menu and Escape takes the battle
// back; an upright window brings the rotate hint, which pauses the battle until the window
// turns back. Fingers, clicks and keys through the platform input on the virtual clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/text.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "scripts/death_screen.h"
#include "scripts/match_stats.h"
#include "scripts/pause_menu.h"
#include "scripts/rotate_device_hint.h"
#include "scripts/tests/touch_battle.h"

namespace {

using eng::Vector2;
using Pad = TouchControls::Pad;

class ScreensBattle : public TouchBattle {
 public:
  void SetUp() override {
    TouchBattle::SetUp();
    auto tracker = std::make_unique<MatchStats>();
    tracker->slots = player->weapons;
    tracker->streak = streak;
    tracker->ranks = ranks;
    stats = world.scene->add_child(std::move(tracker));
    eng::SceneRegistry& scenes = eng::SceneRegistry::global();
    register_death_screen_scene(scenes);
    register_pause_menu_scene(scenes);
    eng::Node* root = world.tree.get_root();
    screen = static_cast<DeathScreen*>(root->add_child(scenes.instantiate("scenes/death_screen")));
    menu = static_cast<PauseMenu*>(root->add_child(scenes.instantiate("scenes/pause_menu")));
    hint = root->add_child(std::make_unique<RotateDeviceHint>());
    menu->setup(ranks->profile);
    // What the game controller will do with their requests.
    touch->pause_requested.connect([this] { pause(); });
    hint->shown_changed.connect([this](bool shown) {
      if (shown) pause();
    });
    menu->resume_requested.connect([this] {
      menu->close();
      hud->show();
      world.tree.set_paused(false);
    });
    screen->play_again_requested.connect([this] { ++again; });
    step();
  }
  void pause() {
    if (world.tree.is_paused()) return;
    world.tree.set_paused(true);
    hud->hide();
    menu->open(streak->best_streak, 0, false, "Тарвен");
  }
  void click(eng::Node* layer, const char* button) {
    ui.update_layout();
    const Vector2 at =
        dynamic_cast<eng::Control*>(layer->find_child(button))->get_global_rect().get_center() *
        ui.get_content_scale();
    world.display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, true, at));
    world.display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, false, at));
    step();
  }
  void key(eng::Key k) {
    world.display.script_input(eng::InputEventKey(k, true));
    world.display.script_input(eng::InputEventKey(k, false));
    step();
  }
  std::string text(eng::Node* layer, const char* label) const {
    return dynamic_cast<eng::Label*>(layer->find_child(label))->get_text();
  }

  MatchStats* stats = nullptr;
  DeathScreen* screen = nullptr;
  PauseMenu* menu = nullptr;
  RotateDeviceHint* hint = nullptr;
  int again = 0;
};

TEST_F(ScreensBattle, DeathBringsTheResultOverThePausedBattleAndItsButtonsAnswer) {
  Enemy* robot = robot_ahead();
  down(0, pad(Pad::FIRE));
  ASSERT_TRUE(run_until([&] { return robot->is_dead; }, 1.5));
  up(0, pad(Pad::FIRE));
  const double fought = 1.5;
  player->take_damage(1000.0f);
  step();
  EXPECT_FALSE(touch->is_live()) << "the dead take no touches";
  run(2.4);  // the game's wait after a death
  world.tree.set_paused(true);
  hud->hide();
  screen->open(1, 0, fought, "Тарвен", stats->summary(1, fought));
  run(3.0);  // the tree stays paused: the screen runs regardless
  EXPECT_EQ(text(screen, "Kicker"), "БОЙ ОКОНЧЕН  ·  ТАРВЕН");
  EXPECT_EQ(text(screen, "KillsValue"), "1");
  EXPECT_EQ(text(screen, "RecordLabel"), "Новый личный рекорд!");
  EXPECT_EQ(text(screen, "XpGained"), "+10 XP") << "the kill's experience filled in";
  const auto* accuracy =
      dynamic_cast<eng::Label*>(screen->find_child("AccuracyTile")->find_child("Value"));
  EXPECT_EQ(accuracy->get_text(), eng::sprintf("%d%%", eng::to_int(stats->get_accuracy() * 100.0,
                                                                   eng::Rounding::NEAREST)));
  EXPECT_TRUE(dynamic_cast<eng::Control*>(screen->find_child("PlayAgainButton"))->has_focus());
  click(screen, "PlayAgainButton");
  EXPECT_EQ(again, 1);
  key(eng::Key::Enter);
  EXPECT_EQ(again, 2);
  screen->close();
  key(eng::Key::Enter);
  EXPECT_EQ(again, 2);
}

TEST_F(ScreensBattle, ThePauseButtonPausesAndEscapeTakesTheBattleBack) {
  down(1, stick(0.0f, 0.0f));
  drag(1, stick(0.0f, -1.0f));
  run(0.3);
  down(0, touch->get_pause_center());
  up(0, touch->get_pause_center());
  EXPECT_TRUE(world.tree.is_paused());
  EXPECT_TRUE(menu->is_open());
  step();
  EXPECT_TRUE(touch->get_pointers().empty()) << "the running finger was let go";
  EXPECT_EQ(GameInput::touch_move, Vector2(0.0f));
  run(0.3);
  EXPECT_NEAR(menu->get_opacity(), 1.0f, 1e-5f);
  EXPECT_EQ(text(menu, "Kicker"), "БОЙ ПРИОСТАНОВЛЕН  ·  ТАРВЕН");
  auto* center = dynamic_cast<eng::Control*>(menu->find_child("Center"));
  click(menu, "SettingsButton");  // the menu's settings window takes the panel's place
  EXPECT_FALSE(center->is_visible());
  key(eng::Key::Escape);  // the first Escape closes only the settings
  EXPECT_TRUE(world.tree.is_paused());
  EXPECT_TRUE(center->is_visible());
  key(eng::Key::Escape);
  EXPECT_FALSE(world.tree.is_paused());
  step();
  EXPECT_TRUE(touch->is_live());
  down(1, stick(0.0f, 0.0f));
  drag(1, stick(0.0f, -1.0f));
  run(0.6);
  EXPECT_GT(speed(), 3.0f) << "the battle plays on by touch";
}

TEST_F(ScreensBattle, AnUprightWindowBringsTheHintWhichPausesUntilItTurnsBack) {
  down(0, Vector2(800.0f, 200.0f));  // a touch screen is known from now on
  up(0, Vector2(800.0f, 200.0f));
  ASSERT_FALSE(hint->is_shown());
  auto* viewport = static_cast<eng::Viewport*>(world.tree.get_root());
  viewport->size = {720, 1280};
  ui.update_layout();  // as the renderer does every frame: the canvas takes the window's shape
  step();
  EXPECT_TRUE(hint->is_shown());
  EXPECT_TRUE(world.tree.is_paused());
  EXPECT_TRUE(menu->is_open());
  run(0.4);
  key(eng::Key::Escape);
  EXPECT_TRUE(world.tree.is_paused()) << "the hint swallows the key";
  viewport->size = {1280, 720};
  ui.update_layout();
  run(0.4);
  EXPECT_FALSE(hint->is_shown());
  EXPECT_FALSE(hint->is_visible());
  key(eng::Key::Escape);
  EXPECT_FALSE(world.tree.is_paused());
}

}  // namespace
