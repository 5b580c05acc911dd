#pragma once
// DrawList: a Canvas that records its commands. Each canvas item keeps one as the cache of
// its draw callback and replays it every frame; tests read the commands directly.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/canvas.h"
#include "engine/ui/style_box.h"

namespace eng {

struct DrawCommand {
  enum class Type : uint8_t {
    TRANSFORM,
    RECT,
    POLYLINE,
    ARC,
    CIRCLE,
    POLYGON,
    TRIANGLES,
    TEXTURE_RECT,
    STYLE_BOX,
    TEXT
  };
  Type type = Type::RECT;
  bool filled = true;
  bool antialiased = false;
  int point_count = 0;  // arc points; text size
  int outline = 0;      // text outline width
  float width = -1.0f;  // line width; text clip width
  float radius = 0.0f, start_angle = 0.0f, end_angle = 0.0f;
  Vector2 center;  // arc/circle centre; text origin
  Rect2 rect;
  Color color{1, 1, 1, 1};
  Transform2D transform;                      // TRANSFORM: the draw transform from here on
  uint32_t first = 0, count = 0;              // points (and per-vertex colours)
  uint32_t first_color = 0, color_count = 0;  // colours
  uint32_t first_glyph = 0, glyph_count = 0;
  uint32_t text_begin = 0, text_size = 0;
  uint32_t style = 0;  // index into the style boxes
  FontRef font;
  std::shared_ptr<Texture2D> texture;
  std::shared_ptr<StyleBoxFlat> shared_style;  // read at replay when set
};

class DrawList final : public Canvas {
 public:
  void clear();
  bool empty() const { return commands_.empty(); }
  const std::vector<DrawCommand>& commands() const { return commands_; }
  std::span<const Vector2> points(const DrawCommand& c) const {
    return {points_.data() + c.first, c.count};
  }
  std::span<const Color> colors(const DrawCommand& c) const {
    return {colors_.data() + c.first_color, c.color_count};
  }
  std::string_view text(const DrawCommand& c) const {
    return {text_.data() + c.text_begin, c.text_size};
  }
  const StyleBoxFlat& style(const DrawCommand& c) const {
    return c.shared_style ? *c.shared_style : styles_[c.style];
  }
  std::span<const ShapedGlyph> glyphs(const DrawCommand& c) const {
    return {glyphs_.data() + c.first_glyph, c.glyph_count};
  }

  // Plays the commands onto another canvas (under that canvas's transform).
  void replay(Canvas& target) const;

  void draw_rect(const Rect2& rect, const Color& color, bool filled = true,
                 float width = -1.0f) override;
  void draw_polyline_colors(std::span<const Vector2> points, std::span<const Color> colors,
                            float width = -1.0f, bool antialiased = false) override;
  void draw_arc(const Vector2& center, float radius, float start_angle, float end_angle,
                int point_count, const Color& color, float width = -1.0f,
                bool antialiased = false) override;
  void draw_circle(const Vector2& center, float radius, const Color& color, bool filled = true,
                   float width = -1.0f, bool antialiased = false) override;
  void draw_polygon(std::span<const Vector2> points, std::span<const Color> colors) override;
  void draw_triangles(std::span<const Vector2> points, std::span<const Color> colors) override;
  void draw_texture_rect(const std::shared_ptr<Texture2D>& texture, const Rect2& rect,
                         const Color& modulate = Color(1, 1, 1, 1)) override;
  void draw_style_box(const StyleBoxFlat& style, const Rect2& rect) override;
  void draw_style_box(const std::shared_ptr<StyleBoxFlat>& style, const Rect2& rect) override;
  void draw_glyph_run(const GlyphRun& run, const Color& color, std::string_view text) override;
  using Canvas::draw_polyline;

 protected:
  void transform_changed() override;

 private:
  DrawCommand& add(DrawCommand::Type type);
  void add_points(DrawCommand& c, std::span<const Vector2> points, std::span<const Color> colors);

  std::vector<DrawCommand> commands_;
  std::vector<Vector2> points_;
  std::vector<Color> colors_;
  std::vector<ShapedGlyph> glyphs_;
  std::vector<StyleBoxFlat> styles_;
  std::string text_;
};

}  // namespace eng
