#pragma once
// Label: text in the theme's font, aligned in its rect, wrapped by word or cut with an
// ellipsis when asked, with an outline and a shadow (a shadow with an outline size and no
// offset is a glow). Its minimum size fits the text, outline included.
#include <string>
#include <vector>

#include "engine/ui/control.h"

namespace eng {

class Label : public Control {
 public:
  enum class Overrun { NONE, ELLIPSIS };

  explicit Label(std::string name = "Label", std::string text = "");

  void set_text(std::string text);
  const std::string& get_text() const { return text_; }
  void set_horizontal_alignment(HAlign a);
  HAlign get_horizontal_alignment() const { return h_align_; }
  void set_vertical_alignment(VAlign a);
  VAlign get_vertical_alignment() const { return v_align_; }
  void set_autowrap(bool wrap);
  bool has_autowrap() const { return autowrap_; }
  void set_text_overrun_behavior(Overrun o);
  Overrun get_text_overrun_behavior() const { return overrun_; }

  int get_line_count() const;
  Vector2 get_minimum_size() const override;

 protected:
  void _draw(Canvas& canvas) override;
  void size_changed() override;
  void theme_changed() override;
  std::string_view get_theme_type() const override { return "Label"; }

 private:
  struct Line {
    size_t begin, end;  // bytes of text_
    float width;
  };
  // Lines of the text at a wrap width (cached).
  const std::vector<Line>& lines(float wrap_width) const;

  std::string text_;
  HAlign h_align_ = HAlign::LEFT;
  VAlign v_align_ = VAlign::TOP;
  bool autowrap_ = false;
  Overrun overrun_ = Overrun::NONE;
  mutable std::vector<Line> lines_;
  mutable bool lines_valid_ = false;
  mutable float lines_width_ = -1.0f;
};

}  // namespace eng
