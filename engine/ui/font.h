#pragma once
// Fonts: one FreeType face shared by its variations (embolden, extra spacing), with glyphs
// rasterised on demand into the shared glyph atlas (glyph_atlas.h).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace eng {

class FontFace;  // the loaded face; private to the module
struct SizedFace;

// Variation parameters on one base face.
struct FontVariation {
  float embolden = 0.0f;       // outline shift, in sixteenths of the pixel size
  float glyph_spacing = 0.0f;  // extra pixels after every glyph
  float space_spacing = 0.0f;  // extra pixels after every space
};

// One glyph placed by the shaper: pen position along the baseline and its cluster.
struct ShapedGlyph {
  uint32_t glyph = 0;  // face glyph index (0 = missing)
  char32_t codepoint = 0;
  float x = 0.0f;        // pen position of the glyph's origin
  float advance = 0.0f;  // advance including spacing
  uint32_t byte = 0;     // byte offset of the code point in the source text
};

// A glyph ready to draw from the glyph atlas: its page, its rectangle in pixels from the
// line's pen start at the baseline (y down), and its texel rectangle (0..1).
struct GlyphQuad {
  int page = 0;
  Rect2 rect;
  Rect2 uv;
};

class Font {
 public:
  // Loads a TrueType/OpenType file. Logs and returns null when it cannot be read.
  static std::shared_ptr<Font> load(const std::string& path);
  // The interface's default font (DejaVu Sans from the asset root); loaded once.
  // Never null after the asset root holds the font; logs once and returns null otherwise.
  static const std::shared_ptr<Font>& get_default();

  // A font on the same face with other variation parameters. Glyph caches are shared
  // between fonts that rasterise alike (same face, size and embolden).
  std::shared_ptr<Font> with_variation(const FontVariation& variation) const;
  const FontVariation& variation() const { return variation_; }

  float get_ascent(int size) const;
  float get_descent(int size) const;
  float get_height(int size) const;  // ascent + descent
  float get_string_width(std::string_view text, int size) const;
  Vector2 get_string_size(std::string_view text, int size) const;  // (width, height)

  // Lays a single line out from pen x = 0; returns the total advance.
  float shape(std::string_view text, int size, std::vector<ShapedGlyph>& out) const;
  // The same line as atlas quads, rasterising glyphs not yet in the atlas: the glyphs, or
  // with outline > 0 their outlines of that width. Appends to `out`; returns the advance.
  float layout_quads(std::string_view text, int size, int outline,
                     std::vector<GlyphQuad>& out) const;

  // Internal: the sized face used to rasterise this font at a pixel size.
  SizedFace& sized(int size) const;
  const std::shared_ptr<FontFace>& face() const { return face_; }

  Font(std::shared_ptr<FontFace> face, FontVariation variation);

 private:
  std::shared_ptr<FontFace> face_;
  FontVariation variation_;
};

using FontRef = std::shared_ptr<Font>;

}  // namespace eng
