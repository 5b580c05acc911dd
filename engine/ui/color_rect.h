#pragma once
// ColorRect fills its rect with a colour; with a canvas shader, the shader gets UV across
// the rect.
#include "engine/ui/control.h"

namespace eng {

class ColorRect : public Control {
 public:
  explicit ColorRect(std::string name = "ColorRect", Color color = Color(1, 1, 1, 1));
  void set_color(const Color& c) {
    color_ = c;
    queue_redraw();
  }
  const Color& get_color() const { return color_; }

 protected:
  void _draw(Canvas& canvas) override;
  std::string_view get_theme_type() const override { return "ColorRect"; }

 private:
  Color color_;
};

}  // namespace eng
