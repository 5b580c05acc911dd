/*
 * Keeps the transform stack and reduces the convenience calls to the virtual ones an
 * implementation supplies. Lines end in draw_polyline_colors, and strings are shaped, aligned and
 * passed on as a glyph run. Every transform change ends in transform_changed, where a subclass can
 * refresh what it derives from it.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/ui/style_box.h"

namespace eng {

void Canvas::push_transform(const Transform2D& t) {
  stack_.push_back(transform_);
  transform_ = transform_ * t;
  transform_changed();
}

void Canvas::pop_transform() {
  if (stack_.empty()) return;
  transform_ = stack_.back();
  stack_.pop_back();
  transform_changed();
}

// The top of the stack is the transform from before the latest push, so this replaces that push
// instead of adding to it: after a push by 10, setting 5 gives 5, not 15.
void Canvas::set_transform(const Vector2& position, float rotation, const Vector2& scale) {
  const Transform2D base = stack_.empty() ? Transform2D() : stack_.back();
  const float c = std::cos(rotation), s = std::sin(rotation);
  transform_ = base * Transform2D(Vector2(c, s) * scale.x, Vector2(-s, c) * scale.y, position);
  transform_changed();
}

void Canvas::reset_transform() {
  transform_ = stack_.empty() ? Transform2D() : stack_.back();
  transform_changed();
}

void Canvas::draw_style_box(const std::shared_ptr<StyleBoxFlat>& style, const Rect2& rect) {
  if (style) draw_style_box(*style, rect);
}

// Drops levels without restoring them, so unmatched pushes do not leak into the next item.
void Canvas::clear_transforms() {
  stack_.clear();
  transform_ = Transform2D();
  transform_changed();
}

void Canvas::draw_line(const Vector2& from, const Vector2& to, const Color& color, float width,
                       bool antialiased) {
  const Vector2 points[2] = {from, to};
  draw_polyline_colors(points, std::span<const Color>(&color, 1), width, antialiased);
}

void Canvas::draw_polyline(std::span<const Vector2> points, const Color& color, float width,
                           bool antialiased) {
  draw_polyline_colors(points, std::span<const Color>(&color, 1), width, antialiased);
}

void Canvas::draw_colored_polygon(std::span<const Vector2> points, const Color& color) {
  draw_polygon(points, std::span<const Color>(&color, 1));
}

void Canvas::draw_string(const FontRef& font, const Vector2& pos, std::string_view text,
                         HAlign align, float width, int size, const Color& color) {
  this->text(font, pos, text, align, width, size, 0, color);
}

void Canvas::draw_string_outline(const FontRef& font, const Vector2& pos, std::string_view text,
                                 HAlign align, float width, int size, int outline_size,
                                 const Color& color) {
  // In a glyph run an outline of 0 means the plain glyphs, so passing it on would draw the text
  // itself.
  if (outline_size <= 0) return;
  this->text(font, pos, text, align, width, size, outline_size, color);
}

void Canvas::text(const FontRef& font, const Vector2& pos, std::string_view text, HAlign align,
                  float width, int size, int outline, const Color& color) {
  if (!font || text.empty()) return;
  // Scratch storage that the run only points into; it is overwritten by the next string.
  shaped_.clear();
  const float advance = font->shape(text, size, shaped_);
  GlyphRun run;
  run.font = font;
  run.size = size;
  run.outline = outline;
  run.origin = pos;
  if (width > 0.0f) {
    run.clip_width = width;
    if (advance < width) {
      if (align == HAlign::CENTER) run.origin.x += std::floor((width - advance) * 0.5f);
      if (align == HAlign::RIGHT) run.origin.x += width - advance;
    }
    // Keeps the right edge fixed after the shift: centring 60 in a width of 100 moves the origin
    // by 20 and leaves 80. Text too wide stays at the left.
    run.clip_width = pos.x + width - run.origin.x;
  }
  run.glyphs = shaped_;
  draw_glyph_run(run, color, text);
}

}  // namespace eng
