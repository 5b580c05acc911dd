/*
 * Turns platform events and calls from code into held actions and their press and release edges.
 * Each action keeps the list of sources holding it, and the moments when that list fills and
 * empties are stamped with the current frame and tick numbers. Edges are not cleared after use:
 * queries compare the stamps with the counters, so advancing a counter is what ends an edge. The
 * loop therefore has to begin a frame before parsing its events and bracket each fixed step with
 * the begin and end calls. Bindings are read from the input map at each event, so the map must
 * outlive this object.
 */
#include "engine/core/input.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// The kind sits above the low 16 bits and the key or button code within them, so sources of
// different kinds cannot collide: key W is 65536 + 26, the left button 131072 + 1.
constexpr std::uint32_t kKeySource = 1u << 16;
constexpr std::uint32_t kButtonSource = 2u << 16;
constexpr std::uint32_t kCodeSource = 3u << 16;
constexpr std::uint32_t kActionEventSource = 4u << 16;

}  // namespace

Input::Input(InputMap& map) : map_(&map) {}

Input& Input::get() {
  static Input input(InputMap::get());
  return input;
}

void Input::begin_frame() { ++frame_; }

void Input::begin_physics_tick() { in_tick_ = true; }

void Input::end_physics_tick() {
  in_tick_ = false;
  // The counter moves at the end of a step, so events arriving between steps carry the number of
  // the next one. After step 7 it reads 8, a press is stamped 8, and step 8 sees it.
  ++tick_;
}

const Input::ActionState* Input::state(std::string_view action) const {
  const auto it = actions_.find(action);
  return it != actions_.end() ? &it->second : nullptr;
}

// A new entry starts with kNever stamps, so it shows no edge even at frame 0.
Input::ActionState& Input::state_for(std::string_view action) {
  auto it = actions_.find(action);
  if (it == actions_.end()) it = actions_.emplace(std::string(action), ActionState{}).first;
  return it->second;
}

void Input::hold(std::string_view action, Source source) {
  ActionState& s = state_for(action);
  // A source counts once, so a repeated press still needs a single release.
  if (std::find(s.held_by.begin(), s.held_by.end(), source) != s.held_by.end()) return;
  // Only the first source makes an edge: with W and Up bound to one action, pressing Up while W is
  // held is no new press, and letting go of W alone is no release.
  if (s.held_by.empty()) {
    s.pressed_frame = frame_;
    s.pressed_tick = tick_;
  }
  s.held_by.push_back(source);
}

void Input::let_go(std::string_view action, Source source) {
  const auto it = actions_.find(action);
  if (it == actions_.end()) return;
  ActionState& s = it->second;
  const auto held = std::find(s.held_by.begin(), s.held_by.end(), source);
  // A key-up whose hold was already dropped, by action_release for instance, makes no second
  // release edge.
  if (held == s.held_by.end()) return;
  s.held_by.erase(held);
  if (s.held_by.empty()) {
    s.released_frame = frame_;
    s.released_tick = tick_;
  }
}

void Input::release_state(ActionState& s) {
  if (s.held_by.empty()) return;
  s.held_by.clear();
  s.released_frame = frame_;
  s.released_tick = tick_;
}

void Input::parse_event(const InputEvent& event) {
  if (event.is_echo()) return;

  Source source = 0;
  switch (event.kind()) {
    case InputEvent::Kind::Key: {
      const auto& k = static_cast<const InputEventKey&>(event);
      const auto code = static_cast<std::size_t>(k.physical_keycode);
      // Raw state is kept for unbound keys too; a code outside the bitset skips it but can still
      // drive actions.
      if (code < keys_.size()) keys_[code] = k.pressed;
      source = kKeySource | static_cast<std::uint32_t>(code);
      break;
    }
    case InputEvent::Kind::MouseButton: {
      const auto& b = static_cast<const InputEventMouseButton&>(event);
      const std::uint32_t bit = mouse_button_bit(b.button_index);
      mouse_buttons_ = b.pressed ? (mouse_buttons_ | bit) : (mouse_buttons_ & ~bit);
      mouse_position_ = b.position;
      source = kButtonSource | static_cast<std::uint32_t>(b.button_index);
      break;
    }
    case InputEvent::Kind::MouseMotion:
      mouse_position_ = static_cast<const InputEventMouseMotion&>(event).position;
      return;
    case InputEvent::Kind::Action: {
      const auto& a = static_cast<const InputEventAction&>(event);
      // An action event names its action directly, so it does not go through the binding loop
      // below.
      if (!map_->has_action(a.action)) return;
      if (a.pressed) {
        hold(a.action, kActionEventSource);
      } else {
        let_go(a.action, kActionEventSource);
      }
      return;
    }
    default:
      return;
  }

  // There is no early exit, because one key may be bound to several actions.
  for (const InputMap::Action& action : map_->actions()) {
    const bool bound = std::any_of(action.events.begin(), action.events.end(),
                                   [&](const InputEventRef& e) { return event.is_match(*e); });
    if (!bound) continue;
    if (event.is_pressed()) {
      hold(action.name, source);
    } else {
      let_go(action.name, source);
    }
  }
}

void Input::release_all() {
  // The entries stay, since their release stamps must still be readable afterwards.
  for (auto& [name, s] : actions_) release_state(s);
  keys_.reset();
  mouse_buttons_ = 0;
}

void Input::reset() {
  // Stamps left from before could match the restarted counters and show false edges, so the
  // entries go too.
  actions_.clear();
  keys_.reset();
  mouse_buttons_ = 0;
  mouse_position_ = Vector2(0.0f);
  frame_ = 0;
  tick_ = 0;
  in_tick_ = false;
}

bool Input::is_action_pressed(std::string_view action) const {
  const ActionState* s = state(action);
  return s != nullptr && !s->held_by.empty();
}

bool Input::is_action_just_pressed(std::string_view action) const {
  const ActionState* s = state(action);
  if (s == nullptr) return false;
  // The action need not still be held: a press and release within one frame make both edges true
  // for that frame.
  return in_tick_ ? s->pressed_tick == tick_ : s->pressed_frame == frame_;
}

bool Input::is_action_just_released(std::string_view action) const {
  const ActionState* s = state(action);
  if (s == nullptr) return false;
  return in_tick_ ? s->released_tick == tick_ : s->released_frame == frame_;
}

Vector2 Input::get_vector(std::string_view negative_x, std::string_view positive_x,
                          std::string_view negative_y, std::string_view positive_y,
                          float deadzone) const {
  if (deadzone < 0.0f) {
    deadzone =
        0.25f * (map_->action_get_deadzone(negative_x) + map_->action_get_deadzone(positive_x) +
                 map_->action_get_deadzone(negative_y) + map_->action_get_deadzone(positive_y));
  }
  const Vector2 v(get_action_strength(positive_x) - get_action_strength(negative_x),
                  get_action_strength(positive_y) - get_action_strength(negative_y));
  const float length = std::sqrt(v.x * v.x + v.y * v.y);
  // This must precede the division below: past both tests the dead zone is less than a length of
  // at most 1, so 1 - deadzone is above zero. With a dead zone of 0 it also keeps a zero length
  // from dividing.
  if (length <= deadzone) return Vector2(0.0f);
  // Two held directions give (1, 1), about 1.414 long, which becomes about (0.707, 0.707).
  if (length > 1.0f) return v / length;
  // Rescale so the output starts at 0 at the dead zone's edge and reaches 1 at full input.
  return v * ((length - deadzone) / (1.0f - deadzone) / length);
}

void Input::action_press(std::string_view action) {
  if (map_->has_action(action)) hold(action, kCodeSource);
}

// The map is not asked, so an action erased from it while held can still be released. A key that
// is still down does not press the action again, as its echoes are ignored.
void Input::action_release(std::string_view action) {
  const auto it = actions_.find(action);
  if (it != actions_.end()) release_state(it->second);
}

bool Input::is_action_pressed(const InputEvent& event, std::string_view action,
                              bool allow_echo) const {
  return event.is_pressed() && (allow_echo || !event.is_echo()) &&
         map_->event_is_action(event, action);
}

bool Input::is_action_released(const InputEvent& event, std::string_view action) const {
  if (event.is_pressed()) return false;
  const InputEvent::Kind k = event.kind();
  // Motion, drag and text events also report not pressed, so that alone does not make a release.
  const bool can_release = k == InputEvent::Kind::Key || k == InputEvent::Kind::MouseButton ||
                           k == InputEvent::Kind::Action;
  return can_release && map_->event_is_action(event, action);
}

bool Input::is_key_pressed(Key key) const {
  const auto code = static_cast<std::size_t>(key);
  return code < keys_.size() && keys_[code];
}

}  // namespace eng
