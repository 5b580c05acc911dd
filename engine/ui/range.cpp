/*
 * Holds a bounded, optionally stepped number and the two controls that show it. Every change of
 * the value passes through snapped and set_value_no_signal; set_value adds the signal on top.
 * HSlider turns pointer positions into a ratio and wheel or key input into steps, then calls those
 * setters, while ProgressBar just draws the ratio. A slider drag runs from press to end_drag,
 * which a release or the slider becoming hidden triggers.
 */
#include "engine/ui/range.h"

#include <algorithm>
#include <cmath>

#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/core/text.h"

namespace eng {

Range::Range(std::string name) : Control(std::move(name)) {}

// Refits the value without a signal. The redraw is queued even if the value stays, because its
// ratio changes with the bounds. Raising min above the current max moves the value to min, and
// raising max afterwards does not bring it back.
void Range::set_min(double min) {
  min_ = min;
  set_value_no_signal(value_);
  queue_redraw();
}

void Range::set_max(double max) {
  max_ = max;
  set_value_no_signal(value_);
  queue_redraw();
}

void Range::set_step(double step) {
  step_ = std::max(step, 0.0);
  set_value_no_signal(value_);
}

// Steps are counted from min_, not from zero: with min 1 and step 2, 4.2 becomes 5. Clamping comes
// after snapping, so a max off the grid can still be reached: with max 10, the value 10 rounds to
// 11 and is cut back to 10. If max is below min, min wins.
double Range::snapped(double value) const {
  if (step_ > 0.0) value = min_ + std::round((value - min_) / step_) * step_;
  return std::clamp(value, min_, std::max(min_, max_));
}

void Range::set_value_no_signal(double value) {
  const double v = snapped(value);
  if (v == value_) return;
  value_ = v;
  queue_redraw();
}

// Compares the stored values, not the argument, so a request that snaps back to the current value
// emits nothing.
void Range::set_value(double value) {
  const double before = value_;
  set_value_no_signal(value);
  if (value_ != before) value_changed.emit(value_);
}

// An empty range gives 0 instead of dividing by zero.
double Range::get_as_ratio() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0; }
void Range::set_as_ratio(double ratio) {
  set_value(min_ + std::clamp(ratio, 0.0, 1.0) * (max_ - min_));
}

// ---- HSlider ------------------------------------------------------------------------------

HSlider::HSlider(std::string name) : Range(std::move(name)) { set_focus_mode(FocusMode::ALL); }

Vector2 HSlider::get_minimum_size() const {
  const float r = static_cast<float>(get_theme_constant("grabber_radius"));
  return Vector2(2.0f * r, std::max(2.0f * r, get_theme_stylebox("slider")->get_minimum_size().y));
}

// The grabber's centre travels from r to width - r. With width 220 and r 10 the span is 200, so x
// = 60 gives 0.25. A slider too narrow to have a span gives 0.
double HSlider::ratio_at(float x) const {
  const float r = static_cast<float>(get_theme_constant("grabber_radius"));
  const float span = get_size().x - 2.0f * r;
  return span > 0.0f ? std::clamp(static_cast<double>((x - r) / span), 0.0, 1.0) : 0.0;
}

// Does nothing without a drag, so it may be called on any release or hide. The flag is cleared
// before the signal, so handlers see the drag as over.
void HSlider::end_drag() {
  if (!dragging_) return;
  dragging_ = false;
  queue_redraw();
  drag_ended.emit(get_value() != drag_start_value_);
}

void HSlider::notify_visibility_changed() {
  Range::notify_visibility_changed();
  // Hiding the slider or something above it ends the drag without waiting for the button release.
  if (!is_visible_in_tree()) end_drag();
}

void HSlider::_gui_input(const InputEvent& event) {
  if (!editable_) return;
  // Handlers of the signals emitted below may destroy the slider, so self is tested before a
  // member is used again.
  Weak<HSlider> self(this);
  if (auto* mb = event.as<InputEventMouseButton>()) {
    if (mb->button_index == MouseButton::Left) {
      if (mb->pressed) {
        // A press anywhere on the slider moves the grabber there and starts a drag.
        dragging_ = true;
        // Taken before the grabber jumps to the pointer, so a click that moves the value counts as
        // a change in drag_ended.
        drag_start_value_ = get_value();
        drag_started.emit();
        if (self) set_as_ratio(ratio_at(mb->position.x));
      } else {
        end_drag();
      }
      if (self) accept_event();
    } else if (mb->pressed && (mb->button_index == MouseButton::WheelUp ||
                               mb->button_index == MouseButton::WheelDown)) {
      // A continuous range has no step to use, so the wheel moves by a hundredth of it: 0.01 for 0
      // to 1.
      const double step = get_step() > 0.0 ? get_step() : (get_max() - get_min()) / 100.0;
      set_value(get_value() + (mb->button_index == MouseButton::WheelUp ? step : -step));
      if (self) accept_event();
    }
    return;
  }
  if (auto* mm = event.as<InputEventMouseMotion>()) {
    if (dragging_) {
      set_as_ratio(ratio_at(mm->position.x));
      if (self) accept_event();
    }
    return;
  }
  if (!event.is_pressed() || !has_focus()) return;
  const InputMap& map = InputMap::get();
  const double step = get_step() > 0.0 ? get_step() : (get_max() - get_min()) / 100.0;
  if (map.event_is_action(event, "ui_left")) {
    set_value(get_value() - step);
    if (self) accept_event();
  } else if (map.event_is_action(event, "ui_right")) {
    set_value(get_value() + step);
    if (self) accept_event();
  }
}

void HSlider::_draw(Canvas& canvas) {
  const float r = static_cast<float>(get_theme_constant("grabber_radius"));
  const StyleBoxRef track = get_theme_stylebox("slider");
  const float h = std::max(track->get_minimum_size().y, 4.0f);
  const float y = std::floor((get_size().y - h) * 0.5f);
  const float span = std::max(get_size().x - 2.0f * r, 0.0f);
  // The inverse of ratio_at, which keeps the grabber under the pointer; change both together.
  const float gx = r + span * static_cast<float>(get_as_ratio());
  canvas.draw_style_box(*track, Rect2(r, y, span, h));
  canvas.draw_style_box(*get_theme_stylebox("grabber_area"), Rect2(r, y, gx - r, h));
  Color grabber = get_theme_color("grabber_color");
  if (!dragging_ && !is_hovered()) grabber = grabber * Color(0.85f, 0.85f, 0.85f, 1.0f);
  // Both radii stay below r, leaving room for the focus ring drawn at r.
  canvas.draw_circle(Vector2(gx, get_size().y * 0.5f), r * (dragging_ ? 0.85f : 0.75f), grabber,
                     true, -1, true);
  if (has_focus())
    canvas.draw_circle(Vector2(gx, get_size().y * 0.5f), r, grabber.with_alpha(0.6f), false, 1.5f,
                       true);
}

// ---- ProgressBar --------------------------------------------------------------------------

ProgressBar::ProgressBar(std::string name) : Range(std::move(name)) {
  set_max(1.0);
  // With the default step of 1, a range of 0 to 1 could hold just its two ends.
  set_step(0.0);
  set_mouse_filter(MouseFilter::STOP);
}

Vector2 ProgressBar::get_minimum_size() const {
  Vector2 m = glm::max(get_theme_stylebox("background")->get_minimum_size(),
                       get_theme_stylebox("fill")->get_minimum_size());
  if (show_percentage_) {
    const FontRef font = get_theme_font("font");
    if (font) m.y = std::max(m.y, font->get_height(get_theme_font_size("font_size")));
  }
  return m;
}

void ProgressBar::_draw(Canvas& canvas) {
  const Rect2 rect(Vector2(0.0f), get_size());
  canvas.draw_style_box(*get_theme_stylebox("background"), rect);
  const float ratio = static_cast<float>(std::clamp(get_as_ratio(), 0.0, 1.0));
  // Nothing is drawn at zero, since the minimum width below would otherwise show a sliver of fill.
  if (ratio > 0.0f) {
    const StyleBoxRef fill = get_theme_stylebox("fill");
    const float w = std::max(rect.size.x * ratio, fill->get_minimum_size().x);
    canvas.draw_style_box(*fill, Rect2(0, 0, w, rect.size.y));
  }
  if (show_percentage_) {
    const FontRef font = get_theme_font("font");
    const int size = get_theme_font_size("font_size");
    if (font) {
      const std::string text = eng::sprintf("%d%%", static_cast<int>(std::round(ratio * 100.0f)));
      const float baseline =
          std::floor((rect.size.y - font->get_height(size)) * 0.5f) + font->get_ascent(size);
      canvas.draw_string(font, Vector2(0, baseline), text, HAlign::CENTER, rect.size.x, size,
                         get_theme_color("font_color"));
    }
  }
}

}  // namespace eng
