/*
 * Keeps curve points and gradient stops sorted by offset and samples them by linear interpolation.
 * Both classes insert through upper_index() and read through sample_between(), whose binary search
 * relies on that order. Each sample() handles the empty list first, because sample_between() reads
 * the front or back entry.
 */
#include "engine/scene3d/curve.h"

#include <algorithm>

namespace eng {

namespace {

/// Index of the first entry whose offset is above `offset`.
template <class T>
size_t upper_index(const std::vector<T>& entries, float offset) {
  return static_cast<size_t>(std::upper_bound(entries.begin(), entries.end(), offset,
                                              [](float o, const T& e) { return o < e.offset; }) -
                             entries.begin());
}

/// The two neighbours of `offset` and the weight between them.
template <class T, class Lerp>
auto sample_between(const std::vector<T>& entries, float offset, Lerp lerp_values) {
  const size_t hi = upper_index(entries, offset);
  if (hi == 0) return lerp_values(entries.front(), entries.front(), 0.0f);
  if (hi == entries.size()) return lerp_values(entries.back(), entries.back(), 0.0f);
  const T& a = entries[hi - 1];
  const T& b = entries[hi];
  const float span = b.offset - a.offset;
  // Offset 0.5 between points at 0.25 and 1.0 has weight 0.25 / 0.75, a third of the way to the
  // second.
  return lerp_values(a, b, span > 0.0f ? (offset - a.offset) / span : 1.0f);
}

}  // namespace

void Curve::add_point(float offset, float value) {
  points_.insert(points_.begin() + static_cast<std::ptrdiff_t>(upper_index(points_, offset)),
                 Point{offset, value});
}

float Curve::sample(float offset) const {
  if (points_.empty()) return 1.0f;
  const float v = sample_between(points_, offset, [](const Point& a, const Point& b, float w) {
    return a.value + (b.value - a.value) * w;
  });
  // std::clamp needs its low bound not above its high one; if max_value is below min_value, the
  // result is min_value.
  return std::clamp(v, min_value, std::max(min_value, max_value));
}

void Gradient::add_point(float offset, const Color& color) {
  stops_.insert(stops_.begin() + static_cast<std::ptrdiff_t>(upper_index(stops_, offset)),
                Stop{offset, color});
}

Color Gradient::sample(float offset) const {
  if (stops_.empty()) return Color(1, 1, 1, 1);
  return sample_between(stops_, offset, [](const Stop& a, const Stop& b, float w) {
    return a.color.lerp(b.color, w);
  });
}

}  // namespace eng
