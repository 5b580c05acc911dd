#pragma once
// The glyph atlas: RGBA8 pages shared by every font, packed in shelves. Each page keeps a
// 4x4 white block in its corner so that untextured geometry batches with text.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"

namespace eng {

struct AtlasPage {
  static constexpr int kSize = 2048;
  std::vector<uint8_t> rgba;  // kSize * kSize * 4
  uint64_t version = 0;       // grows on every change
  int dirty_top = 0;          // rows [dirty_top, dirty_bottom) changed since mark_clean
  int dirty_bottom = 0;
  // Shelf packer state.
  int shelf_x = 0, shelf_y = 0, shelf_h = 0;

  AtlasPage();
  void mark_clean() { dirty_top = dirty_bottom = 0; }
};

// Where a rasterised glyph lives: page, texel rectangle, and its offset from the pen at the
// baseline to the bitmap's top-left corner.
struct AtlasGlyph {
  int page = -1;  // -1: nothing to draw (space, or a glyph with no pixels)
  int x = 0, y = 0, w = 0, h = 0;
  float left = 0.0f, top = 0.0f;
};

class GlyphAtlas {
 public:
  static GlyphAtlas& get();

  // Copies an 8-bit coverage bitmap into the atlas as white with alpha = coverage.
  AtlasGlyph add(const uint8_t* coverage, int width, int height, int pitch, float left, float top);

  size_t page_count() const { return pages_.size(); }
  AtlasPage& page(size_t i) { return *pages_[i]; }
  const AtlasPage& page(size_t i) const { return *pages_[i]; }
  // Texel centre of the white block, in normalised coordinates.
  static Vector2 white_uv() { return Vector2(2.0f / AtlasPage::kSize, 2.0f / AtlasPage::kSize); }

 private:
  std::vector<std::unique_ptr<AtlasPage>> pages_;
};

}  // namespace eng
