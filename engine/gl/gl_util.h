#pragma once
// Private to engine/gl: program linking and render targets shared by the renderer's passes.

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/gl/gl_api.h"

namespace eng::gl {

/// Compiles and links a vertex and a fragment shader; 0 with the compiler's log on failure.
GLuint link_program(const std::string& vertex, const std::string& fragment, std::string* log);

/// A framebuffer with an optional colour texture and an optional depth (or depth-stencil)
/// texture.
struct Target {
  FramebufferHandle fbo;
  TextureHandle color, depth;
  Vector2i size{0, 0};
  int64_t bytes = 0;
};

/// A 2D texture of `size` with clamped edges, created on a scratch unit so no bound texture
/// of a drawing unit changes.
void make_texture(TextureHandle& t, GLenum internal, GLenum format, GLenum type, Vector2i size,
                  GLint filter);

/// Colour (0: none) and depth (0: none; GL_DEPTH24_STENCIL8 adds a stencil) at `size`;
/// rebuilt only when the size changes. Logs `what` when the framebuffer is incomplete.
void ensure_target(Target& t, Vector2i size, GLenum color_format, GLenum depth_format,
                   const char* what);

inline constexpr int kScratchUnit = 15;  // for creating textures without touching bound units

}  // namespace eng::gl
