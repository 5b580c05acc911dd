#pragma once
// Containers place their children: each child is fitted into the cell the container gives
// it, honouring its size flags (fill, or shrink to its minimum size at the begin, centre or
// end of the cell).
#include "engine/ui/control.h"

namespace eng {

class Container : public Control {
 public:
  explicit Container(std::string name = "Container");
  // Fits a child into a cell (this control's coordinates) by the child's size flags.
  void fit_child_in_rect(Control* child, const Rect2& rect) const;

 protected:
  void layout_children() override;
  // Places the children; the default fits every child to the whole rect.
  virtual void sort_children();
  void child_minimum_size_changed() override { update_minimum_size(); }
  // Children that take part in the layout: visible controls that are not top-level.
  template <class F>
  void for_each_managed(F&& f) const {
    for (CanvasItem* item : get_child_items())
      if (Control* c = as_control(item); c && c->is_visible() && !c->is_set_as_top_level()) f(c);
  }
};

// A row (HBox) or column (VBox). Children get their minimum size along the axis; children
// that expand share the rest by stretch ratio. The separation may be negative.
class BoxContainer : public Container {
 public:
  enum class Alignment { BEGIN, CENTER, END };

  BoxContainer(bool vertical, std::string name);
  void set_alignment(Alignment a) {
    alignment_ = a;
    queue_layout();
  }
  Alignment get_alignment() const { return alignment_; }
  bool is_vertical() const { return vertical_; }
  Vector2 get_minimum_size() const override;

 protected:
  void sort_children() override;
  std::string_view get_theme_type() const override {
    return vertical_ ? "VBoxContainer" : "HBoxContainer";
  }
  std::string_view get_theme_base_type() const override { return "BoxContainer"; }

 private:
  bool vertical_;
  Alignment alignment_ = Alignment::BEGIN;
};

class HBoxContainer : public BoxContainer {
 public:
  explicit HBoxContainer(std::string name = "HBoxContainer")
      : BoxContainer(false, std::move(name)) {}
};

class VBoxContainer : public BoxContainer {
 public:
  explicit VBoxContainer(std::string name = "VBoxContainer")
      : BoxContainer(true, std::move(name)) {}
};

// Insets its children by the theme constants margin_left/top/right/bottom.
class MarginContainer : public Container {
 public:
  explicit MarginContainer(std::string name = "MarginContainer") : Container(std::move(name)) {}
  Vector2 get_minimum_size() const override;

 protected:
  void sort_children() override;
  std::string_view get_theme_type() const override { return "MarginContainer"; }
};

// Keeps its children at their minimum size, centred.
class CenterContainer : public Container {
 public:
  explicit CenterContainer(std::string name = "CenterContainer") : Container(std::move(name)) {}
  Vector2 get_minimum_size() const override;

 protected:
  void sort_children() override;
  std::string_view get_theme_type() const override { return "CenterContainer"; }
};

// Draws its "panel" style and fits its children into the style's content rect.
class PanelContainer : public Container {
 public:
  // A panel is solid: it takes the pointer over it, unlike the other containers.
  explicit PanelContainer(std::string name = "PanelContainer") : Container(std::move(name)) {
    set_mouse_filter(MouseFilter::STOP);
  }
  Vector2 get_minimum_size() const override;

 protected:
  void sort_children() override;
  void _draw(Canvas& canvas) override;
  std::string_view get_theme_type() const override { return "PanelContainer"; }
};

// Draws its "panel" style; children are laid out by their own anchors.
class Panel : public Control {
 public:
  explicit Panel(std::string name = "Panel") : Control(std::move(name)) {}

 protected:
  void _draw(Canvas& canvas) override;
  std::string_view get_theme_type() const override { return "Panel"; }
};

}  // namespace eng
