#pragma once
// Buttons: BaseButton (press and toggle logic, button groups), Button (text in a style box
// per state), CheckBox and CheckButton (toggles drawn with a box or a switch).
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/control.h"

namespace eng {

class BaseButton;

// Toggle buttons of one group are exclusive: switching one on switches the others off.
class ButtonGroup {
 public:
  bool allow_unpress = false;
  const std::vector<BaseButton*>& get_buttons() const { return buttons_; }
  BaseButton* get_pressed_button() const;

 private:
  friend class BaseButton;
  std::vector<BaseButton*> buttons_;
};

class BaseButton : public Control {
 public:
  explicit BaseButton(std::string name);
  ~BaseButton() override;

  Signal<> pressed;
  Signal<bool> toggled;
  Signal<> button_down;
  Signal<> button_up;

  void set_disabled(bool disabled);
  bool is_disabled() const { return disabled_; }
  void set_toggle_mode(bool toggle) { toggle_mode_ = toggle; }
  bool is_toggle_mode() const { return toggle_mode_; }
  // Toggle buttons: switches the state and emits toggled (not pressed).
  void set_pressed(bool pressed);
  void set_pressed_no_signal(bool pressed);
  bool is_pressed() const { return pressed_; }
  void set_button_group(std::shared_ptr<ButtonGroup> group);
  const std::shared_ptr<ButtonGroup>& get_button_group() const { return group_; }

  enum class DrawMode { NORMAL, PRESSED, HOVER, HOVER_PRESSED, DISABLED };
  DrawMode get_draw_mode() const;

 protected:
  void _gui_input(const InputEvent& event) override;
  void notify_visibility_changed() override;

 private:
  void on_action();
  void unpress_group();

  bool disabled_ = false;
  bool toggle_mode_ = false;
  bool pressed_ = false;
  bool press_attempt_ = false;
  bool pressing_inside_ = false;
  std::shared_ptr<ButtonGroup> group_;
};

class Button : public BaseButton {
 public:
  explicit Button(std::string name = "Button", std::string text = "");

  void set_text(std::string text);
  const std::string& get_text() const { return text_; }
  void set_text_alignment(HAlign a) {
    align_ = a;
    queue_redraw();
  }
  Vector2 get_minimum_size() const override;

 protected:
  void _draw(Canvas& canvas) override;
  std::string_view get_theme_type() const override { return "Button"; }
  // Space the indicator of a check box or check button takes at the side.
  virtual float indicator_width() const { return 0.0f; }
  StyleBoxRef state_style() const;
  Color state_font_color() const;

 private:
  std::string text_;
  HAlign align_ = HAlign::CENTER;
};

// A toggle with a box on the left, ticked while on.
class CheckBox : public Button {
 public:
  explicit CheckBox(std::string name = "CheckBox", std::string text = "");

 protected:
  void _draw(Canvas& canvas) override;
  float indicator_width() const override { return 22.0f; }
  std::string_view get_theme_type() const override { return "CheckBox"; }
  std::string_view get_theme_base_type() const override { return "Button"; }
};

// A toggle with a switch on the right.
class CheckButton : public Button {
 public:
  explicit CheckButton(std::string name = "CheckButton", std::string text = "");

 protected:
  void _draw(Canvas& canvas) override;
  float indicator_width() const override { return 42.0f; }
  std::string_view get_theme_type() const override { return "CheckButton"; }
  std::string_view get_theme_base_type() const override { return "Button"; }
};

}  // namespace eng
