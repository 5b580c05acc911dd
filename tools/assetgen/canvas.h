#pragma once
// A float RGBA canvas for procedural textures. Painting visits every pixel with its centre
// in [-1, 1]² (x right, y up) and stores what the shader returns (straight alpha, clamped
// when converted to bytes). Noise helpers are seeded and tile where asked, so every texture
// comes out the same bytes on every run.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/noise.h"
#include "engine/core/object.h"

namespace eng {
class Image;
}

namespace assetgen {

class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }

  template <class Shader>
  void paint(Shader&& shade) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) at(x, y) = shade(centre(x, y));
    }
  }
  // The pixel's centre in [-1, 1]², y up.
  eng::Vector2 centre(int x, int y) const;
  eng::Color& at(int x, int y) { return pixels_[static_cast<size_t>(y) * width_ + x]; }
  const eng::Color& at(int x, int y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  eng::Ref<eng::Image> to_image() const;  // RGBA8

 private:
  int width_;
  int height_;
  std::vector<eng::Color> pixels_;
};

// Fractal sums of simplex noise, about -1..1.
float fbm(const eng::SimplexNoise& noise, eng::Vector2 p, int octaves, float gain = 0.5f);
// The same over a tile of `period` units that wraps at its edges.
float seamless_fbm(const eng::SimplexNoise& noise, eng::Vector2 p, float period, int octaves,
                   float gain = 0.5f);

}  // namespace assetgen
