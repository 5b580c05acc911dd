/*
 * Turns mouse and key input into button signals, and draws buttons, check boxes and switches from
 * theme styles. _gui_input follows a mouse press until its release and calls on_action for a
 * release inside or for the accept action; on_action flips a toggle, settles its group and emits.
 * get_draw_mode reduces the state flags to one mode, from which the style and font colour are
 * chosen, and the two check types paint their indicator on top of what Button draws. A signal
 * handler may destroy the button, so the input code holds a Weak handle across its emits.
 */
#include "engine/ui/button.h"

#include <algorithm>

#include "engine/core/input_event.h"
#include "engine/core/input_map.h"

namespace eng {

// Returns the first pressed member in the order of joining, or null when none is on.
BaseButton* ButtonGroup::get_pressed_button() const {
  for (BaseButton* b : buttons_)
    if (b->is_pressed()) return b;
  return nullptr;
}

// Focus is needed for the keyboard path, since _gui_input takes ui_accept only while the button
// has focus.
BaseButton::BaseButton(std::string name) : Control(std::move(name)) {
  set_focus_mode(FocusMode::ALL);
}

// The group holds plain pointers, so a button has to take itself out before it goes away.
BaseButton::~BaseButton() { set_button_group(nullptr); }

// Drops a press in progress, so a release that arrives after enabling the button again does not
// fire it. The toggle state stays as it was.
void BaseButton::set_disabled(bool disabled) {
  if (disabled_ == disabled) return;
  disabled_ = disabled;
  press_attempt_ = pressing_inside_ = false;
  queue_redraw();
}

// Does nothing on a button that is not a toggle, and leaves the other members of the group as they
// are.
void BaseButton::set_pressed_no_signal(bool pressed) {
  if (!toggle_mode_ || pressed_ == pressed) return;
  pressed_ = pressed;
  queue_redraw();
}

// Emits only on a real change, and after the rest of the group has been switched off. Switching
// off skips unpress_group, which would otherwise turn the button on again where allow_unpress is
// false.
void BaseButton::set_pressed(bool pressed) {
  const bool before = pressed_;
  set_pressed_no_signal(pressed);
  if (pressed_ == before) return;
  // Switching the others off runs their toggled handlers, and one of them may destroy this button.
  Weak<BaseButton> self(this);
  if (pressed_) unpress_group();
  if (self) toggled.emit(pressed_);
}

// Leaves the old group before joining the new one, so setting the same group twice does not list
// the button twice. Null only leaves.
void BaseButton::set_button_group(std::shared_ptr<ButtonGroup> group) {
  if (group_) std::erase(group_->buttons_, this);
  group_ = std::move(group);
  if (group_) group_->buttons_.push_back(this);
}

// Runs after the button's own state has changed. Where allow_unpress is false, a click on the
// button that is on flips it to false and this puts it back to true, so the group keeps its
// choice.
void BaseButton::unpress_group() {
  if (!group_ || !toggle_mode_) return;
  if (!group_->allow_unpress) pressed_ = true;
  const std::vector<BaseButton*> others = group_->buttons_;
  for (BaseButton* b : others)
    if (b != this && b->pressed_) b->set_pressed(false);
}

// A toggle emits toggled and then pressed; a plain button emits pressed alone.
void BaseButton::on_action() {
  Weak<BaseButton> self(this);
  if (toggle_mode_) {
    pressed_ = !pressed_;
    unpress_group();
    queue_redraw();
    toggled.emit(pressed_);
    // The signal emitted next is a member of this button, which the toggled handler may have
    // destroyed.
    if (!self) return;
  }
  pressed.emit();
}

BaseButton::DrawMode BaseButton::get_draw_mode() const {
  if (disabled_) return DrawMode::DISABLED;
  if (!press_attempt_ && is_hovered()) return pressed_ ? DrawMode::HOVER_PRESSED : DrawMode::HOVER;
  bool down = pressed_;
  // While held, a toggle previews the state a release would give: one that is off looks pressed
  // and one that is on looks normal. Moving the pointer outside shows the current state again.
  if (press_attempt_) down = pressing_inside_ ? (toggle_mode_ ? !pressed_ : true) : pressed_;
  return down ? DrawMode::PRESSED : DrawMode::NORMAL;
}

// A hidden button forgets a press in progress, so a later release does not trigger it.
void BaseButton::notify_visibility_changed() {
  Control::notify_visibility_changed();
  if (!is_visible_in_tree()) press_attempt_ = pressing_inside_ = false;
}

void BaseButton::_gui_input(const InputEvent& event) {
  if (disabled_) return;
  Weak<BaseButton> self(this);
  if (auto* mb = event.as<InputEventMouseButton>()) {
    if (mb->button_index != MouseButton::Left) return;
    if (mb->pressed) {
      press_attempt_ = pressing_inside_ = true;
      queue_redraw();
      button_down.emit();
    } else if (press_attempt_) {
      // Worked out before the flags are cleared. Both the last tracked position and the point of
      // release must be inside for the press to count.
      const bool inside = pressing_inside_ && has_point(mb->position);
      // Cleared before the signals, so handlers already see the button released.
      press_attempt_ = pressing_inside_ = false;
      queue_redraw();
      button_up.emit();
      if (self && inside) on_action();
    }
    if (self) accept_event();
    return;
  }
  if (auto* mm = event.as<InputEventMouseMotion>()) {
    if (!press_attempt_) return;
    const bool inside = has_point(mm->position);
    if (inside != pressing_inside_) {
      pressing_inside_ = inside;
      queue_redraw();
    }
    return;
  }
  // Echoes are skipped because holding the key would flip a toggle again and again. This path
  // emits neither button_down nor button_up.
  if (event.is_pressed() && !event.is_echo() && has_focus() &&
      InputMap::get().event_is_action(event, "ui_accept")) {
    on_action();
    if (self) accept_event();
  }
}

// ---- Button -------------------------------------------------------------------------------

Button::Button(std::string name, std::string text)
    : BaseButton(std::move(name)), text_(std::move(text)) {}

void Button::set_text(std::string text) {
  if (text_ == text) return;
  text_ = std::move(text);
  queue_redraw();
  update_minimum_size();
}

// Measured with the normal style whatever the current state, so hovering does not resize the
// button. The width is rounded up: 50.3 becomes 51, which leaves room for the last glyph when the
// text is clipped to the content.
Vector2 Button::get_minimum_size() const {
  Vector2 m = get_theme_stylebox("normal")->get_minimum_size();
  const FontRef font = get_theme_font("font");
  const int size = get_theme_font_size("font_size");
  float text_w = 0.0f, text_h = 0.0f;
  if (font) {
    text_h = font->get_height(size);
    if (!text_.empty()) text_w = std::ceil(font->get_string_width(text_, size));
  }
  const float indicator = indicator_width();
  m.x +=
      text_w + indicator +
      (indicator > 0.0f && !text_.empty() ? static_cast<float>(get_theme_constant("h_separation"))
                                          : 0.0f);
  // With an indicator the content is at least 18 high, the height of the switch track.
  m.y += std::max(text_h, indicator > 0.0f ? 18.0f : 0.0f);
  return m;
}

StyleBoxRef Button::state_style() const {
  switch (get_draw_mode()) {
    case DrawMode::DISABLED:
      return get_theme_stylebox("disabled");
    case DrawMode::HOVER:
      return get_theme_stylebox("hover");
    case DrawMode::HOVER_PRESSED:
      // A theme without this style falls back to the pressed one.
      return has_theme_stylebox("hover_pressed") ? get_theme_stylebox("hover_pressed")
                                                 : get_theme_stylebox("pressed");
    case DrawMode::PRESSED:
      return get_theme_stylebox("pressed");
    case DrawMode::NORMAL:
      break;
  }
  return get_theme_stylebox("normal");
}

Color Button::state_font_color() const {
  switch (get_draw_mode()) {
    case DrawMode::DISABLED:
      return get_theme_color("font_disabled_color");
    case DrawMode::HOVER:
      return get_theme_color("font_hover_color");
    case DrawMode::HOVER_PRESSED:
      return get_theme_color("font_hover_pressed_color");
    case DrawMode::PRESSED:
      return get_theme_color("font_pressed_color");
    case DrawMode::NORMAL:
      break;
  }
  // Focus affects the text colour only in the normal state; the modes above take precedence.
  return has_focus() ? get_theme_color("font_focus_color") : get_theme_color("font_color");
}

void Button::_draw(Canvas& canvas) {
  const Rect2 rect(Vector2(0.0f), get_size());
  const StyleBoxRef style = state_style();
  canvas.draw_style_box(style, rect);
  if (has_focus()) canvas.draw_style_box(get_theme_stylebox("focus"), rect);
  const FontRef font = get_theme_font("font");
  if (!font || text_.empty()) return;
  const int size = get_theme_font_size("font_size");
  Rect2 content = style->content_rect(rect);
  const float indicator = indicator_width();
  if (indicator >
      0.0f) {  // check boxes keep their box on the left, check buttons the switch on the right
    const float gap = indicator + static_cast<float>(get_theme_constant("h_separation"));
    content.size.x -= gap;
    if (get_theme_type() == "CheckBox") content.position.x += gap;
  }
  // Centres the line height and then goes down by the ascent. With a content height of 30, a font
  // height of 20 and an ascent of 15, the baseline is 20 below the content's top.
  const float baseline = content.position.y +
                         std::floor((content.size.y - font->get_height(size)) * 0.5f) +
                         font->get_ascent(size);
  canvas.draw_string(font, Vector2(content.position.x, baseline), text_, align_, content.size.x,
                     size, state_font_color());
}

// ---- CheckBox and CheckButton -------------------------------------------------------------

CheckBox::CheckBox(std::string name, std::string text) : Button(std::move(name), std::move(text)) {
  // set_pressed ignores a button that is not in toggle mode, so the constructor turns it on.
  set_toggle_mode(true);
  set_text_alignment(HAlign::LEFT);
}

void CheckBox::_draw(Canvas& canvas) {
  Button::_draw(canvas);
  const Rect2 content = state_style()->content_rect(Rect2(Vector2(0.0f), get_size()));
  // The box starts 1 in and is 16 wide, which leaves 5 of the reserved 22 before the separation.
  const float side = 16.0f;
  const Vector2 p(content.position.x + 1.0f,
                  std::floor(content.position.y + (content.size.y - side) * 0.5f));
  StyleBoxFlat box;
  box.set_corner_radius_all(3);
  box.draw_center = is_pressed();
  box.bg_color = get_theme_color("check_color");
  box.border_color =
      is_pressed() ? get_theme_color("check_color") : get_theme_color("check_off_color");
  box.set_border_width_all(2);
  canvas.draw_style_box(box, Rect2(p, Vector2(side)));
  if (is_pressed()) {
    const Vector2 tick[3] = {p + Vector2(3.5f, 8.5f), p + Vector2(6.5f, 11.5f),
                             p + Vector2(12.5f, 4.5f)};
    canvas.draw_polyline(tick, Color(0.05f, 0.05f, 0.06f, 1.0f), 2.0f, true);
  }
}

CheckButton::CheckButton(std::string name, std::string text)
    : Button(std::move(name), std::move(text)) {
  set_toggle_mode(true);
  set_text_alignment(HAlign::LEFT);
}

void CheckButton::_draw(Canvas& canvas) {
  Button::_draw(canvas);
  const Rect2 content = state_style()->content_rect(Rect2(Vector2(0.0f), get_size()));
  const Vector2 track_size(36.0f, 18.0f);
  // The track sits at the right end; its width of 36 leaves 6 of the reserved 42 towards the text.
  const Vector2 p(content.get_end().x - track_size.x,
                  std::floor(content.position.y + (content.size.y - track_size.y) * 0.5f));
  StyleBoxFlat track;
  track.set_corner_radius_all(track_size.y * 0.5f);
  track.bg_color =
      is_pressed() ? get_theme_color("check_color") : get_theme_color("check_off_color");
  canvas.draw_style_box(track, Rect2(p, track_size));
  // The knob has radius 6 in a track 18 high, a margin of 3. Its centre is 9 from the left end
  // when off and 27 when on.
  const float r = track_size.y * 0.5f - 3.0f;
  const float cx =
      is_pressed() ? p.x + track_size.x - track_size.y * 0.5f : p.x + track_size.y * 0.5f;
  canvas.draw_circle(Vector2(cx, p.y + track_size.y * 0.5f), r, Color(1, 1, 1, 1), true, -1, true);
}

}  // namespace eng
