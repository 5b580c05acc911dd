/*
 * Pulls in the GL entry points for the platform and wraps GL object names so that scope frees
 * them. The gen_ functions return a fresh name, a Handle takes it over, and the matching delete_
 * function runs when the handle is reset, assigned over or destroyed. Those calls need a current
 * GL context.
 */
#pragma once
// Private to engine/gl: the GL entry points and small owning handles.

#if defined(__EMSCRIPTEN__)
// WebGL 2: OpenGL ES 3.0 as the browser offers it.
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#else
#include <epoxy/gl.h>
#endif

#include <utility>

namespace eng::gl {

/// Owns one GL object name; `Deleter` frees it. Move-only.
template <void (*Deleter)(GLuint)>
class Handle {
 public:
  Handle() = default;
  explicit Handle(GLuint id) : id_(id) {}
  Handle(Handle&& o) noexcept : id_(std::exchange(o.id_, 0)) {}
  // Without the test, moving a handle onto itself would delete its object and leave it empty.
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      id_ = std::exchange(o.id_, 0);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  GLuint get() const { return id_; }
  explicit operator bool() const { return id_ != 0; }
  void reset(GLuint id = 0) {
    // Name 0 stands for no object, so an empty or moved-from handle makes no GL call here.
    if (id_) Deleter(id_);
    id_ = id;
  }

 private:
  GLuint id_ = 0;
};

inline void delete_buffer(GLuint id) { glDeleteBuffers(1, &id); }
inline void delete_vertex_array(GLuint id) { glDeleteVertexArrays(1, &id); }
inline void delete_texture(GLuint id) { glDeleteTextures(1, &id); }
inline void delete_framebuffer(GLuint id) { glDeleteFramebuffers(1, &id); }
inline void delete_program(GLuint id) { glDeleteProgram(id); }

using BufferHandle = Handle<delete_buffer>;
using VertexArrayHandle = Handle<delete_vertex_array>;
using TextureHandle = Handle<delete_texture>;
using FramebufferHandle = Handle<delete_framebuffer>;
using ProgramHandle = Handle<delete_program>;

inline GLuint gen_buffer() {
  GLuint id = 0;
  glGenBuffers(1, &id);
  return id;
}
inline GLuint gen_vertex_array() {
  GLuint id = 0;
  glGenVertexArrays(1, &id);
  return id;
}
inline GLuint gen_texture() {
  GLuint id = 0;
  glGenTextures(1, &id);
  return id;
}
inline GLuint gen_framebuffer() {
  GLuint id = 0;
  glGenFramebuffers(1, &id);
  return id;
}

}  // namespace eng::gl
