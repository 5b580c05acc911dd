/*
 * Records drawing calls as a flat list of commands and plays them back onto another canvas in the
 * same order. A draw method appends one DrawCommand; data of variable length (points, colours,
 * glyphs, text, copied style boxes) goes into shared arrays that the command refers to by index.
 * Calls with nothing to draw, such as a null texture or a one-point polyline, are dropped while
 * recording. The indices hold until clear(), which empties commands and arrays together.
 */
#include "engine/ui/draw_list.h"

namespace eng {

void DrawList::clear() {
  commands_.clear();
  points_.clear();
  colors_.clear();
  glyphs_.clear();
  styles_.clear();
  text_.clear();
  // Resetting the transforms can itself record a TRANSFORM command through transform_changed(), so
  // the commands are emptied again afterwards; otherwise empty() could be false for a freshly
  // cleared list.
  clear_transforms();
  commands_.clear();
}

// The reference points into commands_ and lasts until the next add(), which may reallocate the
// vector, so callers fill the command in before recording another.
DrawCommand& DrawList::add(DrawCommand::Type type) {
  DrawCommand& c = commands_.emplace_back();
  c.type = type;
  return c;
}

void DrawList::add_points(DrawCommand& c, std::span<const Vector2> points,
                          std::span<const Color> colors) {
  // Start indices are taken before the insert: with 4 points already stored, a triangle gets first
  // 4 and count 3. Indices are kept instead of pointers because the arrays move as they grow.
  c.first = static_cast<uint32_t>(points_.size());
  c.count = static_cast<uint32_t>(points.size());
  points_.insert(points_.end(), points.begin(), points.end());
  c.first_color = static_cast<uint32_t>(colors_.size());
  c.color_count = static_cast<uint32_t>(colors.size());
  colors_.insert(colors_.end(), colors.begin(), colors.end());
}

void DrawList::transform_changed() {
  // Consecutive transform changes collapse into one command.
  if (!commands_.empty() && commands_.back().type == DrawCommand::Type::TRANSFORM) {
    // The stored value is the whole current transform, not a step from the previous one, and no
    // drawing lies between the two, so overwriting loses nothing.
    commands_.back().transform = get_transform();
    return;
  }
  add(DrawCommand::Type::TRANSFORM).transform = get_transform();
}

void DrawList::draw_rect(const Rect2& rect, const Color& color, bool filled, float width) {
  DrawCommand& c = add(DrawCommand::Type::RECT);
  c.rect = rect;
  c.color = color;
  c.filled = filled;
  c.width = width;
}

void DrawList::draw_polyline_colors(std::span<const Vector2> points, std::span<const Color> colors,
                                    float width, bool antialiased) {
  // Tested before add(), so a rejected call leaves no half-filled command in the list.
  if (points.size() < 2 || colors.empty()) return;
  DrawCommand& c = add(DrawCommand::Type::POLYLINE);
  c.width = width;
  c.antialiased = antialiased;
  add_points(c, points, colors);
}

void DrawList::draw_arc(const Vector2& center, float radius, float start_angle, float end_angle,
                        int point_count, const Color& color, float width, bool antialiased) {
  if (point_count < 2) return;
  DrawCommand& c = add(DrawCommand::Type::ARC);
  c.center = center;
  c.radius = radius;
  c.start_angle = start_angle;
  c.end_angle = end_angle;
  c.point_count = point_count;
  c.color = color;
  c.width = width;
  c.antialiased = antialiased;
}

void DrawList::draw_circle(const Vector2& center, float radius, const Color& color, bool filled,
                           float width, bool antialiased) {
  DrawCommand& c = add(DrawCommand::Type::CIRCLE);
  c.center = center;
  c.radius = radius;
  c.color = color;
  c.filled = filled;
  c.width = width;
  c.antialiased = antialiased;
}

void DrawList::draw_polygon(std::span<const Vector2> points, std::span<const Color> colors) {
  if (points.size() < 3 || colors.empty()) return;
  add_points(add(DrawCommand::Type::POLYGON), points, colors);
}

void DrawList::draw_triangles(std::span<const Vector2> points, std::span<const Color> colors) {
  if (points.size() < 3 || colors.empty()) return;
  add_points(add(DrawCommand::Type::TRIANGLES), points, colors);
}

void DrawList::draw_texture_rect(const std::shared_ptr<Texture2D>& texture, const Rect2& rect,
                                 const Color& modulate) {
  if (!texture) return;
  DrawCommand& c = add(DrawCommand::Type::TEXTURE_RECT);
  c.texture = texture;
  c.rect = rect;
  c.color = modulate;
}

// Copies the style, so changes the caller makes to it later do not reach the recorded command.
void DrawList::draw_style_box(const StyleBoxFlat& style, const Rect2& rect) {
  DrawCommand& c = add(DrawCommand::Type::STYLE_BOX);
  c.style = static_cast<uint32_t>(styles_.size());
  styles_.push_back(style);
  c.rect = rect;
}

// Keeps a reference to the style instead of a copy: style() prefers it over the copied ones at
// replay, so an edited style box shows without recording again.
void DrawList::draw_style_box(const std::shared_ptr<StyleBoxFlat>& style, const Rect2& rect) {
  if (!style) return;
  DrawCommand& c = add(DrawCommand::Type::STYLE_BOX);
  c.shared_style = style;
  c.rect = rect;
}

void DrawList::draw_glyph_run(const GlyphRun& run, const Color& color, std::string_view text) {
  DrawCommand& c = add(DrawCommand::Type::TEXT);
  c.font = run.font;
  // Text borrows fields of the other commands: point_count holds the font size, center the origin
  // and width the clip width. replay() must map them back the same way.
  c.point_count = run.size;
  c.outline = run.outline;
  c.center = run.origin;
  c.width = run.clip_width;
  c.color = color;
  c.first_glyph = static_cast<uint32_t>(glyphs_.size());
  c.glyph_count = static_cast<uint32_t>(run.glyphs.size());
  glyphs_.insert(glyphs_.end(), run.glyphs.begin(), run.glyphs.end());
  c.text_begin = static_cast<uint32_t>(text_.size());
  c.text_size = static_cast<uint32_t>(text.size());
  text_.append(text);
}

void DrawList::replay(Canvas& target) const {
  bool pushed = false;
  for (const DrawCommand& c : commands_) {
    switch (c.type) {
      case DrawCommand::Type::TRANSFORM:
        // Recorded transforms are absolute, so the previous one is popped first; pushing on top of
        // it would combine the two.
        if (pushed) target.pop_transform();
        target.push_transform(c.transform);
        pushed = true;
        break;
      case DrawCommand::Type::RECT:
        target.draw_rect(c.rect, c.color, c.filled, c.width);
        break;
      case DrawCommand::Type::POLYLINE:
        target.draw_polyline_colors(points(c), colors(c), c.width, c.antialiased);
        break;
      case DrawCommand::Type::ARC:
        target.draw_arc(c.center, c.radius, c.start_angle, c.end_angle, c.point_count, c.color,
                        c.width, c.antialiased);
        break;
      case DrawCommand::Type::CIRCLE:
        target.draw_circle(c.center, c.radius, c.color, c.filled, c.width, c.antialiased);
        break;
      case DrawCommand::Type::POLYGON:
        target.draw_polygon(points(c), colors(c));
        break;
      case DrawCommand::Type::TRIANGLES:
        target.draw_triangles(points(c), colors(c));
        break;
      case DrawCommand::Type::TEXTURE_RECT:
        target.draw_texture_rect(c.texture, c.rect, c.color);
        break;
      case DrawCommand::Type::STYLE_BOX:
        target.draw_style_box(style(c), c.rect);
        break;
      case DrawCommand::Type::TEXT: {
        GlyphRun run;
        run.font = c.font;
        run.size = c.point_count;
        run.outline = c.outline;
        run.origin = c.center;
        run.clip_width = c.width;
        // A view into this list's own glyph array, so the list must stay unchanged while the
        // target handles the run.
        run.glyphs = glyphs(c);
        target.draw_glyph_run(run, c.color, text(c));
        break;
      }
    }
  }
  // At most one transform is on the target at a time, so a single pop leaves its stack as it was
  // before the replay.
  if (pushed) target.pop_transform();
}

}  // namespace eng
