#pragma once
// LineEdit: one line of editable text. The maximum length counts characters (code points),
// so 16 Cyrillic letters fit a limit of 16 though they take 32 bytes.
#include <string>

#include "engine/ui/control.h"

namespace eng {

class LineEdit : public Control {
 public:
  explicit LineEdit(std::string name = "LineEdit");

  Signal<const std::string&> text_changed;    // by the user
  Signal<const std::string&> text_submitted;  // Enter

  // Cut to the maximum length; does not emit text_changed.
  void set_text(std::string text);
  const std::string& get_text() const { return text_; }
  void set_max_length(int characters);  // 0: no limit
  int get_max_length() const { return max_length_; }
  void set_placeholder(std::string text) {
    placeholder_ = std::move(text);
    queue_redraw();
  }
  const std::string& get_placeholder() const { return placeholder_; }
  void set_editable(bool editable) {
    editable_ = editable;
    queue_redraw();
  }
  bool is_editable() const { return editable_; }
  // Caret position in characters.
  int get_caret_column() const { return caret_; }
  void set_caret_column(int column);

  Vector2 get_minimum_size() const override;

 protected:
  void _gui_input(const InputEvent& event) override;
  void _draw(Canvas& canvas) override;
  std::string_view get_theme_type() const override { return "LineEdit"; }

 private:
  void insert(std::string_view text);
  void erase_before();
  void erase_after();
  int length() const;
  int column_at(float x) const;

  std::string text_;
  std::string placeholder_;
  int max_length_ = 0;
  int caret_ = 0;  // characters
  float scroll_ = 0.0f;
  bool editable_ = true;
};

}  // namespace eng
