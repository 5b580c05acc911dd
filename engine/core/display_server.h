#pragma once
// The platform's window, screens, pointer, clipboard, touch and sensors, behind one interface:
// SDL in the client (engine/sdl), HeadlessDisplayServer for the dedicated server, and
// FakeDisplayServer for tests, which script what the platform would do.
//
// Sizes and positions are in window pixels (the units of the events); the GL framebuffer has
// window_get_content_scale() times as many pixels per side on high-density screens.

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <variant>

#include "engine/core/input_event.h"
#include "engine/core/math.h"
#include "engine/core/signal.h"

namespace eng {

enum class WindowMode : std::uint8_t {
  Windowed,
  Minimized,
  Maximized,
  Fullscreen,
  ExclusiveFullscreen
};
enum class MouseMode : std::uint8_t { Visible, Hidden, Captured };
enum class CursorShape : std::uint8_t { Arrow, PointingHand, Move };

enum class WindowEvent : std::uint8_t {
  FocusIn,
  FocusOut,
  CloseRequest,  // the user asked to close the window: the game decides when to quit
  Resized,
  AppPaused,  // sent to the background by the system (phones)
  AppResumed,
};

struct ScreenRect {
  Vector2i position{0};
  Vector2i size{0};
  bool operator==(const ScreenRect&) const = default;
};

class DisplayServer {
 public:
  using InputSink = std::function<void(const InputEvent&)>;
  using WindowEventSink = std::function<void(WindowEvent)>;

  virtual ~DisplayServer() = default;
  DisplayServer() = default;
  DisplayServer(const DisplayServer&) = delete;
  DisplayServer& operator=(const DisplayServer&) = delete;

  // The process's display: the one made current, else a headless one.
  static DisplayServer& get();
  // Makes `display` the process's display (nullptr: back to headless). Not owned.
  static void set_current(DisplayServer* display);

  // No display at all (a dedicated server or a headless run).
  virtual bool is_headless() const = 0;

  // process_events() hands every pending platform event over, in the order the platform
  // reported them: input events to the input sink, window events to the window event sink
  // (the engine's own handling) and then to window_event (the game's).
  void set_input_sink(InputSink sink) { input_sink_ = std::move(sink); }
  void set_window_event_sink(WindowEventSink sink) { window_event_sink_ = std::move(sink); }
  virtual void process_events() = 0;
  Signal<WindowEvent> window_event;

  // --- window ---
  virtual Vector2i window_get_size() const = 0;
  virtual void window_set_size(Vector2i size) = 0;
  virtual Vector2i window_get_position() const = 0;
  virtual void window_set_position(Vector2i position) = 0;
  virtual void window_set_title(const std::string& title) = 0;
  virtual WindowMode window_get_mode() const = 0;
  virtual void window_set_mode(WindowMode mode) = 0;
  virtual bool window_has_focus() const = 0;
  // Framebuffer pixels per window pixel (1 except on high-density displays).
  virtual float window_get_content_scale() const = 0;

  // --- screens (-1: the screen that shows the window) ---
  virtual int get_screen_count() const = 0;
  virtual int window_get_current_screen() const = 0;
  virtual ScreenRect screen_get_rect(int screen = -1) const = 0;
  // The screen without task bars and docks.
  virtual ScreenRect screen_get_usable_rect(int screen = -1) const = 0;
  Vector2i screen_get_size(int screen = -1) const { return screen_get_rect(screen).size; }

  // --- pointer ---
  // Captured hides the pointer and reports relative motion only. The platform may drop the
  // capture on its own (focus loss); mouse_get_mode then tells the truth.
  virtual void mouse_set_mode(MouseMode mode) = 0;
  virtual MouseMode mouse_get_mode() const = 0;
  virtual void cursor_set_shape(CursorShape shape) = 0;
  virtual CursorShape cursor_get_shape() const = 0;

  // --- clipboard (UTF-8) ---
  // Whether the platform has a clipboard at all (none when headless).
  virtual bool has_clipboard() const = 0;
  virtual std::string clipboard_get() const = 0;
  // Puts the text on the clipboard; false when the platform did not take it (no clipboard,
  // or it refused), so the caller can say so instead of claiming a copy.
  virtual bool clipboard_set(const std::string& text) = 0;

  // --- touch and sensors ---
  virtual bool has_touchscreen() const = 0;
  // Zero where the device has no such sensor.
  virtual Vector3 sensor_gravity() const = 0;
  virtual Vector3 sensor_accelerometer() const = 0;

  // --- OpenGL context of the window (none when headless) ---
  virtual bool has_gl_context() const = 0;
  virtual bool gl_make_current() = 0;
  virtual void gl_swap_buffers() = 0;
  virtual void gl_set_swap_interval(int interval) = 0;
  // The interval the context really has: 0 when the swap does not wait for the screen (then
  // the frame loop paces itself), 1 for vsync, −1 for adaptive vsync.
  virtual int gl_get_swap_interval() const = 0;
  // Address of a GL entry point, for the renderer's loader; nullptr when unknown.
  virtual void* gl_get_proc_address(const char* name) const = 0;

 protected:
  void emit_input(const InputEvent& event) const {
    if (input_sink_) input_sink_(event);
  }
  void emit_window_event(WindowEvent event) {
    if (window_event_sink_) window_event_sink_(event);
    window_event.emit(event);
  }

 private:
  InputSink input_sink_;
  WindowEventSink window_event_sink_;
};

// Makes a display the process's one for a scope (tests).
class DisplayServerOverride {
 public:
  explicit DisplayServerOverride(DisplayServer& display);
  ~DisplayServerOverride();
  DisplayServerOverride(const DisplayServerOverride&) = delete;
  DisplayServerOverride& operator=(const DisplayServerOverride&) = delete;

 private:
  DisplayServer* previous_;
};

// No window, no screen, no pointer: every request is ignored and every query answers "none".
class HeadlessDisplayServer final : public DisplayServer {
 public:
  bool is_headless() const override { return true; }
  void process_events() override {}

  Vector2i window_get_size() const override { return Vector2i(0); }
  void window_set_size(Vector2i) override {}
  Vector2i window_get_position() const override { return Vector2i(0); }
  void window_set_position(Vector2i) override {}
  void window_set_title(const std::string&) override {}
  WindowMode window_get_mode() const override { return WindowMode::Windowed; }
  void window_set_mode(WindowMode) override {}
  bool window_has_focus() const override { return false; }
  float window_get_content_scale() const override { return 1.0f; }

  int get_screen_count() const override { return 0; }
  int window_get_current_screen() const override { return -1; }
  ScreenRect screen_get_rect(int) const override { return {}; }
  ScreenRect screen_get_usable_rect(int) const override { return {}; }

  void mouse_set_mode(MouseMode) override {}
  MouseMode mouse_get_mode() const override { return MouseMode::Visible; }
  void cursor_set_shape(CursorShape) override {}
  CursorShape cursor_get_shape() const override { return CursorShape::Arrow; }

  bool has_clipboard() const override { return false; }
  std::string clipboard_get() const override { return {}; }
  bool clipboard_set(const std::string&) override { return false; }

  bool has_touchscreen() const override { return false; }
  Vector3 sensor_gravity() const override { return Vector3(0.0f); }
  Vector3 sensor_accelerometer() const override { return Vector3(0.0f); }

  bool has_gl_context() const override { return false; }
  bool gl_make_current() override { return false; }
  void gl_swap_buffers() override {}
  void gl_set_swap_interval(int) override {}
  int gl_get_swap_interval() const override { return 0; }
  void* gl_get_proc_address(const char*) const override { return nullptr; }
};

// A desktop window in memory. Requests change its state as a window manager would (fullscreen
// takes the screen's size, maximised the usable rectangle, windowed gets its old size back);
// the script_* calls make the platform act on its own, queueing the events it would send.
class FakeDisplayServer final : public DisplayServer {
 public:
  FakeDisplayServer();

  // --- what the platform does on its own ---
  void script_input(const InputEvent& event);
  void script_focus(bool focused);
  void script_close_request();
  void script_resize(Vector2i size);
  void script_app_paused(bool paused);
  void script_lose_mouse_capture();
  void script_touchscreen(bool present) { touchscreen_ = present; }
  void script_screen(ScreenRect rect, ScreenRect usable);
  void script_content_scale(float scale) { content_scale_ = scale; }
  void script_sensors(Vector3 gravity, Vector3 accelerometer);
  // A platform that refuses window changes (size, position, mode), as a tiling window manager
  // or a browser may.
  bool refuse_window_requests = false;
  // A platform without a clipboard, or one whose clipboard turns text away (another program
  // holds it, the text is too large).
  bool clipboard_present = true;
  bool refuse_clipboard = false;

  std::string title() const { return title_; }
  int swap_count() const { return swaps_; }
  std::size_t pending_events() const { return queue_.size(); }

  bool is_headless() const override { return false; }
  void process_events() override;

  Vector2i window_get_size() const override { return size_; }
  void window_set_size(Vector2i size) override;
  Vector2i window_get_position() const override { return position_; }
  void window_set_position(Vector2i position) override;
  void window_set_title(const std::string& title) override { title_ = title; }
  WindowMode window_get_mode() const override { return mode_; }
  void window_set_mode(WindowMode mode) override;
  bool window_has_focus() const override { return focused_; }
  float window_get_content_scale() const override { return content_scale_; }

  int get_screen_count() const override { return 1; }
  int window_get_current_screen() const override { return 0; }
  ScreenRect screen_get_rect(int screen = -1) const override;
  ScreenRect screen_get_usable_rect(int screen = -1) const override;

  void mouse_set_mode(MouseMode mode) override { mouse_mode_ = mode; }
  MouseMode mouse_get_mode() const override { return mouse_mode_; }
  void cursor_set_shape(CursorShape shape) override { cursor_ = shape; }
  CursorShape cursor_get_shape() const override { return cursor_; }

  bool has_clipboard() const override { return clipboard_present; }
  std::string clipboard_get() const override { return clipboard_present ? clipboard_ : ""; }
  bool clipboard_set(const std::string& text) override;

  bool has_touchscreen() const override { return touchscreen_; }
  Vector3 sensor_gravity() const override { return gravity_; }
  Vector3 sensor_accelerometer() const override { return accelerometer_; }

  bool has_gl_context() const override { return false; }
  bool gl_make_current() override { return false; }
  void gl_swap_buffers() override { ++swaps_; }
  void gl_set_swap_interval(int interval) override { swap_interval_ = interval; }
  int gl_get_swap_interval() const override { return swap_interval_; }
  void* gl_get_proc_address(const char*) const override { return nullptr; }

 private:
  using Pending = std::variant<std::unique_ptr<InputEvent>, WindowEvent>;

  void set_size(Vector2i size);

  std::deque<Pending> queue_;
  Vector2i size_{1280, 720};
  Vector2i windowed_size_{1280, 720};
  Vector2i position_{320, 160};
  std::string title_;
  WindowMode mode_ = WindowMode::Windowed;
  bool focused_ = true;
  float content_scale_ = 1.0f;
  ScreenRect screen_{{0, 0}, {1920, 1080}};
  ScreenRect usable_{{0, 0}, {1920, 1040}};
  MouseMode mouse_mode_ = MouseMode::Visible;
  CursorShape cursor_ = CursorShape::Arrow;
  std::string clipboard_;
  bool touchscreen_ = false;
  Vector3 gravity_{0.0f};
  Vector3 accelerometer_{0.0f};
  int swaps_ = 0;
  int swap_interval_ = 0;
};

}  // namespace eng
