#pragma once
// PauseMenu: the screen of a paused battle. Over a dimming backdrop a centred panel shows a
// score card (a kicker with the arena, a caption, one big value and a record line) and the
// buttons resume, settings, restart (offline) or invite (a network match) and exit to the
// lobby. The settings button opens the settings window (the child "SettingsWindow", see
// menu_settings.h) in place of the panel; the cancel key resumes.
//
//   menu->setup(profile);
//   menu->resume_requested.connect(game, &Game::resume);
//   tree.set_paused(true);
//   menu->open(kills, profile->get_best_kills(map), kills > record_at_start, arena->title);
//   menu->open_score(summary.caption, summary.value, summary.record, summary.highlight, title);
//   menu->close();   // when the game answered
//
// In a network match the game keeps running underneath and the menu behaves the same. Its
// animations, buttons, cancel key and invite feedback run while the tree is paused. Buttons
// and the cancel key act only while the menu is open; the window's settings_changed is relayed
// at any time. A missing scene node is logged once and only its part stays idle; without a
// settings window or a profile the settings button does nothing. Main thread only.

#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/ui/canvas_item.h"

namespace eng {
class BaseButton;
class Button;
class CanvasMaterial;
class ColorRect;
class Control;
class Label;
class Tween;
}  // namespace eng

class MenuSettings;
class PlayerProfile;

class PauseMenu : public eng::CanvasLayer {
 public:
  double fade_in_time = 0.18;
  double fade_out_time = 0.14;
  eng::Color accent_color{1.0f, 0.62f, 0.18f};  // a highlighted record line
  double invite_feedback_time = 2.5;            // seconds the invite button shows its result

  eng::Signal<> resume_requested;
  eng::Signal<> restart_requested;  // offline only
  eng::Signal<> exit_requested;
  eng::Signal<> settings_changed;
  eng::Signal<> invite_requested;  // network mode only

  explicit PauseMenu(std::string name = "PauseMenu");
  ~PauseMenu() override;

  bool is_open() const { return _open; }
  // Keeps the profile and hands it to the settings window.
  void setup(eng::Ref<PlayerProfile> profile);
  // Network mode shows the invite button in place of the restart button; resets the feedback.
  void set_net_mode(bool enabled);
  bool is_net_mode() const { return _net_mode; }
  // The endless fight's card: the kills against the arena's record.
  void open(int kills, int best_kills, bool new_record, std::string_view arena_title = "");
  void open_score(std::string_view caption, std::string_view value, std::string_view record,
                  bool highlight, std::string_view arena_title = "");
  // Closes the settings window, shows the panel again and fades out; nothing when not open.
  void close();
  // The answer to an invite request: the link ("" when there is none), a note to show with it,
  // and whether the clipboard took the link. Only a link on the clipboard reads as copied.
  void show_invite_result(std::string_view link, std::string_view note, bool copied);

  // ---- what tests and pictures read
  float get_backdrop_amount() const { return _amount; }
  float get_opacity() const;
  double get_feedback_left() const { return _feedback_left; }
  MenuSettings* get_settings_window() const;

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _unhandled_input(const eng::InputEvent& event) override;

 private:
  template <class T>
  T* _find(const char* name, bool required = true);
  void _reset_invite_feedback();
  void _fade(float target, double duration);
  void _set_amount(float amount);
  void _on_settings_pressed();
  void _on_settings_closed();
  void _press(eng::Signal<>& request);

  bool _open = false;
  bool _net_mode = false;
  eng::Ref<PlayerProfile> _profile;
  std::string _scene_caption;
  std::string _scene_invite_text;
  eng::Color _scene_record_color{1.0f, 1.0f, 1.0f};
  double _feedback_left = 0.0;
  float _amount = 0.0f;
  eng::Ref<eng::Tween> _fade_tween;

  eng::Weak<eng::ColorRect> _backdrop;
  std::shared_ptr<eng::CanvasMaterial> _backdrop_material;
  eng::Weak<eng::Control> _root;
  eng::Weak<eng::Control> _center;
  eng::Weak<eng::Label> _kicker, _caption, _value, _record, _invite_hint;
  eng::Weak<eng::BaseButton> _resume, _settings, _restart, _exit;
  eng::Weak<eng::Button> _invite;
  eng::Weak<eng::Node> _settings_node;
  MenuSettings* _settings_window = nullptr;  // the same node, while it lives
};
