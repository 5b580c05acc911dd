#pragma once
// Private to engine/gl: program linking and render targets shared by the renderer's passes.

#include <cstdint>
#include <string>
#include <vector>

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

/// Uploads 8-bit pixels of `format` (GL_RED, GL_RG, GL_RGB or GL_RGBA) as level 0 of the
/// bound GL_TEXTURE_2D, each channel read as `swizzle` says (GL_RED .. GL_ALPHA, GL_ONE,
/// GL_ZERO). The desktop's GL swizzles in the sampler; WebGL 2 cannot, so there the pixels
/// are expanded to RGBA first (four bytes a pixel, and an sRGB format stays sRGB), as are
/// sRGB pixels without alpha (WebGL 2 cannot make their mipmaps).
void upload_swizzled(GLint internal, GLenum format, Vector2i size, const std::uint8_t* pixels,
                     const GLint swizzle[4]);

/// The pixels as RGBA, each channel taken as `swizzle` says: what the sampler would read.
std::vector<std::uint8_t> swizzle_to_rgba(const std::uint8_t* pixels, std::size_t count,
                                          int channels, const GLint swizzle[4]);

/// Whether the context offers a GL extension (its name as GL lists it, "GL_EXT_...").
bool has_extension(const char* name);

inline constexpr int kScratchUnit = 15;  // for creating textures without touching bound units

}  // namespace eng::gl
