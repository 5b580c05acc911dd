#pragma once
// Test helper: a tiny software rasteriser of batcher output, so that tests can check what a
// frame covers without a GPU. Untextured vertices only; textured ones sample nothing.
#include <vector>

#include "engine/ui/canvas_batcher.h"

namespace eng::test {

struct Raster {
  int width = 0, height = 0;
  std::vector<Color> pixels;  // straight alpha blended over transparent black

  Raster(int w, int h)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, Color(0, 0, 0, 0)) {}
  const Color& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }

  // Blends every triangle of the frame, sampling pixel centres, interpolating vertex colours;
  // a batch with a clip rectangle covers only the pixels inside it (as the GL scissor does).
  void draw(const CanvasFrame& frame) {
    for (const CanvasBatch& batch : frame.batches) draw_batch(frame, batch);
  }

 private:
  void draw_batch(const CanvasFrame& frame, const CanvasBatch& batch) {
    const size_t end = static_cast<size_t>(batch.first_index) + batch.index_count;
    for (size_t t = batch.first_index; t + 2 < end; t += 3) {
      const CanvasVertex& a = frame.vertices[frame.indices[t]];
      const CanvasVertex& b = frame.vertices[frame.indices[t + 1]];
      const CanvasVertex& c = frame.vertices[frame.indices[t + 2]];
      const float area = cross(a.position, b.position, c.position);
      if (std::abs(area) < 1e-9f) continue;
      const int x0 = std::max(
          0, static_cast<int>(std::floor(std::min({a.position.x, b.position.x, c.position.x}))));
      const int x1 = std::min(
          width - 1,
          static_cast<int>(std::ceil(std::max({a.position.x, b.position.x, c.position.x}))));
      const int y0 = std::max(
          0, static_cast<int>(std::floor(std::min({a.position.y, b.position.y, c.position.y}))));
      const int y1 = std::min(
          height - 1,
          static_cast<int>(std::ceil(std::max({a.position.y, b.position.y, c.position.y}))));
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          const Vector2 p(x + 0.5f, y + 0.5f);
          if (batch.clip && !batch.clip_rect.has_point(p)) continue;
          const float wa = cross(b.position, c.position, p) / area;
          const float wb = cross(c.position, a.position, p) / area;
          const float wc = 1.0f - wa - wb;
          // Top-left style rule: include one shared edge only.
          if (wa < 0.0f || wb < 0.0f || wc < 0.0f) continue;
          Color src = a.color * wa + b.color * wb + c.color * wc;
          src.a = std::clamp(src.a, 0.0f, 1.0f);
          Color& dst = pixels[static_cast<size_t>(y) * width + x];
          const float out_a = src.a + dst.a * (1.0f - src.a);
          auto mix = [&](float s, float d) {
            return out_a > 0.0f ? (s * src.a + d * dst.a * (1.0f - src.a)) / out_a : 0.0f;
          };
          dst = Color(mix(std::clamp(src.r, 0.f, 1.f), dst.r),
                      mix(std::clamp(src.g, 0.f, 1.f), dst.g),
                      mix(std::clamp(src.b, 0.f, 1.f), dst.b), out_a);
        }
    }
  }

  static float cross(const Vector2& a, const Vector2& b, const Vector2& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  }
};

}  // namespace eng::test
