/*
 * Keeps the state a canvas node shares with its tree: visibility, accumulated transform, child
 * items and recorded drawing. Changes to visibility or tree membership flow up to the viewport as
 * layout or canvas notices, and visibility changes also flow down through visible child items.
 * Drawing is recorded lazily, when the draw list is asked for while the redraw flag is set.
 */
#include "engine/ui/canvas_item.h"

#include "engine/core/scene_tree.h"
#include "engine/ui/canvas_viewport.h"

namespace eng {

CanvasItem::CanvasItem(std::string name) : Node(std::move(name)) {}

void CanvasItem::set_visible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  if (CanvasViewport* vp = get_viewport()) vp->queue_layout();
  propagate_visibility_changed();
}

// Parents are notified before children. A child hidden by its own flag is skipped with its
// subtree, and the descent also stops at children that are not canvas items.
void CanvasItem::propagate_visibility_changed() {
  notify_visibility_changed();
  visibility_changed.emit();
  for (int i = 0; i < get_child_count(); ++i)
    if (auto* child = dynamic_cast<CanvasItem*>(get_child(i)); child && child->visible_)
      child->propagate_visibility_changed();
}

bool CanvasItem::is_visible_in_tree() const {
  if (!is_inside_tree()) return false;
  const Node* n = this;
  while (n) {
    if (auto* item = dynamic_cast<const CanvasItem*>(n)) {
      if (!item->visible_) return false;
      // A top-level item ignores the visibility of the items above it, but the enclosing layer
      // checked below still applies.
      if (item->top_level_) break;
      n = n->get_parent();
      continue;
    }
    if (auto* layer = dynamic_cast<const CanvasLayer*>(n)) return layer->is_visible();
    break;
  }
  const CanvasLayer* layer = get_canvas_layer_node();
  return !layer || layer->is_visible();
}

void CanvasItem::notify_parent_changed() {
  Node::notify_parent_changed();
  // Null when the direct parent is not a canvas item, even if one exists further up.
  parent_item_ = dynamic_cast<CanvasItem*>(get_parent());
}

Transform2D CanvasItem::get_global_transform() const {
  Transform2D xf = get_transform();
  // Each ancestor is multiplied on the left, so the item's own transform applies first. With a
  // scale of 2 under a parent moved by (100, 0), point (5, 0) ends at (110, 0).
  for (const CanvasItem* p = get_parent_item(); p; p = p->get_parent_item())
    xf = p->get_transform() * xf;
  return xf;
}

CanvasLayer* CanvasItem::get_canvas_layer_node() const {
  return find_parent_of_type<CanvasLayer>();
}

CanvasViewport* CanvasItem::get_viewport() const { return CanvasViewport::of(get_tree()); }

Rect2 CanvasItem::get_viewport_rect() const {
  const CanvasViewport* vp = get_viewport();
  return vp ? vp->get_visible_rect() : Rect2();
}

// The cache is rebuilt when the child count, order or any pointer differs. Children that are not
// canvas items leave null entries, so indices match get_child() and callers must check for null.
const std::vector<CanvasItem*>& CanvasItem::get_child_items() const {
  const int n = get_child_count();
  bool same = static_cast<int>(cached_children_.size()) == n;
  for (int i = 0; same && i < n; ++i)
    same = cached_children_[static_cast<size_t>(i)] == get_child(i);
  if (!same) {
    cached_children_.resize(static_cast<size_t>(n));
    cached_items_.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      Node* child = get_child(i);
      cached_children_[static_cast<size_t>(i)] = child;
      cached_items_[static_cast<size_t>(i)] = dynamic_cast<CanvasItem*>(child);
    }
  }
  return cached_items_;
}

const DrawList& CanvasItem::update_draw_list() {
  if (redraw_) {
    // Cleared before drawing, so a flag set again by _draw or the callback survives until the next
    // call.
    redraw_ = false;
    draw_list_.clear();
    _draw(draw_list_);
    if (draw_callback_) draw_callback_(draw_list_);
  }
  return draw_list_;
}

void CanvasItem::notify_enter_tree() {
  Node::notify_enter_tree();
  redraw_ = true;
  if (CanvasViewport* vp = get_viewport()) vp->queue_layout();
}

void CanvasItem::notify_exit_tree() {
  // The viewport is looked up through the tree, so this runs before the base class handles the
  // exit.
  if (CanvasViewport* vp = get_viewport()) vp->queue_layout();
  Node::notify_exit_tree();
}

namespace {
// Layers and modulates change which canvases the viewport draws.
void canvases_changed(const Node& node) {
  if (CanvasViewport* vp = CanvasViewport::of(node.get_tree())) vp->canvases_changed();
}
}  // namespace

void CanvasLayer::set_layer(int layer) {
  layer_ = layer;
  canvases_changed(*this);
}

void CanvasLayer::notify_enter_tree() {
  Node::notify_enter_tree();
  canvases_changed(*this);
}

void CanvasLayer::notify_exit_tree() {
  canvases_changed(*this);
  Node::notify_exit_tree();
}

void CanvasModulate::notify_enter_tree() {
  Node::notify_enter_tree();
  canvases_changed(*this);
}

void CanvasModulate::notify_exit_tree() {
  canvases_changed(*this);
  Node::notify_exit_tree();
}

void CanvasLayer::set_visible(bool visible) {
  if (visible_ == visible) return;
  // Stored before anything is notified, so handlers that query visibility see the new value.
  visible_ = visible;
  visibility_changed.emit();
  for (int i = 0; i < get_child_count(); ++i)
    if (auto* child = dynamic_cast<CanvasItem*>(get_child(i)); child && child->is_visible())
      child->propagate_visibility_changed();
}

}  // namespace eng
