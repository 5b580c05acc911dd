/*
 * Computes a plus-shaped mark around the control's own origin and paints it as three filled
 * rectangles. The setters store a value and queue a redraw; _draw then derives the geometry and
 * one shared colour afresh from those stored values, so nothing computed is cached between frames.
 */
#include "scripts/crosshair.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/canvas.h"

Crosshair::Crosshair(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
}

void Crosshair::set_color(const eng::Color& value) {
  _color = value;
  queue_redraw();
}

void Crosshair::set_size_scale(float value) {
  _size_scale = std::clamp(value, 0.25f, 4.0f);
  queue_redraw();
}

void Crosshair::set_opacity(float value) {
  _opacity = std::clamp(value, 0.0f, 1.0f);
  queue_redraw();
}

void Crosshair::set_flash_color(const eng::Color& value) {
  _flash_color = value;
  queue_redraw();
}

void Crosshair::set_arm_length(float value) {
  _arm_length = value;
  queue_redraw();
}

void Crosshair::set_thickness(float value) {
  _thickness = value;
  queue_redraw();
}

void Crosshair::set_flash(float value) {
  if (eng::is_equal_approx(value, _flash)) return;
  _flash = value;
  queue_redraw();
}

Crosshair::Bars Crosshair::get_bars() const {
  using eng::Rect2;
  using eng::Rounding;
  // Rounding comes after scaling and has a floor, so a small scale still leaves a visible mark. At
  // scale 1, arm 9 and thickness 2 give near 1 and far 1: the horizontal bar spans y -1 to 1, the
  // upper part -9 to -1, the lower 1 to 9.
  const int arm = std::max(eng::to_int(_arm_length * _size_scale, Rounding::NEAREST), 2);
  const int t = std::max(eng::to_int(_thickness * _size_scale, Rounding::NEAREST), 1);
  const int near = t / 2;
  const int far = t - near;
  const auto f = [](int v) { return static_cast<float>(v); };
  // The bars never overlap: a translucent mark has no darker middle.
  return {Rect2(f(-arm), f(-near), f(2 * arm), f(t)), Rect2(f(-near), f(-arm), f(t), f(arm - near)),
          Rect2(f(-near), f(far), f(t), f(arm - far))};
}

eng::Color Crosshair::get_hit_color() const {
  const eng::Vector3 a(_color.r, _color.g, _color.b);
  const eng::Vector3 b(_flash_color.r, _flash_color.g, _flash_color.b);
  return glm::length(a - b) < 0.4f ? eng::Color(1.0f, 1.0f, 1.0f) : _flash_color;
}

eng::Color Crosshair::get_draw_color() const {
  eng::Color c = _color.lerp(get_hit_color(), _flash);
  // A flash lifts the alpha toward 0.9 but never lowers it: opacity 0.3 at flash 0.5 gives 0.6,
  // while opacity 1 stays 1.
  c.a = _opacity + (std::max(_opacity, 0.9f) - _opacity) * _flash;
  return c;
}

void Crosshair::_draw(eng::Canvas& canvas) {
  const eng::Color c = get_draw_color();
  for (const eng::Rect2& bar : get_bars()) canvas.draw_rect(bar, c);
}
