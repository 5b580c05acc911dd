#pragma once
// Named input actions and the events bound to them. The map can be edited at run time: the
// touch interface unbinds the left mouse button from every action and binds it back later.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input_event.h"

namespace eng {

class InputMap {
 public:
  static constexpr float kDefaultDeadzone = 0.5f;

  struct Action {
    std::string name;
    float deadzone = kDefaultDeadzone;
    std::vector<InputEventRef> events;
  };

  // The process's map, holding the default actions until edited (the game adds its own).
  static InputMap& get();
  // The interface actions and their keys: "ui_cancel", "ui_accept", "ui_left", "ui_right",
  // "ui_up", "ui_down".
  static InputMap make_default();

  bool has_action(std::string_view action) const { return find(action) != nullptr; }
  // Adds an action without bindings; an existing action is left as it is.
  void add_action(std::string_view action, float deadzone = kDefaultDeadzone);
  void erase_action(std::string_view action);
  // Action names in the order they were added.
  std::vector<std::string> get_actions() const;
  const std::vector<Action>& actions() const { return actions_; }

  float action_get_deadzone(std::string_view action) const;
  void action_set_deadzone(std::string_view action, float deadzone);

  // Bound events in binding order; empty for an unknown action.
  const std::vector<InputEventRef>& action_get_events(std::string_view action) const;
  // Binds an event; nothing for an unknown action, a null event or an input already bound.
  void action_add_event(std::string_view action, InputEventRef event);
  bool action_has_event(std::string_view action, const InputEvent& event) const;
  // Unbinds the binding that matches `event` (same key, button or action).
  void action_erase_event(std::string_view action, const InputEvent& event);
  void action_erase_events(std::string_view action);

  // Whether `event` is bound to `action` (pressed or not).
  bool event_is_action(const InputEvent& event, std::string_view action) const;

  const Action* find(std::string_view action) const;

 private:
  Action* find(std::string_view action);

  std::vector<Action> actions_;  // few actions: a linear search beats hashing here
};

}  // namespace eng
