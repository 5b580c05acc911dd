#pragma once
// The 2D canvas on OpenGL 3.3: draws the batches of a CanvasFrame into the current
// framebuffer, one draw call per batch. Glyph atlas pages and textures are uploaded on
// first use and again when they change; canvas shaders are compiled on first use.
// Needs the renderer's GL context current (and its entry points loaded) while it lives.
#include <memory>

#include "engine/core/math.h"
#include "engine/ui/canvas_batcher.h"

namespace eng::gl {

class CanvasRendererGL {
 public:
  CanvasRendererGL();
  ~CanvasRendererGL();
  CanvasRendererGL(const CanvasRendererGL&) = delete;
  CanvasRendererGL& operator=(const CanvasRendererGL&) = delete;

  // Draws over what the framebuffer holds; viewport is its size in pixels, time feeds TIME.
  void draw(const CanvasFrame& frame, Vector2i viewport, float time = 0.0f);

  int last_draw_calls() const;
  // Bytes of textures and buffers this renderer holds.
  int64_t video_memory() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace eng::gl
