#include "engine/ui/gradient_texture.h"

#include <algorithm>

namespace eng {

namespace {

Color sample(std::span<const GradientStop> stops, float t) {
  if (stops.empty()) return Color(1, 1, 1, 1);
  if (t <= stops.front().offset) return stops.front().color;
  for (size_t i = 1; i < stops.size(); ++i) {
    const GradientStop &a = stops[i - 1], &b = stops[i];
    if (t <= b.offset) {
      const float span = b.offset - a.offset;
      return span > 0.0f ? a.color.lerp(b.color, (t - a.offset) / span) : b.color;
    }
  }
  return stops.back().color;
}

}  // namespace

Ref<ImageTexture> make_radial_gradient_texture(Vector2i size, std::span<const GradientStop> stops,
                                               Vector2 from, Vector2 to) {
  size = glm::max(size, Vector2i(1));
  auto image = make_ref<Image>(size.x, size.y, Image::Format::RGBA8);
  const Vector2 dims(size);
  const float radius = glm::distance(from * dims, to * dims);
  for (int y = 0; y < size.y; ++y)
    for (int x = 0; x < size.x; ++x) {
      const Vector2 p(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
      const float t = radius > 0.0f ? glm::distance(p, from * dims) / radius : 1.0f;
      image->set_pixel(x, y, sample(stops, t));
    }
  auto texture = ImageTexture::create_from_image(std::move(image));
  texture->repeat = false;
  return texture;
}

}  // namespace eng
