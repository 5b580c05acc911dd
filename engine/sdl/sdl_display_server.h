#pragma once
// The client's window: SDL2 with an OpenGL 3.3 core context. This header names no SDL type.

#include <memory>
#include <string>

#include "engine/core/display_server.h"

namespace eng {

struct SdlWindowSettings {
  std::string title = "Korvane";
  Vector2i size{1280, 720};
  WindowMode mode = WindowMode::Windowed;
  bool vsync = true;
  // SDL's offscreen video driver: a real GL context (Mesa) with no display, for tests and
  // screenshots. SDL_VIDEODRIVER=offscreen in the environment does the same.
  bool offscreen = false;
};

// Opens the window and makes its GL context current; nullptr with the reason in `error` when
// the platform has no video device or no GL 3.3 core context.
std::unique_ptr<DisplayServer> create_sdl_display_server(const SdlWindowSettings& settings,
                                                         std::string* error = nullptr);

}  // namespace eng
