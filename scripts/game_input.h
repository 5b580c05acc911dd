#pragma once
// GameInput: class-level input state shared by the battle, the touch controls and the menus.
// It decides whether the game is steered by keyboard and mouse or by the on-screen touch
// interface, says whether a battle takes input now, and carries the touch stick and look
// values from the touch controls to the player. No instances; the state lives for the run.
//
// The profile's mobile_ui picks the mode. In AUTO the interface follows the last real input:
// a touch turns it on, a mouse click turns it off again (never on phones and tablets, and not
// within MOUSE_AFTER_TOUCH_MS of a touch, when the click is most likely the touch's echo).
// While the touch interface is on, no input action answers the left mouse button: the touch
// controls press the battle actions themselves.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/core/math.h"
#include "engine/core/signal.h"

class GameInput {
 public:
  enum MobileUi : int { AUTO = 0, ON = 1, OFF = 2 };
  static constexpr std::array<std::string_view, 3> MOBILE_UI_NAMES{"Авто", "Вкл", "Выкл"};
  static constexpr std::int64_t MOUSE_AFTER_TOUCH_MS = 600;

  struct Events {
    eng::Signal<bool> changed;  // (touch_ui) after every switch of the interface
  };

  static inline bool touch_ui = false;     // the touch interface is in force
  static inline bool battle = false;       // a battle takes input (set by the game controller)
  static inline bool touchscreen = false;  // a touchscreen is known to exist
  // The touch stick: x to the right, y backward, length up to 1 (touch controls -> player).
  static inline eng::Vector2 touch_move{0.0f, 0.0f};
  static inline Events events;

  // A phone or tablet app, or a browser on one.
  static bool is_mobile_platform();
  // The settings pass: the first call also detects the touchscreen and seeds the automatic
  // choice with it; the mode is clamped to AUTO..OFF.
  static void set_mobile_ui(int mode);
  // ON: true, OFF: false, otherwise the automatic choice.
  static bool resolves_to_touch(int mode);
  // A real touch or drag, or a mouse press the platform made from a touch.
  static void note_touch();
  // A press of a real mouse button.
  static void note_mouse_click();
  // What one raw input event tells the automatic choice: a touch or drag that the platform did
  // not make from the mouse is a touch; a mouse button press is a touch when the platform made
  // it from one, else a mouse click. Every handler that may swallow pointer events calls it
  // before it does, so the switch hears each event whatever order the handlers run in.
  static void note_input_event(const eng::InputEvent& event);
  // The gate of every battle input: the mouse is captured, or the touch interface is on in a
  // battle.
  static bool is_live();

  // Swipe steps in fractions of the touch area's height; the player takes the sum per frame.
  static void add_touch_look(eng::Vector2 delta) { _touch_look += delta; }
  static eng::Vector2 take_touch_look();
  static void clear_touch();

  // Back to the state at start-up; restores removed bindings and drops every listener.
  static void reset_for_tests();

 private:
  struct UnboundBinding {
    std::string action;
    eng::InputEventRef event;
  };

  static void _update_switch();
  // Each returns the actions whose bindings it changed.
  static std::vector<std::string> _unbind_left_mouse();
  static std::vector<std::string> _rebind_left_mouse();

  static inline int _mode = AUTO;
  static inline bool _auto_touch = false;
  static inline bool _configured = false;
  static inline std::int64_t _last_touch_ms = -100000;  // long ago
  static inline eng::Vector2 _touch_look{0.0f, 0.0f};
  static inline std::vector<UnboundBinding> _unbound;
};
