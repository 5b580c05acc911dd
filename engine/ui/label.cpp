#include "engine/ui/label.h"

#include <cmath>

namespace eng {

Label::Label(std::string name, std::string text)
    : Control(std::move(name)), text_(std::move(text)) {
  set_mouse_filter(MouseFilter::IGNORE);
}

void Label::set_text(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  lines_valid_ = false;
  queue_redraw();
  update_minimum_size();
}

void Label::set_horizontal_alignment(HAlign a) {
  h_align_ = a;
  queue_redraw();
}

void Label::set_vertical_alignment(VAlign a) {
  v_align_ = a;
  queue_redraw();
}

void Label::set_autowrap(bool wrap) {
  if (autowrap_ == wrap) return;
  autowrap_ = wrap;
  lines_valid_ = false;
  queue_redraw();
  update_minimum_size();
}

void Label::set_text_overrun_behavior(Overrun o) {
  overrun_ = o;
  queue_redraw();
  update_minimum_size();
}

void Label::theme_changed() {
  lines_valid_ = false;
  Control::theme_changed();
}

void Label::size_changed() {
  // A wrapped text's height follows the width.
  if (autowrap_) update_minimum_size();
}

const std::vector<Label::Line>& Label::lines(float wrap_width) const {
  if (!autowrap_) wrap_width = -1.0f;
  if (lines_valid_ && lines_width_ == wrap_width) return lines_;
  lines_valid_ = true;
  lines_width_ = wrap_width;
  lines_.clear();
  const FontRef font = get_theme_font("font");
  const int size = get_theme_font_size("font_size");
  if (!font) return lines_;
  std::vector<ShapedGlyph> glyphs;
  size_t start = 0;
  while (start <= text_.size()) {
    size_t stop = text_.find('\n', start);
    if (stop == std::string::npos) stop = text_.size();
    const std::string_view para(text_.data() + start, stop - start);
    glyphs.clear();
    const float total = font->shape(para, size, glyphs);
    if (wrap_width < 0.0f || total <= wrap_width) {
      lines_.push_back({start, stop, total});
    } else {
      // Greedy word wrap: break at the last space that keeps the line within the width; a
      // word wider than the line stays whole on a line of its own.
      size_t first = 0;  // glyph index starting the line
      while (first < glyphs.size()) {
        size_t last_space = SIZE_MAX;
        size_t end = first;
        for (; end < glyphs.size(); ++end) {
          if (glyphs[end].codepoint == U' ') last_space = end;
          const float right = glyphs[end].x + glyphs[end].advance - glyphs[first].x;
          if (right > wrap_width && end > first && glyphs[end].codepoint != U' ') break;
        }
        size_t line_end = end, next = end;
        if (end < glyphs.size() && last_space != SIZE_MAX && last_space > first) {
          line_end = last_space;
          next = last_space + 1;
        } else if (end < glyphs.size()) {
          // No space to break at: run on to the end of the word.
          while (line_end < glyphs.size() && glyphs[line_end].codepoint != U' ') ++line_end;
          next = line_end + 1;
        }
        size_t trim = line_end;
        while (trim > first && glyphs[trim - 1].codepoint == U' ') --trim;
        const float w =
            trim > first ? glyphs[trim - 1].x + glyphs[trim - 1].advance - glyphs[first].x : 0.0f;
        const size_t b0 = start + glyphs[first].byte;
        const size_t b1 = trim < glyphs.size() ? start + glyphs[trim].byte : stop;
        lines_.push_back({b0, b1, w});
        first = next;
        while (first < glyphs.size() && glyphs[first].codepoint == U' ') ++first;
      }
      if (glyphs.empty()) lines_.push_back({start, stop, 0.0f});
    }
    start = stop + 1;
  }
  return lines_;
}

int Label::get_line_count() const { return static_cast<int>(lines(get_size().x).size()); }

Vector2 Label::get_minimum_size() const {
  const FontRef font = get_theme_font("font");
  const int size = get_theme_font_size("font_size");
  const StyleBoxRef style = get_theme_stylebox("normal");
  Vector2 m = style->get_minimum_size();
  if (!font) return m;
  const float outline = static_cast<float>(std::max(get_theme_constant("outline_size"), 0));
  const float spacing = static_cast<float>(get_theme_constant("line_spacing"));
  const float content_width = get_size().x - m.x - outline;
  const auto& ls = lines(autowrap_ ? std::max(content_width, 1.0f) : -1.0f);
  float width = 0.0f;
  for (const Line& l : ls) width = std::max(width, l.width);
  const float height = font->get_height(size);
  const float n = static_cast<float>(ls.size());
  if (!autowrap_ && overrun_ == Overrun::NONE) m.x += std::ceil(width) + outline;
  m.y += std::ceil(n * height + std::max(n - 1.0f, 0.0f) * spacing) + outline;
  return m;
}

void Label::_draw(Canvas& canvas) {
  const StyleBoxRef style = get_theme_stylebox("normal");
  const Rect2 rect(Vector2(0.0f), get_size());
  canvas.draw_style_box(*style, rect);
  const FontRef font = get_theme_font("font");
  if (!font || text_.empty()) return;
  const int size = get_theme_font_size("font_size");
  const float outline = static_cast<float>(std::max(get_theme_constant("outline_size"), 0));
  const Rect2 content = style->content_rect(rect).grow(-outline * 0.5f);
  const float spacing = static_cast<float>(get_theme_constant("line_spacing"));
  const float height = font->get_height(size), ascent = font->get_ascent(size);
  const auto& ls = lines(autowrap_ ? std::max(content.size.x, 1.0f) : -1.0f);
  const float n = static_cast<float>(ls.size());
  const float total = n * height + std::max(n - 1.0f, 0.0f) * spacing;
  float y = content.position.y;
  if (v_align_ == VAlign::CENTER) y += std::floor((content.size.y - total) * 0.5f);
  if (v_align_ == VAlign::BOTTOM) y += content.size.y - total;

  const Color color = get_theme_color("font_color");
  const Color outline_color = get_theme_color("font_outline_color");
  const Color shadow = get_theme_color("font_shadow_color");
  const Vector2 shadow_offset(static_cast<float>(get_theme_constant("shadow_offset_x")),
                              static_cast<float>(get_theme_constant("shadow_offset_y")));
  const int shadow_outline = get_theme_constant("shadow_outline_size");
  const int outline_size = static_cast<int>(outline);
  std::string cut;
  for (const Line& l : ls) {
    std::string_view text(text_.data() + l.begin, l.end - l.begin);
    float width = l.width;
    if (overrun_ == Overrun::ELLIPSIS && width > content.size.x) {
      // Drop code points from the end until the text and the ellipsis fit.
      const float ellipsis = font->get_string_width("…", size);
      std::vector<ShapedGlyph> glyphs;
      font->shape(text, size, glyphs);
      size_t keep = glyphs.size();
      while (keep > 0 && glyphs[keep - 1].x + glyphs[keep - 1].advance + ellipsis > content.size.x)
        --keep;
      while (keep > 0 && glyphs[keep - 1].codepoint == U' ') --keep;
      cut.assign(text.substr(0, keep < glyphs.size() ? glyphs[keep].byte : text.size()));
      cut += "…";
      text = cut;
      width = font->get_string_width(text, size);
    }
    float x = content.position.x;
    if (h_align_ == HAlign::CENTER) x += std::floor((content.size.x - width) * 0.5f);
    if (h_align_ == HAlign::RIGHT) x += content.size.x - width;
    const Vector2 pos(x, y + ascent);
    if (shadow.a > 0.0f) {
      if (shadow_outline > 0)
        canvas.draw_string_outline(font, pos + shadow_offset, text, HAlign::LEFT, -1, size,
                                   shadow_outline, shadow);
      canvas.draw_string(font, pos + shadow_offset, text, HAlign::LEFT, -1, size, shadow);
    }
    if (outline_size > 0 && outline_color.a > 0.0f)
      canvas.draw_string_outline(font, pos, text, HAlign::LEFT, -1, size, outline_size,
                                 outline_color);
    canvas.draw_string(font, pos, text, HAlign::LEFT, -1, size, color);
    y += height + spacing;
  }
}

}  // namespace eng
