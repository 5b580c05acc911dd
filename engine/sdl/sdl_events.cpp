/*
 * Translates SDL events into engine input and window events and hands them at once to the two
 * callbacks given at construction. translate() picks a handler by event type, and event types
 * without a case are dropped. Between events it remembers the held mouse buttons, the fingers that
 * are down and the window size, because SDL's events alone do not give stable touch indices, pixel
 * positions or the engine's button mask. Losing the focus or going to the background lifts the
 * fingers as cancelled before the window event goes out.
 */
#include "engine/sdl/sdl_events.h"

#include <SDL2/SDL_touch.h>

namespace eng::sdl {

namespace {

// Mapped by name because the numbering differs from ours. A button without a counterpart becomes
// None, which mouse_button() drops.
MouseButton to_button(Uint8 b) {
  switch (b) {
    case SDL_BUTTON_LEFT:
      return MouseButton::Left;
    case SDL_BUTTON_RIGHT:
      return MouseButton::Right;
    case SDL_BUTTON_MIDDLE:
      return MouseButton::Middle;
    case SDL_BUTTON_X1:
      return MouseButton::X1;
    case SDL_BUTTON_X2:
      return MouseButton::X2;
    default:
      return MouseButton::None;
  }
}

// Each KMOD mask covers the left and the right key, so either one sets the modifier.
KeyModifiers to_modifiers(Uint16 mod) {
  KeyModifiers m;
  m.shift = (mod & KMOD_SHIFT) != 0;
  m.ctrl = (mod & KMOD_CTRL) != 0;
  m.alt = (mod & KMOD_ALT) != 0;
  m.meta = (mod & KMOD_GUI) != 0;
  return m;
}

}  // namespace

void EventTranslator::translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(event.key);
      break;
    case SDL_TEXTINPUT:
      input_(InputEventText(event.text.text));
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      mouse_button(event.button);
      break;
    case SDL_MOUSEMOTION:
      mouse_motion(event.motion);
      break;
    case SDL_MOUSEWHEEL:
      wheel(event.wheel);
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION:
      finger(event.tfinger);
      break;
    case SDL_WINDOWEVENT:
      window_event(event.window);
      break;
    case SDL_QUIT:  // a signal (Ctrl+C, a shutdown): closing the window is asked for separately
      window_(WindowEvent::CloseRequest);
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      cancel_touches();
      window_(WindowEvent::AppPaused);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      window_(WindowEvent::AppResumed);
      break;
    default:
      break;
  }
}

void EventTranslator::key(const SDL_KeyboardEvent& e) {
  // The scancode is cast directly, so Key's values must match SDL's scancodes. Zero is SDL's
  // unknown key, and codes above RightMeta have no Key to cast to.
  const auto code = static_cast<unsigned>(e.keysym.scancode);
  if (code == 0 || code > static_cast<unsigned>(Key::RightMeta)) return;
  InputEventKey k(static_cast<Key>(code), e.state == SDL_PRESSED, e.repeat != 0);
  k.modifiers = to_modifiers(e.keysym.mod);
  input_(k);
}

void EventTranslator::mouse_button(const SDL_MouseButtonEvent& e) {
  const MouseButton b = to_button(e.button);
  if (b == MouseButton::None) return;
  const bool pressed = e.state == SDL_PRESSED;
  // Updated before the event is built, so a press carries its own bit in the mask and a release no
  // longer does.
  buttons_ = pressed ? (buttons_ | mouse_button_bit(b)) : (buttons_ & ~mouse_button_bit(b));
  InputEventMouseButton mb(b, pressed, Vector2(float(e.x), float(e.y)));
  // SDL counts clicks in a row, so a third quick press, with a count of 3, is flagged too.
  mb.double_click = pressed && e.clicks >= 2;
  mb.button_mask = buttons_;
  mb.emulated = e.which == SDL_TOUCH_MOUSEID;
  input_(mb);
}

void EventTranslator::mouse_motion(const SDL_MouseMotionEvent& e) {
  InputEventMouseMotion mm(Vector2(float(e.x), float(e.y)), Vector2(float(e.xrel), float(e.yrel)));
  mm.button_mask = buttons_;
  mm.emulated = e.which == SDL_TOUCH_MOUSEID;
  input_(mm);
}

void EventTranslator::wheel(const SDL_MouseWheelEvent& e) {
  // A flipped wheel reports reversed signs. Multiplying by -1 restores them: a flipped y of 1
  // becomes -1, WheelDown.
  const int flip = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -1 : 1;
  const int y = e.y * flip;
  const int x = e.x * flip;
  const Vector2 at(float(e.mouseX), float(e.mouseY));
  const auto notch = [&](MouseButton b) {
    InputEventMouseButton mb(b, true, at);
    mb.emulated = e.which == SDL_TOUCH_MOUSEID;
    // The wheel's bit appears only in the press and never enters buttons_, so later motion does
    // not report a held wheel.
    mb.button_mask = buttons_ | mouse_button_bit(b);
    input_(mb);
    mb.pressed = false;
    mb.button_mask = buttons_;
    input_(mb);
  };
  if (y != 0) notch(y > 0 ? MouseButton::WheelUp : MouseButton::WheelDown);
  if (x != 0) notch(x > 0 ? MouseButton::WheelRight : MouseButton::WheelLeft);
}

int EventTranslator::finger_index(SDL_FingerID id) const {
  for (int i = 0; i < kMaxFingers; ++i) {
    // A lifted finger leaves its old id in the slot, so the id counts only while `down` is set.
    if (fingers_[i].down && fingers_[i].id == id) return i;
  }
  return -1;
}

void EventTranslator::finger(const SDL_TouchFingerEvent& e) {
  const Vector2 at(e.x * window_size_.x, e.y * window_size_.y);
  const bool emulated = e.touchId == SDL_MOUSE_TOUCHID;
  int index = finger_index(e.fingerId);
  if (e.type == SDL_FINGERDOWN) {
    if (index < 0) {
      // The empty loop stops at the first free slot, or at kMaxFingers when all are taken.
      for (index = 0; index < kMaxFingers && fingers_[index].down; ++index) {
      }
      if (index == kMaxFingers) return;  // more fingers than any screen reports
      fingers_[index] = Finger{true, e.fingerId, at};
    }
    InputEventScreenTouch t(index, true, at);
    t.emulated = emulated;
    input_(t);
    return;
  }
  if (index < 0) return;  // a finger we never saw go down, or already cancelled
  if (e.type == SDL_FINGERUP) {
    fingers_[index].down = false;
    InputEventScreenTouch t(index, false, at);
    t.emulated = emulated;
    input_(t);
    return;
  }
  // The movement is measured from the last stored position, so that position is replaced only
  // after this.
  InputEventScreenDrag d(index, at, at - fingers_[index].position);
  d.emulated = emulated;
  fingers_[index].position = at;
  input_(d);
}

void EventTranslator::cancel_touches() {
  for (int i = 0; i < kMaxFingers; ++i) {
    if (!fingers_[i].down) continue;
    // Freeing the slot makes finger() ignore what SDL still sends for this touch, so no second
    // lift follows.
    fingers_[i].down = false;
    InputEventScreenTouch t(i, false, fingers_[i].position);
    t.canceled = true;
    input_(t);
  }
}

void EventTranslator::window_event(const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      window_(WindowEvent::FocusIn);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      // Lifts and button releases may never arrive once the focus is gone, so both are forgotten
      // here. Otherwise later events would still show them as held.
      cancel_touches();
      buttons_ = 0;
      window_(WindowEvent::FocusOut);
      break;
    case SDL_WINDOWEVENT_CLOSE:
      window_(WindowEvent::CloseRequest);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      // Stored before the callback, so touches translated from then on use the new size.
      window_size_ = Vector2(float(e.data1), float(e.data2));
      window_(WindowEvent::Resized);
      break;
    default:
      break;
  }
}

}  // namespace eng::sdl
