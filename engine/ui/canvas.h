#pragma once
// The 2D drawing interface. Controls and custom draw code issue commands on a Canvas in
// their local coordinates, under a transform stack. Implementations: DrawList (records the
// commands; the cache of every canvas item and the recording backend of the tests) and
// CanvasBatcher (tessellates into vertex batches for the GL backend).
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/font.h"

namespace eng {

class StyleBoxFlat;
class Texture2D;

enum class HAlign { LEFT, CENTER, RIGHT };
enum class VAlign { TOP, CENTER, BOTTOM };

// A shaped line of text ready to draw: glyphs relative to the pen at the baseline.
struct GlyphRun {
  FontRef font;
  int size = 16;
  int outline = 0;           // 0 = the glyphs; > 0 = their outline of that width
  Vector2 origin;            // pen at the baseline, after alignment
  float clip_width = -1.0f;  // glyphs ending beyond origin.x + clip_width are dropped
  std::span<const ShapedGlyph> glyphs;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Draw transform, relative to the item's own coordinates. push/pop nest; set replaces the
  // current level with translation, rotation (radians) and scale, as custom drawing needs.
  void push_transform(const Transform2D& t);
  void pop_transform();
  void set_transform(const Vector2& position, float rotation = 0.0f,
                     const Vector2& scale = Vector2(1.0f));
  void reset_transform();
  const Transform2D& get_transform() const { return transform_; }

  // A width of zero or less draws a one-pixel line.
  virtual void draw_rect(const Rect2& rect, const Color& color, bool filled = true,
                         float width = -1.0f) = 0;
  void draw_line(const Vector2& from, const Vector2& to, const Color& color, float width = -1.0f,
                 bool antialiased = false);
  // Closed outlines repeat their first point at the end.
  void draw_polyline(std::span<const Vector2> points, const Color& color, float width = -1.0f,
                     bool antialiased = false);
  virtual void draw_polyline_colors(std::span<const Vector2> points, std::span<const Color> colors,
                                    float width = -1.0f, bool antialiased = false) = 0;
  // point_count points from start_angle to end_angle (radians, screen angles: y down).
  virtual void draw_arc(const Vector2& center, float radius, float start_angle, float end_angle,
                        int point_count, const Color& color, float width = -1.0f,
                        bool antialiased = false) = 0;
  // Filled disc, or a full circle outline of the given width.
  virtual void draw_circle(const Vector2& center, float radius, const Color& color,
                           bool filled = true, float width = -1.0f, bool antialiased = false) = 0;
  // A simple closed outline, convex or concave, in one colour.
  void draw_colored_polygon(std::span<const Vector2> points, const Color& color);
  // A polygon with one colour per vertex (or one colour for all).
  virtual void draw_polygon(std::span<const Vector2> points, std::span<const Color> colors) = 0;
  // Independent triangles (3 points each), one submission; one colour per vertex or one for all.
  virtual void draw_triangles(std::span<const Vector2> points, std::span<const Color> colors) = 0;
  virtual void draw_texture_rect(const std::shared_ptr<Texture2D>& texture, const Rect2& rect,
                                 const Color& modulate = Color(1, 1, 1, 1)) = 0;
  virtual void draw_style_box(const StyleBoxFlat& style, const Rect2& rect) = 0;
  // A shared style box that a retained drawing reads anew each frame, so changing its fields
  // shows without a redraw.
  virtual void draw_style_box(const std::shared_ptr<StyleBoxFlat>& style, const Rect2& rect);

  // Text at a baseline. With width > 0 the line is aligned inside [pos.x, pos.x + width] and
  // glyphs that would end beyond it are not drawn.
  void draw_string(const FontRef& font, const Vector2& pos, std::string_view text,
                   HAlign align = HAlign::LEFT, float width = -1.0f, int size = 16,
                   const Color& color = Color(1, 1, 1, 1));
  // The outline of the same text (draw it before the text itself).
  void draw_string_outline(const FontRef& font, const Vector2& pos, std::string_view text,
                           HAlign align, float width, int size, int outline_size,
                           const Color& color);
  virtual void draw_glyph_run(const GlyphRun& run, const Color& color, std::string_view text) = 0;

 protected:
  virtual void transform_changed() {}
  // Drops every pushed level (a new item starts from its own coordinates).
  void clear_transforms();

 private:
  void text(const FontRef& font, const Vector2& pos, std::string_view text, HAlign align,
            float width, int size, int outline, const Color& color);
  Transform2D transform_;
  std::vector<Transform2D> stack_;
  std::vector<ShapedGlyph> shaped_;
};

}  // namespace eng
