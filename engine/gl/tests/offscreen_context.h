#pragma once
// A hidden SDL window with a GL 3.3 core context for tests (SDL_VIDEODRIVER=offscreen).

#include <string>

#include "engine/gl/tests/picture_checks.h"

struct SDL_Window;

namespace eng::gl {

class OffscreenContext {
 public:
  OffscreenContext(int width, int height);
  ~OffscreenContext();
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  bool ok() const { return context_ != nullptr; }
  const std::string& error() const { return error_; }

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  std::string error_;
};

}  // namespace eng::gl
