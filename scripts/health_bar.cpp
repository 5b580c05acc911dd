/*
 * Paints the bar as boxes that share the left edge, back first, then trail, then fill, so each
 * later box covers the start of the one before. Setters only store a value and queue a redraw;
 * _draw reads the stored state.
 */
#include "scripts/health_bar.h"

#include <algorithm>

#include "engine/ui/canvas.h"
#include "engine/ui/style_box.h"

HealthBar::HealthBar(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
}

void HealthBar::set_value(float value) {
  _value = std::clamp(value, 0.0f, 1.0f);
  queue_redraw();
}

void HealthBar::set_trail(float value) {
  _trail = std::clamp(value, 0.0f, 1.0f);
  queue_redraw();
}

void HealthBar::set_fill_color(const eng::Color& value) {
  _fill_color = value;
  queue_redraw();
}

void HealthBar::set_trail_color(const eng::Color& value) {
  _trail_color = value;
  queue_redraw();
}

void HealthBar::set_back_color(const eng::Color& value) {
  _back_color = value;
  queue_redraw();
}

void HealthBar::set_gap_color(const eng::Color& value) {
  _gap_color = value;
  queue_redraw();
}

void HealthBar::set_segments(int value) {
  // One segment gives no gaps, since the loop in _draw starts at 1.
  _segments = std::clamp(value, 1, 50);
  queue_redraw();
}

void HealthBar::set_corner_radius(int value) {
  _corner_radius = std::clamp(value, 0, 10);
  queue_redraw();
}

void HealthBar::_box(eng::Canvas& canvas, float width, const eng::Color& color) const {
  // At 200 pixels wide, a value of 0.004 is 0.8 pixels and shows no fill.
  if (width < 1.0f) return;
  eng::StyleBoxFlat box;
  box.bg_color = color;
  box.set_corner_radius_all(static_cast<float>(_corner_radius));
  canvas.draw_style_box(box, eng::Rect2(0.0f, 0.0f, width, get_size().y));
}

void HealthBar::_draw(eng::Canvas& canvas) {
  const eng::Vector2 size = get_size();
  _box(canvas, size.x, _back_color);
  // With value 0.7 and trail 1 on 200 pixels, the fill covers 0 to 140 and the trail shows from
  // 140 to 200.
  if (_trail > _value) _box(canvas, _trail * size.x, _trail_color);
  if (_value > 0.0f) _box(canvas, _value * size.x, _fill_color);
  // Gaps over the fill, so the bar reads as separate blocks.
  for (int i = 1; i < _segments; ++i) {
    // Rounding puts gaps on whole pixels: 204 wide in 10 segments gives 20.4, so x is 20 and the
    // gap spans 19 to 21.
    const int x = eng::to_int(size.x * static_cast<float>(i) / static_cast<float>(_segments),
                              eng::Rounding::NEAREST);
    canvas.draw_rect(eng::Rect2(static_cast<float>(x - 1), 0.0f, 2.0f, size.y), _gap_color);
  }
}
