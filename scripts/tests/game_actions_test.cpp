/*
 * Binds the game's actions onto a default input map and checks the result from both sides: which
 * action each key or mouse button triggers, and which actions the map lists. The tests work on
 * their own InputMap values, built with make_default and then passed to bind_game_actions. The
 * second test compares copies of the action list taken before the first binding, after it and
 * after a repeat.
 */
#include "scripts/game_actions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/core/input_map.h"

namespace {

using eng::InputEventKey;
using eng::InputEventMouseButton;
using eng::InputMap;
using eng::Key;
using eng::MouseButton;

struct BindingCase {
  std::shared_ptr<eng::InputEvent> event;
  const char* action;
};

TEST(GameActionsTest, KeysAndButtonsDriveTheGameActions) {
  InputMap map = InputMap::make_default();
  bind_game_actions(map);
  const auto key = [](Key k) { return std::make_shared<InputEventKey>(k); };
  const auto button = [](MouseButton b) { return std::make_shared<InputEventMouseButton>(b); };
  const BindingCase cases[] = {
      {key(Key::W), "move_forward"},
      {key(Key::S), "move_back"},
      {key(Key::A), "move_left"},
      {key(Key::D), "move_right"},
      {key(Key::Space), "jump"},
      {key(Key::C), "crouch"},
      {key(Key::LeftCtrl), "crouch"},
      {key(Key::RightCtrl), "crouch"},
      {key(Key::V), "toggle_view"},
      {button(MouseButton::Right), "aim"},
      {button(MouseButton::Left), "fire"},
      {key(Key::R), "reload"},
      {key(Key::Num1), "weapon_1"},
      {key(Key::Num5), "weapon_5"},
      {key(Key::Num9), "weapon_9"},
      {button(MouseButton::WheelDown), "weapon_next"},
      {button(MouseButton::WheelUp), "weapon_prev"},
      {key(Key::Tab), "scoreboard"},
  };
  for (const BindingCase& c : cases) {
    EXPECT_TRUE(map.event_is_action(*c.event, c.action)) << c.action;
    // No other game action answers the same input.
    for (const std::string& other : map.get_actions()) {
      // rfind with position 0 matches only at the start of the name, so this skips the interface
      // actions. They may share an input with a game action, as Space does for ui_accept and jump.
      if (other == c.action || other.rfind("ui_", 0) == 0) continue;
      EXPECT_FALSE(map.event_is_action(*c.event, other)) << c.action << " / " << other;
    }
  }
  EXPECT_FALSE(map.has_action("weapon_0"));
  EXPECT_FALSE(map.event_is_action(InputEventKey(Key::Num0), "weapon_9"));
}

TEST(GameActionsTest, TheInterfaceActionsStayAndBindingTwiceChangesNothing) {
  InputMap map = InputMap::make_default();
  const std::vector<InputMap::Action> interface = map.actions();
  bind_game_actions(map);
  const std::vector<InputMap::Action> once = map.actions();
  bind_game_actions(map);
  // Stops the test on a size mismatch, because the loop below indexes both lists with the same i.
  ASSERT_EQ(map.actions().size(), once.size());
  for (std::size_t i = 0; i < once.size(); ++i) {
    EXPECT_EQ(map.actions()[i].name, once[i].name);
    EXPECT_EQ(map.actions()[i].events.size(), once[i].events.size()) << once[i].name;
  }
  // Comparing by index also requires the interface actions to keep their places at the front, with
  // the game actions added behind them.
  for (std::size_t i = 0; i < interface.size(); ++i) {
    EXPECT_EQ(once[i].name, interface[i].name);
    EXPECT_EQ(once[i].events.size(), interface[i].events.size()) << interface[i].name;
  }
  // Space both accepts in the menus and jumps in a battle.
  EXPECT_TRUE(map.event_is_action(InputEventKey(Key::Space), "ui_accept"));
  EXPECT_TRUE(map.event_is_action(InputEventKey(Key::Space), "jump"));
}

}  // namespace
