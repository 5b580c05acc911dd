/*
 * Paints a horizontal progress bar in layers from back to front: track, gained part, earlier part
 * over it, tick marks, then a glowing head. The setters store a value and queue a redraw, so they
 * can be called in any order; drawing works out its pixel sizes anew from the control's current
 * size.
 */
#include "scripts/xp_bar.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/canvas.h"
#include "engine/ui/style_box.h"

namespace {

// A filled, antialiased box with its left and right corners rounded by their own radii.
void box(eng::Canvas& canvas, const eng::Rect2& rect, const eng::Color& color, float left,
         float right) {
  eng::StyleBoxFlat style;
  style.bg_color = color;
  style.corner_radius[eng::CORNER_TOP_LEFT] = style.corner_radius[eng::CORNER_BOTTOM_LEFT] = left;
  style.corner_radius[eng::CORNER_TOP_RIGHT] = style.corner_radius[eng::CORNER_BOTTOM_RIGHT] =
      right;
  canvas.draw_style_box(style, rect);
}

}  // namespace

XpBar::XpBar(std::string name) : eng::Control(std::move(name)) {
  set_mouse_filter(MouseFilter::IGNORE);
}

void XpBar::set_base(float value) {
  _base = std::clamp(value, 0.0f, 1.0f);
  queue_redraw();
}

void XpBar::set_fill(float value) {
  _fill = std::clamp(value, 0.0f, 1.0f);
  queue_redraw();
}

void XpBar::set_glow(float value) {
  _glow = std::clamp(value, 0.0f, 1.0f);
  queue_redraw();
}

void XpBar::set_track_color(const eng::Color& value) {
  _track_color = value;
  queue_redraw();
}

void XpBar::set_base_color(const eng::Color& value) {
  _base_color = value;
  queue_redraw();
}

void XpBar::set_gain_color(const eng::Color& value) {
  _gain_color = value;
  queue_redraw();
}

void XpBar::set_head_color(const eng::Color& value) {
  _head_color = value;
  queue_redraw();
}

void XpBar::_draw(eng::Canvas& canvas) {
  using eng::Rect2;
  const float W = get_size().x, h = get_size().y;
  const float r = std::floor(h / 2.0f);
  box(canvas, Rect2(0.0f, 0.0f, W, h), _track_color, r, r);

  const float filled = W * _fill;
  // Under one pixel nothing is drawn. Otherwise the box is at least as wide as it is high, so both
  // rounded ends fit.
  if (filled >= 1.0f) {
    box(canvas, Rect2(0.0f, 0.0f, std::max(filled, h), h), _gain_color, r, r);
    // A faint highlight along the top, drawn before the base box so that an opaque base covers its
    // share.
    canvas.draw_rect(
        Rect2(0.6f * r, 1.0f, std::max(filled - 1.2f * r, 0.0f), std::max(0.28f * h, 1.0f)),
        eng::Color(1.0f, 1.0f, 1.0f, 0.16f));
  }
  // A base above the fill is cut to it and shows no gain. With W = 200, base 0.3 and fill 0.5, old
  // is 60 and filled 100, so the gain shows from 60 to 100.
  const float old = W * std::min(_base, _fill);
  if (old >= 1.0f) {
    // Rounded on the right only when nothing was gained beyond it.
    box(canvas, Rect2(0.0f, 0.0f, std::max(old, h), h), _base_color, r,
        old >= filled - 0.5f ? r : 0.0f);
  }
  // Ticks at each tenth, rounded to whole pixels and drawn after both parts so neither hides them.
  for (int i = 1; i <= 9; ++i) {
    const float x = std::round(W * static_cast<float>(i) / 10.0f);
    canvas.draw_rect(Rect2(x, 2.0f, 1.0f, h - 4.0f), eng::Color(0.0f, 0.0f, 0.0f, 0.32f));
  }
  // The same half pixel decides the base's right corners, so the head comes with a square joint.
  if (filled > old + 0.5f && _glow > 0.0f) {
    const eng::Vector2 head(eng::clamp(filled, h / 2.0f, W - 1.0f), h / 2.0f);
    canvas.draw_circle(head, 1.2f * h, _head_color.with_alpha(0.12f * _glow), /*filled=*/true,
                       -1.0f,
                       /*antialiased=*/true);
    canvas.draw_circle(head, 0.75f * h, _head_color.with_alpha(0.22f * _glow), /*filled=*/true,
                       -1.0f,
                       /*antialiased=*/true);
    canvas.draw_rect(Rect2(head.x - 2.0f, 0.0f, 2.0f, h), _head_color.with_alpha(0.9f * _glow));
  }
}
