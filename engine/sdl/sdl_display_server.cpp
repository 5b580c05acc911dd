/*
 * Implements the engine's display server on one SDL window with an OpenGL context: window modes,
 * screens, mouse, clipboard, accelerometer and buffer swaps. The factory at the end builds the
 * object and calls open(), which must succeed before the other methods are used, since they pass
 * the window to SDL unchecked. From then on process_events() drains SDL's queue into the event
 * translator, which calls back with engine events that are emitted to listeners. Focus loss is
 * handled on the way, to release a captured pointer. Whatever open() managed to create is released
 * by the destructor, even when it stopped halfway.
 */
#include "engine/sdl/sdl_display_server.h"

#include <SDL2/SDL.h>
#if defined(__EMSCRIPTEN__)
extern "C" int korvane_touch_points();
extern "C" void korvane_clipboard_write(const char* text);
#endif

#include <array>
#include <string_view>

#include "engine/sdl/sdl_events.h"

namespace eng {

namespace {

class SdlDisplayServer final : public DisplayServer {
 public:
  // Both callbacks capture this, so the object must stay at one address for as long as the
  // translator can call them.
  SdlDisplayServer()
      : translator_([this](const InputEvent& e) { emit_input(e); },
                    [this](WindowEvent e) { on_window_event(e); }) {}
  ~SdlDisplayServer() override;

  bool open(const SdlWindowSettings& settings, std::string* error);

  bool is_headless() const override { return false; }
  void process_events() override;

  Vector2i window_get_size() const override;
  void window_set_size(Vector2i size) override;
  Vector2i window_get_position() const override;
  void window_set_position(Vector2i position) override {
    SDL_SetWindowPosition(window_, position.x, position.y);
  }
  void window_set_title(const std::string& title) override {
    SDL_SetWindowTitle(window_, title.c_str());
  }
  WindowMode window_get_mode() const override;
  void window_set_mode(WindowMode mode) override;
  bool window_has_focus() const override {
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
  }
  float window_get_content_scale() const override;

  int get_screen_count() const override { return SDL_GetNumVideoDisplays(); }
  int window_get_current_screen() const override { return SDL_GetWindowDisplayIndex(window_); }
  ScreenRect screen_get_rect(int screen) const override;
  ScreenRect screen_get_usable_rect(int screen) const override;

  void mouse_set_mode(MouseMode mode) override;
  MouseMode mouse_get_mode() const override;
  void cursor_set_shape(CursorShape shape) override;
  CursorShape cursor_get_shape() const override { return cursor_shape_; }

  bool has_clipboard() const override { return true; }  // SDL's video subsystem has one
  std::string clipboard_get() const override;
  bool clipboard_set(const std::string& text) override;

  bool has_touchscreen() const override;
  Vector3 sensor_gravity() const override { return Vector3(0.0f); }  // SDL2 knows no gravity sensor
  Vector3 sensor_accelerometer() const override;

  bool has_gl_context() const override { return context_ != nullptr; }
  bool gl_make_current() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
  void gl_swap_buffers() override { SDL_GL_SwapWindow(window_); }
  void gl_set_swap_interval(int interval) override { SDL_GL_SetSwapInterval(interval); }
  // The offscreen driver's surface has no screen to wait for, whatever interval it reports.
  int gl_get_swap_interval() const override { return offscreen_ ? 0 : SDL_GL_GetSwapInterval(); }
  void* gl_get_proc_address(const char* name) const override { return SDL_GL_GetProcAddress(name); }

 private:
  void on_window_event(WindowEvent e);
  // A negative number stands for the screen the window is on now.
  int screen_or_current(int screen) const {
    return screen < 0 ? window_get_current_screen() : screen;
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  SDL_Sensor* accelerometer_ = nullptr;
  // Indexed by CursorShape's value; each is created at its first use and freed by the destructor.
  std::array<SDL_Cursor*, 3> cursors_{};
  CursorShape cursor_shape_ = CursorShape::Arrow;
  // True for Captured as well as Hidden. SDL itself is asked whether the pointer is captured, so
  // mouse_get_mode() needs this flag only to tell Hidden from Visible.
  bool cursor_hidden_ = false;
  // This flag and sensors_ready_ record which subsystems were started, so that the destructor
  // quits only those.
  bool video_ready_ = false;
  bool offscreen_ = false;
  bool sensors_ready_ = false;
  sdl::EventTranslator translator_;
};

// Must be called straight after the SDL call that failed, since a later one may replace SDL's
// error text. A null `error` means that the caller does not want the reason.
void fail(std::string* error, const char* what) {
  if (error != nullptr) *error = std::string(what) + ": " + SDL_GetError();
}

// Returns false at the first required step that fails and cleans up nothing itself: the members
// set so far tell the destructor what to release. Vsync and the sensors are optional, and their
// failure does not fail the open.
bool SdlDisplayServer::open(const SdlWindowSettings& settings, std::string* error) {
  // Asked for in code, it wins over SDL_VIDEODRIVER in the environment.
  if (settings.offscreen)
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
  // A finger also moves the pointer (flagged as emulated), the mouse makes no touches, and
  // closing the window only asks: the game saves before it quits.
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    fail(error, "SDL video");
    return false;
  }
  video_ready_ = true;
  // Read back from SDL rather than from the settings, because the environment can also choose the
  // offscreen driver.
  const char* driver = SDL_GetCurrentVideoDriver();
  offscreen_ = driver != nullptr && std::string_view(driver) == "offscreen";

#if defined(__EMSCRIPTEN__)
  // WebGL 2 is OpenGL ES 3.0; the page's canvas keeps the size its style gives it.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
#endif
  // SDL uses the GL attributes when it creates the window and the context, so these and the
  // version above have to be set before both.
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

  // With high DPI allowed, the drawable can have more pixels than the window's size says;
  // window_get_content_scale() gives the ratio. Windowed mode adds no flag to these.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.mode == WindowMode::Fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  if (settings.mode == WindowMode::ExclusiveFullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  if (settings.mode == WindowMode::Maximized) flags |= SDL_WINDOW_MAXIMIZED;
  if (settings.mode == WindowMode::Minimized) flags |= SDL_WINDOW_MINIMIZED;
  window_ = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             settings.size.x, settings.size.y, flags);
  if (window_ == nullptr) {
    fail(error, "SDL window");
    return false;
  }
  // SDL also makes the new context current on this thread, which the swap interval call below
  // depends on.
  context_ = SDL_GL_CreateContext(window_);
  if (context_ == nullptr) {
    fail(error, "OpenGL 3.3 core context");
    return false;
  }
  SDL_GL_SetSwapInterval(settings.vsync ? 1 : 0);
  // A touch can come before any resize event. Without this first size its normalised position
  // would be multiplied by zero and land in the corner.
  translator_.set_window_size(window_get_size());

  if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
    sensors_ready_ = true;
    // Stops at the first accelerometer that opens; one that fails to open leaves the pointer null
    // and the search goes on. With none found, sensor_accelerometer() reports zero.
    for (int i = 0; i < SDL_NumSensors() && accelerometer_ == nullptr; ++i) {
      if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_ACCEL) accelerometer_ = SDL_SensorOpen(i);
    }
  }
  return true;
}

// Releases in the reverse order of open(): the context goes before its window, and the window
// before the video subsystem. Each check covers an open() that stopped before that step.
SdlDisplayServer::~SdlDisplayServer() {
  for (SDL_Cursor* c : cursors_) {
    if (c != nullptr) SDL_FreeCursor(c);
  }
  if (accelerometer_ != nullptr) SDL_SensorClose(accelerometer_);
  if (sensors_ready_) SDL_QuitSubSystem(SDL_INIT_SENSOR);
  if (context_ != nullptr) SDL_GL_DeleteContext(context_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (video_ready_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Empties the whole queue in one call. Listeners run inside it, as each event is translated.
void SdlDisplayServer::process_events() {
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) translator_.translate(e);
}

void SdlDisplayServer::on_window_event(WindowEvent e) {
  if (e == WindowEvent::FocusOut && SDL_GetRelativeMouseMode()) {
    // SDL would grab the pointer again on its own when the focus returns; the game decides
    // that instead (it pauses on focus loss and captures when the battle resumes).
    SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_ShowCursor(cursor_hidden_ ? SDL_DISABLE : SDL_ENABLE);
  }
  // Passed on after the release above, so a mouse mode that a listener sets in response is not
  // overwritten by it.
  emit_window_event(e);
}

Vector2i SdlDisplayServer::window_get_size() const {
  Vector2i s;
  SDL_GetWindowSize(window_, &s.x, &s.y);
  return s;
}

// A zero or negative side is ignored and the window keeps its size.
void SdlDisplayServer::window_set_size(Vector2i size) {
  if (size.x > 0 && size.y > 0) SDL_SetWindowSize(window_, size.x, size.y);
}

Vector2i SdlDisplayServer::window_get_position() const {
  Vector2i p;
  SDL_GetWindowPosition(window_, &p.x, &p.y);
  return p;
}

WindowMode SdlDisplayServer::window_get_mode() const {
  const Uint32 f = SDL_GetWindowFlags(window_);
  // SDL's desktop fullscreen value includes the plain fullscreen bit, so the whole value is
  // compared, and first: a test for the single bit would take both modes for exclusive fullscreen.
  // A window that is fullscreen and minimised at once reports its fullscreen mode.
  if ((f & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP)
    return WindowMode::Fullscreen;
  if ((f & SDL_WINDOW_FULLSCREEN) != 0) return WindowMode::ExclusiveFullscreen;
  if ((f & SDL_WINDOW_MINIMIZED) != 0) return WindowMode::Minimized;
  if ((f & SDL_WINDOW_MAXIMIZED) != 0) return WindowMode::Maximized;
  return WindowMode::Windowed;
}

void SdlDisplayServer::window_set_mode(WindowMode mode) {
  switch (mode) {
    case WindowMode::Windowed:
      // Fullscreen is left first, then the restore undoes a maximised or minimised state; either
      // call alone would leave the other state in place.
      SDL_SetWindowFullscreen(window_, 0);
      SDL_RestoreWindow(window_);
      break;
    case WindowMode::Minimized:
      SDL_MinimizeWindow(window_);
      break;
    case WindowMode::Maximized:
      SDL_SetWindowFullscreen(window_, 0);
      SDL_MaximizeWindow(window_);
      break;
    case WindowMode::Fullscreen:
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
      break;
    case WindowMode::ExclusiveFullscreen:
      SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN);
      break;
  }
}

// Drawable pixels per window unit, taken from the widths: 2560 pixels across a window 1280 wide
// give 2.0. When either width is 0 the answer is 1, which also avoids a division by zero.
float SdlDisplayServer::window_get_content_scale() const {
  int w = 0, h = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(window_, &w, &h);
  SDL_GL_GetDrawableSize(window_, &pw, &ph);
  return w > 0 && pw > 0 ? float(pw) / float(w) : 1.0f;
}

// Gives a default ScreenRect when SDL does not know the screen, for instance when the number is
// too high.
ScreenRect SdlDisplayServer::screen_get_rect(int screen) const {
  SDL_Rect r{};
  if (SDL_GetDisplayBounds(screen_or_current(screen), &r) != 0) return {};
  return {{r.x, r.y}, {r.w, r.h}};
}

// Like screen_get_rect(), but without the areas the desktop reserves, such as a taskbar or dock.
ScreenRect SdlDisplayServer::screen_get_usable_rect(int screen) const {
  SDL_Rect r{};
  if (SDL_GetDisplayUsableBounds(screen_or_current(screen), &r) != 0) return {};
  return {{r.x, r.y}, {r.w, r.h}};
}

// Captured turns on SDL's relative mode and hides the cursor; Hidden only hides it, and the
// pointer still moves freely. Both SDL states are set on each call, so any mode can follow any
// other.
void SdlDisplayServer::mouse_set_mode(MouseMode mode) {
  cursor_hidden_ = mode != MouseMode::Visible;
  SDL_SetRelativeMouseMode(mode == MouseMode::Captured ? SDL_TRUE : SDL_FALSE);
  SDL_ShowCursor(cursor_hidden_ ? SDL_DISABLE : SDL_ENABLE);
}

MouseMode SdlDisplayServer::mouse_get_mode() const {
  if (SDL_GetRelativeMouseMode()) return MouseMode::Captured;
  return cursor_hidden_ ? MouseMode::Hidden : MouseMode::Visible;
}

void SdlDisplayServer::cursor_set_shape(CursorShape shape) {
  // The enum's value indexes both cursors_ and kSystem, so their order must follow CursorShape. A
  // new shape needs an entry in kSystem and a larger cursors_.
  const auto i = static_cast<std::size_t>(shape);
  if (cursors_[i] == nullptr) {
    static constexpr SDL_SystemCursor kSystem[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_HAND,
                                                   SDL_SYSTEM_CURSOR_SIZEALL};
    cursors_[i] = SDL_CreateSystemCursor(kSystem[i]);
  }
  // If SDL could not create the cursor, the previous one stays on screen and the next call for
  // this shape tries again.
  if (cursors_[i] != nullptr) SDL_SetCursor(cursors_[i]);
  cursor_shape_ = shape;
}

bool SdlDisplayServer::clipboard_set(const std::string& text) {
#if defined(__EMSCRIPTEN__)
  // The page's clipboard takes the text in the background; SDL keeps its own copy, which is
  // what clipboard_get reads (a page cannot read the system's clipboard at once).
  korvane_clipboard_write(text.c_str());
#endif
  // The result tells only whether SDL stored its own copy.
  return SDL_SetClipboardText(text.c_str()) == 0;
}

bool SdlDisplayServer::has_touchscreen() const {
#if defined(__EMSCRIPTEN__)
  // SDL hears of a browser's touch screen only at its first touch; the browser knows before.
  if (korvane_touch_points() > 0) return true;
#endif
  return SDL_GetNumTouchDevices() > 0;
}

std::string SdlDisplayServer::clipboard_get() const {
  // SDL hands over an allocated string, so it is copied before being freed. A null result becomes
  // an empty string, and SDL_free accepts null.
  char* text = SDL_GetClipboardText();
  std::string out = text != nullptr ? text : "";
  SDL_free(text);
  return out;
}

Vector3 SdlDisplayServer::sensor_accelerometer() const {
  float data[3] = {0.0f, 0.0f, 0.0f};
  if (accelerometer_ == nullptr || SDL_SensorGetData(accelerometer_, data, 3) != 0)
    return Vector3(0.0f);
  return Vector3(data[0], data[1], data[2]);
}

}  // namespace

std::unique_ptr<DisplayServer> create_sdl_display_server(const SdlWindowSettings& settings,
                                                         std::string* error) {
  // On failure the unique_ptr destroys the half-opened display, and that is what releases the
  // steps which had succeeded.
  auto display = std::make_unique<SdlDisplayServer>();
  if (!display->open(settings, error)) return nullptr;
  return display;
}

}  // namespace eng
