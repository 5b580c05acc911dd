/*
 * Turns the float canvas into an 8-bit image and sums octaves of simplex noise for the shaders
 * that paint it. Both noise sums divide by the total amplitude, so the octave count and gain
 * change the detail but not the overall range.
 */
#include "tools/assetgen/canvas.h"

#include <cmath>

#include "engine/scene3d/image.h"

namespace assetgen {

Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      pixels_(static_cast<size_t>(width) * height, eng::Color(0, 0, 0, 0)) {}

// The half-pixel offset samples centres, not corners: with width and height 4, pixel (0, 0) gives
// (-0.75, 0.75). Row 0 is the top, hence the flipped y.
eng::Vector2 Canvas::centre(int x, int y) const {
  return {(x + 0.5f) / width_ * 2.0f - 1.0f, 1.0f - (y + 0.5f) / height_ * 2.0f};
}

eng::Ref<eng::Image> Canvas::to_image() const {
  auto image = std::make_shared<eng::Image>(width_, height_, eng::Image::Format::RGBA8);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) image->set_pixel(x, y, at(x, y));
  }
  return image;
}

float fbm(const eng::SimplexNoise& noise, eng::Vector2 p, int octaves, float gain) {
  float sum = 0.0f, amplitude = 1.0f, norm = 0.0f, scale = 1.0f;
  for (int i = 0; i < octaves; ++i) {
    // Each octave is shifted so that the lattices do not line up at the origin.
    sum += amplitude * noise.get_noise_2d(p.x * scale + 17.3 * i, p.y * scale - 9.1 * i);
    norm += amplitude;
    amplitude *= gain;
    scale *= 2.0f;
  }
  // Three octaves at gain 0.5 divide by 1.75. At least one octave is needed, or this is 0 / 0.
  return sum / norm;
}

float seamless_fbm(const eng::SimplexNoise& noise, eng::Vector2 p, float period, int octaves,
                   float gain) {
  float sum = 0.0f, amplitude = 1.0f, norm = 0.0f, scale = 1.0f;
  for (int i = 0; i < octaves; ++i) {
    // Whole multiples of the period keep every octave tiling.
    const double tile = period * scale;
    // Position and tile grow together: with period 4 the second octave tiles at 8, and a step of 4
    // in p moves it by exactly 8.
    sum += amplitude * noise.get_seamless_noise_2d(p.x * scale, p.y * scale, tile, tile);
    norm += amplitude;
    amplitude *= gain;
    scale *= 2.0f;
  }
  return sum / norm;
}

}  // namespace assetgen
