#pragma once
// SettingsWindow: the one editor of the player's settings (look speed, field of view, touch
// interface, crosshair colour, size and transparency, touch-button size and transparency,
// volume, shadows, statistics, fullscreen, resolution). Every change goes into the profile at
// once and is announced by settings_changed, so the game applies it immediately; the profile is
// saved autosave_delay after the last of a run of changes and whenever the window closes. A
// small crosshair previews the crosshair, and a card with a miniature of the touch controls
// shows beside the touch-button sliders while they are used.
//
//   window->setup(profile);                    // once; fills every widget
//   window->settings_changed.connect(...);     // relayed to the game, which applies them all
//   window->open();                            // the lobby's section, or the pause menu's button
//   window->closed.connect(...);               // Escape, the close button, the backdrop
//   window->close(CloseMode::SILENT);          // the host leaves: saves, tells nobody
//
// It is the pause menu's MenuSettings (its child "SettingsWindow", scenes/pause_menu adds one).
//
// Two forms: embedded (the lobby's settings section; the host shows and hides it) and modal
// (in the pause menu: it fades in over a dimmed backdrop and hides at once on closing). The
// window never applies a setting itself. It runs while the tree is paused (its save timer,
// fade and the card's timer too). Children it expects, by unique name (the scene
// scenes/settings_window supplies them): "Dim", "CloseButton", "Layout", "Header",
// "EmbeddedHint", the widgets of each setting ("SensSlider"/"SensValue", "FovSlider"/"FovValue",
// "MobileButtons"/"MobileValue", "ColorSwatches"/"ColorValue", "SizeSlider"/"SizeValue",
// "AlphaSlider"/"AlphaValue", "ButtonSizeSlider"/"ButtonSizeValue",
// "ButtonAlphaSlider"/"ButtonAlphaValue", "VolumeSlider"/"VolumeValue", "ShadowButtons",
// "StatsCheck", "FullscreenCheck", "ResolutionOption" in "ResolutionRow"), "CrosshairPreview",
// "TouchPreviewCard" holding "TouchPreview", and "TouchButtons" (the two touch-button sliders'
// block). Without a profile it does not open and no handler writes. Main thread only.

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/core/tween.h"
#include "engine/ui/control.h"
#include "scripts/menu_settings.h"

namespace eng {
class BaseButton;
class ButtonGroup;
class HSlider;
class InputEvent;
class Label;
class OptionButton;
class Timer;
}  // namespace eng

class PlayerProfile;

class SettingsWindow : public eng::Control, public MenuSettings {
 public:
  enum class CloseMode { NOTIFY, SILENT };  // SILENT: no `closed`

  static constexpr std::array<std::string_view, 4> SHADOW_NAMES{"Выкл", "Низкие", "Средние",
                                                                "Высокие"};
  static constexpr std::array<std::string_view, 3> MOBILE_TIPS{
      "Включается сам при касании экрана; щелчок мышью возвращает клавиатуру и мышь",
      "Джойстик — слева внизу, обзор — свайпом справа, «II» — пауза. На ПК мышь работает как "
      "палец",
      "Только клавиатура и мышь"};
  static constexpr std::string_view TOUCH_EMBEDDED_HINT =
      "Изменения применяются сразу и сохраняются автоматически   ·   «Главная» — назад";
  static constexpr float TOUCH_CARD_GAP = 12.0f;   // px between the card and the sliders
  static constexpr float TOUCH_CARD_EDGE = 8.0f;   // px the card keeps from the window's edges
  static constexpr float TOUCH_CARD_SLIDE = 10.0f;  // px the card slides in and out by
  static constexpr eng::Vector2i OUTSIDE_SCREEN{1280, 720};

  double autosave_delay = 0.4;  // seconds, 0 to 2; 0 saves at once
  double fade_time = 0.16;      // seconds, the modal form's fade-in
  bool embedded = false;        // the lobby's instance
  float embedded_top_margin = 124.0f;
  float embedded_bottom_margin = 16.0f;
  double touch_preview_hold = 1.2;   // seconds the card stays once no longer wanted, 0 to 5
  double touch_preview_fade = 0.14;  // seconds of its fade and slide, 0 to 1; 0: at once

  explicit SettingsWindow(std::string name = "SettingsWindow");

  // settings_changed and closed come with MenuSettings.

  void setup(eng::Ref<PlayerProfile> profile) override;
  void open() override;
  // Nothing unless open; saves now; `closed` unless SILENT.
  void close(CloseMode mode);
  void close() override { close(CloseMode::NOTIFY); }
  // Stops the save timer and saves a pending change.
  void save_now();
  bool is_open() const { return _open; }
  bool has_pending_change() const { return _dirty; }

  // ---- read by tests and the layout checks
  bool is_touch_card_shown() const { return _card_shown; }
  std::vector<eng::BaseButton*> get_color_buttons() const;
  std::vector<eng::BaseButton*> get_shadow_buttons() const;
  std::vector<eng::BaseButton*> get_mode_buttons() const;

 protected:
  void _ready() override;
  void _input(const eng::InputEvent& event) override;

 private:
  template <class T>
  T* _part(std::string_view name) const;
  void _build_buttons();
  void _fill();
  void _fill_resolutions();
  void _refresh_texts();
  void _changed();
  void _connect_slider(const char* name, void (SettingsWindow::*handler)(double));
  void _on_sensitivity(double value);
  void _on_fov(double value);
  void _on_size(double value);
  void _on_alpha(double value);
  void _on_button_size(double value);
  void _on_button_alpha(double value);
  void _on_volume(double value);
  void _on_resolution(int index);

  // The touch card.
  bool _card_wanted() const;
  void _card_input_changed();
  void _card_flash();
  void _card_hide_later();
  void _set_card_shown(bool shown, bool instant);
  void _place_card();

  eng::Ref<PlayerProfile> _profile;
  bool _dirty = false;
  bool _open = false;
  eng::Weak<eng::Timer> _save_timer;
  eng::Ref<eng::Tween> _fade;
  std::vector<eng::Weak<eng::BaseButton>> _colors;
  std::vector<eng::Weak<eng::BaseButton>> _shadows;
  std::vector<eng::Weak<eng::BaseButton>> _modes;
  std::string _embedded_hint_text;

  bool _card_shown = false;
  eng::Ref<eng::Tween> _card_tween;
  bool _card_dragging = false;
  int _card_hover = 0;
  int _card_serial = 0;
};
