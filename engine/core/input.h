#pragma once
// Held state of the input actions and their press and release edges.
//
// Edges are kept twice, because the game reads them at two rates:
// - per rendered frame: "just pressed" is true during the frame whose events pressed the action;
// - per physics tick: "just pressed" is true in the first fixed step after the press, however
//   many frames pass before that step and however many steps run in one frame. A press and a
//   release between two steps still shows as a press in the next step.
// Which of the two a query answers depends on where it is made: inside a fixed step (between
// begin_physics_tick and end_physics_tick) it answers per tick, elsewhere per frame.

#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/core/math.h"

namespace eng {

class Input {
 public:
  explicit Input(InputMap& map = InputMap::get());
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;

  // The process's input state, reading InputMap::get().
  static Input& get();

  InputMap& map() const { return *map_; }

  // --- driven by the frame loop ---
  // At the start of every rendered frame, before its events are parsed.
  void begin_frame();
  // Around every fixed physics step.
  void begin_physics_tick();
  void end_physics_tick();
  bool in_physics_tick() const { return in_tick_; }
  // Updates the held state from one platform event (echoes change nothing).
  void parse_event(const InputEvent& event);
  // Lets go of every key, button and action, with release edges (focus loss: no key-up arrives).
  void release_all();
  // Forgets everything, counters included.
  void reset();

  // --- actions ---
  bool is_action_pressed(std::string_view action) const;
  bool is_action_just_pressed(std::string_view action) const;
  bool is_action_just_released(std::string_view action) const;
  float get_action_strength(std::string_view action) const {
    return is_action_pressed(action) ? 1.0f : 0.0f;
  }
  // The planar vector (positive x minus negative x, positive y minus negative y): zero within
  // the dead zone, rescaled from its edge to 1 outside it, and never longer than 1, so a
  // diagonal is as fast as a straight line. A negative dead zone takes the mean of the four
  // actions' own.
  Vector2 get_vector(std::string_view negative_x, std::string_view positive_x,
                     std::string_view negative_y, std::string_view positive_y,
                     float deadzone = -1.0f) const;

  // Presses and releases by code take the same path as a bound key, so the edges work for
  // them too. A press holds until action_release; an unknown action is ignored.
  void action_press(std::string_view action);
  // Releases the action whatever holds it (keys, buttons, code).
  void action_release(std::string_view action);

  // Event tests: `event` is bound to `action` and presses (or releases) it. Auto-repeat echoes
  // count as presses only with allow_echo.
  bool is_action_pressed(const InputEvent& event, std::string_view action,
                         bool allow_echo = false) const;
  bool is_action_released(const InputEvent& event, std::string_view action) const;

  // --- raw state ---
  bool is_key_pressed(Key key) const;
  bool is_mouse_button_pressed(MouseButton button) const {
    return (mouse_buttons_ & mouse_button_bit(button)) != 0;
  }
  std::uint32_t mouse_button_mask() const { return mouse_buttons_; }
  // The pointer's last position in window pixels.
  Vector2 mouse_position() const { return mouse_position_; }

  std::uint64_t frame() const { return frame_; }
  std::uint64_t physics_tick() const { return tick_; }

 private:
  static constexpr std::uint64_t kNever = ~std::uint64_t{0};

  // What holds an action down: each bound key or button on its own, code, or action events.
  using Source = std::uint32_t;

  struct ActionState {
    std::vector<Source> held_by;
    std::uint64_t pressed_frame = kNever;
    std::uint64_t pressed_tick = kNever;
    std::uint64_t released_frame = kNever;
    std::uint64_t released_tick = kNever;
  };

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };

  const ActionState* state(std::string_view action) const;
  ActionState& state_for(std::string_view action);
  void hold(std::string_view action, Source source);
  void let_go(std::string_view action, Source source);
  void release_state(ActionState& s);

  InputMap* map_;
  std::unordered_map<std::string, ActionState, NameHash, std::equal_to<>> actions_;
  std::bitset<256> keys_;
  std::uint32_t mouse_buttons_ = 0;
  Vector2 mouse_position_{0.0f};
  std::uint64_t frame_ = 0;
  std::uint64_t tick_ = 0;
  bool in_tick_ = false;
};

}  // namespace eng
