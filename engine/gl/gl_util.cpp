#include "engine/gl/gl_util.h"

#include <algorithm>

#include "engine/core/log.h"

namespace eng::gl {

namespace {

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
  glActiveTexture(GL_TEXTURE0 + kScratchUnit);
  glBindTexture(GL_TEXTURE_2D, t.get());
  glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), size.x, size.y, 0, format, type,
               nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void ensure_target(Target& t, Vector2i size, GLenum color_format, GLenum depth_format,
                   const char* what) {
  if (t.fbo && t.size == size) return;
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
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
  }
  if (depth_format) {
    const bool stencil = depth_format == GL_DEPTH24_STENCIL8;
    make_texture(t.depth, depth_format, stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT,
                 stencil ? GL_UNSIGNED_INT_24_8 : GL_FLOAT, size, GL_LINEAR);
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
    t = Target{};
  }
}

}  // namespace eng::gl
