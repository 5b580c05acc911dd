/*
 * Shows a menu layer over the match, fades it in and out, and passes the player's choices on as
 * signals; resuming, restarting and leaving are up to whoever listens. _open is the logical state
 * and changes at once, while the layer stays visible until the closing fade ends, so the buttons
 * and the cancel key test _open rather than visibility. Both ways of opening go through
 * open_score, and both directions of the fade through _fade. _ready must come before setup, which
 * can hand the profile only to a settings window already found. Invite feedback runs on a
 * countdown in _process.
 */
#include "scripts/pause_menu.h"

#include <algorithm>

#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/core/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_material.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/label.h"
#include "scripts/menu_settings.h"
#include "scripts/player_profile.h"

namespace {

using eng::Color;

// At or below this amount the backdrop is hidden altogether instead of being drawn with no effect.
constexpr float BACKDROP_HIDDEN = 0.001f;

void set_text(const eng::Weak<eng::Label>& label, std::string text) {
  if (eng::Label* l = label.get()) l->set_text(std::move(text));
}

}  // namespace

PauseMenu::PauseMenu(std::string name) : eng::CanvasLayer(std::move(name)) {
  // Fades, the cancel key and the invite countdown have to keep running while the tree is paused.
  set_process_mode(ProcessMode::ALWAYS);
}

PauseMenu::~PauseMenu() = default;

// A node of the wrong type counts as missing. A missing required node is logged, and null is
// returned either way, so each user tests its pointer.
template <class T>
T* PauseMenu::_find(const char* name, bool required) {
  T* node = dynamic_cast<T*>(find_child(name));
  if (node == nullptr && required)
    eng::log_error(eng::sprintf("PauseMenu: в сцене нет узла «%s».", name));
  return node;
}

void PauseMenu::_ready() {
  _backdrop = _find<eng::ColorRect>("Backdrop");
  _root = _find<eng::Control>("Root");
  _center = _find<eng::Control>("Center");
  _kicker = _find<eng::Label>("Kicker");
  _caption = _find<eng::Label>("KillsCaption");
  _value = _find<eng::Label>("KillsValue");
  _record = _find<eng::Label>("RecordLabel");
  _resume = _find<eng::BaseButton>("ResumeButton");
  _settings = _find<eng::BaseButton>("SettingsButton");
  _restart = _find<eng::BaseButton>("RestartButton");
  _invite = _find<eng::Button>("InviteButton");
  _exit = _find<eng::BaseButton>("ExitButton");
  _invite_hint = _find<eng::Label>("InviteHint");
  // The settings window belongs to the lobby's screens; without it the button does nothing.
  if (eng::Node* node = find_child("SettingsWindow")) {
    if (auto* window = dynamic_cast<MenuSettings*>(node)) {
      // The node is kept beside the typed pointer because get_settings_window uses it to tell
      // whether the window still exists.
      _settings_node = node;
      _settings_window = window;
      window->closed.connect(this, [this] { _on_settings_closed(); });
      window->settings_changed.connect(this, [this] { settings_changed.emit(); });
    }
  }

  // What the scene supplies is saved before anything overwrites it. This has to precede
  // set_net_mode below, which already writes the saved invite text back to the button.
  if (eng::Label* c = _caption.get()) _scene_caption = c->get_text();
  if (eng::Button* b = _invite.get()) _scene_invite_text = b->get_text();
  if (eng::Label* r = _record.get()) _scene_record_color = r->get_theme_color("font_color");
  if (eng::ColorRect* backdrop = _backdrop.get()) _backdrop_material = backdrop->get_material();

  if (eng::BaseButton* b = _resume.get())
    b->pressed.connect(this, [this] { _press(resume_requested); });
  if (eng::BaseButton* b = _restart.get())
    b->pressed.connect(this, [this] { _press(restart_requested); });
  if (eng::BaseButton* b = _exit.get())
    b->pressed.connect(this, [this] { _press(exit_requested); });
  if (eng::Button* b = _invite.get())
    b->pressed.connect(this, [this] {
      if (_net_mode) _press(invite_requested);
    });
  if (eng::BaseButton* b = _settings.get())
    b->pressed.connect(this, [this] { _on_settings_pressed(); });

  // The starting state is offline, transparent and hidden, so the first opening fades in from
  // zero.
  set_net_mode(false);
  _set_amount(0.0f);
  if (eng::Control* root = _root.get()) root->set_modulate(Color(1.0f, 1.0f, 1.0f, 0.0f));
  hide();
}

MenuSettings* PauseMenu::get_settings_window() const {
  return _settings_node.get() != nullptr ? _settings_window : nullptr;
}

float PauseMenu::get_opacity() const {
  const eng::Control* root = _root.get();
  return root != nullptr ? root->get_modulate().a : 0.0f;
}

void PauseMenu::_press(eng::Signal<>& request) {
  // The buttons can still be clicked during the closing fade; such late presses are dropped here.
  if (_open) request.emit();
}

void PauseMenu::setup(eng::Ref<PlayerProfile> profile) {
  _profile = std::move(profile);
  // Without a profile the window is not set up, and _on_settings_pressed then refuses to open it.
  if (MenuSettings* window = get_settings_window(); window != nullptr && _profile)
    window->setup(_profile);
}

void PauseMenu::set_net_mode(bool enabled) {
  _net_mode = enabled;
  // Restart and invite stand in for each other: the first shows offline, the second in a network
  // match.
  if (eng::BaseButton* b = _restart.get()) b->set_visible(!enabled);
  if (eng::Button* b = _invite.get()) b->set_visible(enabled);
  _reset_invite_feedback();
}

void PauseMenu::_reset_invite_feedback() {
  // Stops the countdown too, so _process has nothing left to restore.
  _feedback_left = 0.0;
  if (eng::Button* b = _invite.get()) b->set_text(_scene_invite_text);
  if (eng::Label* hint = _invite_hint.get()) hint->hide();
}

// ---- opening and closing -------------------------------------------------------------------

void PauseMenu::open(int kills, int best_kills, bool new_record, std::string_view arena_title) {
  // Kills are one kind of score: the scene's own caption is used, and a new record replaces the
  // best count and takes the accent colour.
  open_score(_scene_caption, std::to_string(kills),
             new_record ? std::string("Новый рекорд!") : eng::sprintf("Рекорд: %d", best_kills),
             new_record, arena_title);
}

void PauseMenu::open_score(std::string_view caption, std::string_view value,
                           std::string_view record, bool highlight, std::string_view arena_title) {
  _open = true;
  _reset_invite_feedback();
  std::string kicker = _net_mode ? "СЕТЕВОЙ БОЙ ИДЁТ" : "БОЙ ПРИОСТАНОВЛЕН";
  if (!arena_title.empty()) kicker += "  ·  " + eng::to_upper(arena_title);
  set_text(_kicker, std::move(kicker));
  set_text(_caption, std::string(caption));
  set_text(_value, std::string(value));
  set_text(_record, std::string(record));
  if (eng::Label* r = _record.get())
    r->add_theme_color_override("font_color", highlight ? accent_color : _scene_record_color);
  // Only a hidden menu starts from zero. Reopened during its closing fade, it is still visible and
  // brightens from the opacity it has reached.
  if (!is_visible()) {
    if (eng::Control* root = _root.get()) root->set_modulate(Color(1.0f, 1.0f, 1.0f, 0.0f));
    _set_amount(0.0f);
  }
  show();
  _fade(1.0f, fade_in_time);
  if (eng::BaseButton* b = _resume.get()) b->grab_focus_deferred();
}

void PauseMenu::close() {
  if (!_open) return;
  // Cleared before the window closes: with _open still set, _on_settings_closed would ask for
  // focus on the settings button of a menu that is going away.
  _open = false;
  if (MenuSettings* window = get_settings_window()) window->close();
  // The settings window may have been covering for the centre, which must be back for the next
  // opening.
  if (eng::Control* center = _center.get()) center->show();
  if (eng::Control* root = _root.get()) {
    eng::CanvasViewport* ui = root->get_viewport();
    eng::Control* focus = ui != nullptr ? ui->get_focus_owner() : nullptr;
    // Focus is given up only if it lies inside this menu; a control elsewhere in the viewport
    // keeps it.
    if (focus != nullptr && is_ancestor_of(focus)) focus->release_focus();
  }
  _fade(0.0f, fade_out_time);
}

void PauseMenu::_set_amount(float amount) {
  // Remembered as the starting point for the next backdrop fade.
  _amount = amount;
  if (_backdrop_material) _backdrop_material->set_shader_parameter("amount", amount);
  if (eng::ColorRect* b = _backdrop.get()) b->set_visible(amount > BACKDROP_HIDDEN);
}

void PauseMenu::_fade(float target, double duration) {
  // An older fade would go on writing the same values. The new one starts from the current ones,
  // so closing at opacity 0.6 runs from 0.6 to 0, over the full duration.
  if (_fade_tween) _fade_tween->kill();
  _fade_tween = create_tween();
  // The contents and the backdrop fade together; chain() below makes the hiding wait for both.
  _fade_tween->set_parallel();
  _fade_tween->set_trans(eng::Tween::Trans::SINE).set_ease(eng::Tween::Ease::OUT);
  if (eng::Control* root = _root.get())
    _fade_tween->tween_property(
        root, [root] { return root->get_modulate().a; },
        [root](float a) { root->set_modulate(Color(1.0f, 1.0f, 1.0f, a)); }, target, duration);
  _fade_tween->tween_method(
      this, [this](float a) { _set_amount(a); }, _amount, target, duration);
  if (target < 0.5f)
    _fade_tween->chain().tween_callback(this, [this] {
      // Tested again when the fade ends, so a menu that is open by then stays visible.
      if (!_open) hide();
    });
}

// ---- settings and the cancel key ----------------------------------------------------------

void PauseMenu::_on_settings_pressed() {
  MenuSettings* window = get_settings_window();
  if (!_open || window == nullptr || !_profile) return;
  // The menu's centre gives way to the settings window and returns in _on_settings_closed.
  if (eng::Control* center = _center.get()) center->hide();
  window->open();
}

void PauseMenu::_on_settings_closed() {
  if (eng::Control* center = _center.get()) center->show();
  if (eng::BaseButton* b = _settings.get(); b != nullptr && _open) b->grab_focus_deferred();
}

void PauseMenu::_unhandled_input(const eng::InputEvent& event) {
  // Echoes are ignored, so holding the key down asks once.
  if (!_open || !event.is_pressed() || event.is_echo()) return;
  if (!eng::InputMap::get().event_is_action(event, "ui_cancel")) return;
  // Marked as handled before the signal, so the press that resumes the match does not go on to
  // another handler. The menu does not close itself here; that is left to the listener.
  get_tree()->set_input_as_handled();
  resume_requested.emit();
}

// ---- invites ------------------------------------------------------------------------------

void PauseMenu::show_invite_result(std::string_view link, std::string_view note, bool copied) {
  // Only a link the clipboard took reads as copied; the hint shows it either way, so it can be
  // typed or copied by hand.
  const bool on_clipboard = copied && !link.empty();
  if (eng::Button* b = _invite.get())
    b->set_text(on_clipboard ? "ССЫЛКА СКОПИРОВАНА ✓" : "НЕ УДАЛОСЬ СКОПИРОВАТЬ");
  std::string hint;
  // Without a link the hint is the note, or a general message when the note is empty too. With
  // both, the note goes on a second line under the link.
  if (link.empty())
    hint =
        note.empty() ? std::string("Нет связи с сервером — попробуйте позже") : std::string(note);
  else
    hint = note.empty() ? std::string(link) : std::string(link) + "\n" + std::string(note);
  set_text(_invite_hint, std::move(hint));
  if (eng::Label* h = _invite_hint.get()) h->show();
  // A repeated invite starts the countdown afresh.
  _feedback_left = invite_feedback_time;
}

void PauseMenu::_process(double delta) {
  if (_feedback_left <= 0.0) return;
  _feedback_left -= delta;
  // With 0.010 s left, a frame of 0.016 s overshoots to -0.006, which is set to zero, and the
  // button gets its own text back. The hint stays up, so the link can still be read, until
  // _reset_invite_feedback hides it at the next opening or mode change.
  if (_feedback_left <= 0.0) {
    _feedback_left = 0.0;
    if (eng::Button* b = _invite.get()) b->set_text(_scene_invite_text);
  }
}
