/*
 * Paints the control's whole rect in one colour, from its own origin.
 */
#include "engine/ui/color_rect.h"

namespace eng {

ColorRect::ColorRect(std::string name, Color color) : Control(std::move(name)), color_(color) {}

void ColorRect::_draw(Canvas& canvas) {
  canvas.draw_rect(Rect2(Vector2(0.0f), get_size()), color_);
}

}  // namespace eng
