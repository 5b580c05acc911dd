#pragma once
// TextureRect shows a texture in its rect by a stretch mode.
#include <memory>

#include "engine/ui/control.h"

namespace eng {

class Texture2D;

class TextureRect : public Control {
 public:
  enum class ExpandMode { KEEP_SIZE, IGNORE_SIZE };
  enum class StretchMode { SCALE, KEEP, KEEP_CENTERED, KEEP_ASPECT, KEEP_ASPECT_CENTERED };

  explicit TextureRect(std::string name = "TextureRect");

  void set_texture(std::shared_ptr<Texture2D> texture);
  const std::shared_ptr<Texture2D>& get_texture() const { return texture_; }
  // KEEP_SIZE: the texture's size is the minimum size; IGNORE_SIZE: only the custom minimum.
  void set_expand_mode(ExpandMode mode);
  ExpandMode get_expand_mode() const { return expand_; }
  void set_stretch_mode(StretchMode mode) {
    stretch_ = mode;
    queue_redraw();
  }
  StretchMode get_stretch_mode() const { return stretch_; }
  // Where the texture lands in the control's rect.
  Rect2 get_draw_rect() const;
  Vector2 get_minimum_size() const override;

 protected:
  void _draw(Canvas& canvas) override;
  std::string_view get_theme_type() const override { return "TextureRect"; }

 private:
  std::shared_ptr<Texture2D> texture_;
  ExpandMode expand_ = ExpandMode::KEEP_SIZE;
  StretchMode stretch_ = StretchMode::SCALE;
};

}  // namespace eng
