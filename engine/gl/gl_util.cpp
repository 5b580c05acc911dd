/*
 * Turns shader text into linked programs and makes the textures and framebuffers that passes draw
 * into. ensure_target builds a framebuffer and gets its attachments from make_texture, while
 * link_program runs compile once per stage and reports failure as a zero name plus a log.
 * upload_swizzled lets the sampler reorder channels on the desktop and relies on swizzle_to_rgba
 * in the browser, so both read the same colours. What calls GL here needs a current context, and
 * the active texture unit and framebuffer binding are not restored afterwards.
 */
#include "engine/gl/gl_util.h"

#include <algorithm>
#include <string_view>

#include "engine/core/log.h"

namespace eng::gl {

namespace {

// On failure the shader object is already deleted, so the caller has nothing to free. The log is
// written only then and must not be null.
GLuint compile(GLenum type, const std::string& source, std::string* log) {
  GLuint shader = glCreateShader(type);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // The length is 0 when there is no log; one byte at least keeps the buffer non-empty.
    std::string text_log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetShaderInfoLog(shader, length, nullptr, text_log.data());
    *log = text_log;
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GLuint link_program(const std::string& vs, const std::string& fs, std::string* log) {
  const GLuint v = compile(GL_VERTEX_SHADER, vs, log);
  if (!v) return 0;
  const GLuint f = compile(GL_FRAGMENT_SHADER, fs, log);
  if (!f) {
    glDeleteShader(v);
    return 0;
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, v);
  glAttachShader(program, f);
  glLinkProgram(program);
  // A deleted shader lives on while it is attached, so both names can go whether or not the link
  // worked; GL frees the shaders together with the program.
  glDeleteShader(v);
  glDeleteShader(f);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string text_log(static_cast<size_t>(std::max(length, 1)), '\0');
    glGetProgramInfoLog(program, length, nullptr, text_log.data());
    *log = text_log;
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

void make_texture(TextureHandle& t, GLenum internal, GLenum format, GLenum type, Vector2i size,
                  GLint filter) {
  t.reset(gen_texture());
  // The scratch unit stays active with the new texture bound, so a caller must select its own unit
  // again before binding anything.
  glActiveTexture(GL_TEXTURE0 + kScratchUnit);
  glBindTexture(GL_TEXTURE_2D, t.get());
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), size.x, size.y, 0, format, type,
               nullptr);
  // Only level 0 exists and GL's default minifying filter wants mipmaps, which would leave the
  // texture incomplete. The filter passed in must therefore be GL_NEAREST or GL_LINEAR.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void ensure_target(Target& t, Vector2i size, GLenum color_format, GLenum depth_format,
                   const char* what) {
  // Formats are not compared, so a Target has to be asked for with the same formats each time.
  // This early return leaves the framebuffer binding alone, whereas a rebuild ends with
  // framebuffer 0 bound.
  if (t.fbo && t.size == size) return;
  // Starting from an empty Target also puts bytes back to 0, which the sums below rely on. At
  // 1920×1080, GL_RGBA16F colour adds 16,588,800 bytes and GL_DEPTH24_STENCIL8 another 8,294,400.
  t = Target{};
  t.size = size;
  t.fbo.reset(gen_framebuffer());
  glBindFramebuffer(GL_FRAMEBUFFER, t.fbo.get());
  if (color_format) {
    const GLenum type = color_format == GL_RGBA16F ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE;
    make_texture(t.color, color_format, GL_RGBA, type, size, GL_LINEAR);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color.get(), 0);
    t.bytes += static_cast<int64_t>(size.x) * size.y * (color_format == GL_RGBA16F ? 8 : 4);
  } else {
    // With no colour attachment the draw and read buffers must be none, or GL 3.3 calls the
    // framebuffer incomplete. The setting belongs to the framebuffer object, so once is enough.
    const GLenum none = GL_NONE;  // glDrawBuffers: OpenGL ES has no glDrawBuffer
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
  }
  if (depth_format) {
    const bool stencil = depth_format == GL_DEPTH24_STENCIL8;
    // Integer depth as OpenGL ES requires it (the desktop takes any type). Depth without a
    // comparison is read texel by texel: WebGL 2 cannot filter it, and treats a depth texture
    // that asks for filtering as incomplete.
#if defined(__EMSCRIPTEN__)
    const GLint depth_filter = GL_NEAREST;
#else
    const GLint depth_filter = GL_LINEAR;
#endif
    make_texture(t.depth, depth_format, stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
                 stencil                                ? GL_UNSIGNED_INT_24_8
                 : depth_format == GL_DEPTH_COMPONENT16 ? GL_UNSIGNED_SHORT
                                                        : GL_UNSIGNED_INT,
                 size, depth_filter);
    glFramebufferTexture2D(GL_FRAMEBUFFER,
                           stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                           GL_TEXTURE_2D, t.depth.get(), 0);
    t.bytes +=
        static_cast<int64_t>(size.x) * size.y * (depth_format == GL_DEPTH_COMPONENT16 ? 2 : 4);
  }
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    log_error(std::string("GlRenderer: framebuffer incomplete: ") + what);
    // An empty Target has no fbo, which callers can test, and the next call tries the build again
    // instead of returning early.
    t = Target{};
  }
}

// Pixels must be tightly packed, count × channels bytes. A channel the source lacks reads as 0, or
// 255 for alpha, as in a GL sampler. A two-channel pixel (80, 128) with the swizzle red, red, red,
// green becomes (80, 80, 80, 128).
std::vector<std::uint8_t> swizzle_to_rgba(const std::uint8_t* pixels, std::size_t count,
                                          int channels, const GLint swizzle[4]) {
  std::vector<std::uint8_t> out(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* in = pixels + i * static_cast<std::size_t>(channels);
    for (int c = 0; c < 4; ++c) {
      std::uint8_t value = 0;
      switch (swizzle[c]) {
        case GL_RED:
          value = in[0];
          break;
        case GL_GREEN:
          value = channels > 1 ? in[1] : 0;
          break;
        case GL_BLUE:
          value = channels > 2 ? in[2] : 0;
          break;
        case GL_ALPHA:
          value = channels > 3 ? in[3] : 255;
          break;
        case GL_ONE:
          value = 255;
          break;
        default:
          break;
      }
      out[i * 4 + static_cast<std::size_t>(c)] = value;
    }
  }
  return out;
}

void upload_swizzled(GLint internal, GLenum format, Vector2i size, const std::uint8_t* pixels,
                     const GLint swizzle[4]) {
#if defined(__EMSCRIPTEN__)
  const int channels = format == GL_RED ? 1 : format == GL_RG ? 2 : format == GL_RGB ? 3 : 4;
  const bool identity = swizzle[0] == GL_RED && swizzle[1] == GL_GREEN && swizzle[2] == GL_BLUE &&
                        swizzle[3] == GL_ALPHA;
  // sRGB without alpha can be sampled but not rendered into, so WebGL 2 makes no mipmaps of
  // it: it goes up with an opaque alpha instead.
  if (!identity || internal == GL_SRGB8) {
    const std::vector<std::uint8_t> rgba =
        swizzle_to_rgba(pixels, static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y),
                        channels, swizzle);
    const bool srgb = internal == GL_SRGB8 || internal == GL_SRGB8_ALPHA8;
    glTexImage2D(GL_TEXTURE_2D, 0, srgb ? GL_SRGB8_ALPHA8 : GL_RGBA8, size.x, size.y, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, rgba.data());
    return;
  }
  glTexImage2D(GL_TEXTURE_2D, 0, internal, size.x, size.y, 0, format, GL_UNSIGNED_BYTE, pixels);
#else
  glTexImage2D(GL_TEXTURE_2D, 0, internal, size.x, size.y, 0, format, GL_UNSIGNED_BYTE, pixels);
  // The swizzle is state of the bound texture, so it is set while that texture is still bound and
  // then holds for later draws.
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
#endif
}

bool has_extension(const char* name) {
#if defined(__EMSCRIPTEN__)
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  const std::string_view wanted(name);
  for (GLint i = 0; i < count; ++i) {
    const auto* listed =
        reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    // Building a string_view from a null pointer is undefined behaviour.
    if (listed == nullptr) continue;
    const std::string_view have(listed);
    // The browser's names lack GL's prefix ("EXT_texture_filter_anisotropic").
    if (have == wanted || (wanted.starts_with("GL_") && have == wanted.substr(3))) return true;
  }
  return false;
#else
  return epoxy_has_gl_extension(name);
#endif
}

}  // namespace eng::gl
