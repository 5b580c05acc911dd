/*
 * Exercises the display server interface through its fake and headless versions, without a real
 * window. A test scripts what the platform would do, the fake queues input and window events, and
 * process_events hands them to the registered sinks. Window size, mouse mode and clipboard are
 * read back through the getters, including after the fake was told to refuse requests. The last
 * test covers the global current server and its scoped override.
 */
#include "engine/core/display_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace eng {
namespace {

// Input and window events go to two different sinks but share one order. A key released after the
// focus was lost must arrive after the focus event, as both sinks append to the same list.
TEST(FakeDisplayServerTest, DeliversScriptedEventsInPlatformOrder) {
  FakeDisplayServer display;
  std::vector<std::string> seen;
  display.set_input_sink([&](const InputEvent& e) {
    if (const auto* k = e.as<InputEventKey>()) seen.push_back(k->pressed ? "key down" : "key up");
  });
  display.set_window_event_sink([&](WindowEvent e) {
    // Kinds of window event not expected here are recorded as "other", so a stray one breaks the
    // comparison instead of passing unseen.
    seen.push_back(e == WindowEvent::FocusOut  ? "focus out"
                   : e == WindowEvent::Resized ? "resized"
                                               : "other");
  });
  display.script_input(InputEventKey(Key::W, true));
  display.script_focus(false);
  display.script_input(InputEventKey(Key::W, false));
  display.script_resize({800, 600});
  EXPECT_TRUE(seen.empty()) << "nothing arrives before the frame polls";
  display.process_events();
  EXPECT_EQ(seen, (std::vector<std::string>{"key down", "focus out", "key up", "resized"}));
  EXPECT_EQ(display.pending_events(), 0u);
}

// The first rectangle is the whole screen, the second the part left to windows, 40 pixels less in
// height. Fullscreen takes 1440 and maximized 1400, while the 1600 by 900 set earlier survives
// both changes.
TEST(FakeDisplayServerTest, WindowModesBehaveLikeAWindowManager) {
  FakeDisplayServer display;
  display.script_screen({{0, 0}, {2560, 1440}}, {{0, 0}, {2560, 1400}});
  display.window_set_size({1600, 900});
  display.window_set_mode(WindowMode::Fullscreen);
  EXPECT_EQ(display.window_get_size(), Vector2i(2560, 1440));
  display.window_set_mode(WindowMode::Maximized);
  EXPECT_EQ(display.window_get_size(), Vector2i(2560, 1400));
  display.window_set_mode(WindowMode::Windowed);
  EXPECT_EQ(display.window_get_size(), Vector2i(1600, 900)) << "windowed gets its own size back";

  // From here requests have no effect, and the getters must report the state that holds, not the
  // one asked for.
  display.refuse_window_requests = true;
  display.window_set_mode(WindowMode::ExclusiveFullscreen);
  display.window_set_size({640, 480});
  EXPECT_EQ(display.window_get_mode(), WindowMode::Windowed);
  EXPECT_EQ(display.window_get_size(), Vector2i(1600, 900));
}

// The mouse mode can change without a call to mouse_set_mode, so code that captured the pointer
// has to read the mode again and not rely on what it set.
TEST(FakeDisplayServerTest, ThePlatformCanDropTheCapture) {
  FakeDisplayServer display;
  display.mouse_set_mode(MouseMode::Captured);
  display.script_lose_mouse_capture();
  EXPECT_EQ(display.mouse_get_mode(), MouseMode::Visible);

  display.mouse_set_mode(MouseMode::Captured);
  display.script_focus(false);
  EXPECT_EQ(display.mouse_get_mode(), MouseMode::Visible) << "a focus loss frees the pointer";
  EXPECT_FALSE(display.window_has_focus());
}

TEST(DisplayServerTest, TheClipboardSaysWhetherItTookTheText) {
  HeadlessDisplayServer headless;
  EXPECT_FALSE(headless.has_clipboard());
  EXPECT_FALSE(headless.clipboard_set("korvane://join/TRV-7K2M@host:7777"));

  FakeDisplayServer fake;
  EXPECT_TRUE(fake.has_clipboard());
  EXPECT_TRUE(fake.clipboard_set("первый"));
  // Refusing and being absent differ: a refused text leaves the earlier one readable, while an
  // absent clipboard reads as empty.
  fake.refuse_clipboard = true;
  EXPECT_FALSE(fake.clipboard_set("второй"));
  EXPECT_EQ(fake.clipboard_get(), "первый") << "a refused text leaves the old one";
  fake.clipboard_present = false;
  EXPECT_FALSE(fake.has_clipboard());
  EXPECT_EQ(fake.clipboard_get(), "");
}

// With nothing made current, get() returns a headless server whose window size is zero.
TEST(DisplayServerTest, HeadlessUnlessOneIsMadeCurrent) {
  EXPECT_TRUE(DisplayServer::get().is_headless());
  EXPECT_EQ(DisplayServer::get().window_get_size(), Vector2i(0));
  FakeDisplayServer fake;
  // Scripted so that the answer to has_touchscreen shows which server is replying.
  fake.script_touchscreen(true);
  {
    // Current until the closing brace, after which the headless server is back. The fake is
    // declared outside the block, so it outlives the override.
    DisplayServerOverride use(fake);
    EXPECT_FALSE(DisplayServer::get().is_headless());
    EXPECT_TRUE(DisplayServer::get().has_touchscreen());
  }
  EXPECT_TRUE(DisplayServer::get().is_headless());
}

}  // namespace
}  // namespace eng
