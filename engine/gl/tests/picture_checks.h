#pragma once
// What picture tests share: where their images go and how much of a region passes a test.
// Header-only, so tests that draw through the game's own client need no GL helper library.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/math.h"
#include "engine/scene3d/image.h"

namespace eng::gl {

/// Directory for images the tests leave behind ($KORVANE_TEST_ARTIFACTS), created on demand.
inline std::string artifact_path(const std::string& file) {
  const char* dir = std::getenv("KORVANE_TEST_ARTIFACTS");
  const std::filesystem::path path =
      dir ? dir : std::filesystem::temp_directory_path() / "korvane-test-artifacts";
  std::filesystem::create_directories(path);
  return (path / file).string();
}

/// Share of the pixels of `rect` (image pixels, clipped to the image) for which `test` holds;
/// 0 for a rect outside the image.
inline float pixel_share(const Image& image, const Rect2& rect,
                         const std::function<bool(const Color&)>& test) {
  int hits = 0, total = 0;
  const int x0 = std::max(0, static_cast<int>(rect.position.x));
  const int y0 = std::max(0, static_cast<int>(rect.position.y));
  const int x1 = std::min(image.get_width(), static_cast<int>(rect.get_end().x));
  const int y1 = std::min(image.get_height(), static_cast<int>(rect.get_end().y));
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      hits += test(image.get_pixel(x, y));
      ++total;
    }
  return total > 0 ? static_cast<float>(hits) / static_cast<float>(total) : 0.0f;
}

}  // namespace eng::gl
