/*
 * Feeds hand-made SDL events to the event translator and checks the engine events that come out,
 * so no window or device is needed. The fixture's callbacks record input and window events in two
 * lists in order of arrival, and the tests compare counts, kinds and fields. The helper functions
 * build touch and button events with fixed defaults.
 */
#include "engine/sdl/sdl_events.h"

#include <SDL2/SDL_touch.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace eng::sdl {
namespace {

class SdlEventsTest : public ::testing::Test {
 protected:
  // The sides differ so that a mix-up of width and height shows: a touch at (0.5, 0.5) must land
  // on (500, 250).
  SdlEventsTest() { translator.set_window_size({1000, 500}); }

  // Returns the recorded event at `i` as kind T. EXPECT_LT only notes a bad index and goes on;
  // inputs.at() then throws, which ends the test as failed.
  template <class T>
  const T& at(std::size_t i) {
    EXPECT_LT(i, inputs.size());
    const T* e = inputs.at(i)->as<T>();
    EXPECT_NE(e, nullptr) << "event " << i << " has another kind";
    return *e;
  }

  std::vector<std::unique_ptr<InputEvent>> inputs;
  std::vector<WindowEvent> windows;
  // The translator passes a reference to an event that lives only during the call, so a clone is
  // stored.
  EventTranslator translator{[this](const InputEvent& e) { inputs.push_back(e.clone()); },
                             [this](WindowEvent e) { windows.push_back(e); }};
};

// x and y are fractions of the window, as SDL reports them. The default device differs from
// SDL_MOUSE_TOUCHID, so these touches count as real.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 7) {
  SDL_Event e{};
  e.tfinger.type = type;
  e.tfinger.touchId = device;
  e.tfinger.fingerId = id;
  e.tfinger.x = x;
  e.tfinger.y = y;
  return e;
}

// `which` is the mouse's id: 0 stands for an ordinary mouse, while SDL_TOUCH_MOUSEID marks a press
// made from a touch.
SDL_Event button(Uint8 b, bool down, Uint32 which = 0) {
  SDL_Event e{};
  e.button.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.button = b;
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.which = which;
  e.button.clicks = 1;
  e.button.x = 12;
  e.button.y = 34;
  return e;
}

TEST_F(SdlEventsTest, MouseMadeFromTouchIsFlagged) {
  translator.translate(button(SDL_BUTTON_LEFT, true, SDL_TOUCH_MOUSEID));
  SDL_Event motion{};
  motion.motion.type = SDL_MOUSEMOTION;
  motion.motion.which = SDL_TOUCH_MOUSEID;
  motion.motion.xrel = 3;
  motion.motion.yrel = -2;
  translator.translate(motion);
  // Comes from an ordinary mouse, which shows that the flag is decided for each event and does not
  // linger from the touch.
  translator.translate(button(SDL_BUTTON_RIGHT, true));
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_TRUE(at<InputEventMouseButton>(0).emulated);
  EXPECT_EQ(at<InputEventMouseButton>(0).button_index, MouseButton::Left);
  EXPECT_EQ(at<InputEventMouseButton>(0).position, Vector2(12, 34));
  EXPECT_TRUE(at<InputEventMouseMotion>(1).emulated);
  EXPECT_EQ(at<InputEventMouseMotion>(1).relative, Vector2(3, -2));
  // The left button was pressed before the motion and not released, so the motion's mask must hold
  // exactly its bit.
  EXPECT_EQ(at<InputEventMouseMotion>(1).button_mask, mouse_button_bit(MouseButton::Left));
  EXPECT_FALSE(at<InputEventMouseButton>(2).emulated);
  EXPECT_EQ(at<InputEventMouseButton>(2).button_index, MouseButton::Right)
      << "SDL numbers right as 3";
}

TEST_F(SdlEventsTest, TouchMadeFromMouseIsFlagged) {
  translator.translate(finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID));
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_TRUE(at<InputEventScreenTouch>(0).emulated);
}

// Finger 501 takes index 0 and 502 takes index 1. When 501 lifts, index 0 is free again and 503
// gets it, although 502 is still down at 1.
TEST_F(SdlEventsTest, FingersGetTheLowestFreeIndexAndWindowPixels) {
  translator.translate(finger(SDL_FINGERDOWN, 501, 0.1f, 0.2f));
  translator.translate(finger(SDL_FINGERDOWN, 502, 0.5f, 0.5f));
  translator.translate(finger(SDL_FINGERMOTION, 501, 0.2f, 0.2f));
  translator.translate(finger(SDL_FINGERUP, 501, 0.2f, 0.2f));
  translator.translate(finger(SDL_FINGERDOWN, 503, 0.9f, 0.9f));
  translator.translate(finger(SDL_FINGERMOTION, 999, 0.9f, 0.9f));  // never went down: dropped
  // Six events went in; the motion of unknown finger 999 yields nothing.
  ASSERT_EQ(inputs.size(), 5u);
  EXPECT_EQ(at<InputEventScreenTouch>(0).index, 0);
  EXPECT_EQ(at<InputEventScreenTouch>(1).index, 1);
  EXPECT_EQ(at<InputEventScreenTouch>(1).position, Vector2(500, 250));
  const auto& drag = at<InputEventScreenDrag>(2);
  EXPECT_EQ(drag.index, 0);
  // From 0.1 to 0.2 of a width of 1000 is 100 pixels; the tolerance allows for float rounding.
  EXPECT_NEAR(drag.relative.x, 100.0f, 1e-3f);
  EXPECT_NEAR(drag.relative.y, 0.0f, 1e-3f);
  EXPECT_FALSE(at<InputEventScreenTouch>(3).pressed);
  EXPECT_FALSE(at<InputEventScreenTouch>(3).canceled);
  EXPECT_EQ(at<InputEventScreenTouch>(4).index, 0) << "index 0 was freed";
  EXPECT_FALSE(at<InputEventScreenTouch>(4).emulated);
}

TEST_F(SdlEventsTest, FocusLossCancelsFingersDown) {
  translator.translate(finger(SDL_FINGERDOWN, 1, 0.1f, 0.1f));
  translator.translate(finger(SDL_FINGERDOWN, 2, 0.9f, 0.9f));
  SDL_Event lost{};
  lost.window.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  translator.translate(lost);
  translator.translate(finger(SDL_FINGERUP, 1, 0.1f, 0.1f));  // late lift of a cancelled finger
  // Two presses and two cancelled lifts. The late SDL lift finds its slot already freed, so there
  // is no fifth event.
  ASSERT_EQ(inputs.size(), 4u);
  for (std::size_t i : {2u, 3u}) {
    EXPECT_FALSE(at<InputEventScreenTouch>(i).pressed);
    EXPECT_TRUE(at<InputEventScreenTouch>(i).canceled);
  }
  EXPECT_EQ(windows, std::vector<WindowEvent>{WindowEvent::FocusOut});
}

// The scancode names the key's place and the sym what the layout prints there. They disagree here,
// so the test fails if the translator reads the sym.
TEST_F(SdlEventsTest, KeysAreMatchedByPlaceAndRepeatsAreEchoes) {
  SDL_Event e{};
  e.key.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  e.key.keysym.scancode = SDL_SCANCODE_Q;
  e.key.keysym.sym = SDLK_a;  // what an AZERTY layout prints on that key
  e.key.keysym.mod = KMOD_LCTRL;
  translator.translate(e);
  e.key.repeat = 1;
  translator.translate(e);
  // RightCtrl lies near the upper end of the accepted scancodes, so this also checks that the
  // range limit does not cut off the modifier keys.
  e.key.keysym.scancode = SDL_SCANCODE_RCTRL;
  translator.translate(e);
  ASSERT_EQ(inputs.size(), 3u);
  EXPECT_EQ(at<InputEventKey>(0).physical_keycode, Key::Q);
  EXPECT_FALSE(at<InputEventKey>(0).echo);
  EXPECT_TRUE(at<InputEventKey>(0).modifiers.ctrl);
  EXPECT_TRUE(at<InputEventKey>(1).echo);
  EXPECT_EQ(at<InputEventKey>(2).physical_keycode, Key::RightCtrl);
}

TEST_F(SdlEventsTest, WheelNotchesArePressAndReleasePairs) {
  SDL_Event e{};
  e.wheel.type = SDL_MOUSEWHEEL;
  e.wheel.y = -1;
  e.wheel.mouseX = 5;
  e.wheel.mouseY = 6;
  translator.translate(e);
  // The sign and the direction change together and cancel out: 1 flipped is -1 again, so the
  // second event must also give WheelDown.
  e.wheel.y = 1;
  e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // natural scrolling: the same hand motion
  translator.translate(e);
  // Two wheel events, each a press followed by a release.
  ASSERT_EQ(inputs.size(), 4u);
  EXPECT_EQ(at<InputEventMouseButton>(0).button_index, MouseButton::WheelDown);
  EXPECT_TRUE(at<InputEventMouseButton>(0).pressed);
  EXPECT_FALSE(at<InputEventMouseButton>(1).pressed);
  EXPECT_EQ(at<InputEventMouseButton>(1).position, Vector2(5, 6));
  EXPECT_EQ(at<InputEventMouseButton>(2).button_index, MouseButton::WheelDown);
}

TEST_F(SdlEventsTest, WindowEvents) {
  SDL_Event e{};
  e.window.type = SDL_WINDOWEVENT;
  for (Uint8 id :
       {SDL_WINDOWEVENT_FOCUS_GAINED, SDL_WINDOWEVENT_CLOSE, SDL_WINDOWEVENT_SIZE_CHANGED}) {
    // The size in data1 and data2 is set for all three events, but only SIZE_CHANGED reads it.
    e.window.event = id;
    e.window.data1 = 200;
    e.window.data2 = 100;
    translator.translate(e);
  }
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  translator.translate(quit);
  // CloseRequest is expected twice: once from the window's own close event and once from SDL_QUIT.
  EXPECT_EQ(windows, (std::vector<WindowEvent>{WindowEvent::FocusIn, WindowEvent::CloseRequest,
                                               WindowEvent::Resized, WindowEvent::CloseRequest}));
  // Half of the new 200 by 100 window is (100, 50); the fixture's old size would give (500, 250).
  translator.translate(finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
  EXPECT_EQ(at<InputEventScreenTouch>(0).position, Vector2(100, 50))
      << "touches follow the new size";
}

}  // namespace
}  // namespace eng::sdl
