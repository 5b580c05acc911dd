#pragma once
// Private to engine/sdl: turns SDL events into ours. Kept apart from the window so that tests
// can feed it made-up SDL events.

#include <SDL2/SDL_events.h>

#include <array>
#include <cstdint>
#include <functional>

#include "engine/core/display_server.h"
#include "engine/core/input_event.h"

namespace eng::sdl {

class EventTranslator {
 public:
  using InputOut = std::function<void(const InputEvent&)>;
  using WindowOut = std::function<void(WindowEvent)>;

  EventTranslator(InputOut input, WindowOut window)
      : input_(std::move(input)), window_(std::move(window)) {}

  // Window size in window pixels: touches arrive normalised to it.
  void set_window_size(Vector2i size) { window_size_ = Vector2(size); }

  void translate(const SDL_Event& event);

  // Every finger that is down is lifted as cancelled (the system took the touches away).
  void cancel_touches();

 private:
  static constexpr int kMaxFingers = 32;

  void key(const SDL_KeyboardEvent& e);
  void mouse_button(const SDL_MouseButtonEvent& e);
  void mouse_motion(const SDL_MouseMotionEvent& e);
  void wheel(const SDL_MouseWheelEvent& e);
  void finger(const SDL_TouchFingerEvent& e);
  void window_event(const SDL_WindowEvent& e);
  int finger_index(SDL_FingerID id) const;

  InputOut input_;
  WindowOut window_;
  Vector2 window_size_{0.0f};
  std::uint32_t buttons_ = 0;  // our button mask
  // Finger ids by touch index; a new finger takes the lowest free index.
  struct Finger {
    bool down = false;
    SDL_FingerID id = 0;
    Vector2 position{0.0f};
  };
  std::array<Finger, kMaxFingers> fingers_{};
};

}  // namespace eng::sdl
