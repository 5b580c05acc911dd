/*
 * Draws a texture inside a control: the stretch mode chooses the rectangle and the expand mode
 * decides whether the texture's size counts as the control's minimum. Setters only store state and
 * request a redraw or a new minimum; _draw takes its geometry from get_draw_rect.
 */
#include "engine/ui/texture_rect.h"

#include <algorithm>
#include <cmath>

#include "engine/scene3d/texture.h"

namespace eng {

TextureRect::TextureRect(std::string name) : Control(std::move(name)) {
  set_mouse_filter(MouseFilter::PASS);
}

void TextureRect::set_texture(std::shared_ptr<Texture2D> texture) {
  texture_ = std::move(texture);
  queue_redraw();
  update_minimum_size();
}

void TextureRect::set_expand_mode(ExpandMode mode) {
  expand_ = mode;
  update_minimum_size();
}

Vector2 TextureRect::get_minimum_size() const {
  if (!texture_ || expand_ == ExpandMode::IGNORE_SIZE) return Vector2(0.0f);
  return Vector2(texture_->get_size());
}

Rect2 TextureRect::get_draw_rect() const {
  const Vector2 size = get_size();
  if (!texture_) return Rect2(Vector2(0.0f), size);
  const Vector2 tex(texture_->get_size());
  if (tex.x <= 0.0f || tex.y <= 0.0f) return Rect2();
  switch (stretch_) {
    case StretchMode::SCALE:
      return Rect2(Vector2(0.0f), size);
    case StretchMode::KEEP:
      return Rect2(Vector2(0.0f), tex);
    case StretchMode::KEEP_CENTERED:
      // Floor keeps the offset on whole units: width 101 with a 64 wide texture gives 18.5, so 18.
      // A texture larger than the control gets a negative offset.
      return Rect2(glm::floor((size - tex) * 0.5f), tex);
    case StretchMode::KEEP_ASPECT:
    case StretchMode::KEEP_ASPECT_CENTERED: {
      // The smaller ratio makes both sides fit: 64x64 in 200x100 scales by 1.5625 to 100x100,
      // centred at x 50.
      const Vector2 drawn = tex * std::min(size.x / tex.x, size.y / tex.y);
      const Vector2 offset =
          stretch_ == StretchMode::KEEP_ASPECT ? Vector2(0.0f) : (size - drawn) * 0.5f;
      return Rect2(offset, drawn);
    }
  }
  return Rect2(Vector2(0.0f), size);
}

void TextureRect::_draw(Canvas& canvas) {
  if (!texture_) return;
  const Rect2 r = get_draw_rect();
  if (r.has_area()) canvas.draw_texture_rect(texture_, r);
}

}  // namespace eng
