#include "engine/ui/line_edit.h"

#include <algorithm>
#include <cmath>

#include "engine/core/display_server.h"
#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/ui/utf8.h"

namespace eng {

LineEdit::LineEdit(std::string name) : Control(std::move(name)) {
  set_focus_mode(FocusMode::ALL);
  set_default_cursor_shape(CursorShape::Arrow);
}

int LineEdit::length() const { return static_cast<int>(utf8::length(text_)); }

void LineEdit::set_text(std::string text) {
  if (max_length_ > 0 && utf8::length(text) > static_cast<size_t>(max_length_))
    text = std::string(utf8::prefix(text, static_cast<size_t>(max_length_)));
  text_ = std::move(text);
  caret_ = std::min(caret_, length());
  queue_redraw();
}

void LineEdit::set_max_length(int characters) {
  max_length_ = std::max(characters, 0);
  set_text(text_);
}

void LineEdit::set_caret_column(int column) {
  caret_ = std::clamp(column, 0, length());
  queue_redraw();
}

Vector2 LineEdit::get_minimum_size() const {
  const StyleBoxRef style = get_theme_stylebox("normal");
  const FontRef font = get_theme_font("font");
  const int size = get_theme_font_size("font_size");
  Vector2 m = style->get_minimum_size();
  if (font) {
    m.y += font->get_height(size);
    m.x += font->get_string_width("M", size) *
           static_cast<float>(get_theme_constant("minimum_character_width"));
  }
  return m;
}

void LineEdit::insert(std::string_view text) {
  // Only printable text; line breaks and other control characters are dropped.
  std::string clean;
  for (size_t i = 0; i < text.size();) {
    const char32_t cp = utf8::next(text, i);
    if (cp >= 0x20 && cp != 0x7F) utf8::append(clean, cp);
  }
  if (max_length_ > 0) {
    const int room = max_length_ - length();
    if (room <= 0) return;
    clean = std::string(utf8::prefix(clean, static_cast<size_t>(room)));
  }
  if (clean.empty()) return;
  text_.insert(utf8::offset_of(text_, static_cast<size_t>(caret_)), clean);
  caret_ += static_cast<int>(utf8::length(clean));
  queue_redraw();
  text_changed.emit(text_);
}

void LineEdit::erase_before() {
  if (caret_ == 0) return;
  const size_t a = utf8::offset_of(text_, static_cast<size_t>(caret_ - 1)),
               b = utf8::offset_of(text_, static_cast<size_t>(caret_));
  text_.erase(a, b - a);
  --caret_;
  queue_redraw();
  text_changed.emit(text_);
}

void LineEdit::erase_after() {
  if (caret_ >= length()) return;
  const size_t a = utf8::offset_of(text_, static_cast<size_t>(caret_)),
               b = utf8::offset_of(text_, static_cast<size_t>(caret_ + 1));
  text_.erase(a, b - a);
  queue_redraw();
  text_changed.emit(text_);
}

int LineEdit::column_at(float x) const {
  const FontRef font = get_theme_font("font");
  if (!font) return 0;
  std::vector<ShapedGlyph> glyphs;
  font->shape(text_, get_theme_font_size("font_size"), glyphs);
  const float local = x - get_theme_stylebox("normal")->get_margin(SIDE_LEFT) + scroll_;
  int column = 0;
  for (const ShapedGlyph& g : glyphs) {
    if (local < g.x + g.advance * 0.5f) break;
    ++column;
  }
  return column;
}

void LineEdit::_gui_input(const InputEvent& event) {
  Weak<LineEdit> self(this);
  if (auto* mb = event.as<InputEventMouseButton>()) {
    if (mb->pressed && mb->button_index == MouseButton::Left) {
      set_caret_column(column_at(mb->position.x));
      accept_event();
    }
    return;
  }
  if (!has_focus()) return;
  if (auto* text = event.as<InputEventText>()) {
    if (editable_) insert(text->text);
    if (self) accept_event();
    return;
  }
  auto* key = event.as<InputEventKey>();
  if (!key || !key->pressed) return;
  bool used = true;
  switch (key->physical_keycode) {
    case Key::Enter:
    case Key::KpEnter: {
      const std::string submitted = text_;
      text_submitted.emit(submitted);
      break;
    }
    case Key::Backspace:
      if (editable_) erase_before();
      break;
    case Key::Delete:
      if (editable_) erase_after();
      break;
    case Key::Left:
      set_caret_column(caret_ - 1);
      break;
    case Key::Right:
      set_caret_column(caret_ + 1);
      break;
    case Key::Home:
      set_caret_column(0);
      break;
    case Key::End:
      set_caret_column(length());
      break;
    case Key::V:
      used = key->modifiers.ctrl;
      if (used && editable_) insert(DisplayServer::get().clipboard_get());
      break;
    case Key::C:
      used = key->modifiers.ctrl;
      if (used) DisplayServer::get().clipboard_set(text_);
      break;
    case Key::Escape:
      used = false;  // left for ui_cancel
      break;
    default:
      // Printable keys arrive as text events; swallow their key presses so that game keys do
      // not fire while typing.
      used = !key->modifiers.ctrl && !key->modifiers.alt &&
             !InputMap::get().event_is_action(event, "ui_cancel") &&
             key->physical_keycode != Key::Tab && key->physical_keycode != Key::Up &&
             key->physical_keycode != Key::Down;
      break;
  }
  if (used && self) accept_event();
}

void LineEdit::_draw(Canvas& canvas) {
  const Rect2 rect(Vector2(0.0f), get_size());
  const StyleBoxRef style = get_theme_stylebox("normal");
  canvas.draw_style_box(style, rect);
  if (has_focus()) canvas.draw_style_box(get_theme_stylebox("focus"), rect);
  const FontRef font = get_theme_font("font");
  if (!font) return;
  const int size = get_theme_font_size("font_size");
  const Rect2 content = style->content_rect(rect);
  const float baseline = content.position.y +
                         std::floor((content.size.y - font->get_height(size)) * 0.5f) +
                         font->get_ascent(size);
  // Keep the caret in view.
  std::vector<ShapedGlyph> glyphs;
  font->shape(text_, size, glyphs);
  const float caret_x = caret_ < static_cast<int>(glyphs.size())
                            ? glyphs[static_cast<size_t>(caret_)].x
                            : (glyphs.empty() ? 0.0f : glyphs.back().x + glyphs.back().advance);
  if (caret_x - scroll_ > content.size.x - 1.0f) scroll_ = caret_x - content.size.x + 1.0f;
  if (caret_x < scroll_) scroll_ = caret_x;
  if (text_.empty()) {
    scroll_ = 0.0f;
    canvas.draw_string(font, Vector2(content.position.x, baseline), placeholder_, HAlign::LEFT,
                       content.size.x, size, get_theme_color("font_placeholder_color"));
  } else {
    // Text scrolled left of the box is not drawn: draw from the first glyph in view.
    size_t first = 0;
    while (first < glyphs.size() && glyphs[first].x < scroll_ - 0.5f) ++first;
    const std::string_view visible =
        std::string_view(text_).substr(first < glyphs.size() ? glyphs[first].byte : text_.size());
    const float x0 =
        content.position.x + (first < glyphs.size() ? glyphs[first].x - scroll_ : 0.0f);
    canvas.draw_string(font, Vector2(x0, baseline), visible, HAlign::LEFT, content.get_end().x - x0,
                       size, get_theme_color("font_color"));
  }
  if (has_focus() && editable_) {
    const float x = content.position.x + caret_x - scroll_;
    canvas.draw_rect(
        Rect2(std::floor(x), baseline - font->get_ascent(size), 1.0f, font->get_height(size)),
        get_theme_color("caret_color"));
  }
}

}  // namespace eng
