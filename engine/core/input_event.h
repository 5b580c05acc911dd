#pragma once
// Input events as the platform layer delivers them and as the input map binds them.
// Positions and motions are in window pixels; the GUI converts them to canvas coordinates.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.h"

namespace eng {

// Physical key codes: the key's place on the keyboard whatever the layout (a Russian layout
// still moves with the keys marked WASD). The values are the USB HID keyboard usages.
// clang-format off
enum class Key : std::uint16_t {
  None = 0,
  A = 4, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num1 = 30, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9, Num0,
  Enter = 40, Escape, Backspace, Tab, Space, Minus, Equal, LeftBracket, RightBracket, Backslash,
  Semicolon = 51, Apostrophe, Grave, Comma, Period, Slash, CapsLock,
  F1 = 58, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PrintScreen = 70, ScrollLock, Pause, Insert, Home, PageUp, Delete, End, PageDown,
  Right = 79, Left, Down, Up,
  NumLock = 83, KpDivide, KpMultiply, KpMinus, KpPlus, KpEnter,
  Kp1 = 89, Kp2, Kp3, Kp4, Kp5, Kp6, Kp7, Kp8, Kp9, Kp0, KpPeriod,
  NonUsBackslash = 100, Menu,
  LeftCtrl = 224, LeftShift, LeftAlt, LeftMeta, RightCtrl, RightShift, RightAlt, RightMeta,
};
// clang-format on

// Button indices; the wheel notches arrive as a press and a release of a wheel button.
enum class MouseButton : std::uint8_t {
  None = 0,
  Left,
  Right,
  Middle,
  WheelUp,
  WheelDown,
  WheelLeft,
  WheelRight,
  X1,
  X2,
};

// Bit of a button in a button mask.
constexpr std::uint32_t mouse_button_bit(MouseButton b) {
  return b == MouseButton::None ? 0u : 1u << (static_cast<unsigned>(b) - 1);
}

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

class InputEvent {
 public:
  enum class Kind : std::uint8_t {
    Key,
    MouseButton,
    MouseMotion,
    ScreenTouch,
    ScreenDrag,
    Action,
    Text
  };

  virtual ~InputEvent() = default;

  Kind kind() const { return kind_; }

  // Checked downcast without RTTI: `if (auto* mb = ev.as<InputEventMouseButton>())`.
  template <class T>
  const T* as() const {
    return kind_ == T::kKind ? static_cast<const T*>(this) : nullptr;
  }
  template <class T>
  T* as() {
    return kind_ == T::kKind ? static_cast<T*>(this) : nullptr;
  }

  virtual bool is_pressed() const { return false; }
  virtual bool is_echo() const { return false; }

  // Whether this event and `binding` name the same input (the same key, button or action),
  // whatever their pressed state: how the input map binds, finds and erases events.
  virtual bool is_match(const InputEvent& binding) const = 0;

  virtual std::unique_ptr<InputEvent> clone() const = 0;
  // A copy with its positions taken through `t` and its motions through t's linear part (the
  // GUI's window-to-canvas or canvas-to-control transform); events without positions copy as is.
  std::unique_ptr<InputEvent> xformed_by(const Transform2D& t) const;

  // Made by the platform from another kind of input: a mouse event made from a touch, or a
  // touch made from the mouse. Code that handles both kinds skips these to see each input once.
  bool emulated = false;

 protected:
  explicit InputEvent(Kind kind) : kind_(kind) {}
  InputEvent(const InputEvent&) = default;
  InputEvent& operator=(const InputEvent&) = default;

  virtual void xform(const Transform2D&) {}

 private:
  Kind kind_;
};

template <class Derived, InputEvent::Kind K>
class InputEventOf : public InputEvent {
 public:
  static constexpr Kind kKind = K;
  std::unique_ptr<InputEvent> clone() const override {
    return std::make_unique<Derived>(static_cast<const Derived&>(*this));
  }

 protected:
  InputEventOf() : InputEvent(K) {}
};

class InputEventKey final : public InputEventOf<InputEventKey, InputEvent::Kind::Key> {
 public:
  InputEventKey() = default;
  explicit InputEventKey(Key key, bool pressed = true, bool echo = false)
      : physical_keycode(key), pressed(pressed), echo(echo) {}

  Key physical_keycode = Key::None;
  bool pressed = false;
  bool echo = false;  // an auto-repeat of a held key
  KeyModifiers modifiers;

  bool is_pressed() const override { return pressed; }
  bool is_echo() const override { return echo; }
  bool is_match(const InputEvent& binding) const override;
};

class InputEventMouseButton final
    : public InputEventOf<InputEventMouseButton, InputEvent::Kind::MouseButton> {
 public:
  InputEventMouseButton() = default;
  explicit InputEventMouseButton(MouseButton button, bool pressed = true, Vector2 position = {})
      : button_index(button), pressed(pressed), position(position) {}

  MouseButton button_index = MouseButton::None;
  bool pressed = false;
  bool double_click = false;
  Vector2 position{0.0f};
  std::uint32_t button_mask = 0;  // buttons held after this event

  bool is_pressed() const override { return pressed; }
  bool is_match(const InputEvent& binding) const override;

 protected:
  void xform(const Transform2D& t) override { position = t.xform(position); }
};

class InputEventMouseMotion final
    : public InputEventOf<InputEventMouseMotion, InputEvent::Kind::MouseMotion> {
 public:
  InputEventMouseMotion() = default;
  InputEventMouseMotion(Vector2 position, Vector2 relative)
      : position(position), relative(relative) {}

  Vector2 position{0.0f};
  // Motion in window pixels, never scaled by the content scaling: mouse look turns by it. Valid
  // also while the mouse is captured, when the position stays put.
  Vector2 relative{0.0f};
  std::uint32_t button_mask = 0;

  bool is_match(const InputEvent&) const override { return false; }

 protected:
  void xform(const Transform2D& t) override {
    position = t.xform(position);
    relative = t.basis_xform(relative);
  }
};

class InputEventScreenTouch final
    : public InputEventOf<InputEventScreenTouch, InputEvent::Kind::ScreenTouch> {
 public:
  InputEventScreenTouch() = default;
  InputEventScreenTouch(int index, bool pressed, Vector2 position)
      : index(index), pressed(pressed), position(position) {}

  int index = 0;  // the finger, the lowest index free when it went down
  bool pressed = false;
  bool canceled = false;  // taken away by the system: not a real lift of the finger
  Vector2 position{0.0f};

  bool is_pressed() const override { return pressed; }
  bool is_match(const InputEvent&) const override { return false; }

 protected:
  void xform(const Transform2D& t) override { position = t.xform(position); }
};

class InputEventScreenDrag final
    : public InputEventOf<InputEventScreenDrag, InputEvent::Kind::ScreenDrag> {
 public:
  InputEventScreenDrag() = default;
  InputEventScreenDrag(int index, Vector2 position, Vector2 relative)
      : index(index), position(position), relative(relative) {}

  int index = 0;
  Vector2 position{0.0f};
  Vector2 relative{0.0f};

  bool is_match(const InputEvent&) const override { return false; }

 protected:
  void xform(const Transform2D& t) override {
    position = t.xform(position);
    relative = t.basis_xform(relative);
  }
};

// An action pressed or released as an event of its own.
class InputEventAction final : public InputEventOf<InputEventAction, InputEvent::Kind::Action> {
 public:
  InputEventAction() = default;
  explicit InputEventAction(std::string action, bool pressed = true)
      : action(std::move(action)), pressed(pressed) {}

  std::string action;
  bool pressed = false;

  bool is_pressed() const override { return pressed; }
  bool is_match(const InputEvent& binding) const override;
};

// Text typed by the user (UTF-8, possibly several characters from an input method); comes
// besides the key events, which carry no characters.
class InputEventText final : public InputEventOf<InputEventText, InputEvent::Kind::Text> {
 public:
  InputEventText() = default;
  explicit InputEventText(std::string text) : text(std::move(text)) {}

  std::string text;

  bool is_match(const InputEvent&) const override { return false; }
};

using InputEventRef = std::shared_ptr<const InputEvent>;

}  // namespace eng
