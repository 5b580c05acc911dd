/*
 * Holds the process-wide display pointer and simulates a desktop window in memory. Script calls
 * and window requests change the simulated state at once and, where there is something to report,
 * append an entry to one queue. process_events later hands that queue to the sinks, so a getter
 * can show a new size or focus before its event is delivered.
 */
#include "engine/core/display_server.h"

namespace eng {

namespace {

DisplayServer* g_current = nullptr;

}  // namespace

DisplayServer& DisplayServer::get() {
  // Built on the first call and kept as the fallback, so callers get a usable display even when no
  // display is current.
  static HeadlessDisplayServer headless;
  return g_current != nullptr ? *g_current : headless;
}

void DisplayServer::set_current(DisplayServer* display) { g_current = display; }

// Overrides nest through previous_, so they must end in reverse order of creation, and the display
// must outlive its override.
DisplayServerOverride::DisplayServerOverride(DisplayServer& display) : previous_(g_current) {
  g_current = &display;
}

DisplayServerOverride::~DisplayServerOverride() { g_current = previous_; }

FakeDisplayServer::FakeDisplayServer() = default;

void FakeDisplayServer::script_input(const InputEvent& event) {
  // The queue owns a clone, so the caller's event may be gone by the time process_events runs.
  queue_.emplace_back(event.clone());
}

void FakeDisplayServer::script_focus(bool focused) {
  if (focused == focused_) return;
  focused_ = focused;
  // Losing the focus releases a captured pointer, as desktop platforms do.
  if (!focused && mouse_mode_ == MouseMode::Captured) mouse_mode_ = MouseMode::Visible;
  queue_.emplace_back(focused ? WindowEvent::FocusIn : WindowEvent::FocusOut);
}

void FakeDisplayServer::script_close_request() { queue_.emplace_back(WindowEvent::CloseRequest); }

// Bypasses refuse_window_requests and leaves windowed_size_ alone, unlike window_set_size.
void FakeDisplayServer::script_resize(Vector2i size) { set_size(size); }

void FakeDisplayServer::script_app_paused(bool paused) {
  queue_.emplace_back(paused ? WindowEvent::AppPaused : WindowEvent::AppResumed);
}

void FakeDisplayServer::script_lose_mouse_capture() {
  if (mouse_mode_ == MouseMode::Captured) mouse_mode_ = MouseMode::Visible;
}

void FakeDisplayServer::script_screen(ScreenRect rect, ScreenRect usable) {
  screen_ = rect;
  usable_ = usable;
}

void FakeDisplayServer::script_sensors(Vector3 gravity, Vector3 accelerometer) {
  gravity_ = gravity;
  accelerometer_ = accelerometer;
}

void FakeDisplayServer::process_events() {
  // Events that handlers cause while this runs wait for the next call, as on a real platform.
  std::deque<Pending> batch;
  // The swap also means a handler that calls process_events again sees only newly queued events,
  // not the rest of this batch.
  batch.swap(queue_);
  for (const Pending& p : batch) {
    if (const auto* ev = std::get_if<std::unique_ptr<InputEvent>>(&p)) {
      emit_input(**ev);
    } else {
      emit_window_event(std::get<WindowEvent>(p));
    }
  }
}

void FakeDisplayServer::set_size(Vector2i size) {
  // An unchanged size queues no Resized event, whichever caller asked for it.
  if (size == size_) return;
  size_ = size;
  queue_.emplace_back(WindowEvent::Resized);
}

void FakeDisplayServer::window_set_size(Vector2i size) {
  if (refuse_window_requests || size.x <= 0 || size.y <= 0) return;
  if (mode_ == WindowMode::Windowed) windowed_size_ = size;
  set_size(size);
}

void FakeDisplayServer::window_set_position(Vector2i position) {
  if (!refuse_window_requests) position_ = position;
}

void FakeDisplayServer::window_set_mode(WindowMode mode) {
  if (refuse_window_requests || mode == mode_) return;
  // Saved only when leaving Windowed. Going from 1280x720 to Maximized (1920x1040) to Fullscreen
  // (1920x1080) still remembers 1280x720 for the return.
  if (mode_ == WindowMode::Windowed) windowed_size_ = size_;
  mode_ = mode;
  switch (mode) {
    case WindowMode::Windowed:
      set_size(windowed_size_);
      break;
    case WindowMode::Maximized:
      set_size(usable_.size);
      break;
    case WindowMode::Fullscreen:
    case WindowMode::ExclusiveFullscreen:
      set_size(screen_.size);
      break;
    case WindowMode::Minimized:
      // Minimizing keeps the size, so no Resized event is queued.
      break;
  }
}

ScreenRect FakeDisplayServer::screen_get_rect(int screen) const {
  return screen == -1 || screen == 0 ? screen_ : ScreenRect{};
}

ScreenRect FakeDisplayServer::screen_get_usable_rect(int screen) const {
  return screen == -1 || screen == 0 ? usable_ : ScreenRect{};
}

bool FakeDisplayServer::clipboard_set(const std::string& text) {
  if (!clipboard_present || refuse_clipboard) return false;
  clipboard_ = text;
  return true;
}

}  // namespace eng
