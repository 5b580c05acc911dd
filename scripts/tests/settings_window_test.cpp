// The settings window (scenes/settings_window) in its modal and embedded forms: the widgets'
// ranges and value texts, changes through real clicks, drags and keys with their signals and
// the delayed save, the resolution list, the touch preview card, Escape, the backdrop and the
// fade, also while the tree is paused.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_map.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/core/text.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/option_button.h"
#include "engine/ui/range.h"
#include "scenes/scenes.h"
#include "scripts/crosshair.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"
#include "scripts/pause_menu.h"
#include "scripts/player_profile.h"
#include "scripts/screen_resolution.h"
#include "scripts/settings_window.h"
#include "scripts/tests/lobby_ui_fixture.h"
#include "scripts/touch_controls.h"

namespace {

using eng::Color;
using eng::Vector2;

// What a pause menu under the window hears of Escape.
struct EscapeWatcher : eng::Node {
  EscapeWatcher() : Node("PauseMenu") { set_process_mode(ProcessMode::ALWAYS); }
  void _unhandled_input(const eng::InputEvent& e) override {
    if (e.is_pressed() && eng::InputMap::get().event_is_action(e, "ui_cancel")) ++escapes;
  }
  int escapes = 0;
};

class SettingsTest : public lobby_test::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    eng::InputMap::get() = eng::InputMap::make_default();
    bind_game_actions(eng::InputMap::get());
    GameInput::reset_for_tests();
    register_scenes(eng::SceneRegistry::global());
    profile = eng::make_ref<PlayerProfile>();
    display.script_screen(eng::ScreenRect{{0, 0}, {1920, 1080}}, eng::ScreenRect{{0, 0}, {1920, 1040}});
  }
  void TearDown() override { GameInput::reset_for_tests(); }

  SettingsWindow* make(bool embedded) {
    std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate("scenes/settings_window");
    auto* w = static_cast<SettingsWindow*>(node.get());
    w->embedded = embedded;
    window = static_cast<SettingsWindow*>(add(std::move(node)));
    window->settings_changed.connect([this] { ++changes; });
    window->closed.connect([this] { ++closes; });
    window->setup(profile);
    if (embedded) window->show();
    window->open();
    step(0.3);
    return window;
  }
  template <class T>
  T* part(const char* name) const {
    return dynamic_cast<T*>(window->find_child(name));
  }
  std::string text(const char* name) const { return part<eng::Label>(name)->get_text(); }
  bool saved_file() const { return std::filesystem::exists(PlayerProfile::file_path()); }
  PlayerProfile saved() const {
    PlayerProfile p;
    p.load_from_disk();
    return p;
  }
  // A press on the slider at a share of its width, a move to another share, a release.
  void drag_slider(eng::HSlider* s, float from, float to) {
    ui.update_layout();
    const eng::Rect2 r = s->get_global_rect();
    const Vector2 a(r.position.x + r.size.x * from, r.get_center().y);
    const Vector2 b(r.position.x + r.size.x * to, r.get_center().y);
    tree.push_input(std::make_shared<eng::InputEventMouseMotion>(a, Vector2(0.0f)));
    tree.push_input(std::make_shared<eng::InputEventMouseButton>(eng::MouseButton::Left, true, a));
    tree.push_input(std::make_shared<eng::InputEventMouseMotion>(b, b - a));
    tree.push_input(std::make_shared<eng::InputEventMouseButton>(eng::MouseButton::Left, false, b));
    tree.step(lobby_test::FRAME);
  }

  eng::FakeOS os;
  eng::OSOverride use_os{os};
  eng::Ref<PlayerProfile> profile;
  SettingsWindow* window = nullptr;
  int changes = 0;
  int closes = 0;
};

TEST_F(SettingsTest, SlidersSpanTheProfilesLimitsAndShowItsValues) {
  profile->mouse_sensitivity = 1.35;
  profile->fov = 75.4;
  profile->crosshair_color = "green";
  profile->crosshair_size = 1.25;
  profile->crosshair_opacity = 0.85;
  profile->touch_button_scale = 0.7;
  profile->touch_button_transparency = 0.3;
  profile->master_volume = 0.004;
  profile->shadow_quality = PlayerProfile::MEDIUM;
  profile->mobile_ui = GameInput::OFF;
  make(/*embedded=*/true);

  const std::tuple<const char*, double, double, double> ranges[] = {
      {"SensSlider", 0.2, 3.0, 1.35},      {"FovSlider", 60, 110, 75},
      {"SizeSlider", 50, 200, 125},        {"AlphaSlider", 0, 90, 15},
      {"ButtonSizeSlider", 70, 130, 70},   {"ButtonAlphaSlider", 20, 90, 30},
      {"VolumeSlider", 0, 100, 0},
  };
  for (const auto& [name, min, max, value] : ranges) {
    SCOPED_TRACE(name);
    auto* s = part<eng::HSlider>(name);
    EXPECT_NEAR(s->get_min(), min, 1e-9);
    EXPECT_NEAR(s->get_max(), max, 1e-9);
    EXPECT_NEAR(s->get_value(), value, 1e-9);
  }
  EXPECT_EQ(text("SensValue"), "1.35×");
  EXPECT_EQ(text("FovValue"), "75°");
  EXPECT_EQ(text("SizeValue"), "125%");
  EXPECT_EQ(text("AlphaValue"), "15%");
  EXPECT_EQ(text("ButtonSizeValue"), "70%");
  EXPECT_EQ(text("ButtonAlphaValue"), "30%");
  EXPECT_EQ(text("VolumeValue"), "Без звука");
  EXPECT_EQ(text("ColorValue"), "Зелёный");
  EXPECT_EQ(text("MobileValue"), "Сейчас выкл");
  EXPECT_TRUE(window->get_color_buttons()[1]->is_pressed());
  EXPECT_TRUE(window->get_shadow_buttons()[2]->is_pressed());
  EXPECT_TRUE(window->get_mode_buttons()[2]->is_pressed());
  EXPECT_FALSE(window->get_mode_buttons()[0]->is_pressed());
  // The previews follow the profile.
  auto* crosshair = part<Crosshair>("CrosshairPreview");
  EXPECT_TRUE(crosshair->get_color().is_equal_approx(Crosshair::COLORS[1].color, 1e-4));
  EXPECT_FLOAT_EQ(crosshair->get_size_scale(), 1.25f);
  EXPECT_FLOAT_EQ(crosshair->get_opacity(), 0.85f);
  // Buttons carry their names and tips.
  EXPECT_EQ(window->get_color_buttons()[3]->get_tooltip_text(), "Голубой");
  EXPECT_EQ(window->get_mode_buttons()[2]->get_tooltip_text(), "Только клавиатура и мышь");
  EXPECT_EQ(dynamic_cast<eng::Button*>(window->get_shadow_buttons()[0])->get_text(), "Выкл");
  EXPECT_EQ(changes, 0);  // filling the widgets is no change

  // Volume: half is 50 %.
  profile->master_volume = 0.5;
  window->open();
  EXPECT_EQ(text("VolumeValue"), "50%");
  // An unknown colour id shows a white preview.
  profile->crosshair_color = "purple";
  window->open();
  EXPECT_TRUE(crosshair->get_color().is_equal_approx(Color(1, 1, 1), 1e-4));
}

TEST_F(SettingsTest, ThreeQuickDragsSignalThriceAndSaveOnceAfterTheLast) {
  make(/*embedded=*/true);
  auto* fov = part<eng::HSlider>("FovSlider");
  ASSERT_FALSE(saved_file());
  drag_slider(fov, 0.3f, 0.5f);
  step(0.1);
  drag_slider(fov, 0.5f, 0.7f);
  step(0.1);
  drag_slider(fov, 0.7f, 0.9f);
  EXPECT_EQ(changes, 3);
  const double chosen = profile->fov;
  EXPECT_GT(chosen, 100.0);
  step(0.35);
  EXPECT_FALSE(saved_file());  // nothing written during the run of changes
  step(0.1);
  ASSERT_TRUE(saved_file());
  EXPECT_DOUBLE_EQ(saved().fov, chosen);
  EXPECT_FALSE(window->has_pending_change());
  EXPECT_EQ(text("FovValue"), eng::sprintf("%d°", static_cast<int>(std::lround(chosen))));

  // Closing 0.1 s after a change writes at once; closing without a change writes nothing.
  drag_slider(part<eng::HSlider>("AlphaSlider"), 0.2f, 1.0f);
  EXPECT_DOUBLE_EQ(profile->crosshair_opacity, 1.0 - 90.0 / 100.0);  // the far end: 0.1
  step(0.1);
  window->close(SettingsWindow::CloseMode::SILENT);
  EXPECT_EQ(closes, 0);
  EXPECT_NEAR(saved().crosshair_opacity, 0.1, 1e-9);
  std::filesystem::remove(PlayerProfile::file_path());
  window->open();
  window->close();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(saved_file());
}

TEST_F(SettingsTest, ButtonsAndBoxesStoreTheirChoices) {
  make(/*embedded=*/true);
  click(window->get_color_buttons()[2]);
  EXPECT_EQ(profile->crosshair_color, "red");
  EXPECT_EQ(text("ColorValue"), "Красный");
  EXPECT_FALSE(window->get_color_buttons()[0]->is_pressed());
  click(window->get_color_buttons()[2]);  // the chosen one again is no change
  EXPECT_EQ(changes, 1);
  click(window->get_shadow_buttons()[0]);
  EXPECT_EQ(profile->shadow_quality, PlayerProfile::OFF);
  click(window->get_mode_buttons()[1]);
  EXPECT_EQ(profile->mobile_ui, GameInput::ON);
  EXPECT_EQ(text("MobileValue"), "Сейчас вкл");
  click(part<eng::Control>("StatsCheck"));
  EXPECT_TRUE(profile->show_stats);
  click(part<eng::Control>("FullscreenCheck"));
  EXPECT_TRUE(profile->fullscreen);
  EXPECT_EQ(changes, 5);
  step(0.5);
  const PlayerProfile on_disk = saved();
  EXPECT_EQ(on_disk.crosshair_color, "red");
  EXPECT_EQ(on_disk.shadow_quality, PlayerProfile::OFF);
  EXPECT_TRUE(on_disk.show_stats);
  EXPECT_TRUE(on_disk.fullscreen);
  // A key on a slider is a change too.
  auto* volume = part<eng::HSlider>("VolumeSlider");
  click(volume);
  volume->grab_focus();
  key(eng::Key::Left);
  EXPECT_EQ(changes, 7);  // the click moved it, the key too
  EXPECT_LT(profile->master_volume, 1.0);
}

TEST_F(SettingsTest, TheResolutionListGroupsSizesByAspect) {
  profile->resolution = "2560x1080";
  make(/*embedded=*/true);
  auto* option = part<eng::OptionButton>("ResolutionOption");
  ASSERT_GT(option->get_item_count(), 3);
  EXPECT_EQ(option->get_item_text(0), "Родное · 1920×1080");
  EXPECT_EQ(option->get_item_metadata(0).get_string(), "");
  const int last = option->get_item_count() - 1;
  EXPECT_EQ(option->get_item_text(last), "2560×1080 · 21:9");
  EXPECT_TRUE(option->is_item_separator(last - 1));
  EXPECT_EQ(option->get_item_text(last - 1), "21:9");
  EXPECT_EQ(option->get_item_text(last - 2), "1280×1024 · 5:4");
  EXPECT_EQ(option->get_selected(), last);
  // Groups: a separator before each size whose aspect differs from the one before it.
  EXPECT_TRUE(option->is_item_separator(1));
  EXPECT_EQ(option->get_item_text(1), "16:9");
  EXPECT_EQ(option->get_item_text(2), "1920×1080 · 16:9");  // nothing larger than the screen
  int sizes = 0;
  for (int i = 0; i < option->get_item_count(); ++i) sizes += !option->is_item_separator(i);
  EXPECT_EQ(sizes, 1 + static_cast<int>(ScreenResolution::choices_for({1920, 1080}).size()) + 1);

  // Choosing in the list stores the size; choosing the stored one again changes nothing.
  click(option);
  ASSERT_TRUE(option->is_popup_open());
  option->select(3);
  int index = 3;
  for (; index < option->get_item_count(); ++index)
    if (option->get_item_metadata(index).get_string() == "1600x900") break;
  ASSERT_LT(index, option->get_item_count());
  option->item_selected.emit(index);
  EXPECT_EQ(profile->resolution, "1600x900");
  EXPECT_EQ(changes, 1);
  option->item_selected.emit(index);
  option->item_selected.emit(-1);
  EXPECT_EQ(changes, 1);

  // No stored size: the native item.
  profile->resolution = "";
  window->open();
  EXPECT_EQ(option->get_selected(), 0);
}

TEST_F(SettingsTest, TheTouchCardShowsWhileTheTouchSlidersAreUsed) {
  GameInput::set_mobile_ui(GameInput::OFF);
  make(/*embedded=*/true);
  auto* size = part<eng::HSlider>("ButtonSizeSlider");
  auto* card = part<eng::Control>("TouchPreviewCard");
  EXPECT_FALSE(card->is_visible());

  hover(size);
  step(0.3);
  EXPECT_TRUE(window->is_touch_card_shown());
  EXPECT_TRUE(card->is_visible());
  EXPECT_FLOAT_EQ(card->get_modulate().a, 1.0f);
  // Beside the block of touch sliders, to its left, within the window's height.
  ui.update_layout();
  const eng::Rect2 block = part<eng::Control>("TouchButtons")->get_global_rect();
  const eng::Rect2 c = card->get_global_rect();
  EXPECT_NEAR(c.get_end().x, block.position.x - SettingsWindow::TOUCH_CARD_GAP, 0.5f);
  EXPECT_NEAR(c.get_center().y, block.get_center().y, 0.5f);
  // The preview wears the profile's look.
  EXPECT_NE(part<TouchControls>("TouchPreview"), nullptr);

  // Leaving hides it 1.2 s later; coming back within that time keeps it.
  move_to(Vector2(5, 5));
  step(1.0);
  EXPECT_TRUE(window->is_touch_card_shown());
  hover(size);
  step(0.5);
  EXPECT_TRUE(window->is_touch_card_shown());
  move_to(Vector2(5, 5));
  step(1.25);
  EXPECT_FALSE(window->is_touch_card_shown());
  step(0.2);
  EXPECT_FALSE(card->is_visible());

  // With the touch interface on, hovering alone shows nothing, a drag does until 1.2 s after.
  GameInput::touch_ui = true;
  hover(size);
  step(0.3);
  EXPECT_FALSE(window->is_touch_card_shown());
  drag_slider(size, 0.2f, 0.6f);
  EXPECT_TRUE(window->is_touch_card_shown());
  step(1.0);
  EXPECT_TRUE(window->is_touch_card_shown());
  step(0.3);
  EXPECT_FALSE(window->is_touch_card_shown());
  GameInput::touch_ui = false;

  // Closing hides it at once.
  hover(size);
  step(0.3);
  window->close(SettingsWindow::CloseMode::SILENT);
  EXPECT_FALSE(card->is_visible());
}

TEST_F(SettingsTest, AutomaticTouchReadsOnOnceTheScreenIsTouched) {
  GameInput::set_mobile_ui(GameInput::AUTO);
  profile->mobile_ui = GameInput::AUTO;
  make(/*embedded=*/true);
  EXPECT_EQ(text("MobileValue"), "Сейчас выкл");
  const std::string hint = text("EmbeddedHint");
  GameInput::note_touch();
  EXPECT_EQ(text("MobileValue"), "Сейчас вкл");
  EXPECT_EQ(text("EmbeddedHint"), SettingsWindow::TOUCH_EMBEDDED_HINT);
  GameInput::reset_for_tests();
  GameInput::events.changed.emit(false);
}

TEST_F(SettingsTest, TheModalFormFadesInAndClosesByEscapeOrItsBackdropWhilePaused) {
  make(/*embedded=*/false);
  window->close(SettingsWindow::CloseMode::SILENT);
  EXPECT_FALSE(window->is_visible());
  EXPECT_TRUE(part<eng::Control>("Dim")->is_visible());
  EXPECT_TRUE(part<eng::Control>("Header")->is_visible());
  EXPECT_FALSE(part<eng::Control>("EmbeddedHint")->is_visible());

  tree.set_paused(true);  // the pause menu's instance works while the game is paused
  window->open();
  EXPECT_TRUE(window->is_visible());
  EXPECT_FLOAT_EQ(window->get_modulate().a, 0.0f);
  step(0.08);
  EXPECT_GT(window->get_modulate().a, 0.3f);
  EXPECT_LT(window->get_modulate().a, 1.0f);
  step(0.1);
  EXPECT_FLOAT_EQ(window->get_modulate().a, 1.0f);

  // A change, then Escape: closed, saved at once, hidden at once; the event goes no further,
  // so only a second Escape reaches the pause menu below.
  drag_slider(part<eng::HSlider>("SensSlider"), 0.2f, 0.8f);
  auto* menu = tree.get_root()->add_child(std::make_unique<EscapeWatcher>());
  key(eng::Key::Escape);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(window->is_visible());
  EXPECT_TRUE(saved_file());
  EXPECT_EQ(menu->escapes, 0);
  key(eng::Key::Escape);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(menu->escapes, 1);

  // The backdrop: a left press on it closes.
  window->open();
  step(0.3);
  click_at(Vector2(8, 8));  // the dim corner, outside the panel
  EXPECT_EQ(closes, 2);
  // The close button.
  window->open();
  step(0.3);
  click(part<eng::Control>("CloseButton"));
  EXPECT_EQ(closes, 3);
  // The save timer runs while paused.
  window->open();
  step(0.3);
  drag_slider(part<eng::HSlider>("VolumeSlider"), 0.9f, 0.1f);
  std::filesystem::remove(PlayerProfile::file_path());
  step(0.5);
  EXPECT_TRUE(saved_file());
  tree.set_paused(false);
}

TEST_F(SettingsTest, TheEmbeddedFormHasNoBackdropAndLeavesItsVisibilityToTheHost) {
  make(/*embedded=*/true);
  EXPECT_FALSE(part<eng::Control>("Dim")->is_visible());
  EXPECT_FALSE(part<eng::Control>("Header")->is_visible());
  EXPECT_TRUE(part<eng::Control>("EmbeddedHint")->is_visible());
  auto* layout = part<eng::Control>("Layout");
  EXPECT_EQ(layout->get_theme_constant("margin_top"), 124);
  EXPECT_EQ(layout->get_theme_constant("margin_bottom"), 16);
  window->close();
  EXPECT_TRUE(window->is_visible());  // the lobby hides its section itself
  EXPECT_EQ(closes, 1);
}

TEST_F(SettingsTest, InThePauseMenuItTakesThePanelsPlaceAndEscapeClosesItFirst) {
  auto* menu = static_cast<PauseMenu*>(
      tree.get_root()->add_child(eng::SceneRegistry::global().instantiate("scenes/pause_menu")));
  window = menu->find_child_of_type<SettingsWindow>();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(menu->get_settings_window(), static_cast<MenuSettings*>(window));
  EXPECT_FALSE(window->embedded);
  int resumes = 0, relayed = 0;
  menu->resume_requested.connect([&] { ++resumes; });
  menu->settings_changed.connect([&] { ++relayed; });
  menu->setup(profile);
  tree.set_paused(true);
  menu->open(12, 20, false, "Тарвен");
  step(0.3);
  auto* panel = dynamic_cast<eng::Control*>(menu->find_child("Center"));

  click(dynamic_cast<eng::Control*>(menu->find_child("SettingsButton")));
  EXPECT_TRUE(window->is_open());
  EXPECT_FALSE(panel->is_visible());
  step(0.3);  // the fade runs while paused
  EXPECT_FLOAT_EQ(window->get_modulate().a, 1.0f);
  drag_slider(part<eng::HSlider>("SensSlider"), 0.2f, 0.7f);
  EXPECT_GE(relayed, 1);
  step(0.5);  // the save timer runs while paused
  EXPECT_TRUE(saved_file());

  key(eng::Key::Escape);
  EXPECT_FALSE(window->is_open());
  EXPECT_TRUE(panel->is_visible());
  EXPECT_TRUE(menu->is_open());
  EXPECT_EQ(resumes, 0);
  key(eng::Key::Escape);
  EXPECT_EQ(resumes, 1);

  // The menu closing closes the window too.
  click(dynamic_cast<eng::Control*>(menu->find_child("SettingsButton")));
  ASSERT_TRUE(window->is_open());
  menu->close();
  EXPECT_FALSE(window->is_open());
  tree.set_paused(false);
}

TEST_F(SettingsTest, WithoutAProfileItNeverOpens) {
  std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate("scenes/settings_window");
  window = static_cast<SettingsWindow*>(add(std::move(node)));
  window->open();
  EXPECT_FALSE(window->is_open());
  EXPECT_FALSE(window->is_visible());
  drag_slider(part<eng::HSlider>("FovSlider"), 0.1f, 0.9f);
  EXPECT_FALSE(saved_file());
}

}  // namespace
