/*
 * Works out the pixel size at which a frame is drawn and counts visible objects for the backend
 * that draws nothing.
 */
#include "engine/scene3d/rendering_backend.h"

#include <algorithm>

namespace eng {

Vector2i RenderFrame::render_size() const {
  const float s = std::clamp(scale_3d, 0.01f, 1.0f);
  // A 1920×1080 output at scale 0.5 gives 960×540; the floor of 1 keeps a tiny output from
  // rounding to an empty target.
  return {std::max(1, static_cast<int>(std::lround(output_size.x * s))),
          std::max(1, static_cast<int>(std::lround(output_size.y * s)))};
}

void NullRenderingBackend::render_frame(const RenderFrame& frame) {
  stats_ = {};
  for (const RenderInstance& instance : frame.instances) {
    if (instance.mesh && (instance.layers & frame.camera.cull_mask) &&
        instance.cast_shadow != ShadowCasting::ShadowsOnly)
      ++stats_.objects;
  }
}

}  // namespace eng
