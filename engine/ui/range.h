#pragma once
// Range controls: a value between min and max, snapped to a step (0 = continuous).
// HSlider is dragged or stepped with ui_left/ui_right; ProgressBar only shows its value.
#include "engine/ui/control.h"

namespace eng {

class Range : public Control {
 public:
  explicit Range(std::string name);

  Signal<double> value_changed;

  void set_min(double min);
  double get_min() const { return min_; }
  void set_max(double max);
  double get_max() const { return max_; }
  void set_step(double step);
  double get_step() const { return step_; }
  // Clamped and snapped; emits value_changed when the value changes.
  void set_value(double value);
  void set_value_no_signal(double value);
  double get_value() const { return value_; }
  // The value as a fraction 0..1 of the range.
  double get_as_ratio() const;
  void set_as_ratio(double ratio);

 protected:
  double snapped(double value) const;

 private:
  double min_ = 0.0, max_ = 100.0, step_ = 1.0, value_ = 0.0;
};

class HSlider : public Range {
 public:
  explicit HSlider(std::string name = "HSlider");

  Signal<> drag_started;
  Signal<bool> drag_ended;  // whether the value changed during the drag

  bool is_dragging() const { return dragging_; }
  void set_editable(bool editable) { editable_ = editable; }
  Vector2 get_minimum_size() const override;

 protected:
  void _gui_input(const InputEvent& event) override;
  void _draw(Canvas& canvas) override;
  void notify_visibility_changed() override;
  std::string_view get_theme_type() const override { return "HSlider"; }

 private:
  double ratio_at(float x) const;
  void end_drag();

  bool dragging_ = false;
  bool editable_ = true;
  double drag_start_value_ = 0.0;
};

class ProgressBar : public Range {
 public:
  explicit ProgressBar(std::string name = "ProgressBar");
  void set_show_percentage(bool show) {
    show_percentage_ = show;
    queue_redraw();
  }
  Vector2 get_minimum_size() const override;

 protected:
  void _draw(Canvas& canvas) override;
  std::string_view get_theme_type() const override { return "ProgressBar"; }

 private:
  bool show_percentage_ = false;
};

}  // namespace eng
