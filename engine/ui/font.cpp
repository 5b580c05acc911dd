/*
 * Loads fonts through FreeType, turns UTF-8 text into positioned glyphs and puts glyph images into
 * the shared atlas. A Font pairs a variation with a FontFace, which owns the FreeType face and one
 * SizedFace per pixel size and embolden strength; the SizedFace caches metrics and images.
 * Measuring and shaping go from Font::sized() to SizedFace::info(), while layout_quads() also asks
 * for images, which are rasterised on first use. The sizes of a face share one FreeType face with
 * a single active size and glyph slot, so the size is set again before each load.
 */
#include "engine/ui/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/ui/font_face.h"
#include "engine/ui/utf8.h"

namespace eng {

namespace {

// Started on first use and shared by all faces. It stays null if FreeType fails to start, which
// Font::load() checks.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) log_error("FreeType не запустился");
    return l;
  }();
  return lib;
}

// Embolden strength is given in sixteenths of the pixel size, so a variation looks the same
// at every size.
float embolden_pixels(float strength, int size) {
  // Strength 0.5 at size 32 gives 0.5 * 32 / 16 = 1 pixel; at size 16 it gives half a pixel.
  return strength * static_cast<float>(size) / 16.0f;
}

}  // namespace

// Owns a FreeType face, the file bytes behind it and the caches that belong to them. Copying is
// disabled because the destructor releases the FreeType handles.
class FontFace {
 public:
  FontFace(std::vector<unsigned char> bytes, FT_Face face) : bytes_(std::move(bytes)), face_(face) {
    has_kerning_ = FT_HAS_KERNING(face_);
  }
  ~FontFace() {
    if (stroker_) FT_Stroker_Done(stroker_);
    // Runs before the members are destroyed, so bytes_ is still there while FreeType closes the
    // face.
    FT_Done_Face(face_);
  }
  FontFace(const FontFace&) = delete;
  FontFace& operator=(const FontFace&) = delete;

  SizedFace& sized(int size, float embolden) {
    size = std::max(size, 1);
    // Strength is rounded to thousandths so that it can serve as an exact key: 0.5 becomes 500.
    // Strengths that round alike share the entry made by the first of them.
    const auto key = std::make_pair(size, static_cast<int>(std::lround(embolden * 1000.0f)));
    auto it = sizes_.find(key);
    if (it != sizes_.end()) return *it->second;
    auto sf = std::make_unique<SizedFace>();
    sf->face = this;
    sf->size = size;
    sf->embolden_px = embolden_pixels(embolden, size);
    // The metrics read below belong to the face's active size, so it has to be set first. They
    // come in 1/64 pixel, and the descender is negative below the baseline, hence the sign change
    // to a positive descent.
    set_size(size);
    sf->ascent = static_cast<float>(face_->size->metrics.ascender) / 64.0f;
    sf->descent = -static_cast<float>(face_->size->metrics.descender) / 64.0f;
    // Converts font units to pixels: size 16 with 2048 units per em gives 1/128 pixel per unit.
    sf->kerning_scale = static_cast<float>(size) / static_cast<float>(face_->units_per_EM);
    sf->glyph_count = static_cast<uint32_t>(face_->num_glyphs);
    // The map holds pointers, so a returned SizedFace keeps its address when more sizes are added.
    return *sizes_.emplace(key, std::move(sf)).first->second;
  }

  void set_size(int size) {
    // Skips the FreeType call when the size is already active. current_size_ starts at 0, which
    // sized() never asks for, so the first request goes through.
    if (current_size_ == size) return;
    FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(size));
    current_size_ = size;
  }

  // Leaves the glyph in the face's single slot, where the next load overwrites it; callers must
  // use the result before loading another.
  bool load(uint32_t glyph, int size, float embolden_px) {
    set_size(size);
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_LIGHT) != 0) return false;
    // The strength is passed in 1/64 pixel, so 1 pixel becomes 64. At zero or below the outline
    // stays as loaded.
    if (embolden_px > 0.0f && face_->glyph->format == FT_GLYPH_FORMAT_OUTLINE)
      FT_Outline_Embolden(&face_->glyph->outline, static_cast<FT_Pos>(embolden_px * 64.0f));
    return true;
  }

  FT_Stroker stroker() {
    // Created when an outline is first needed, then reused; rasterise() sets its radius before
    // each stroke.
    if (!stroker_) FT_Stroker_New(library(), &stroker_);
    return stroker_;
  }

  FT_Face ft() const { return face_; }
  bool has_kerning() const { return has_kerning_; }

  // Values are cached in unscaled font units, so one entry per pair serves all sizes. The key
  // packs the left glyph into the high 32 bits and the right into the low ones, which keeps AV and
  // VA apart. Pairs without kerning are cached as 0.
  int kerning_units(uint32_t left, uint32_t right) {
    const uint64_t key = (static_cast<uint64_t>(left) << 32) | right;
    auto it = kerning_.find(key);
    if (it != kerning_.end()) return it->second;
    FT_Vector k{};
    FT_Get_Kerning(face_, left, right, FT_KERNING_UNSCALED, &k);
    kerning_.emplace(key, static_cast<int>(k.x));
    return static_cast<int>(k.x);
  }

 private:
  std::vector<unsigned char> bytes_;  // FreeType reads the face from this memory
  FT_Face face_ = nullptr;
  FT_Stroker stroker_ = nullptr;
  bool has_kerning_ = false;
  int current_size_ = 0;
  std::map<std::pair<int, int>, std::unique_ptr<SizedFace>> sizes_;
  std::unordered_map<uint64_t, int> kerning_;
};

// --- SizedFace ---------------------------------------------------------------------------

const GlyphInfo& SizedFace::info(char32_t cp) {
  // Low code points use a flat table with a flag per entry, the rest a map. Failed loads are
  // remembered too, so they are not retried.
  if (cp < kDirect) {
    if (!direct_known_[cp]) {
      direct_[cp] = load_info(cp);
      direct_known_[cp] = 1;
    }
    return direct_[cp];
  }
  auto it = other_.find(cp);
  if (it == other_.end()) it = other_.emplace(cp, load_info(cp)).first;
  return it->second;
}

GlyphInfo SizedFace::load_info(char32_t cp) {
  GlyphInfo gi;
  // Index 0 means that the font lacks the character; the glyph at index 0, the font's
  // missing-glyph shape, is then measured and drawn.
  gi.index = FT_Get_Char_Index(face->ft(), cp);
  // Emboldening the outline does not change the slot's advance, so the extra width is added here
  // to keep thickened glyphs from crowding.
  if (face->load(gi.index, size, embolden_px))
    gi.advance = static_cast<float>(face->ft()->glyph->advance.x) / 64.0f + embolden_px;
  return gi;
}

float SizedFace::kerning(uint32_t left, uint32_t right) const {
  // Index 0 also stands for "no previous glyph" at the start of a text, so the first glyph gets no
  // kerning.
  if (!face->has_kerning() || left == 0 || right == 0) return 0.0f;
  return static_cast<float>(face->kerning_units(left, right)) * kerning_scale;
}

const AtlasGlyph& SizedFace::image(uint32_t glyph, int outline) {
  outline = std::max(outline, 0);
  // Small outline widths use one table per width, indexed by glyph and allocated on first use; -1
  // marks a glyph not rasterised yet, other values index store_. Larger widths or out-of-range
  // glyphs go to the map.
  if (outline < kTableOutlines && glyph < glyph_count) {
    std::vector<int32_t>& slots = slots_[outline];
    if (slots.empty()) slots.assign(glyph_count, -1);
    if (slots[glyph] < 0) {
      store_.push_back(rasterise(glyph, outline));
      slots[glyph] = static_cast<int32_t>(store_.size() - 1);
    }
    return store_[static_cast<size_t>(slots[glyph])];
  }
  const uint64_t key = (static_cast<uint64_t>(outline) << 32) | glyph;
  auto it = images_.find(key);
  if (it == images_.end()) it = images_.emplace(key, rasterise(glyph, outline)).first;
  return it->second;
}

AtlasGlyph SizedFace::rasterise(uint32_t glyph, int outline) {
  AtlasGlyph out;
  if (face->load(glyph, size, embolden_px)) {
    FT_GlyphSlot slot = face->ft()->glyph;
    if (outline == 0) {
      // Glyphs without pixels, such as a space, add nothing to the atlas and return the default
      // AtlasGlyph, as do failed loads.
      if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.width > 0 &&
          slot->bitmap.rows > 0) {
        out = GlyphAtlas::get().add(slot->bitmap.buffer, static_cast<int>(slot->bitmap.width),
                                    static_cast<int>(slot->bitmap.rows), slot->bitmap.pitch,
                                    static_cast<float>(slot->bitmap_left),
                                    static_cast<float>(slot->bitmap_top));
      }
    } else {
      FT_Glyph g = nullptr;
      // Takes a separate copy of the slot's glyph, since stroking and conversion replace the
      // object they work on.
      if (FT_Get_Glyph(slot, &g) == 0) {
        // The outline's total width is `outline` pixels, half on each side of the contour.
        FT_Stroker_Set(face->stroker(), static_cast<FT_Fixed>(outline * 32),
                       FT_STROKER_LINECAP_ROUND, FT_STROKER_LINEJOIN_ROUND, 0);
        // The last argument, 1, makes each step destroy its input and store the result in g. The
        // radius set above is in 1/64 pixel: an outline of 4 gives 128, or 2 pixels per side.
        if (FT_Glyph_Stroke(&g, face->stroker(), 1) == 0 &&
            FT_Glyph_To_Bitmap(&g, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
          auto* bg = reinterpret_cast<FT_BitmapGlyph>(g);
          if (bg->bitmap.width > 0 && bg->bitmap.rows > 0)
            out = GlyphAtlas::get().add(bg->bitmap.buffer, static_cast<int>(bg->bitmap.width),
                                        static_cast<int>(bg->bitmap.rows), bg->bitmap.pitch,
                                        static_cast<float>(bg->left), static_cast<float>(bg->top));
        }
        // Frees whichever glyph g holds now, whether or not the steps above succeeded.
        FT_Done_Glyph(g);
      }
    }
  }
  return out;
}

// --- Font ----------------------------------------------------------------------------------

Font::Font(std::shared_ptr<FontFace> face, FontVariation variation)
    : face_(std::move(face)), variation_(variation) {}

std::shared_ptr<Font> Font::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  // A file that cannot be opened ends up as an empty buffer and takes the error path below,
  // returning null.
  if (!in.good() && !in.eof()) bytes.clear();
  FT_Face face = nullptr;
  if (bytes.empty() || !library() ||
      FT_New_Memory_Face(library(), bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face) !=
          0) {
    log_error("Не удалось загрузить шрифт: " + path);
    return nullptr;
  }
  // FreeType keeps pointing at the byte buffer. Moving a vector hands over its storage without
  // relocating it, so the pointer stays valid inside FontFace.
  return std::make_shared<Font>(std::make_shared<FontFace>(std::move(bytes), face),
                                FontVariation{});
}

const std::shared_ptr<Font>& Font::get_default() {
  // Loaded once; if that fails, the null result is kept and later calls return it as well.
  static const std::shared_ptr<Font> font = load(asset_path("fonts/DejaVuSans.ttf"));
  return font;
}

std::shared_ptr<Font> Font::with_variation(const FontVariation& variation) const {
  // Shares the face and its caches. Spacing is applied while shaping, outside those caches, so
  // variations that differ only in spacing reuse the same glyph images.
  return std::make_shared<Font>(face_, variation);
}

SizedFace& Font::sized(int size) const { return face_->sized(size, variation_.embolden); }

float Font::get_ascent(int size) const { return sized(size).ascent; }
float Font::get_descent(int size) const { return sized(size).descent; }
float Font::get_height(int size) const {
  const SizedFace& sf = sized(size);
  return sf.ascent + sf.descent;
}

// Appends quads to out without clearing it and returns the text's advance. Positions are relative
// to a baseline at y 0 with y pointing down, so an image whose top is 12 pixels above the baseline
// starts at y -12. Texture coordinates are atlas pixels divided by the page size.
float Font::layout_quads(std::string_view text, int size, int outline,
                         std::vector<GlyphQuad>& out) const {
  std::vector<ShapedGlyph> glyphs;
  const float advance = shape(text, size, glyphs);
  SizedFace& sf = sized(size);
  const float inv = 1.0f / static_cast<float>(AtlasPage::kSize);
  for (const ShapedGlyph& g : glyphs) {
    const AtlasGlyph& img = sf.image(g.glyph, outline);
    // A negative page means there is no image to draw; the advance has already been counted by
    // shape().
    if (img.page < 0) continue;
    const Vector2 wh(static_cast<float>(img.w), static_cast<float>(img.h));
    out.push_back(GlyphQuad{
        img.page, Rect2(Vector2(g.x + img.left, -img.top), wh),
        Rect2(Vector2(static_cast<float>(img.x), static_cast<float>(img.y)) * inv, wh * inv)});
  }
  return advance;
}

// Appends one glyph per code point, on a single line. Kerning moves the pen before a glyph,
// spacing after it, the last glyph included. With advances 10 and 8, kerning -1 and glyph spacing
// 1, the glyphs sit at x 0 and 10 and the returned width is 19.
float Font::shape(std::string_view text, int size, std::vector<ShapedGlyph>& out) const {
  SizedFace& sf = sized(size);
  float x = 0.0f;
  uint32_t prev = 0;
  for (size_t i = 0; i < text.size();) {
    // Taken before utf8::next() moves i on, so it is the offset of the character's first byte.
    const auto byte = static_cast<uint32_t>(i);
    const char32_t cp = utf8::next(text, i);
    const GlyphInfo& gi = sf.info(cp);
    x += sf.kerning(prev, gi.index);
    float advance = gi.advance + variation_.glyph_spacing;
    if (cp == U' ') advance += variation_.space_spacing;
    out.push_back(ShapedGlyph{gi.index, cp, x, advance, byte});
    x += advance;
    prev = gi.index;
  }
  return x;
}

// Adds up the same terms as shape() without building a glyph list. A change to spacing or kerning
// in one must be made in the other, or measured and drawn widths drift apart.
float Font::get_string_width(std::string_view text, int size) const {
  SizedFace& sf = sized(size);
  float x = 0.0f;
  uint32_t prev = 0;
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = utf8::next(text, i);
    const GlyphInfo& gi = sf.info(cp);
    x += sf.kerning(prev, gi.index) + gi.advance + variation_.glyph_spacing;
    if (cp == U' ') x += variation_.space_spacing;
    prev = gi.index;
  }
  return x;
}

Vector2 Font::get_string_size(std::string_view text, int size) const {
  // An empty string has zero width but still the full line height.
  return Vector2(get_string_width(text, size), get_height(size));
}

}  // namespace eng
