#pragma once
// Private to engine/ui: the sized faces behind Font. No FreeType type leaks from here.
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/ui/glyph_atlas.h"

namespace eng {

class FontFace;

struct GlyphInfo {
  uint32_t index = 0;
  float advance = 0.0f;  // pixels, with the embolden growth, without spacing
};

// One face at one pixel size and embolden strength: metrics and rasterised glyphs.
struct SizedFace {
  FontFace* face = nullptr;
  int size = 0;
  float embolden_px = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;
  float kerning_scale = 0.0f;  // font units to pixels
  uint32_t glyph_count = 0;

  const GlyphInfo& info(char32_t cp);
  float kerning(uint32_t left, uint32_t right) const;
  // The glyph's bitmap; outline > 0 gives the stroked outline of that total width.
  const AtlasGlyph& image(uint32_t glyph, int outline);

 private:
  GlyphInfo load_info(char32_t cp);
  AtlasGlyph rasterise(uint32_t glyph, int outline);
  // Rasterised glyphs by outline width and glyph index (indices into store_, -1: not yet);
  // wider outlines than the table holds go to the map.
  static constexpr int kTableOutlines = 32;
  std::vector<int32_t> slots_[kTableOutlines];
  std::deque<AtlasGlyph> store_;
  static constexpr char32_t kDirect = 0x500;  // Latin and Cyrillic go through a flat table
  std::vector<GlyphInfo> direct_ = std::vector<GlyphInfo>(kDirect);
  std::vector<uint8_t> direct_known_ = std::vector<uint8_t>(kDirect, 0);
  std::unordered_map<char32_t, GlyphInfo> other_;
  std::unordered_map<uint64_t, AtlasGlyph> images_;
};

}  // namespace eng
