/*
 * Measures and places the children of each kind of container. get_minimum_size tells the parent
 * how much room the children need, and sort_children later divides the size really given, reading
 * the same theme constants and styles, so the two must change together. Layout enters through
 * layout_children, and sort_children gives each visible child a rect through fit_child_in_rect, or
 * straight through layout_at when centring. layout_at goes on to the child's own children, so a
 * parent is settled before them.
 */
#include "engine/ui/containers.h"

#include <algorithm>
#include <vector>

namespace eng {

Container::Container(std::string name) : Control(std::move(name)) {
  set_mouse_filter(MouseFilter::PASS);
}

// SIZE_FILL wins over the shrink flags; with none of the three set, the child sits at the start of
// the cell. In a cell 100 wide, a child with minimum 30 starts at 35 when centred and at 70 when
// shrunk to the end.
void Container::fit_child_in_rect(Control* child, const Rect2& rect) const {
  const Vector2 min = child->get_combined_minimum_size();
  Rect2 r = rect;
  const int flags[2] = {child->get_h_size_flags(), child->get_v_size_flags()};
  for (int axis = 0; axis < 2; ++axis) {
    if (flags[axis] & SIZE_FILL) continue;
    const float room = rect.size[axis] - min[axis];
    r.size[axis] = min[axis];
    if (flags[axis] & SIZE_SHRINK_CENTER)
      r.position[axis] += std::floor(room * 0.5f);
    else if (flags[axis] & SIZE_SHRINK_END)
      r.position[axis] += room;
  }
  child->layout_at(r, get_size());
}

void Container::layout_children() {
  sort_children();
  // Children that sit out of the layout (hidden or top-level) still need their own layout.
  for (CanvasItem* item : get_child_items())
    if (Control* c = as_control(item); c && !c->is_visible() && !c->is_set_as_top_level())
      c->layout_in_parent(get_size());
}

void Container::sort_children() {
  const Rect2 all(Vector2(0.0f), get_size());
  for_each_managed([&](Control* c) { fit_child_in_rect(c, all); });
}

// ---- BoxContainer -------------------------------------------------------------------------

BoxContainer::BoxContainer(bool vertical, std::string name)
    : Container(std::move(name)), vertical_(vertical) {}

Vector2 BoxContainer::get_minimum_size() const {
  const int axis = vertical_ ? 1 : 0;
  const int sep = get_theme_constant("separation");
  Vector2 total(0.0f);
  int count = 0;
  for_each_managed([&](Control* c) {
    const Vector2 m = c->get_combined_minimum_size();
    total[axis] += m[axis];
    total[1 - axis] = std::max(total[1 - axis], m[1 - axis]);
    ++count;
  });
  if (count > 1) total[axis] += static_cast<float>(sep * (count - 1));
  // A negative separation can outweigh the children: minimums 10 and 20 with separation -40 give
  // -10, raised here to 0.
  total[axis] = std::max(total[axis], 0.0f);
  return total;
}

void BoxContainer::sort_children() {
  const int axis = vertical_ ? 1 : 0;
  const float sep = static_cast<float>(get_theme_constant("separation"));
  struct Entry {
    Control* c;
    float min, size;
    bool stretch;
  };
  std::vector<Entry> entries;
  float stretch_min = 0.0f, stretch_avail = 0.0f, ratio_total = 0.0f;
  for_each_managed([&](Control* c) {
    const float m = c->get_combined_minimum_size()[axis];
    const bool expand =
        ((vertical_ ? c->get_v_size_flags() : c->get_h_size_flags()) & SIZE_EXPAND) != 0;
    entries.push_back({c, m, m, expand});
    stretch_min += m;
    if (expand) {
      // Expanding children put their minimums into the pool, so the ratios divide their whole
      // length, not just the spare room.
      stretch_avail += m;
      ratio_total += c->get_stretch_ratio();
    }
  });
  if (entries.empty()) return;
  stretch_min += sep * static_cast<float>(entries.size() - 1);
  const float extent = get_size()[axis];
  const float diff = extent - stretch_min;
  bool any_stretch = false;
  if (diff > 0.0f && ratio_total > 0.0f) {
    // The expanding children share their minimum sizes plus the spare room by ratio; one that
    // would get less than its minimum keeps its minimum and leaves the sharing.
    stretch_avail += diff;
    bool refit = true;
    // Two expanding children with ratio 1 and minimums 200 and 20 in 300 units, without
    // separation, would get 150 each. The first falls short, keeps 200 and leaves; the second then
    // shares the remaining 100 alone.
    while (refit) {
      refit = false;
      for (Entry& e : entries) {
        if (!e.stretch) continue;
        const float share = stretch_avail * e.c->get_stretch_ratio() / ratio_total;
        if (share < e.min) {
          e.stretch = false;
          ratio_total -= e.c->get_stretch_ratio();
          stretch_avail -= e.min;
          e.size = e.min;
          refit = true;
          // The totals have changed, so shares set earlier in this scan are stale; start again.
          break;
        }
        e.size = share;
      }
      if (ratio_total <= 0.0f) break;
    }
    for (const Entry& e : entries) any_stretch |= e.stretch;
  }
  float pos = 0.0f;
  // Alignment counts only when no child stretched and room is left over; overflowing children
  // start at 0.
  if (!any_stretch && diff > 0.0f) {
    if (alignment_ == Alignment::CENTER) pos = std::floor(diff * 0.5f);
    if (alignment_ == Alignment::END) pos = diff;
  }
  const float cross = get_size()[1 - axis];
  for (const Entry& e : entries) {
    // Both edges are rounded, not the size, so rounding errors don't add up: three shares of 33.33
    // in 100 units become 33, 34 and 33, with no gap between them.
    const float size = std::floor(pos + e.size + 0.5f) - std::floor(pos + 0.5f);
    Rect2 cell;
    cell.position[axis] = std::floor(pos + 0.5f);
    cell.size[axis] = size;
    cell.size[1 - axis] = cross;
    fit_child_in_rect(e.c, cell);
    pos += e.size + sep;
  }
}

// ---- MarginContainer ----------------------------------------------------------------------

Vector2 MarginContainer::get_minimum_size() const {
  Vector2 m(0.0f);
  for_each_managed([&](Control* c) { m = glm::max(m, c->get_combined_minimum_size()); });
  m.x += static_cast<float>(get_theme_constant("margin_left") + get_theme_constant("margin_right"));
  m.y += static_cast<float>(get_theme_constant("margin_top") + get_theme_constant("margin_bottom"));
  return m;
}

void MarginContainer::sort_children() {
  const float l = static_cast<float>(get_theme_constant("margin_left"));
  const float t = static_cast<float>(get_theme_constant("margin_top"));
  const float r = static_cast<float>(get_theme_constant("margin_right"));
  const float b = static_cast<float>(get_theme_constant("margin_bottom"));
  // Children share this one rect and overlap, which is why the minimum size takes their maximum,
  // not their sum.
  const Rect2 inner(l, t, get_size().x - l - r, get_size().y - t - b);
  for_each_managed([&](Control* c) { fit_child_in_rect(c, inner); });
}

// ---- CenterContainer ----------------------------------------------------------------------

Vector2 CenterContainer::get_minimum_size() const {
  Vector2 m(0.0f);
  for_each_managed([&](Control* c) { m = glm::max(m, c->get_combined_minimum_size()); });
  return m;
}

void CenterContainer::sort_children() {
  for_each_managed([&](Control* c) {
    // Size flags are ignored here. A child larger than the container gets a negative position and
    // sticks out on both sides.
    const Vector2 min = c->get_combined_minimum_size();
    c->layout_at(Rect2(glm::floor((get_size() - min) * 0.5f), min), get_size());
  });
}

// ---- PanelContainer and Panel -------------------------------------------------------------

Vector2 PanelContainer::get_minimum_size() const {
  Vector2 m(0.0f);
  for_each_managed([&](Control* c) { m = glm::max(m, c->get_combined_minimum_size()); });
  // get_theme_stylebox falls back to an empty style, so the result can be dereferenced even when
  // no theme defines "panel".
  return m + get_theme_stylebox("panel")->get_minimum_size();
}

void PanelContainer::sort_children() {
  const Rect2 inner = get_theme_stylebox("panel")->content_rect(Rect2(Vector2(0.0f), get_size()));
  for_each_managed([&](Control* c) { fit_child_in_rect(c, inner); });
}

void PanelContainer::_draw(Canvas& canvas) {
  canvas.draw_style_box(get_theme_stylebox("panel"), Rect2(Vector2(0.0f), get_size()));
}

void Panel::_draw(Canvas& canvas) {
  canvas.draw_style_box(get_theme_stylebox("panel"), Rect2(Vector2(0.0f), get_size()));
}

}  // namespace eng
