#pragma once
// Control: the base of every interface widget. Its rectangle comes from anchors (fractions
// of the parent's rect) plus offsets in pixels, or from the container it sits in; it is never
// smaller than its combined minimum size. It transforms by pivot, scale and rotation, takes
// pointer events according to its mouse filter, can hold the keyboard focus, and looks its
// colours, fonts, sizes and styles up in its theme.
#include <map>
#include <string>
#include <string_view>

#include "engine/core/display_server.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/theme.h"

namespace eng {

class InputEvent;

enum SizeFlags : int {
  SIZE_SHRINK_BEGIN = 0,
  SIZE_FILL = 1,
  SIZE_EXPAND = 2,
  SIZE_EXPAND_FILL = 3,
  SIZE_SHRINK_CENTER = 4,
  SIZE_SHRINK_END = 8,
};

enum class LayoutPreset {
  TOP_LEFT,
  TOP_RIGHT,
  BOTTOM_LEFT,
  BOTTOM_RIGHT,
  CENTER_LEFT,
  CENTER_TOP,
  CENTER_RIGHT,
  CENTER_BOTTOM,
  CENTER,
  LEFT_WIDE,
  TOP_WIDE,
  RIGHT_WIDE,
  BOTTOM_WIDE,
  VCENTER_WIDE,
  HCENTER_WIDE,
  FULL_RECT,
};
// How set_offsets_preset sizes the control: to its minimum size, or keeping its width,
// height or both.
enum class PresetMode { MINSIZE, KEEP_WIDTH, KEEP_HEIGHT, KEEP_SIZE };
// Where a control grows when its minimum size exceeds its anchored rect.
enum class GrowDirection { BEGIN, END, BOTH };

class Control : public CanvasItem {
 public:
  enum class MouseFilter { STOP, PASS, IGNORE };
  enum class FocusMode { NONE, CLICK, ALL };

  explicit Control(std::string name = "Control");
  ~Control() override;

  Signal<> resized;
  Signal<> mouse_entered;
  Signal<> mouse_exited;
  Signal<> focus_entered;
  Signal<> focus_exited;
  Signal<> minimum_size_changed;
  // Every pointer or key event this control receives, in its own coordinates.
  Signal<const InputEvent&> gui_input;

  // ---- anchors and offsets (by Side)
  void set_anchor(Side side, float anchor, bool keep_offset = false);
  float get_anchor(Side side) const { return anchors_[side]; }
  void set_offset(Side side, float offset);
  float get_offset(Side side) const { return offsets_[side]; }
  void set_anchors_preset(LayoutPreset preset, bool keep_offsets = false);
  void set_offsets_preset(LayoutPreset preset, PresetMode mode = PresetMode::MINSIZE,
                          float margin = 0.0f);
  void set_anchors_and_offsets_preset(LayoutPreset preset, PresetMode mode = PresetMode::MINSIZE,
                                      float margin = 0.0f);
  void set_h_grow_direction(GrowDirection d);
  void set_v_grow_direction(GrowDirection d);

  // ---- rectangle (parent coordinates, before pivot, scale and rotation)
  void set_position(const Vector2& position);
  Vector2 get_position() const { return position_; }
  void set_size(const Vector2& size);
  Vector2 get_size() const { return size_; }
  void set_rect(const Rect2& rect);
  Rect2 get_rect() const { return Rect2(position_, size_); }
  void set_global_position(const Vector2& position);
  Vector2 get_global_position() const { return get_global_transform().origin; }
  // The rect in canvas coordinates: global position, size times the global scale.
  Rect2 get_global_rect() const;
  Vector2 get_parent_area_size() const;

  // ---- minimum size
  void set_custom_minimum_size(const Vector2& size);
  Vector2 get_custom_minimum_size() const { return custom_minimum_size_; }
  // What the content needs (text, style margins, children of a container).
  virtual Vector2 get_minimum_size() const { return Vector2(0.0f); }
  Vector2 get_combined_minimum_size() const;
  // The content's needs changed: containers above lay out again.
  void update_minimum_size();

  // ---- size flags
  void set_h_size_flags(int flags);
  int get_h_size_flags() const { return h_flags_; }
  void set_v_size_flags(int flags);
  int get_v_size_flags() const { return v_flags_; }
  void set_stretch_ratio(float ratio);
  float get_stretch_ratio() const { return stretch_ratio_; }

  // ---- transform
  void set_pivot_offset(const Vector2& pivot) { pivot_ = pivot; }
  Vector2 get_pivot_offset() const { return pivot_; }
  void set_scale(const Vector2& scale) { scale_ = scale; }
  Vector2 get_scale() const { return scale_; }
  void set_rotation(float radians) { rotation_ = radians; }
  float get_rotation() const { return rotation_; }
  Transform2D get_transform() const override;
  Rect2 get_item_rect() const override { return Rect2(Vector2(0.0f), size_); }
  Vector2 get_local_mouse_position() const;
  // Canvas point into this control's coordinates and back.
  Vector2 to_local(const Vector2& canvas_point) const {
    return get_global_transform().affine_inverse().xform(canvas_point);
  }
  Vector2 to_global(const Vector2& local_point) const {
    return get_global_transform().xform(local_point);
  }

  // ---- input
  void set_mouse_filter(MouseFilter filter) { mouse_filter_ = filter; }
  MouseFilter get_mouse_filter() const { return mouse_filter_; }
  void set_default_cursor_shape(CursorShape shape) { cursor_shape_ = shape; }
  CursorShape get_default_cursor_shape() const { return cursor_shape_; }
  void set_tooltip_text(std::string text) { tooltip_text_ = std::move(text); }
  const std::string& get_tooltip_text() const { return tooltip_text_; }
  // Whether a point in local coordinates lies on the control (its rect by default).
  virtual bool has_point(const Vector2& point) const;
  // Marks the event being delivered as handled: no later stage sees it.
  void accept_event();
  bool is_hovered() const;

  // ---- focus
  void set_focus_mode(FocusMode mode);
  FocusMode get_focus_mode() const { return focus_mode_; }
  void grab_focus();
  // At the end of the frame (after the current input and processing).
  void grab_focus_deferred();
  void release_focus();
  bool has_focus() const;

  // ---- theme
  void set_theme(ThemeRef theme);
  const ThemeRef& get_theme() const { return theme_; }
  void set_theme_type_variation(std::string variation);
  const std::string& get_theme_type_variation() const { return type_variation_; }
  Color get_theme_color(std::string_view name, std::string_view type = {}) const;
  int get_theme_constant(std::string_view name, std::string_view type = {}) const;
  FontRef get_theme_font(std::string_view name, std::string_view type = {}) const;
  int get_theme_font_size(std::string_view name, std::string_view type = {}) const;
  // Never null: a missing style is an empty one.
  StyleBoxRef get_theme_stylebox(std::string_view name, std::string_view type = {}) const;
  bool has_theme_stylebox(std::string_view name) const;
  FontRef get_theme_default_font() const;
  int get_theme_default_font_size() const;

  void add_theme_color_override(std::string_view name, const Color& color);
  void add_theme_constant_override(std::string_view name, int value);
  void add_theme_font_override(std::string_view name, FontRef font);
  void add_theme_font_size_override(std::string_view name, int size);
  // The control keeps the style box it is given: changing it later shows at the next redraw.
  void add_theme_stylebox_override(std::string_view name, StyleBoxRef style);
  void remove_theme_color_override(std::string_view name);
  bool has_theme_color_override(std::string_view name) const {
    return color_overrides_.count(std::string(name)) > 0;
  }

  Control* get_parent_control() const;

  // ---- layout, driven by the viewport
  // Places a control that no container manages inside its parent's area.
  void layout_in_parent(const Vector2& parent_size);
  // Sets the rect a container (of the given size) decided, then lays the children out.
  void layout_at(const Rect2& rect, const Vector2& parent_size);

 protected:
  virtual void _gui_input(const InputEvent& /*event*/) {}
  // Lays the children out inside this control's rect; containers fit them.
  virtual void layout_children();
  // A child's minimum size changed (containers remeasure).
  virtual void child_minimum_size_changed() {}
  // The control's theme type ("Button", "Label"...) and the types it falls back to.
  virtual std::string_view get_theme_type() const { return "Control"; }
  virtual std::string_view get_theme_base_type() const { return {}; }
  // A theme item or an override changed: redraw and remeasure by default.
  virtual void theme_changed();
  void notify_visibility_changed() override;
  void notify_enter_tree() override;
  void notify_exit_tree() override;
  // Called when the size changes.
  virtual void size_changed() {}
  void queue_layout() const;

 private:
  friend class CanvasViewport;
  template <class T, class Find>
  bool lookup(std::string_view name, std::string_view type, Find find, T& out) const;
  void compute_from_anchors();
  void set_rect_internal(const Vector2& position, const Vector2& size);
  void propagate_theme_changed();
  float parent_extent(int axis) const;

  GrowDirection grow_[2] = {GrowDirection::END, GrowDirection::END};
  float anchors_[4] = {0, 0, 0, 0};
  float offsets_[4] = {0, 0, 0, 0};
  Vector2 position_{0.0f};
  Vector2 size_{0.0f};
  Vector2 parent_size_{0.0f};  // the area the anchors refer to, as of the last layout
  Vector2 custom_minimum_size_{0.0f};
  mutable Vector2 min_size_cache_{0.0f};
  mutable bool min_size_valid_ = false;
  int h_flags_ = SIZE_FILL;
  int v_flags_ = SIZE_FILL;
  float stretch_ratio_ = 1.0f;
  Vector2 pivot_{0.0f};
  Vector2 scale_{1.0f};
  float rotation_ = 0.0f;
  MouseFilter mouse_filter_ = MouseFilter::STOP;
  FocusMode focus_mode_ = FocusMode::NONE;
  CursorShape cursor_shape_ = CursorShape::Arrow;
  std::string tooltip_text_;
  ThemeRef theme_;
  std::string type_variation_;
  std::map<std::string, Color, std::less<>> color_overrides_;
  std::map<std::string, int, std::less<>> constant_overrides_;
  std::map<std::string, FontRef, std::less<>> font_overrides_;
  std::map<std::string, int, std::less<>> font_size_overrides_;
  std::map<std::string, StyleBoxRef, std::less<>> style_overrides_;
};

// The control behind a canvas item, or null.
inline Control* as_control(CanvasItem* item) {
  return item && item->is_control() ? static_cast<Control*>(item) : nullptr;
}
inline const Control* as_control(const CanvasItem* item) {
  return item && item->is_control() ? static_cast<const Control*>(item) : nullptr;
}

}  // namespace eng
