#include "engine/ui/glyph_atlas.h"

#include <algorithm>
#include <cstring>

namespace eng {

namespace {
constexpr int kPad = 1;    // empty texels around each glyph, so bilinear taps never bleed
constexpr int kWhite = 4;  // side of the white block in the page corner
}  // namespace

AtlasPage::AtlasPage() : rgba(static_cast<size_t>(kSize) * kSize * 4, 0) {
  // Glyphs are white with coverage in alpha; the colour channels stay white everywhere so
  // that bilinear filtering at glyph edges never darkens the text.
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = 255;
  for (int y = 0; y < kWhite; ++y)
    for (int x = 0; x < kWhite; ++x) rgba[(static_cast<size_t>(y) * kSize + x) * 4 + 3] = 255;
  shelf_x = kWhite + kPad;
  shelf_h = kWhite;
  dirty_top = 0;
  dirty_bottom = kSize;
  version = 1;
}

GlyphAtlas& GlyphAtlas::get() {
  static GlyphAtlas atlas;
  return atlas;
}

AtlasGlyph GlyphAtlas::add(const uint8_t* coverage, int width, int height, int pitch, float left,
                           float top) {
  AtlasGlyph g;
  const int w = width + kPad, h = height + kPad;
  if (w > AtlasPage::kSize || h > AtlasPage::kSize) return g;  // absurd size: draw nothing
  AtlasPage* page = pages_.empty() ? nullptr : pages_.back().get();
  if (page) {
    if (page->shelf_x + w > AtlasPage::kSize) {  // next shelf
      page->shelf_y += page->shelf_h + kPad;
      page->shelf_x = 0;
      page->shelf_h = 0;
    }
    if (page->shelf_y + h > AtlasPage::kSize) page = nullptr;
  }
  if (!page) {
    pages_.push_back(std::make_unique<AtlasPage>());
    page = pages_.back().get();
  }
  g.page = static_cast<int>(pages_.size() - 1);
  g.x = page->shelf_x;
  g.y = page->shelf_y;
  g.w = width;
  g.h = height;
  g.left = left;
  g.top = top;
  for (int row = 0; row < height; ++row) {
    const uint8_t* src = pitch >= 0 ? coverage + static_cast<ptrdiff_t>(row) * pitch
                                    : coverage + static_cast<ptrdiff_t>(height - 1 - row) * -pitch;
    uint8_t* dst = &page->rgba[(static_cast<size_t>(g.y + row) * AtlasPage::kSize + g.x) * 4];
    for (int x = 0; x < width; ++x) dst[x * 4 + 3] = src[x];
  }
  page->shelf_x += w;
  page->shelf_h = std::max(page->shelf_h, h);
  if (page->dirty_top == page->dirty_bottom) {
    page->dirty_top = g.y;
    page->dirty_bottom = g.y + height;
  } else {
    page->dirty_top = std::min(page->dirty_top, g.y);
    page->dirty_bottom = std::max(page->dirty_bottom, g.y + height);
  }
  ++page->version;
  return g;
}

}  // namespace eng
