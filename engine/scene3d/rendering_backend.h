#pragma once
// The interface between the scene and whatever draws it: the GL backend on the client, the
// null backend on the dedicated server and in headless tests.

#include <cstdint>

#include "engine/scene3d/image.h"
#include "engine/scene3d/render_frame.h"

namespace eng {

/// Totals of the last rendered frame, shown by the performance overlay.
struct RenderStats {
  int64_t draw_calls = 0;    // every draw call, shadow passes included
  int64_t objects = 0;       // instances drawn in the camera's view
  int64_t primitives = 0;    // triangles (or lines, points) submitted
  int64_t video_memory = 0;  // bytes of buffers and textures we allocated
};

class RenderingBackend {
 public:
  virtual ~RenderingBackend() = default;
  virtual void render_frame(const RenderFrame& frame) = 0;
  virtual RenderStats get_stats() const = 0;
  /// The last frame as shown (tonemapped, sRGB), top row first; null when none was drawn.
  virtual Ref<Image> screenshot() = 0;
};

/// Draws nothing. Counts the objects a camera would see, so statistics stay meaningful.
class NullRenderingBackend : public RenderingBackend {
 public:
  void render_frame(const RenderFrame& frame) override;
  RenderStats get_stats() const override { return stats_; }
  Ref<Image> screenshot() override { return nullptr; }

 private:
  RenderStats stats_;
};

}  // namespace eng
