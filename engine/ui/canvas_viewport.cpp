/*
 * Fits a 2D canvas to the window of a SceneTree, collects its canvases, and lays out, draws and
 * routes input to the items on them. build_frame brings the layout up to date, walks the canvases
 * from bottom to top into the batcher, then adds the popup and the tooltip. Input runs the other
 * way: window events are scaled to canvas units, hit-tested from top to bottom and sent up the
 * parent controls until one handles them. Hover, focus, mouse grab, popup and tooltip owner are
 * shared state between those calls, read back through get() since a control may go away in
 * between. The canvas list and the layout are cached behind dirty flags, so a change to either
 * must mark it.
 */
#include "engine/ui/canvas_viewport.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "engine/core/input.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/control.h"
#include "engine/ui/font.h"
#include "engine/ui/style_box.h"

namespace eng {

namespace {

// One entry per tree, created on first use, so that of() can find the viewport from the tree
// alone.
std::unordered_map<const SceneTree*, CanvasViewport*>& registry() {
  static std::unordered_map<const SceneTree*, CanvasViewport*> map;
  return map;
}

// 3D nodes hold no canvas items: walks for the canvas skip their subtrees (an arena has
// hundreds of nodes that would cost a cast each, every frame).
bool is_3d(const Node* n) { return dynamic_cast<const Node3D*>(n) != nullptr; }

// Canvas-space bounds of a local rectangle under a transform.
Rect2 bounds(const Transform2D& xf, const Rect2& r) {
  // All four corners are transformed because rotation can make any of them the extreme one. The
  // result is axis-aligned: a 2 by 2 square turned by 45 degrees gives bounds about 2.83 on a
  // side, so clipping a rotated item keeps somewhat more than the item itself.
  const Vector2 p[4] = {xf.xform(r.position), xf.xform(Vector2(r.get_end().x, r.position.y)),
                        xf.xform(r.get_end()), xf.xform(Vector2(r.position.x, r.get_end().y))};
  Vector2 lo = p[0], hi = p[0];
  for (const Vector2& q : p) {
    lo = glm::min(lo, q);
    hi = glm::max(hi, q);
  }
  return Rect2(lo, hi - lo);
}

}  // namespace

CanvasViewport::CanvasViewport(SceneTree& tree) : tree_(&tree) {
  registry()[tree_] = this;
  // The handler captures this, so the destructor has to clear it before the object goes.
  tree_->set_gui_input_handler([this](const InputEvent& e) { return input(e); });
  // After the frame's processing, so a text set this frame shows in this frame's picture.
  tree_->add_hook(FrameHook::POST_PROCESS, 1000, [this](double delta) { update_tooltip(delta); },
                  this);
}

CanvasViewport::~CanvasViewport() {
  tree_->set_gui_input_handler(nullptr);
  registry().erase(tree_);
}

CanvasViewport* CanvasViewport::of(const SceneTree* tree) {
  // Null for a null tree as well as for a tree that has no viewport, so callers must check the
  // result.
  if (!tree) return nullptr;
  auto it = registry().find(tree);
  return it == registry().end() ? nullptr : it->second;
}

// ---- content scaling ----------------------------------------------------------------------

void CanvasViewport::set_base_size(Vector2i size) {
  // Sizes are kept at 1 or more because they are divisors in the scale. Calling set_window_size
  // with the stored values recomputes the canvas from the new base.
  base_size_ = glm::max(size, Vector2i(1));
  set_window_size(window_size_, framebuffer_scale_);
}

void CanvasViewport::set_window_size(Vector2i size, float framebuffer_scale) {
  window_size_ = glm::max(size, Vector2i(1));
  framebuffer_scale_ = framebuffer_scale > 0.0f ? framebuffer_scale : 1.0f;
  const Vector2 w(window_size_), b(base_size_);
  // The smaller ratio wins, so the base area fits whole and the canvas grows along the other axis.
  // With a base of 1280x720 and a window of 2560x1080 the ratios are 2 and 1.5; scale 1.5 gives a
  // canvas of 1707x720 after rounding.
  const float scale = std::min(w.x / b.x, w.y / b.y);
  canvas_size_ = glm::round(w / scale);
  update_scales(w * framebuffer_scale_);
  queue_layout();
}

void CanvasViewport::update_scales(Vector2 render_size) {
  // Two scales from canvas units: to window pixels for input, and to render pixels for drawing. At
  // framebuffer scale 2 a canvas unit may be 1.5 window pixels and 3 render pixels. They are taken
  // from the rounded canvas size, so the two axes can differ slightly.
  window_scale_ = Vector2(window_size_) / canvas_size_;
  render_scale_ = render_size / canvas_size_;
}

void CanvasViewport::sync_with_root() {
  // When the tree's root is a Viewport its sizes replace those given to set_window_size; with
  // another kind of root the stored ones stand.
  const auto* root = dynamic_cast<const Viewport*>(tree_->get_root());
  if (!root) return;
  const Vector2i window = glm::max(root->size, Vector2i(1));
  const Vector2 canvas = root->get_visible_rect_size();
  // update_layout calls this each time, so without the early return every call would queue a new
  // layout.
  if (window == window_size_ && canvas == canvas_size_) return;
  window_size_ = window;
  canvas_size_ = canvas;
  update_scales(Vector2(root->get_render_size()));
  queue_layout();
}

// ---- canvases -----------------------------------------------------------------------------

const std::vector<CanvasViewport::CanvasRef>& CanvasViewport::canvases() const {
  // The returned list is a cache: its node pointers hold only as long as the tree changes that
  // affect it set canvases_dirty_.
  if (!canvases_dirty_) return canvases_;
  canvases_dirty_ = false;
  canvases_.clear();
  canvases_.push_back(CanvasRef{tree_->get_root(), nullptr, {}});
  std::vector<const CanvasModulate*> modulates;
  // One walk finds the layers (in tree order) and the canvas modulates.
  std::vector<Node*> stack{tree_->get_root()};
  while (!stack.empty()) {
    Node* n = stack.back();
    stack.pop_back();
    if (auto* layer = dynamic_cast<CanvasLayer*>(n))
      canvases_.push_back(CanvasRef{layer, layer, {}});
    else if (auto* m = dynamic_cast<CanvasModulate*>(n))
      modulates.push_back(m);
    else if (is_3d(n))
      continue;  // no canvas below the 3D world
    // Pushed last to first, so the stack pops the first child first and the layers come out in
    // tree order. The stable sort below relies on that for layers with equal numbers.
    for (int i = n->get_child_count() - 1; i >= 0; --i) stack.push_back(n->get_child(i));
  }
  for (const CanvasModulate* m : modulates) {
    // A modulate with no layer above it gets null here, which matches the root canvas entry, whose
    // layer is null too.
    const CanvasLayer* layer = m->find_parent_of_type<CanvasLayer>();
    for (CanvasRef& c : canvases_)
      if (c.layer == layer) c.modulates.push_back(m);
  }
  // The root canvas counts as layer 0, so negative layers are drawn under it. Layers 1, -1 and 0
  // with the root sort to -1, root, 0, 1.
  std::stable_sort(canvases_.begin(), canvases_.end(), [](const CanvasRef& a, const CanvasRef& b) {
    const int la = a.layer ? a.layer->get_layer() : 0, lb = b.layer ? b.layer->get_layer() : 0;
    if (la != lb) return la < lb;
    return !a.layer && b.layer;  // the root canvas first among layer 0
  });
  return canvases_;
}

Color CanvasViewport::CanvasRef::modulate() const {
  // Starts from white, so a canvas without modulates is unchanged and several on the same canvas
  // multiply together.
  Color c(1, 1, 1, 1);
  for (const CanvasModulate* m : modulates) c = c * m->get_color();
  return c;
}

// ---- layout -------------------------------------------------------------------------------

void CanvasViewport::update_layout(bool force) {
  sync_with_root();
  if (!layout_dirty_ && !force) return;
  // Cleared before the pass, so that a queue_layout made by a control during it can be seen
  // afterwards.
  layout_dirty_ = false;
  for (const CanvasRef& c : canvases()) layout_node(c.root, canvas_size_);
  if (Control* p = popup_.get())
    p->layout_at(Rect2(p->get_position(), p->get_combined_minimum_size()), canvas_size_);
  // Laying out may change sizes that others depend on (a label's wrapped height): once more.
  if (layout_dirty_) {
    layout_dirty_ = false;
    for (const CanvasRef& c : canvases()) layout_node(c.root, canvas_size_);
  }
  // Requests made during the second pass are dropped, which limits a call to two passes even if
  // some control asks for layout every time it is laid out.
  layout_dirty_ = false;
}

void CanvasViewport::layout_node(Node* node, const Vector2& area) {
  for (int i = 0; i < node->get_child_count(); ++i) {
    Node* child = node->get_child(i);
    if (auto* item = dynamic_cast<CanvasItem*>(child)) {
      if (Control* control = as_control(item)) {
        // The walk stops at a control and does not descend into its children from here. Top-level
        // controls are left out, as their place does not come from a parent; the open popup is
        // placed by update_layout.
        if (!control->is_set_as_top_level()) control->layout_in_parent(area);
      } else {
        layout_items(item, area);
      }
    } else if (!dynamic_cast<CanvasLayer*>(child) &&
               !is_3d(child)) {  // a layer is laid out as its own canvas
      layout_node(child, area);
    }
  }
}

// Controls below a canvas item that is not a control lay out against the canvas.
void CanvasViewport::layout_items(CanvasItem* item, const Vector2& area) {
  const auto& items = item->get_child_items();
  // The list runs parallel to the child list, so a null at index i means child i is a plain node
  // and get_child(i) fetches it.
  for (size_t i = 0; i < items.size(); ++i) {
    if (Control* control = as_control(items[i])) {
      if (!control->is_set_as_top_level()) control->layout_in_parent(area);
    } else if (items[i]) {
      layout_items(items[i], area);
    } else {
      layout_node(item->get_child(static_cast<int>(i)), area);
    }
  }
}

// ---- drawing ------------------------------------------------------------------------------

void CanvasViewport::build_frame(CanvasFrame& frame) {
  // Layout must come first: the transforms and item rects read below depend on it.
  update_layout();
  frame.clear();
  const Transform2D screen = Transform2D::from_scale(render_scale_);
  batcher_.begin(frame, screen);
  for (const CanvasRef& c : canvases()) {
    if (c.layer && !c.layer->is_visible()) continue;
    // Kept in a member as well as passed down, because draw_item goes back to it for items that
    // sit below a plain node.
    canvas_xf_ = c.layer ? c.layer->get_transform() : Transform2D();
    draw_node(c.root, batcher_, canvas_xf_, Color(1, 1, 1, 1), c.modulate(), nullptr);
  }
  // Drawn after all the canvases, so it covers every layer. It starts from its own transform and
  // modulate, with no parent's clip or canvas modulate.
  if (Control* p = popup_.get(); p && p->is_visible())
    draw_item(p, batcher_, p->get_transform(), p->get_modulate(), Color(1, 1, 1, 1), nullptr);
  if (tooltip_shown_) {
    // The tooltip list is already in canvas coordinates, so it is replayed with the identity
    // transform, last and above the popup.
    batcher_.set_item(Transform2D(), Color(1, 1, 1, 1), nullptr, nullptr);
    tooltip_list_.replay(batcher_);
  }
  batcher_.end();
}

void CanvasViewport::draw_node(Node* node, CanvasBatcher& batcher, const Transform2D& xf,
                               const Color& mod, const Color& canvas_mod, const Rect2* clip) {
  for (int i = 0; i < node->get_child_count(); ++i) {
    Node* child = node->get_child(i);
    if (auto* item = dynamic_cast<CanvasItem*>(child)) {
      // A hidden item takes its whole subtree out of the picture, since the walk does not go below
      // it.
      if (item->is_visible() && !item->is_set_as_top_level())
        draw_item(item, batcher, xf * item->get_transform(), mod * item->get_modulate(), canvas_mod,
                  clip);
    } else if (!dynamic_cast<CanvasLayer*>(child) && !is_3d(child)) {
      draw_node(child, batcher, xf, mod, canvas_mod, clip);
    }
  }
}

void CanvasViewport::draw_item(CanvasItem* item, CanvasBatcher& batcher, const Transform2D& xf,
                               const Color& mod, const Color& canvas_mod, const Rect2* clip) {
  // Declared outside the block because clip may point at it until the function returns, through
  // the recursion into the children.
  Rect2 own_clip;
  if (item->is_clipping_contents()) {
    // Clip rects are in render pixels, hence the render scale here, while set_item gets the plain
    // canvas transform: the batcher received the screen scale in begin.
    own_clip = bounds(Transform2D::from_scale(render_scale_) * xf, item->get_item_rect());
    if (clip) own_clip = own_clip.intersection(*clip);
    clip = &own_clip;
  }
  const DrawList& list = item->update_draw_list();
  if (!list.empty()) {
    // Self modulate is applied here and not passed on, so the children inherit mod without it. The
    // canvas modulate travels separately and is multiplied in once per drawn item, not once per
    // level.
    batcher.set_item(xf, mod * item->get_self_modulate() * canvas_mod, clip, item->get_material());
    list.replay(batcher);
  }
  if (item->get_child_count() == 0) return;
  Rect2 child_clip;
  const Rect2* next_clip = clip;
  if (item->is_clipping_children()) {
    child_clip = bounds(Transform2D::from_scale(render_scale_) * xf, item->get_item_rect());
    if (clip) child_clip = child_clip.intersection(*clip);
    next_clip = &child_clip;
  }
  const auto& items = item->get_child_items();
  for (size_t i = 0; i < items.size(); ++i) {
    if (CanvasItem* child = items[i]) {
      if (child->is_visible() && !child->is_set_as_top_level())
        draw_item(child, batcher, xf * child->get_transform(), mod * child->get_modulate(),
                  canvas_mod, next_clip);
    } else if (Node* other = item->get_child(static_cast<int>(i));
               !dynamic_cast<CanvasLayer*>(other) && !is_3d(other)) {
      // Items below a plain node start from the canvas again.
      draw_node(other, batcher, canvas_xf_, Color(1, 1, 1, 1), canvas_mod, clip);
    }
  }
}

// ---- input --------------------------------------------------------------------------------

Control* CanvasViewport::hit(Node* node, const Vector2& point, const Transform2D& xf) const {
  // Last child first and children before their parent, the reverse of the drawing order, so the
  // control drawn on top is found first.
  for (int i = node->get_child_count() - 1; i >= 0; --i) {
    Node* child = node->get_child(i);
    if (auto* item = dynamic_cast<CanvasItem*>(child)) {
      if (!item->is_visible() || item->is_set_as_top_level()) continue;
      const Transform2D child_xf = xf * item->get_transform();
      const Vector2 local = child_xf.affine_inverse().xform(point);
      // Drawing below a clipping item ends at its rect, so a point outside it cannot hit anything
      // in that subtree.
      if ((item->is_clipping_children() || item->is_clipping_contents()) &&
          !item->get_item_rect().has_point(local))
        continue;
      if (Control* found = hit(item, point, child_xf)) return found;
      auto* control = dynamic_cast<Control*>(item);
      // An IGNORE control is passed over and the search goes on behind it, though its children
      // were already tried above.
      if (control && control->get_mouse_filter() != Control::MouseFilter::IGNORE &&
          control->has_point(local))
        return control;
    } else if (!dynamic_cast<CanvasLayer*>(child) && !is_3d(child)) {
      const bool under_item = dynamic_cast<CanvasItem*>(node) != nullptr;
      if (Control* found = hit(child, point, under_item ? Transform2D() : xf)) return found;
    }
  }
  return nullptr;
}

Control* CanvasViewport::get_control_at(const Vector2& point) const {
  // The popup is tried before the canvases. Its children come first, then the popup itself
  // whatever its mouse filter; a point that misses it falls through to the canvases.
  if (Control* p = popup_.get(); p && p->is_visible()) {
    const Vector2 local = p->get_transform().affine_inverse().xform(point);
    if (Control* found = hit(p, point, p->get_transform())) return found;
    if (p->has_point(local)) return p;
  }
  const std::vector<CanvasRef>& list = canvases();
  // From the top canvas down, the reverse of the drawing order.
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->layer && !it->layer->is_visible()) continue;
    const Transform2D xf = it->layer ? it->layer->get_transform() : Transform2D();
    if (Control* found = hit(it->root, point, xf)) return found;
  }
  return nullptr;
}

Control* CanvasViewport::get_hovered_control() const { return hovered_.get(); }
Control* CanvasViewport::get_focus_owner() const { return focus_.get(); }
Control* CanvasViewport::get_popup() const { return popup_.get(); }

void CanvasViewport::set_hovered(Control* control) {
  Control* old = hovered_.get();
  if (old == control) return;
  // Stored before the signals go out, so handlers that ask for the hovered control get the new
  // one.
  hovered_ = control;
  if (old) {
    old->queue_redraw();
    old->mouse_exited.emit();
  }
  if (control) {
    control->queue_redraw();
    control->mouse_entered.emit();
  }
}

void CanvasViewport::set_focus(Control* control) {
  Control* old = focus_.get();
  if (old == control) return;
  focus_ = control;
  if (old) {
    old->queue_redraw();
    old->focus_exited.emit();
  }
  // A focus_exited handler may move the focus again or destroy the control. The repeated check
  // makes sure focus_entered goes out only to the control that still has the focus.
  if (control && focus_.get() == control) {
    control->queue_redraw();
    control->focus_entered.emit();
  }
}

void CanvasViewport::release_focus() { set_focus(nullptr); }

void CanvasViewport::control_exited(Control* control) {
  // Covers the control and everything below it, since the focused or held control may be deep
  // inside the subtree that leaves.
  auto inside = [control](Control* c) { return c && (c == control || control->is_ancestor_of(c)); };
  if (inside(focus_.get())) set_focus(nullptr);
  // Dropped without mouse_exited, unlike the focus above, which does emit focus_exited.
  if (inside(hovered_.get())) hovered_.reset();
  if (inside(mouse_focus_.get())) {
    mouse_focus_.reset();
    // With no button counted as held, the next press looks up a fresh target under the pointer.
    mouse_buttons_ = 0;
  }
  if (inside(popup_.get())) popup_.reset();
}

void CanvasViewport::control_hidden(Control* control) {
  auto inside = [control](Control* c) { return c && (c == control || control->is_ancestor_of(c)); };
  // Both go through the setters, so exit signals are emitted. The mouse grab and the popup are
  // kept, unlike in control_exited.
  if (inside(focus_.get())) set_focus(nullptr);
  if (inside(hovered_.get())) set_hovered(nullptr);
}

void CanvasViewport::open_popup(Control* popup) {
  // One popup at a time: opening another hides the old one, while reopening the same one skips the
  // hide.
  if (Control* old = popup_.get(); old && old != popup) old->hide();
  popup_ = popup;
  popup->show();
  queue_layout();
}

void CanvasViewport::close_popup(Control* popup) {
  if (popup_.get() != popup) return;
  // Cleared before hiding, so a nested close_popup from a visibility handler returns at the check
  // above.
  popup_.reset();
  popup->hide();
}

void CanvasViewport::deliver(Control* target, const InputEvent& event, bool pointer) {
  // To the target, then up through its parents: pointer events stop at a STOP control (and
  // are consumed there), key events stop once a control accepts them.
  Weak<Control> c = target;
  // A handler may destroy the control, so the pointer is fetched again after each call instead of
  // being reused.
  while (Control* control = c.get()) {
    if (!pointer || control->get_mouse_filter() != Control::MouseFilter::IGNORE) {
      const CanvasLayer* layer = control->get_canvas_layer_node();
      // Canvas to local goes through the layer as well as the control. On a layer moved by (20,
      // 0), a control at (100, 50) receives the canvas point (130, 60) as (10, 10). Top-level
      // controls are placed without the layer's transform.
      const Transform2D to_canvas =
          (layer && !control->is_set_as_top_level() ? layer->get_transform() : Transform2D()) *
          control->get_global_transform();
      const auto local = pointer ? event.xformed_by(to_canvas.affine_inverse()) : event.clone();
      control->gui_input.emit(*local);
      if (Control* alive = c.get()) alive->_gui_input(*local);
    }
    Control* alive = c.get();
    // A top-level control ends the climb, so events in a popup do not reach the controls it hangs
    // under.
    if (!alive || handled_ || alive->is_set_as_top_level()) break;
    if (pointer && alive->get_mouse_filter() == Control::MouseFilter::STOP) {
      handled_ = true;
      break;
    }
    c = alive->get_parent_control();
  }
}

bool CanvasViewport::input(const InputEvent& window_event) {
  handled_ = false;
  // Hit tests read control rects, so a pending layout is done before the event is looked at.
  update_layout();
  // Window pixels to canvas units: at a window scale of 1.5 the point (300, 150) becomes (200,
  // 100).
  const auto event =
      window_event.xformed_by(Transform2D::from_scale(Vector2(1.0f) / window_scale_));
  Control* popup = popup_.get();

  if (auto* mb = event->as<InputEventMouseButton>()) {
    mouse_position_ = mb->position;
    const std::uint32_t bit = mouse_button_bit(mb->button_index);
    Control* target = nullptr;
    if (mb->pressed) {
      hide_tooltip();
      tooltip_armed_ = false;
      // While a button is held, further presses go to the control that took the first one, even
      // with the pointer elsewhere.
      target = mouse_buttons_ ? mouse_focus_.get() : nullptr;
      if (!target) target = get_control_at(mb->position);
      if (popup && (!target || (target != popup && !popup->is_ancestor_of(target)))) {
        close_popup(popup);  // a press outside the list only closes it
        return true;
      }
      if (!target) return false;
      mouse_focus_ = target;
      mouse_buttons_ |= bit;
      if (mb->button_index == MouseButton::Left &&
          target->get_focus_mode() != Control::FocusMode::NONE)
        target->grab_focus();
    } else {
      // A release goes to the control that got the press, wherever the pointer is now. The grab
      // ends with the last button: with left and right down, releasing left keeps it.
      target = mouse_focus_.get();
      mouse_buttons_ &= ~bit;
      if (!mouse_buttons_) mouse_focus_.reset();
      if (!target) target = get_control_at(mb->position);
      if (!target) return false;
    }
    deliver(target, *event, true);
    return handled_;
  }
  if (auto* mm = event->as<InputEventMouseMotion>()) {
    mouse_position_ = mm->position;
    Control* over = get_control_at(mm->position);
    Control* held = mouse_buttons_ ? mouse_focus_.get() : nullptr;
    // During a hold nothing but the held control can be hovered, and that only while the pointer
    // is over it, so a button can show that releasing outside would miss it.
    set_hovered(held ? (over == held ? held : nullptr) : over);
    arm_tooltip(held ? nullptr : over);
    Control* shape_from = held ? held : over;
    DisplayServer::get().cursor_set_shape(shape_from ? shape_from->get_default_cursor_shape()
                                                     : CursorShape::Arrow);
    Control* target = held ? held : over;
    if (!target) return false;
    deliver(target, *event, true);
    return handled_;
  }
  if (auto* st = event->as<InputEventScreenTouch>()) {
    hide_tooltip();
    tooltip_owner_.reset();
    Control* target = nullptr;
    if (st->pressed) {
      target = get_control_at(st->position);
      if (popup && (!target || (target != popup && !popup->is_ancestor_of(target)))) {
        close_popup(popup);
        return true;
      }
      if (!target) return false;
      // Fingers are tracked by index, so several controls can be held at once. Drags and the
      // release follow the control where that finger went down; a finger with no recorded control
      // is not handled.
      touch_focus_[st->index] = target;
    } else {
      auto it = touch_focus_.find(st->index);
      if (it != touch_focus_.end()) {
        target = it->second.get();
        touch_focus_.erase(it);
      }
      if (!target) return false;
    }
    deliver(target, *event, true);
    return handled_;
  }
  if (auto* sd = event->as<InputEventScreenDrag>()) {
    auto it = touch_focus_.find(sd->index);
    Control* target = it != touch_focus_.end() ? it->second.get() : nullptr;
    if (!target) return false;
    deliver(target, *event, true);
    return handled_;
  }

  // Keys, text and actions go to the popup, else to the focused control, then move the focus.
  Control* target = popup ? popup : focus_.get();
  // A hidden target gets no keys, yet focus navigation below can still start from it when no popup
  // is open.
  if (target && target->is_visible_in_tree()) deliver(target, *event, false);
  if (!handled_ && !popup) handled_ = navigate_focus(*event);
  return handled_;
}

// ---- tooltips -----------------------------------------------------------------------------

Control* CanvasViewport::tooltip_source(Control* control) {
  // The nearest control upwards with text supplies it, so a label inside a button shows the
  // button's tooltip. A top-level control is still asked before the climb stops.
  for (Control* c = control; c; c = c->get_parent_control()) {
    if (!c->get_tooltip_text().empty()) return c;
    if (c->is_set_as_top_level()) break;
  }
  return nullptr;
}

Control* CanvasViewport::get_tooltip_owner() const { return tooltip_source(tooltip_owner_.get()); }

void CanvasViewport::arm_tooltip(Control* under_pointer) {
  // Leaving for another control, or for none, hides the tooltip; moving within the same one leaves
  // a shown tooltip where it is.
  if (under_pointer != tooltip_owner_.get()) {
    hide_tooltip();
    tooltip_owner_ = under_pointer;
  }
  // The pointer must rest: every motion before the tooltip shows starts the wait again.
  if (!tooltip_shown_) {
    tooltip_rest_ = 0.0;
    tooltip_armed_ = under_pointer != nullptr;
  }
}

void CanvasViewport::hide_tooltip() {
  // tooltip_armed_ is not touched here. A mouse press clears it separately, so the tooltip stays
  // away until the pointer moves again.
  tooltip_shown_ = false;
  tooltip_text_.clear();
  tooltip_rest_ = 0.0;
}

void CanvasViewport::update_tooltip(double delta) {
  Control* under = tooltip_owner_.get();
  Control* source = tooltip_source(under);
  const bool allowed = source && source->is_visible_in_tree() &&
                       DisplayServer::get().mouse_get_mode() != MouseMode::Captured;
  // Covers no text, a hidden source and a captured mouse. The wait starts from zero once the
  // tooltip is allowed again.
  if (!allowed) {
    if (tooltip_shown_) hide_tooltip();
    if (under && !under->is_visible_in_tree()) tooltip_owner_.reset();
    tooltip_rest_ = 0.0;
    return;
  }
  if (tooltip_shown_) {
    // Text that changes while shown is rebuilt at the old anchor, so the tooltip does not jump to
    // the pointer.
    if (source->get_tooltip_text() != tooltip_text_) build_tooltip(*source);
    return;
  }
  if (!tooltip_armed_) return;
  // With a delay of 0.5 s and frames of 0.2 s the tooltip appears on the third frame, at 0.6 s.
  tooltip_rest_ += delta;
  if (tooltip_rest_ < tooltip_delay_) return;
  tooltip_shown_ = true;
  tooltip_anchor_ = mouse_position_;
  build_tooltip(*source);
}

void CanvasViewport::build_tooltip(const Control& owner) {
  tooltip_text_ = owner.get_tooltip_text();
  const StyleBoxRef panel = owner.get_theme_stylebox("panel", "TooltipPanel");
  const FontRef font = owner.get_theme_font("font", "TooltipLabel");
  const int size = owner.get_theme_font_size("font_size", "TooltipLabel");
  const Color color = owner.get_theme_color("font_color", "TooltipLabel");
  const float spacing = static_cast<float>(owner.get_theme_constant("line_spacing", "TooltipLabel"));

  std::vector<std::string_view> lines;
  // Empty lines are kept: "a\n\nb" gives three lines. At least one line is pushed, so n - 1 below
  // is not negative. The views point into tooltip_text_, which must stay unchanged until they are
  // drawn.
  for (size_t begin = 0;;) {
    const size_t end = tooltip_text_.find('\n', begin);
    lines.push_back(std::string_view(tooltip_text_).substr(begin, end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  const float line_height = font ? font->get_height(size) : 0.0f;
  float width = 0.0f;
  if (font)
    for (std::string_view line : lines) width = std::max(width, font->get_string_width(line, size));
  const float n = static_cast<float>(lines.size());
  // Spacing goes between lines only: three lines of 16 with spacing 2 take 48 + 4 = 52.
  const Vector2 content(std::ceil(width), std::ceil(n * line_height + (n - 1.0f) * spacing));
  const Vector2 box = content + panel->get_minimum_size();

  // Below and right of the pointer; on the other side where that leaves the canvas.
  constexpr float GAP_X = 12.0f, GAP_Y = 18.0f, EDGE = 4.0f;
  Vector2 at = tooltip_anchor_ + Vector2(GAP_X, GAP_Y);
  // On a canvas 1280 wide with the pointer at x 1100, a box of 200 would end at 1312, past 1276,
  // so it moves to 1100 - 12 - 200 = 888.
  if (at.x + box.x > canvas_size_.x - EDGE) at.x = tooltip_anchor_.x - GAP_X - box.x;
  if (at.y + box.y > canvas_size_.y - EDGE) at.y = tooltip_anchor_.y - GAP_Y * 0.5f - box.y;
  // The outer max has the last word, so a box larger than the canvas starts at the left or top
  // edge and runs over the opposite one.
  at.x = std::max(EDGE, std::min(at.x, canvas_size_.x - EDGE - box.x));
  at.y = std::max(EDGE, std::min(at.y, canvas_size_.y - EDGE - box.y));
  tooltip_rect_ = Rect2(glm::round(at), box);

  tooltip_list_.clear();
  tooltip_list_.draw_style_box(*panel, tooltip_rect_);
  if (!font) return;
  const Rect2 inner = panel->content_rect(tooltip_rect_);
  // y is the baseline of the text, so the first line starts one ascent below the top of the
  // content.
  float y = inner.position.y + font->get_ascent(size);
  for (std::string_view line : lines) {
    tooltip_list_.draw_string(font, Vector2(inner.position.x, y), line, HAlign::LEFT, -1.0f, size,
                              color);
    y += line_height + spacing;
  }
}

bool CanvasViewport::navigate_focus(const InputEvent& event) {
  Control* from = focus_.get();
  // Works from the focused control: with none there is nothing to measure from and the key stays
  // unhandled. Releases are ignored, so a key moves the focus on its press.
  if (!from || !event.is_pressed()) return false;
  const InputMap& map = InputMap::get();
  Vector2 dir(0.0f);
  if (map.event_is_action(event, "ui_up"))
    dir = Vector2(0, -1);
  else if (map.event_is_action(event, "ui_down"))
    dir = Vector2(0, 1);
  else if (map.event_is_action(event, "ui_left"))
    dir = Vector2(-1, 0);
  else if (map.event_is_action(event, "ui_right"))
    dir = Vector2(1, 0);
  else
    return false;
  const Vector2 centre = from->get_global_rect().get_center();
  Control* best = nullptr;
  float best_score = 0.0f;
  for (Control* c : tree_->get_root()->find_children_of_type<Control>()) {
    if (c == from || c->get_focus_mode() != Control::FocusMode::ALL || !c->is_visible_in_tree())
      continue;
    const Vector2 d = c->get_global_rect().get_center() - centre;
    const float along = glm::dot(d, dir);
    // Skips controls behind the current one or level with it, which are not in the pressed
    // direction.
    if (along <= 0.5f) continue;
    const float across = std::abs(d.x * dir.y - d.y * dir.x);
    // Sideways offset costs double, so aligned controls win over nearer diagonal ones. Going
    // right, an offset of (100, 20) scores 100 + 40 = 140 and loses to (120, 0) with 120. On a tie
    // the first one found stays.
    const float score = along + 2.0f * across;
    if (!best || score < best_score) {
      best = c;
      best_score = score;
    }
  }
  if (!best) return false;
  best->grab_focus();
  return true;
}

}  // namespace eng
