/*
 * Brings up SDL video, a hidden window and a GL context in that order. A step that fails keeps
 * SDL's message and ends the constructor, so context_ stays null and ok() is false.
 */
#include "engine/gl/tests/offscreen_context.h"

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>

namespace eng::gl {

OffscreenContext::OffscreenContext(int width, int height) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    error_ = SDL_GetError();
    return;
  }
  // SDL applies these attributes while it creates the window and context, so they are set before
  // both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  window_ =
      SDL_CreateWindow("korvane-test", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!window_) {
    error_ = SDL_GetError();
    return;
  }
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) error_ = SDL_GetError();
}

OffscreenContext::~OffscreenContext() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
}  // namespace eng::gl
