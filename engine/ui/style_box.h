#pragma once
// StyleBoxFlat: a filled, bordered, rounded rectangle with a soft shadow. Plain data, set
// freely (also every frame); drawn by Canvas::draw_style_box under any transform.
#include "engine/core/math.h"

namespace eng {

enum Side { SIDE_LEFT = 0, SIDE_TOP = 1, SIDE_RIGHT = 2, SIDE_BOTTOM = 3 };
enum Corner {
  CORNER_TOP_LEFT = 0,
  CORNER_TOP_RIGHT = 1,
  CORNER_BOTTOM_RIGHT = 2,
  CORNER_BOTTOM_LEFT = 3
};

class StyleBoxFlat {
 public:
  Color bg_color{0.6f, 0.6f, 0.6f, 1.0f};
  bool draw_center = true;
  float border_width[4] = {0, 0, 0, 0};  // by Side
  Color border_color{0.8f, 0.8f, 0.8f, 1.0f};
  float corner_radius[4] = {0, 0, 0, 0};       // by Corner
  float content_margin[4] = {-1, -1, -1, -1};  // by Side; negative: the border width
  Color shadow_color{0.0f, 0.0f, 0.0f, 0.6f};
  float shadow_size = 0.0f;
  Vector2 shadow_offset{0.0f, 0.0f};
  bool anti_aliasing = true;
  float anti_aliasing_size = 1.0f;

  void set_border_width_all(float w) {
    border_width[0] = border_width[1] = border_width[2] = border_width[3] = w;
  }
  void set_corner_radius_all(float r) {
    corner_radius[0] = corner_radius[1] = corner_radius[2] = corner_radius[3] = r;
  }
  void set_content_margin_all(float m) {
    content_margin[0] = content_margin[1] = content_margin[2] = content_margin[3] = m;
  }
  // Space between the box's edge and its content on one side.
  float get_margin(Side side) const {
    return content_margin[side] >= 0.0f ? content_margin[side] : border_width[side];
  }
  Vector2 get_minimum_size() const {
    return Vector2(get_margin(SIDE_LEFT) + get_margin(SIDE_RIGHT),
                   get_margin(SIDE_TOP) + get_margin(SIDE_BOTTOM));
  }
  Rect2 content_rect(const Rect2& r) const {
    return r.grow_individual(-get_margin(SIDE_LEFT), -get_margin(SIDE_TOP), -get_margin(SIDE_RIGHT),
                             -get_margin(SIDE_BOTTOM));
  }
};

}  // namespace eng
