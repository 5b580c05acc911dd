/*
 * Turns raw pointer events and the chosen mode into one answer, touch_ui, and keeps the left-mouse
 * bindings in step with it. Events feed the automatic choice; _update_switch then resolves the
 * mode and, when the answer differs, swaps the bindings, releases the affected actions, clears the
 * touch values and tells the listeners. The state is static, so all callers share it.
 */
#include "scripts/game_input.h"

#include <algorithm>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_map.h"
#include "engine/core/os.h"

namespace {

std::int64_t now_ms() { return static_cast<std::int64_t>(eng::os().get_ticks_msec()); }

bool is_left_mouse(const eng::InputEvent& event) {
  const auto* button = event.as<eng::InputEventMouseButton>();
  return button != nullptr && button->button_index == eng::MouseButton::Left;
}

}  // namespace

bool GameInput::is_mobile_platform() {
  const eng::OS& os = eng::os();
  return os.has_feature("mobile") || os.has_feature("web_android") || os.has_feature("web_ios");
}

void GameInput::set_mobile_ui(int mode) {
  // Detection runs once, so later settings passes keep what real input has since taught
  // _auto_touch.
  if (!_configured) {
    _configured = true;
    touchscreen = is_mobile_platform() || eng::DisplayServer::get().has_touchscreen();
    _auto_touch = touchscreen;
  }
  // An out-of-range setting lands on the nearest mode: 7 becomes OFF and -1 becomes AUTO.
  _mode = std::clamp(mode, static_cast<int>(AUTO), static_cast<int>(OFF));
  _update_switch();
}

bool GameInput::resolves_to_touch(int mode) {
  if (mode == ON) return true;
  if (mode == OFF) return false;
  return _auto_touch;
}

void GameInput::note_touch() {
  // Stamped even when touch is already on, since note_mouse_click measures its quiet period from
  // the latest touch.
  _last_touch_ms = now_ms();
  touchscreen = true;
  if (_auto_touch) return;
  _auto_touch = true;
  _update_switch();
}

void GameInput::note_mouse_click() {
  if (!_auto_touch || is_mobile_platform()) return;
  // After a touch at 10000 ms, clicks up to 10599 are ignored; one at 10600 switches back to the
  // mouse.
  if (now_ms() - _last_touch_ms < MOUSE_AFTER_TOUCH_MS) return;
  _auto_touch = false;
  _update_switch();
}

void GameInput::note_input_event(const eng::InputEvent& event) {
  switch (event.kind()) {
    case eng::InputEvent::Kind::ScreenTouch:
    case eng::InputEvent::Kind::ScreenDrag:
      if (!event.emulated) note_touch();
      return;
    case eng::InputEvent::Kind::MouseButton:
      if (!event.is_pressed()) return;
      if (event.emulated)
        note_touch();
      else
        note_mouse_click();
      return;
    default:
      return;
  }
}

bool GameInput::is_live() {
  return eng::DisplayServer::get().mouse_get_mode() == eng::MouseMode::Captured ||
         (touch_ui && battle);
}

eng::Vector2 GameInput::take_touch_look() {
  const eng::Vector2 look = _touch_look;
  _touch_look = eng::Vector2(0.0f);
  return look;
}

void GameInput::clear_touch() {
  touch_move = eng::Vector2(0.0f);
  _touch_look = eng::Vector2(0.0f);
}

void GameInput::_update_switch() {
  const bool on = resolves_to_touch(_mode);
  if (on == touch_ui) return;
  touch_ui = on;
  // An action held through a binding that just went away would never see its release.
  for (const std::string& action : on ? _unbind_left_mouse() : _rebind_left_mouse()) {
    eng::Input::get().action_release(action);
  }
  clear_touch();
  // Emitted last, so listeners find touch_ui, the bindings and the cleared touch values already in
  // their new state.
  events.changed.emit(on);
}

std::vector<std::string> GameInput::_unbind_left_mouse() {
  eng::InputMap& map = eng::InputMap::get();
  std::vector<std::string> touched;
  for (const eng::InputMap::Action& action : map.actions()) {
    for (const eng::InputEventRef& event : action.events) {
      if (is_left_mouse(*event)) _unbound.push_back({action.name, event});
    }
  }
  // Erasing waits for a second loop because it could alter the event lists the first one walks.
  // The reference held in _unbound keeps each event for _rebind_left_mouse.
  for (const UnboundBinding& b : _unbound) {
    map.action_erase_event(b.action, *b.event);
    if (std::find(touched.begin(), touched.end(), b.action) == touched.end())
      touched.push_back(b.action);
  }
  return touched;
}

std::vector<std::string> GameInput::_rebind_left_mouse() {
  eng::InputMap& map = eng::InputMap::get();
  std::vector<std::string> touched;
  for (UnboundBinding& b : _unbound) {
    // An action removed from the map in the meantime is skipped, and its saved binding is dropped
    // by the clear below.
    if (!map.has_action(b.action)) continue;
    map.action_add_event(b.action, std::move(b.event));
    if (std::find(touched.begin(), touched.end(), b.action) == touched.end())
      touched.push_back(b.action);
  }
  _unbound.clear();
  return touched;
}

void GameInput::reset_for_tests() {
  // Bindings go back directly rather than through _update_switch, so no changed signal is sent.
  _rebind_left_mouse();
  events.changed.disconnect_all();
  touch_ui = false;
  battle = false;
  touchscreen = false;
  touch_move = eng::Vector2(0.0f);
  _mode = AUTO;
  _auto_touch = false;
  _configured = false;
  _last_touch_ms = -100000;
  _touch_look = eng::Vector2(0.0f);
}
