/*
 * Turns anchors and offsets into rectangles, and answers theme lookups for a control. Setters
 * change the anchors or offsets and queue a layout with the viewport; the layout later comes down
 * through layout_in_parent or, from a container, layout_at, and both end in set_rect_internal and
 * then the children. Minimum sizes travel the other way: a change drops the cached value and tells
 * the parent control. Focus, hover and event handling are kept in the viewport, so those methods
 * do nothing or return false without one. Theme values come from the control's overrides, then the
 * themes of its ancestors, then the default theme.
 */
#include "engine/ui/control.h"

#include <algorithm>

#include "engine/core/scene_tree.h"
#include "engine/ui/canvas_viewport.h"

namespace eng {

namespace {

// Anchors and grow directions of the presets, in Godot's order of sides.
struct PresetData {
  // Indexed by Side: left, top, right, bottom, so RIGHT_WIDE's {1, 0, 1, 1} pins both vertical
  // edges to the parent's right edge.
  float anchors[4];
  GrowDirection h, v;
};

PresetData preset_data(LayoutPreset p) {
  using G = GrowDirection;
  switch (p) {
    case LayoutPreset::TOP_LEFT:
      return {{0, 0, 0, 0}, G::END, G::END};
    case LayoutPreset::TOP_RIGHT:
      return {{1, 0, 1, 0}, G::BEGIN, G::END};
    case LayoutPreset::BOTTOM_LEFT:
      return {{0, 1, 0, 1}, G::END, G::BEGIN};
    case LayoutPreset::BOTTOM_RIGHT:
      return {{1, 1, 1, 1}, G::BEGIN, G::BEGIN};
    case LayoutPreset::CENTER_LEFT:
      return {{0, 0.5f, 0, 0.5f}, G::END, G::BOTH};
    case LayoutPreset::CENTER_TOP:
      return {{0.5f, 0, 0.5f, 0}, G::BOTH, G::END};
    case LayoutPreset::CENTER_RIGHT:
      return {{1, 0.5f, 1, 0.5f}, G::BEGIN, G::BOTH};
    case LayoutPreset::CENTER_BOTTOM:
      return {{0.5f, 1, 0.5f, 1}, G::BOTH, G::BEGIN};
    case LayoutPreset::CENTER:
      return {{0.5f, 0.5f, 0.5f, 0.5f}, G::BOTH, G::BOTH};
    case LayoutPreset::LEFT_WIDE:
      return {{0, 0, 0, 1}, G::END, G::BOTH};
    case LayoutPreset::TOP_WIDE:
      return {{0, 0, 1, 0}, G::BOTH, G::END};
    case LayoutPreset::RIGHT_WIDE:
      return {{1, 0, 1, 1}, G::BEGIN, G::BOTH};
    case LayoutPreset::BOTTOM_WIDE:
      return {{0, 1, 1, 1}, G::BOTH, G::BEGIN};
    case LayoutPreset::VCENTER_WIDE:
      return {{0, 0.5f, 1, 0.5f}, G::BOTH, G::BOTH};
    case LayoutPreset::HCENTER_WIDE:
      return {{0.5f, 0, 0.5f, 1}, G::BOTH, G::BOTH};
    case LayoutPreset::FULL_RECT:
      return {{0, 0, 1, 1}, G::BOTH, G::BOTH};
  }
  // Reached only by a value outside the enumerators, which is treated as TOP_LEFT.
  return {{0, 0, 0, 0}, G::END, G::END};
}

// One shared instance, built on first use, that stands in for a missing style so callers get no
// null. Changing it would affect every control that falls back to it.
const StyleBoxRef& empty_style() {
  static const StyleBoxRef style = [] {
    auto s = std::make_shared<StyleBoxFlat>();
    s->draw_center = false;
    s->bg_color = Color(0, 0, 0, 0);
    return s;
  }();
  return style;
}

}  // namespace

Control::Control(std::string name) : CanvasItem(std::move(name)) { is_control_ = true; }
Control::~Control() = default;

// ---- anchors and offsets ------------------------------------------------------------------

float Control::parent_extent(int axis) const {
  const Vector2 area = get_parent_area_size();
  return axis == 0 ? area.x : area.y;
}

// A parent control's current size comes first, then the canvas size; outside both, the area of the
// last layout is all that is known.
Vector2 Control::get_parent_area_size() const {
  if (const Control* p = get_parent_control()) return p->size_;
  if (const CanvasViewport* vp = get_viewport()) return vp->get_canvas_size();
  return parent_size_;
}

void Control::set_anchor(Side side, float anchor, bool keep_offset) {
  const float extent = parent_extent(side == SIDE_LEFT || side == SIDE_RIGHT ? 0 : 1);
  const float previous = anchors_[side];
  anchors_[side] = anchor;
  // With a parent 400 wide, moving the right anchor from 0 to 1 turns an offset of 100 into -300,
  // and the edge stays at 100. With keep_offset the offset stays and the edge moves instead.
  if (!keep_offset) offsets_[side] -= (anchor - previous) * extent;  // the edge stays where it is
  queue_layout();
}

void Control::set_offset(Side side, float offset) {
  offsets_[side] = offset;
  queue_layout();
}

void Control::set_anchors_preset(LayoutPreset preset, bool keep_offsets) {
  const PresetData d = preset_data(preset);
  for (int s = 0; s < 4; ++s) set_anchor(static_cast<Side>(s), d.anchors[s], keep_offsets);
  grow_[0] = d.h;
  grow_[1] = d.v;
}

// Reads the preset's anchors, not the control's own, so the offsets fit only if the control's
// anchors are set to the same preset.
void Control::set_offsets_preset(LayoutPreset preset, PresetMode mode, float margin) {
  const PresetData d = preset_data(preset);
  const Vector2 min = get_combined_minimum_size();
  Vector2 size = min;
  // The kept size is still raised to the minimum, and an axis that isn't kept shrinks to its
  // minimum.
  if (mode == PresetMode::KEEP_WIDTH || mode == PresetMode::KEEP_SIZE)
    size.x = std::max(size_.x, min.x);
  if (mode == PresetMode::KEEP_HEIGHT || mode == PresetMode::KEEP_SIZE)
    size.y = std::max(size_.y, min.y);
  for (int axis = 0; axis < 2; ++axis) {
    const int lo = axis == 0 ? SIDE_LEFT : SIDE_TOP, hi = axis == 0 ? SIDE_RIGHT : SIDE_BOTTOM;
    const float a0 = d.anchors[lo], a1 = d.anchors[hi];
    const float s = axis == 0 ? size.x : size.y;
    if (a0 != a1) {  // stretched along this axis: inset by the margin
      offsets_[lo] = margin;
      offsets_[hi] = -margin;
    } else if (a0 == 0.0f) {
      offsets_[lo] = margin;
      offsets_[hi] = margin + s;
    } else if (a0 == 1.0f) {
      offsets_[lo] = -margin - s;
      offsets_[hi] = -margin;
    } else {  // centred
      // The margin plays no part here. A size of 51 gives offsets -26 and 25: rounding the first
      // and deriving the second keeps the size exact and the edges on whole units.
      offsets_[lo] = -std::round(s * 0.5f);
      offsets_[hi] = offsets_[lo] + s;
    }
  }
  queue_layout();
}

void Control::set_anchors_and_offsets_preset(LayoutPreset preset, PresetMode mode, float margin) {
  // Offsets needn't be corrected for the new anchors, since the next call overwrites all four.
  set_anchors_preset(preset, true);
  set_offsets_preset(preset, mode, margin);
}

void Control::set_h_grow_direction(GrowDirection d) {
  grow_[0] = d;
  queue_layout();
}

void Control::set_v_grow_direction(GrowDirection d) {
  grow_[1] = d;
  queue_layout();
}

// ---- rectangle ----------------------------------------------------------------------------

void Control::set_position(const Vector2& position) {
  // Shifting opposite offsets by the same amount moves the control without resizing it. position_
  // is updated at once so that code running before the next layout, such as set_size, sees the new
  // place.
  const Vector2 d = position - position_;
  offsets_[SIDE_LEFT] += d.x;
  offsets_[SIDE_RIGHT] += d.x;
  offsets_[SIDE_TOP] += d.y;
  offsets_[SIDE_BOTTOM] += d.y;
  position_ = position;
  queue_layout();
}

void Control::set_size(const Vector2& size) {
  const Vector2 s = glm::max(size, get_combined_minimum_size());
  const Vector2 area = get_parent_area_size();
  // Only the right and bottom offsets change, so the top-left corner stays. At position 10 with
  // size 50, anchor 1 and an area of 200, the offset is -140, which puts the edge at 60.
  offsets_[SIDE_RIGHT] = position_.x + s.x - anchors_[SIDE_RIGHT] * area.x;
  offsets_[SIDE_BOTTOM] = position_.y + s.y - anchors_[SIDE_BOTTOM] * area.y;
  set_rect_internal(position_, s);
  queue_layout();
}

void Control::set_rect(const Rect2& rect) {
  // The position must come first, because set_size works out its offsets from position_.
  set_position(rect.position);
  set_size(rect.size);
}

void Control::set_global_position(const Vector2& position) {
  const CanvasItem* p = get_parent_item();
  set_position(p ? p->get_global_transform().affine_inverse().xform(position) : position);
}

Rect2 Control::get_global_rect() const {
  const Transform2D xf = get_global_transform();
  // Size is scaled but not rotated, so for a rotated control this is not its bounding box.
  return Rect2(xf.origin, size_ * xf.get_scale());
}

Transform2D Control::get_transform() const {
  // Rotation and scale happen around the pivot, which stays in place: at position 100 with pivot
  // 10 and scale 2, the pivot remains at 110 while the left edge moves to 90.
  Transform2D xf(rotation_, position_ + pivot_);
  xf = xf * Transform2D::from_scale(scale_);
  return xf.translated_local(-pivot_);
}

Vector2 Control::get_local_mouse_position() const {
  const CanvasViewport* vp = get_viewport();
  return vp ? to_local(vp->get_mouse_position()) : Vector2(0.0f);
}

// ---- minimum size -------------------------------------------------------------------------

void Control::set_custom_minimum_size(const Vector2& size) {
  if (custom_minimum_size_ == size) return;
  custom_minimum_size_ = size;
  update_minimum_size();
}

Vector2 Control::get_combined_minimum_size() const {
  // The cache is refilled only after update_minimum_size clears the flag, so whatever changes the
  // result of get_minimum_size must call that.
  if (!min_size_valid_) {
    min_size_cache_ = glm::max(custom_minimum_size_, get_minimum_size());
    min_size_valid_ = true;
  }
  return min_size_cache_;
}

void Control::update_minimum_size() {
  // The flag is cleared before anyone is told, so listeners and the parent that ask for the size
  // get a fresh one. A Container parent answers by calling its own update_minimum_size, which
  // carries the change up through nested containers.
  min_size_valid_ = false;
  minimum_size_changed.emit();
  if (Control* p = get_parent_control()) p->child_minimum_size_changed();
  queue_layout();
}

void Control::set_h_size_flags(int flags) {
  h_flags_ = flags;
  if (Control* p = get_parent_control()) p->child_minimum_size_changed();
  queue_layout();
}

void Control::set_v_size_flags(int flags) {
  v_flags_ = flags;
  if (Control* p = get_parent_control()) p->child_minimum_size_changed();
  queue_layout();
}

void Control::set_stretch_ratio(float ratio) {
  stretch_ratio_ = ratio;
  queue_layout();
}

// ---- layout -------------------------------------------------------------------------------

void Control::queue_layout() const {
  // Without a viewport nothing is queued, but the anchors and offsets already hold the change for
  // a later layout.
  if (CanvasViewport* vp = get_viewport()) vp->queue_layout();
}

void Control::compute_from_anchors() {
  const Vector2 area = parent_size_;
  float edges[4];
  for (int s = 0; s < 4; ++s)
    edges[s] = anchors_[s] * (s == SIDE_LEFT || s == SIDE_RIGHT ? area.x : area.y) + offsets_[s];
  Vector2 pos(edges[SIDE_LEFT], edges[SIDE_TOP]);
  Vector2 size(edges[SIDE_RIGHT] - edges[SIDE_LEFT], edges[SIDE_BOTTOM] - edges[SIDE_TOP]);
  const Vector2 min = get_combined_minimum_size();
  // A rect below the minimum is enlarged on the side the grow direction names; END leaves the
  // position alone. With anchors at 0.5 in a parent of 200, offsets -10 and 10 and minimum 51, the
  // size is 20 and lacks 31, so BOTH moves the start from 90 to 75.
  for (int axis = 0; axis < 2; ++axis) {
    if (size[axis] >= min[axis]) continue;
    const float grow = min[axis] - size[axis];
    if (grow_[axis] == GrowDirection::BEGIN) pos[axis] -= grow;
    if (grow_[axis] == GrowDirection::BOTH) pos[axis] -= std::floor(grow * 0.5f);
    size[axis] = min[axis];
  }
  set_rect_internal(pos, size);
}

void Control::set_rect_internal(const Vector2& position, const Vector2& size) {
  position_ = position;
  // Both fields are set before size_changed and resized run, so handlers see the final rect. A
  // mere move stops here, which also keeps repeated layouts from emitting resized again.
  if (size_ == size) return;
  size_ = size;
  queue_redraw();
  size_changed();
  resized.emit();
}

void Control::layout_in_parent(const Vector2& parent_size) {
  parent_size_ = parent_size;
  // The control's own size must be settled first, as the children are laid out against it.
  compute_from_anchors();
  layout_children();
}

void Control::layout_at(const Rect2& rect, const Vector2& area) {
  parent_size_ = area;
  // The offsets are rewritten to match the given rect, so a later layout from anchors gives the
  // same place: a right edge at 60 in an area of 100 with anchor 1 stores -40. This replaces
  // offsets set by hand on a container's child.
  offsets_[SIDE_LEFT] = rect.position.x - anchors_[SIDE_LEFT] * area.x;
  offsets_[SIDE_TOP] = rect.position.y - anchors_[SIDE_TOP] * area.y;
  offsets_[SIDE_RIGHT] = rect.get_end().x - anchors_[SIDE_RIGHT] * area.x;
  offsets_[SIDE_BOTTOM] = rect.get_end().y - anchors_[SIDE_BOTTOM] * area.y;
  set_rect_internal(rect.position, rect.size);
  layout_children();
}

void Control::layout_children() {
  for (CanvasItem* item : get_child_items())
    if (Control* c = as_control(item); c && !c->is_set_as_top_level()) c->layout_in_parent(size_);
}

Control* Control::get_parent_control() const { return as_control(get_parent_item()); }

// ---- input and focus ----------------------------------------------------------------------

bool Control::has_point(const Vector2& point) const {
  return Rect2(Vector2(0.0f), size_).has_point(point);
}

void Control::accept_event() {
  if (CanvasViewport* vp = get_viewport()) vp->set_input_as_handled();
}

bool Control::is_hovered() const {
  const CanvasViewport* vp = get_viewport();
  return vp && vp->get_hovered_control() == this;
}

void Control::set_focus_mode(FocusMode mode) {
  focus_mode_ = mode;
  if (mode == FocusMode::NONE && has_focus()) release_focus();
}

void Control::grab_focus() {
  if (focus_mode_ == FocusMode::NONE || !is_visible_in_tree()) return;
  if (CanvasViewport* vp = get_viewport()) vp->set_focus(this);
}

void Control::grab_focus_deferred() {
  // grab_focus makes its checks when the call runs, so a control still hidden now can take the
  // focus if it is visible by then.
  if (SceneTree* tree = get_tree()) tree->call_deferred(this, [this] { grab_focus(); });
}

void Control::release_focus() {
  // Without this check, the call would take the focus away from whichever other control holds it.
  if (!has_focus()) return;
  if (CanvasViewport* vp = get_viewport()) vp->set_focus(nullptr);
}

bool Control::has_focus() const {
  const CanvasViewport* vp = get_viewport();
  return vp && vp->get_focus_owner() == this;
}

void Control::notify_visibility_changed() {
  CanvasItem::notify_visibility_changed();
  // Containers leave hidden children out of their minimum size, so showing or hiding one changes
  // the parent's.
  if (Control* p = get_parent_control()) p->child_minimum_size_changed();
  if (!is_visible_in_tree())
    if (CanvasViewport* vp = get_viewport()) vp->control_hidden(this);
}

void Control::notify_enter_tree() {
  CanvasItem::notify_enter_tree();
  if (Control* p = get_parent_control()) p->child_minimum_size_changed();
}

void Control::notify_exit_tree() {
  if (CanvasViewport* vp = get_viewport()) vp->control_exited(this);
  if (Control* p = get_parent_control()) p->child_minimum_size_changed();
  CanvasItem::notify_exit_tree();
}

// ---- theme --------------------------------------------------------------------------------

void Control::set_theme(ThemeRef theme) {
  theme_ = std::move(theme);
  propagate_theme_changed();
}

void Control::set_theme_type_variation(std::string variation) {
  type_variation_ = std::move(variation);
  theme_changed();
}

void Control::theme_changed() {
  // Theme values such as fonts, constants and style margins can feed the minimum size, so a redraw
  // alone isn't enough.
  queue_redraw();
  update_minimum_size();
}

void Control::propagate_theme_changed() {
  theme_changed();
  // A child that isn't a Control ends the walk on its branch.
  for (int i = 0; i < get_child_count(); ++i)
    if (auto* c = dynamic_cast<Control*>(get_child(i))) c->propagate_theme_changed();
}

// On failure `out` is left untouched, so callers preset it with their fallback value.
template <class T, class Find>
bool Control::lookup(std::string_view name, std::string_view type, Find find, T& out) const {
  // Themes from this control up, then the engine's.
  const Theme* themes[16];
  // At most 15 themes are collected, nearest first, which leaves the last slot for the default
  // theme.
  int count = 0;
  for (const Control* c = this; c && count < 15; c = as_control(c->get_parent_item_any()))
    if (c->theme_) themes[count++] = c->theme_.get();
  themes[count++] = Theme::get_default().get();

  // Types to try: the given one, or the variation and what it derives from, then the class's own.
  std::string_view types[8];
  // The views in `types` and `v` point into these strings, so they must live until the search
  // below ends.
  std::string bases[4];  // keeps the base names of the variation chain alive
  int n = 0;
  if (!type.empty()) {
    types[n++] = type;
  } else {
    std::string_view v = type_variation_;
    // The depth limit also stops a chain of variations that leads back to itself. The nearest
    // theme that names a base decides it.
    for (int depth = 0; !v.empty() && depth < 4; ++depth) {
      types[n++] = v;
      for (int i = 0; i < count && bases[depth].empty(); ++i)
        bases[depth] = themes[i]->get_type_variation_base(v);
      v = bases[depth];
    }
    types[n++] = get_theme_type();
    if (!get_theme_base_type().empty()) types[n++] = get_theme_base_type();
  }
  // Type comes before theme: an entry for the variation in the default theme beats one for the
  // base class in the control's own theme.
  for (int t = 0; t < n; ++t)
    for (int i = 0; i < count; ++i)
      if (const T* found = find(*themes[i], name, types[t])) {
        out = *found;
        return true;
      }
  return false;
}

Color Control::get_theme_color(std::string_view name, std::string_view type) const {
  // Overrides belong to the control itself, so asking for an explicit type skips them.
  if (type.empty())
    if (auto it = color_overrides_.find(name); it != color_overrides_.end()) return it->second;
  Color c(1, 1, 1, 1);
  lookup<Color>(
      name, type,
      [](const Theme& t, std::string_view n, std::string_view ty) { return t.find_color(n, ty); },
      c);
  return c;
}

int Control::get_theme_constant(std::string_view name, std::string_view type) const {
  if (type.empty())
    if (auto it = constant_overrides_.find(name); it != constant_overrides_.end())
      return it->second;
  int v = 0;
  lookup<int>(
      name, type,
      [](const Theme& t, std::string_view n, std::string_view ty) {
        return t.find_constant(n, ty);
      },
      v);
  return v;
}

FontRef Control::get_theme_font(std::string_view name, std::string_view type) const {
  // A null font stored as an override is passed over and the themes are searched as if it weren't
  // there.
  if (type.empty())
    if (auto it = font_overrides_.find(name); it != font_overrides_.end() && it->second)
      return it->second;
  FontRef f;
  lookup<FontRef>(
      name, type,
      [](const Theme& t, std::string_view n, std::string_view ty) { return t.find_font(n, ty); },
      f);
  return f ? f : get_theme_default_font();
}

int Control::get_theme_font_size(std::string_view name, std::string_view type) const {
  if (type.empty())
    if (auto it = font_size_overrides_.find(name);
        it != font_size_overrides_.end() && it->second > 0)
      return it->second;
  int s = -1;
  lookup<int>(
      name, type,
      [](const Theme& t, std::string_view n, std::string_view ty) {
        return t.find_font_size(n, ty);
      },
      s);
  // Sizes of zero or less count as unset, both in overrides and in themes, and lead to the default
  // size.
  return s > 0 ? s : get_theme_default_font_size();
}

StyleBoxRef Control::get_theme_stylebox(std::string_view name, std::string_view type) const {
  if (type.empty())
    if (auto it = style_overrides_.find(name); it != style_overrides_.end() && it->second)
      return it->second;
  StyleBoxRef s;
  lookup<StyleBoxRef>(
      name, type,
      [](const Theme& t, std::string_view n, std::string_view ty) {
        return t.find_stylebox(n, ty);
      },
      s);
  return s ? s : empty_style();
}

bool Control::has_theme_stylebox(std::string_view name) const {
  if (auto it = style_overrides_.find(name); it != style_overrides_.end() && it->second)
    return true;
  StyleBoxRef s;
  return lookup<StyleBoxRef>(
      name, {},
      [](const Theme& t, std::string_view n, std::string_view ty) {
        return t.find_stylebox(n, ty);
      },
      s);
}

FontRef Control::get_theme_default_font() const {
  // Skips themes that set no default font, so a theme holding only colours doesn't hide the font
  // of one further up.
  for (const Control* c = this; c; c = as_control(c->get_parent_item_any()))
    if (c->theme_ && c->theme_->default_font) return c->theme_->default_font;
  return Theme::get_default()->default_font;
}

int Control::get_theme_default_font_size() const {
  for (const Control* c = this; c; c = as_control(c->get_parent_item_any()))
    if (c->theme_ && c->theme_->default_font_size > 0) return c->theme_->default_font_size;
  return Theme::get_default()->default_font_size;
}

void Control::add_theme_color_override(std::string_view name, const Color& color) {
  color_overrides_[std::string(name)] = color;
  // A colour can't alter the minimum size, so unlike the overrides below it needs only a redraw.
  queue_redraw();
}

void Control::remove_theme_color_override(std::string_view name) {
  if (auto it = color_overrides_.find(name); it != color_overrides_.end())
    color_overrides_.erase(it);
  queue_redraw();
}

void Control::add_theme_constant_override(std::string_view name, int value) {
  constant_overrides_[std::string(name)] = value;
  // Constants can be part of the minimum size, as "separation" is in BoxContainer, so the layout
  // has to follow.
  theme_changed();
}

void Control::add_theme_font_override(std::string_view name, FontRef font) {
  font_overrides_[std::string(name)] = std::move(font);
  theme_changed();
}

void Control::add_theme_font_size_override(std::string_view name, int size) {
  font_size_overrides_[std::string(name)] = size;
  theme_changed();
}

void Control::add_theme_stylebox_override(std::string_view name, StyleBoxRef style) {
  style_overrides_[std::string(name)] = std::move(style);
  theme_changed();
}

}  // namespace eng
