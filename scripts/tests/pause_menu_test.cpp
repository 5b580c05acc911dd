// The pause menu: scenes/pause_menu in a paused tree with the canvas viewport, its buttons
// pressed by mouse clicks, Enter and Escape scripted on the fake display, on the virtual
// clock; a small settings window of the test's own stands where the lobby's goes.

#include "scripts/pause_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_map.h"
#include "engine/core/log.h"
#include "engine/core/platform_input.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/containers.h"
#include "engine/ui/label.h"
#include "scenes/scenes.h"
#include "scripts/menu_settings.h"
#include "scripts/player_profile.h"

namespace {

using eng::Vector2;

// One tick of the virtual clock. run() turns seconds into whole ticks of this length, so 0.25 s is
// 15 steps.
constexpr double FRAME = 1.0 / 60.0;

// A settings window as the menu expects one: it closes itself on a cancel press and takes it.
class TestSettingsWindow : public eng::PanelContainer, public MenuSettings {
 public:
  // Starts hidden, so close() and the cancel handler do nothing until open(). The name matches the
  // one drop_settings_window() looks up.
  TestSettingsWindow() : eng::PanelContainer("SettingsWindow") { hide(); }
  void setup(eng::Ref<PlayerProfile> p) override { profile = std::move(p); }
  void open() override {
    show();
    ++opened;
  }
  // Emits closed just for a change from visible to hidden, so a repeated call is silent. Hiding
  // comes before the signal, so a listener that checks the window already sees it hidden.
  void close() override {
    if (!is_visible()) return;
    hide();
    closed.emit();
  }
  eng::Ref<PlayerProfile> profile;
  // Counts calls to open(), which tells a window that was never opened from one that was opened
  // and closed again.
  int opened = 0;

 protected:
  // A release is ignored, because key() scripts a press and a release together. The event is
  // marked handled before the window closes; without that the same Escape could travel on to the
  // menu and ask it to resume as well.
  void _unhandled_input(const eng::InputEvent& event) override {
    if (!is_visible() || !event.is_pressed()) return;
    if (!eng::InputMap::get().event_is_action(event, "ui_cancel")) return;
    get_tree()->set_input_as_handled();
    close();
  }
};

// The menu scene brings the real settings window (when its scene is registered).
void drop_settings_window(eng::Node& menu) {
  // The window need not be a direct child of the menu, so it is removed through its own parent. A
  // scene without one is left as it is.
  if (eng::Node* real = menu.find_child("SettingsWindow")) real->get_parent()->remove_child(real);
}

// Input takes the whole path here: click() and key() script events on the fake display, a tree
// step delivers them, and the menu answers with signals that the fixture merely counts. Nothing
// acts on a request, so the menu stays open after a resume and one test can make several requests
// in a row.
class PauseMenuTest : public testing::Test {
 public:
  // The input map and input state are shared by the whole process, so they are reset first to keep
  // one test's keys out of the next.
  void SetUp() override {
    eng::InputMap::get() = eng::InputMap::make_default();
    eng::Input::get().reset();
    register_pause_menu_scene(eng::SceneRegistry::global());
    auto* scene = tree.set_current_scene(std::make_unique<eng::Node>("Scene"));
    std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate("scenes/pause_menu");
    drop_settings_window(*node);  // the test's window stands in for the scene's own
    // The swap happens while the menu is still outside the tree, so it enters with the test's
    // window in place. The raw pointer stays good through the later move, which passes on
    // ownership and leaves the objects where they are.
    window = node->add_child(std::make_unique<TestSettingsWindow>());
    menu = static_cast<PauseMenu*>(scene->add_child(std::move(node)));
    menu->resume_requested.connect([this] { ++resumes; });
    menu->restart_requested.connect([this] { ++restarts; });
    menu->exit_requested.connect([this] { ++exits; });
    menu->invite_requested.connect([this] { ++invites; });
    menu->settings_changed.connect([this] { ++changes; });
    // Paused before the first step, so the menu never gets a running frame to depend on.
    tree.set_paused(true);
    step();
  }
  // An error logged during a test fails it, even when its own expectations hold.
  void TearDown() override {
    for (const std::string& e : logs.texts(eng::LogLevel::ERROR)) ADD_FAILURE() << e;
  }
  void step() { tree.step(FRAME); }
  // Adding 0.5 rounds to the nearest frame; plain truncation would lose a frame whenever the
  // division lands just under a whole number.
  void run(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / FRAME + 0.5); ++i) step();
  }
  template <class T = eng::Label>
  T* node(const char* name) const {
    // Gives null for a missing name or another type. text(), button_text() and click() use the
    // result directly, so their names must exist in the menu.
    return dynamic_cast<T*>(menu->find_child(name));
  }
  std::string text(const char* name) const { return node(name)->get_text(); }
  std::string button_text(const char* name) const { return node<eng::Button>(name)->get_text(); }
  // Layout is brought up to date first, because the click is aimed at a point on the screen and
  // not sent to the button itself. Press and release go out before a single step.
  void click(const char* button) {
    ui.update_layout();
    const Vector2 at = node<eng::Control>(button)->get_global_rect().get_center();
    display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, true, at));
    display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, false, at));
    step();
  }
  void key(eng::Key k) {
    display.script_input(eng::InputEventKey(k, true));
    display.script_input(eng::InputEventKey(k, false));
    step();
  }

  eng::LogCapture logs;
  // Order matters: the members below are built from the tree and the display, and destruction runs
  // in reverse, so both outlive what refers to them.
  eng::SceneTree tree;
  eng::FakeDisplayServer display;
  eng::DisplayServerOverride use_display{display};
  eng::PlatformInput platform{tree, display, eng::Input::get()};
  eng::CanvasViewport ui{tree};
  PauseMenu* menu = nullptr;
  TestSettingsWindow* window = nullptr;
  int resumes = 0, restarts = 0, exits = 0, invites = 0, changes = 0;
};

TEST_F(PauseMenuTest, TheEndlessCardAndAScoreCard) {
  EXPECT_FALSE(menu->is_visible());
  // Read before the first open(), as the reference for the colour that must return after a record
  // card.
  const eng::Color scene = node("RecordLabel")->get_theme_color("font_color");
  menu->open(7, 12, false, "Тарвен");
  EXPECT_TRUE(menu->is_open());
  EXPECT_EQ(text("Kicker"), "БОЙ ПРИОСТАНОВЛЕН  ·  ТАРВЕН");
  EXPECT_EQ(text("KillsCaption"), "УБИЙСТВА");
  EXPECT_EQ(text("KillsValue"), "7");
  EXPECT_EQ(text("RecordLabel"), "Рекорд: 12");
  EXPECT_EQ(node("RecordLabel")->get_theme_color("font_color"), scene);
  // Opened again without closing: the card is refilled, and without a fourth argument the
  // separator goes along with the name.
  menu->open(13, 12, true);
  EXPECT_EQ(text("Kicker"), "БОЙ ПРИОСТАНОВЛЕН");
  EXPECT_EQ(text("RecordLabel"), "Новый рекорд!");
  EXPECT_EQ(node("RecordLabel")->get_theme_color("font_color"), menu->accent_color);
  menu->open_score("ВОЛНА  ·  УБИЙСТВ 9", "4", "Рекорд: волна 6", false, "Склад");
  EXPECT_EQ(text("KillsCaption"), "ВОЛНА  ·  УБИЙСТВ 9");
  EXPECT_EQ(text("KillsValue"), "4");
  EXPECT_EQ(node("RecordLabel")->get_theme_color("font_color"), scene);
  EXPECT_TRUE(node<eng::Control>("RestartButton")->is_visible());
  EXPECT_FALSE(node<eng::Control>("InviteButton")->is_visible());
}

TEST_F(PauseMenuTest, CancelAndTheButtonsAskWhilePausedAndNothingWhileClosing) {
  key(eng::Key::Escape);
  EXPECT_EQ(resumes, 0) << "not open";
  menu->open(3, 5, false);
  // 15 frames, enough for the opening fade to finish.
  run(0.25);
  EXPECT_NEAR(menu->get_opacity(), 1.0f, 1e-5f);
  EXPECT_NEAR(menu->get_backdrop_amount(), 1.0f, 1e-5f);
  EXPECT_TRUE(node<eng::Control>("ResumeButton")->has_focus());
  key(eng::Key::Escape);
  EXPECT_EQ(resumes, 1);
  key(eng::Key::Enter);
  EXPECT_EQ(resumes, 2) << "the focused resume button";
  click("RestartButton");
  click("ExitButton");
  click("ResumeButton");
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(resumes, 3);

  menu->close();
  // This click and the Escape after it take one step each, so both land early in the closing fade.
  click("ResumeButton");
  key(eng::Key::Escape);
  EXPECT_EQ(resumes, 3) << "pressing resume during the closing fade asks nothing";
  run(0.2);
  EXPECT_FALSE(menu->is_visible());
  EXPECT_FALSE(node<eng::ColorRect>("Backdrop")->is_visible());
}

TEST_F(PauseMenuTest, TheFirstCancelOnlyClosesTheSettingsWindow) {
  auto profile = eng::make_ref<PlayerProfile>();
  // Neither setup() nor open() has been called yet.
  click("SettingsButton");
  EXPECT_EQ(window->opened, 0) << "not open, no profile";
  menu->setup(profile);
  EXPECT_EQ(window->profile, profile);
  menu->open(3, 5, false);
  step();
  click("SettingsButton");
  EXPECT_EQ(window->opened, 1);
  EXPECT_TRUE(window->is_visible());
  EXPECT_FALSE(node<eng::Control>("Center")->is_visible());
  key(eng::Key::Escape);
  EXPECT_FALSE(window->is_visible());
  EXPECT_TRUE(node<eng::Control>("Center")->is_visible());
  EXPECT_TRUE(menu->is_open());
  EXPECT_EQ(resumes, 0);
  // With the window gone, the second Escape reaches the menu.
  key(eng::Key::Escape);
  EXPECT_EQ(resumes, 1);

  // Settings are relayed at any time; closing the menu closes the window.
  window->settings_changed.emit();
  click("SettingsButton");
  ASSERT_TRUE(window->is_visible());
  menu->close();
  EXPECT_FALSE(window->is_visible());
  EXPECT_TRUE(node<eng::Control>("Center")->is_visible());
  window->settings_changed.emit();
  // One signal was sent with the menu open and one after it closed.
  EXPECT_EQ(changes, 2);
}

TEST_F(PauseMenuTest, WithoutASettingsWindowTheButtonDoesNothing) {
  std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate("scenes/pause_menu");
  drop_settings_window(*node);
  auto* bare = static_cast<PauseMenu*>(tree.get_current_scene()->add_child(std::move(node)));
  // A profile is given, so the absent window is what keeps the button idle.
  bare->setup(eng::make_ref<PlayerProfile>());
  // Hidden so that the fixture's own menu does not take the click. click() cannot be used below,
  // since it looks buttons up in that menu.
  menu->hide();
  bare->open(1, 2, false);
  step();
  ui.update_layout();
  const Vector2 at = dynamic_cast<eng::Control*>(bare->find_child("SettingsButton"))
                         ->get_global_rect()
                         .get_center();
  display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, true, at));
  display.script_input(eng::InputEventMouseButton(eng::MouseButton::Left, false, at));
  step();
  EXPECT_EQ(bare->get_settings_window(), nullptr);
  EXPECT_TRUE(dynamic_cast<eng::Control*>(bare->find_child("Center"))->is_visible());
}

TEST_F(PauseMenuTest, NetworkModeInvitesInsteadOfRestarting) {
  menu->set_net_mode(true);
  menu->open_score("УБИЙСТВА  ·  СМЕРТИ", "4  ·  2", "Комната «Склад»: 2 игрока, 8 ботов", false,
                   "Склад");
  EXPECT_EQ(text("Kicker"), "СЕТЕВОЙ БОЙ ИДЁТ  ·  СКЛАД");
  EXPECT_FALSE(node<eng::Control>("RestartButton")->is_visible());
  EXPECT_TRUE(node<eng::Control>("InviteButton")->is_visible());
  step();
  click("InviteButton");
  EXPECT_EQ(invites, 1);
  // Switching the mode swaps the two buttons at once, with no step or reopening.
  menu->set_net_mode(false);
  EXPECT_TRUE(node<eng::Control>("RestartButton")->is_visible());
  EXPECT_FALSE(node<eng::Control>("InviteButton")->is_visible());
}

// What the invite button and the hint say for each answer; a link the clipboard refused is not
// called copied, and the hint still shows it.
TEST_F(PauseMenuTest, InviteResults) {
  const std::string link = "https://korvane.example/?invite=K7QX";
  // Success needs both a link and a successful copy: the last row has copied set but no link, and
  // still reads as a failure. The hint joins link and note with a line break, falls back to the
  // note alone, and with neither shows a stock message.
  struct Case {
    std::string link, note;
    bool copied;
    const char* button;
    std::string hint;
  } cases[] = {
      {link, "", true, "ССЫЛКА СКОПИРОВАНА ✓", link},
      {link, "Только для своей сети", true, "ССЫЛКА СКОПИРОВАНА ✓",
       link + "\nТолько для своей сети"},
      {link, "", false, "НЕ УДАЛОСЬ СКОПИРОВАТЬ", link},
      {link, "Только для своей сети", false, "НЕ УДАЛОСЬ СКОПИРОВАТЬ",
       link + "\nТолько для своей сети"},
      {"", "", false, "НЕ УДАЛОСЬ СКОПИРОВАТЬ", "Нет связи с сервером — попробуйте позже"},
      {"", "Сервер недоступен", true, "НЕ УДАЛОСЬ СКОПИРОВАТЬ", "Сервер недоступен"},
  };
  menu->set_net_mode(true);
  menu->open_score("УБИЙСТВА  ·  СМЕРТИ", "0  ·  0", "", false);
  const std::string scene_text = button_text("InviteButton");
  // The results follow each other with no reset, so each must fully replace the one before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint);
    menu->show_invite_result(c.link, c.note, c.copied);
    EXPECT_EQ(button_text("InviteButton"), c.button);
    EXPECT_EQ(text("InviteHint"), c.hint);
    EXPECT_TRUE(node("InviteHint")->is_visible());
  }
  // Just past the 2.5 s for which the button keeps its message.
  run(2.6);
  EXPECT_EQ(button_text("InviteButton"), scene_text);
  EXPECT_TRUE(node("InviteHint")->is_visible()) << "the hint stays until the next reset";
}

TEST_F(PauseMenuTest, TwoInvitesASecondApartShowTheSecondFor2p5Seconds) {
  menu->set_net_mode(true);
  menu->open_score("", "", "", false);
  const std::string scene_text = button_text("InviteButton");
  menu->show_invite_result("", "", false);
  // The first message would end at 2.5 s. The second, shown at 1.0 s, starts the time afresh and
  // ends at 3.5 s: at 3.4 s it still stands, at 3.55 s it is gone.
  run(1.0);
  menu->show_invite_result("https://korvane.example/?invite=AB12", "", true);
  run(2.4);
  EXPECT_EQ(button_text("InviteButton"), "ССЫЛКА СКОПИРОВАНА ✓");
  run(0.15);
  EXPECT_EQ(button_text("InviteButton"), scene_text);
  // Reopening hides the hint and gives the button its text back at once.
  menu->show_invite_result("https://korvane.example/?invite=AB12", "", true);
  // No step runs between closing and reopening, so the text comes back through the reset and not
  // through the timer.
  menu->close();
  menu->open_score("", "", "", false);
  EXPECT_EQ(button_text("InviteButton"), scene_text);
  EXPECT_FALSE(node("InviteHint")->is_visible());
  EXPECT_DOUBLE_EQ(menu->get_feedback_left(), 0.0);
}

}  // namespace
