/*
 * Keeps the list of named actions with their dead zones and bound events, and answers whether an
 * event belongs to an action. Lookups go by name through one linear search. Bindings are compared
 * with is_match, so what counts is the key or button, not the object or its pressed state. Apart
 * from adding, calls that name an unknown action change nothing and get a default or empty answer,
 * so an action must be added before events are bound to it.
 */
#include "engine/core/input_map.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace eng {

namespace {

// action_get_events returns a reference, so an unknown action needs a lasting empty list to refer
// to.
const std::vector<InputEventRef> kNoEvents;

bool bound(const InputMap::Action& a, const InputEvent& event) {
  return std::any_of(a.events.begin(), a.events.end(),
                     [&](const InputEventRef& e) { return event.is_match(*e); });
}

InputEventRef key(Key k) { return std::make_shared<InputEventKey>(k); }

}  // namespace

InputMap& InputMap::get() {
  static InputMap map = make_default();
  return map;
}

InputMap InputMap::make_default() {
  InputMap m;
  const auto bind = [&m](std::string_view action, std::initializer_list<InputEventRef> events) {
    m.add_action(action);
    for (const InputEventRef& e : events) m.action_add_event(action, e);
  };
  bind("ui_cancel", {key(Key::Escape)});
  bind("ui_accept", {key(Key::Enter), key(Key::KpEnter), key(Key::Space)});
  bind("ui_left", {key(Key::Left)});
  bind("ui_right", {key(Key::Right)});
  bind("ui_up", {key(Key::Up)});
  bind("ui_down", {key(Key::Down)});
  return m;
}

// The pointer goes into actions_, so it must not be kept across adding or erasing an action.
const InputMap::Action* InputMap::find(std::string_view action) const {
  for (const Action& a : actions_) {
    if (a.name == action) return &a;
  }
  return nullptr;
}

InputMap::Action* InputMap::find(std::string_view action) {
  // The const can be cast away because this overload runs on a non-const map.
  return const_cast<Action*>(std::as_const(*this).find(action));
}

void InputMap::add_action(std::string_view action, float deadzone) {
  // An action that already exists keeps its dead zone and events.
  if (find(action) == nullptr) actions_.push_back(Action{std::string(action), deadzone, {}});
}

void InputMap::erase_action(std::string_view action) {
  std::erase_if(actions_, [&](const Action& a) { return a.name == action; });
}

std::vector<std::string> InputMap::get_actions() const {
  std::vector<std::string> names;
  names.reserve(actions_.size());
  for (const Action& a : actions_) names.push_back(a.name);
  return names;
}

float InputMap::action_get_deadzone(std::string_view action) const {
  const Action* a = find(action);
  return a != nullptr ? a->deadzone : kDefaultDeadzone;
}

void InputMap::action_set_deadzone(std::string_view action, float deadzone) {
  if (Action* a = find(action)) a->deadzone = deadzone;
}

const std::vector<InputEventRef>& InputMap::action_get_events(std::string_view action) const {
  const Action* a = find(action);
  return a != nullptr ? a->events : kNoEvents;
}

void InputMap::action_add_event(std::string_view action, InputEventRef event) {
  Action* a = find(action);
  // The null test must come before the event is dereferenced. Refusing a match keeps a key from
  // being listed twice, so erasing one entry is enough to unbind it.
  if (a == nullptr || event == nullptr || bound(*a, *event)) return;
  a->events.push_back(std::move(event));
}

bool InputMap::action_has_event(std::string_view action, const InputEvent& event) const {
  const Action* a = find(action);
  return a != nullptr && bound(*a, event);
}

void InputMap::action_erase_event(std::string_view action, const InputEvent& event) {
  if (Action* a = find(action)) {
    const auto it = std::find_if(a->events.begin(), a->events.end(),
                                 [&](const InputEventRef& e) { return event.is_match(*e); });
    if (it != a->events.end()) a->events.erase(it);
  }
}

void InputMap::action_erase_events(std::string_view action) {
  if (Action* a = find(action)) a->events.clear();
}

bool InputMap::event_is_action(const InputEvent& event, std::string_view action) const {
  // An action event matches by name without being bound, provided that the action exists.
  if (const auto* ae = event.as<InputEventAction>())
    return ae->action == action && has_action(action);
  const Action* a = find(action);
  return a != nullptr && bound(*a, event);
}

}  // namespace eng
