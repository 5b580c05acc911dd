/*
 * Checks the text path from bytes to pixels: UTF-8 decoding, glyph lookup and shaping, then
 * bitmaps in the shared atlas and the quads that refer to them. Most font tests start from the
 * default font, take a SizedFace or a variation from it, and compare two routes to the same
 * result, such as shaping against measuring or an outline against its plain glyph. Exact equality
 * is kept for cached or derived values, while sizes that depend on the font file are held to
 * ranges.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "engine/ui/font.h"
#include "engine/ui/font_face.h"
#include "engine/ui/utf8.h"

namespace eng {
namespace {

// Uses EXPECT because ASSERT does a bare return, which does not compile in a function that returns
// a value.
const FontRef& font() {
  const FontRef& f = Font::get_default();
  EXPECT_NE(f, nullptr) << "the interface font is missing from the asset root";
  return f;
}

TEST(Utf8, DecodesCountsAndCutsByCodePoint) {
  const std::string name = "Ёжик-Ω";
  EXPECT_EQ(utf8::length(name), 6u);
  EXPECT_EQ(utf8::prefix(name, 2), "Ёж");
  size_t i = 0;
  EXPECT_EQ(utf8::next(name, i), U'Ё');
  // The index moves by bytes, not characters: this letter takes two. Likewise the two-character
  // prefix above is four bytes long.
  EXPECT_EQ(i, 2u);
  std::string out;
  // One code point of each UTF-8 length, 2 + 1 + 3 + 4 = 10 bytes. The closing check on the index
  // shows that decoding used up exactly what was appended.
  for (char32_t cp : {U'Я', U'a', U'✚', U'\U0001F600'}) utf8::append(out, cp);
  i = 0;
  EXPECT_EQ(utf8::next(out, i), U'Я');
  EXPECT_EQ(utf8::next(out, i), U'a');
  EXPECT_EQ(utf8::next(out, i), U'✚');
  EXPECT_EQ(utf8::next(out, i), U'\U0001F600');
  EXPECT_EQ(i, out.size());
}

// A bad byte costs exactly one step, so decoding can pick up again at the next byte. Each stray
// byte counts as a character: the three-byte surrogate has length 3, and 0xFF followed by 'A' has
// length 2.
TEST(Utf8, MalformedBytesDecodeAsReplacementOneByteAtATime) {
  struct Case {
    std::string bytes;
    size_t length;
  };
  const Case cases[] = {
      {"\xD0", 1},          // truncated two-byte sequence at the end
      {"\xE2\x82", 2},      // truncated three-byte sequence
      {"\xC0\xAF", 2},      // overlong encoding
      {"\xED\xA0\x80", 3},  // surrogate
      {"\xFF\x41", 2},      // invalid lead byte, then 'A'
  };
  for (const Case& c : cases) {
    size_t i = 0;
    EXPECT_EQ(utf8::next(c.bytes, i), 0xFFFDu) << c.bytes.size();
    EXPECT_EQ(i, 1u);
    EXPECT_EQ(utf8::length(c.bytes), c.length);
  }
}

TEST(Font, CoversEveryCharacterTheInterfaceUses) {
  SizedFace& face = font()->sized(16);
  const std::string text =
      "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя«»—·…×∞✓✚♥°№";
  // The loop has no increment because next() advances the index.
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = utf8::next(text, i);
    // Glyph index 0 is the font's missing-glyph box, so a non-zero index means the character is
    // really there.
    EXPECT_NE(face.info(cp).index, 0u) << "missing U+" << std::hex << static_cast<uint32_t>(cp);
  }
}

TEST(Font, MeasuresCyrillicConsistentlyWithShaping) {
  const std::string text = "Таблица матча";
  std::vector<ShapedGlyph> glyphs;
  const float advance = font()->shape(text, 16, glyphs);
  // One glyph per code point, the space included: 13 glyphs for 25 bytes. A ligature would break
  // this count.
  EXPECT_EQ(glyphs.size(), utf8::length(text));
  EXPECT_FLOAT_EQ(font()->get_string_width(text, 16), advance);
  EXPECT_GT(advance, 80.0f);
  EXPECT_LT(advance, 140.0f);
  // Pen positions grow, and each glyph's byte offset points at its code point.
  for (size_t i = 1; i < glyphs.size(); ++i) EXPECT_GT(glyphs[i].x, glyphs[i - 1].x);
  EXPECT_EQ(glyphs[1].byte, 2u);
  // Twice the size is about twice as wide.
  EXPECT_NEAR(font()->get_string_width(text, 32) / advance, 2.0f, 0.1f);
}

TEST(Font, MetricsScaleWithSize) {
  for (int size : {9, 12, 16, 22, 50}) {
    const float ascent = font()->get_ascent(size), descent = font()->get_descent(size);
    EXPECT_GT(ascent, 0.6f * size);
    EXPECT_LT(ascent, 1.1f * size);
    EXPECT_GT(descent, 0.1f * size);
    // Descent is a positive distance below the baseline, so the line height is a plain sum. A
    // single line measures that height whatever its letters are.
    EXPECT_FLOAT_EQ(font()->get_height(size), ascent + descent);
    EXPECT_EQ(font()->get_string_size("Ж", size).y, font()->get_height(size));
  }
}

TEST(Font, VariationsWidenTextBySpacingAndEmbolden) {
  const std::string text = "ВАША КОМАНДА";  // 12 code points, one space
  const float plain = font()->get_string_width(text, 12);
  // The three values are embolden, extra space after every glyph, and extra width for spaces only.
  // Glyph spacing counts the space and the last letter too, so 2 px over 12 code points adds 24,
  // not 22. In the tight case below, -1 and 2 together give -12 + 2 = -10.
  const FontRef spaced = font()->with_variation({0.0f, 2.0f, 0.0f});
  EXPECT_NEAR(spaced->get_string_width(text, 12), plain + 12 * 2.0f, 1e-3f);
  const FontRef space_only = font()->with_variation({0.0f, 0.0f, 5.0f});
  EXPECT_NEAR(space_only->get_string_width(text, 12), plain + 5.0f, 1e-3f);
  const FontRef tight = font()->with_variation({0.0f, -1.0f, 2.0f});
  EXPECT_NEAR(tight->get_string_width(text, 12), plain - 12.0f + 2.0f, 1e-3f);
  const FontRef bold = font()->with_variation({0.9f, 0.0f, 0.0f});
  EXPECT_GT(bold->get_string_width(text, 12), plain);
  // Variations share the face.
  EXPECT_EQ(bold->face(), font()->face());
}

TEST(Font, RasterisesGlyphsOutlinesAndEmboldenedGlyphsIntoTheAtlas) {
  SizedFace& plain = font()->sized(24);
  const uint32_t zhe = plain.info(U'Ж').index;
  // The reference is read again after later image() calls, so the test relies on it staying valid
  // while the cache takes in more glyphs.
  const AtlasGlyph& g = plain.image(zhe, 0);
  // A page of -1 means there is no bitmap. The test must stop then, as the page number is used as
  // an index further down.
  ASSERT_GE(g.page, 0);
  EXPECT_GT(g.w, 10);
  EXPECT_GT(g.h, 10);
  const AtlasGlyph& outlined = plain.image(zhe, 6);
  ASSERT_GE(outlined.page, 0);
  // An outline of width 6 reaches about 3 pixels beyond the glyph on each side.
  EXPECT_NEAR(outlined.w - g.w, 6, 2);
  EXPECT_NEAR(outlined.h - g.h, 6, 2);
  EXPECT_NEAR(outlined.left, g.left - 3, 1.5);
  // Cached: the same request gives the same atlas place.
  EXPECT_EQ(&plain.image(zhe, 0), &g);

  SizedFace& bold = font()->with_variation({1.0f})->sized(24);
  EXPECT_NE(&bold, &plain);
  // The index found through the plain face also works here because variations share the face, and
  // with it the glyph numbering. Only the sized object and its bitmaps differ.
  EXPECT_GT(bold.image(zhe, 0).w, g.w);

  // Coverage landed in the page: the glyph's block has opaque and clear texels.
  const AtlasPage& page = GlyphAtlas::get().page(static_cast<size_t>(g.page));
  int opaque = 0, clear = 0;
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) {
      // Texels are four bytes each in rows of kSize, with alpha last: texel (5, 2) has its alpha
      // at (2 * kSize + 5) * 4 + 3. Partly covered edge texels mostly fall in neither count.
      const uint8_t a =
          page.rgba[((static_cast<size_t>(g.y + y) * AtlasPage::kSize) + g.x + x) * 4 + 3];
      opaque += a > 200;
      clear += a == 0;
    }
  EXPECT_GT(opaque, 20);
  EXPECT_GT(clear, 20);
}

TEST(Font, LaysLinesOutAsAtlasQuadsForGlyphsAndOutlines) {
  const std::string text = "Сокол 7";  // six glyphs with pixels, one space
  std::vector<GlyphQuad> glyphs, outlines;
  const float advance = font()->layout_quads(text, 32, 0, glyphs);
  EXPECT_FLOAT_EQ(advance, font()->get_string_width(text, 32));
  ASSERT_EQ(glyphs.size(), 6u);
  // An outline must not change the advance, or the outline and the letters drawn over it would
  // drift apart.
  EXPECT_EQ(font()->layout_quads(text, 32, 9, outlines), advance);
  // Spaces give no quad in either list, so equal counts let the loop pair outline i with glyph i.
  ASSERT_EQ(outlines.size(), 6u);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const GlyphQuad& g = glyphs[i];
    EXPECT_LT(g.rect.position.y, 0.0f) << "glyphs rise above the baseline (y down)";
    EXPECT_NEAR(g.uv.size.x * AtlasPage::kSize, g.rect.size.x, 1e-3f) << "one texel per pixel";
    if (i > 0) {
      EXPECT_GT(g.rect.position.x, glyphs[i - 1].rect.position.x);
    }
    // The outline covers its glyph with half its width to spare on each side.
    const Rect2 o = outlines[i].rect;
    EXPECT_NEAR(o.position.x, g.rect.position.x - 4.5f, 1.5f);
    EXPECT_NEAR(o.size.x, g.rect.size.x + 9.0f, 2.0f);
    // Its texels hold the coverage in alpha over white.
    const AtlasPage& page = GlyphAtlas::get().page(static_cast<size_t>(g.page));
    int covered = 0;
    for (int y = 0; y < static_cast<int>(g.rect.size.y); ++y)
      for (int x = 0; x < static_cast<int>(g.rect.size.x); ++x) {
        // The uv values are fractions of the page, so multiplying by kSize gives texels. The row
        // is cut to a whole number before it is multiplied by the row length; a fraction kept
        // there would shift the column instead.
        const size_t at =
            (static_cast<size_t>(g.uv.position.y * AtlasPage::kSize + y) * AtlasPage::kSize +
             static_cast<size_t>(g.uv.position.x * AtlasPage::kSize + x)) *
            4;
        covered += page.rgba[at + 3] > 128 ? 1 : 0;
      }
    EXPECT_GT(covered, 10);
  }
}

TEST(Font, SpaceHasAnAdvanceButNoBitmap) {
  SizedFace& face = font()->sized(16);
  const GlyphInfo& space = face.info(U' ');
  EXPECT_GT(space.advance, 2.0f);
  // Text layout still moves on by the advance, but a page of -1 leaves nothing to draw.
  EXPECT_EQ(face.image(space.index, 0).page, -1);
}

TEST(Font, LoadingAMissingFileLogsAndGivesNull) {
  // Created before the load so that it is listening when the message is logged. The wording is
  // part of the check, so changing it in the loader means changing it here.
  LogCapture logs;
  EXPECT_EQ(Font::load("/nonexistent/font.ttf"), nullptr);
  EXPECT_TRUE(logs.contains(LogLevel::ERROR, "Не удалось загрузить шрифт: /nonexistent/font.ttf"));
}

}  // namespace
}  // namespace eng
