/*
 * Fills an input map with the game's named actions, building a new event object for each key or
 * button and attaching it through one local helper.
 */
#include "scripts/game_actions.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/input_event.h"
#include "engine/core/input_map.h"

namespace {

eng::InputEventRef key(eng::Key k) { return std::make_shared<eng::InputEventKey>(k); }
eng::InputEventRef button(eng::MouseButton b) {
  return std::make_shared<eng::InputEventMouseButton>(b);
}

}  // namespace

void bind_game_actions(eng::InputMap& map) {
  using eng::Key;
  using eng::MouseButton;
  // The action is added before its events because they attach to it by name. Several events in one
  // list are alternatives: any of the three crouch keys triggers it.
  const auto bind = [&map](std::string_view action,
                           std::initializer_list<eng::InputEventRef> events) {
    map.add_action(action);
    for (const eng::InputEventRef& e : events) map.action_add_event(action, e);
  };
  bind("move_forward", {key(Key::W)});
  bind("move_back", {key(Key::S)});
  bind("move_left", {key(Key::A)});
  bind("move_right", {key(Key::D)});
  bind("jump", {key(Key::Space)});
  bind("crouch", {key(Key::C), key(Key::LeftCtrl), key(Key::RightCtrl)});
  bind("toggle_view", {key(Key::V)});
  bind("aim", {button(MouseButton::Right)});
  bind("fire", {button(MouseButton::Left)});
  bind("reload", {key(Key::R)});
  // Index i pairs with the action numbered i + 1, so i = 0 puts weapon_1 on Num1 and i = 8 puts
  // weapon_9 on Num9.
  static constexpr Key kDigits[] = {Key::Num1, Key::Num2, Key::Num3, Key::Num4, Key::Num5,
                                    Key::Num6, Key::Num7, Key::Num8, Key::Num9};
  for (int i = 0; i < 9; ++i) bind("weapon_" + std::to_string(i + 1), {key(kDigits[i])});
  bind("weapon_next", {button(MouseButton::WheelDown)});
  bind("weapon_prev", {button(MouseButton::WheelUp)});
  bind("scoreboard", {key(Key::Tab)});
}
