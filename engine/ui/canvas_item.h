#pragma once
// CanvasItem: a node that draws on the 2D canvas. Items draw in tree order (later siblings
// and children over earlier ones); visibility, transform and modulate pass down through
// canvas-item parents up to the nearest CanvasLayer (or the viewport's root canvas).
// Drawing is retained: _draw runs once after queue_redraw and its commands are replayed
// every frame until the next redraw.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/signal.h"
#include "engine/ui/canvas_material.h"
#include "engine/ui/draw_list.h"

namespace eng {

class CanvasLayer;
class CanvasViewport;

class CanvasItem : public Node {
 public:
  explicit CanvasItem(std::string name = "CanvasItem");

  Signal<> visibility_changed;

  void set_visible(bool visible);
  bool is_visible() const { return visible_; }
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Visible itself, with every canvas-item parent and the canvas layer visible too.
  bool is_visible_in_tree() const;

  // Multiplies this item and its children; channels above 1 brighten.
  void set_modulate(const Color& c) { modulate_ = c; }
  const Color& get_modulate() const { return modulate_; }
  // Multiplies this item's own drawing only.
  void set_self_modulate(const Color& c) { self_modulate_ = c; }
  const Color& get_self_modulate() const { return self_modulate_; }

  // Clips the drawing of the children to this item's rect.
  void set_clip_children(bool clip) { clip_children_ = clip; }
  bool is_clipping_children() const { return clip_children_; }
  // Clips this item's own drawing to its rect, and its children's with it (an item whose
  // glows and sparks must stay inside its area).
  void set_clip_contents(bool clip) { clip_contents_ = clip; }
  bool is_clipping_contents() const { return clip_contents_; }

  // A top-level item leaves its parent's drawing and layout: it is placed in canvas
  // coordinates (popups).
  void set_as_top_level(bool top_level) { top_level_ = top_level; }
  bool is_set_as_top_level() const { return top_level_; }

  // A canvas shader for this item's own drawing.
  void set_material(std::shared_ptr<CanvasMaterial> material) { material_ = std::move(material); }
  const std::shared_ptr<CanvasMaterial>& get_material() const { return material_; }

  // Custom drawing without a subclass; runs after _draw.
  void set_draw_callback(std::function<void(Canvas&)> callback) {
    draw_callback_ = std::move(callback);
    queue_redraw();
  }
  void queue_redraw() { redraw_ = true; }

  // This item's transform in its parent item's coordinates.
  virtual Transform2D get_transform() const { return Transform2D(); }
  // Canvas coordinates (the layer's own transform excluded).
  Transform2D get_global_transform() const;
  // The item's own rectangle in local coordinates (what clipping uses).
  virtual Rect2 get_item_rect() const { return Rect2(); }

  // The parent when it is a canvas item (and this item is not top-level).
  CanvasItem* get_parent_item() const { return top_level_ ? nullptr : parent_item_; }
  // The parent when it is a canvas item, top-level or not (themes pass through popups).
  CanvasItem* get_parent_item_any() const { return parent_item_; }
  CanvasLayer* get_canvas_layer_node() const;
  CanvasViewport* get_viewport() const;
  // The visible canvas area (base size expanded to the window's aspect).
  Rect2 get_viewport_rect() const;

  // The children as canvas items, in child order, null where a child is another kind of
  // node. Cached: the tree walks of every frame need no casts.
  const std::vector<CanvasItem*>& get_child_items() const;
  bool is_control() const { return is_control_; }

  // Runs the draw callbacks when a redraw is pending; the renderer and tests call it.
  const DrawList& update_draw_list();
  const DrawList& get_draw_list() const { return draw_list_; }

 protected:
  virtual void _draw(Canvas& /*canvas*/) {}
  // Engine classes react to visibility here; game code connects visibility_changed.
  virtual void notify_visibility_changed() {}
  void notify_enter_tree() override;
  void notify_exit_tree() override;
  void notify_parent_changed() override;

 protected:
  bool is_control_ = false;  // set by Control, so walks can tell without a cast

 private:
  friend class CanvasLayer;
  void propagate_visibility_changed();

  CanvasItem* parent_item_ = nullptr;  // kept by notify_parent_changed: walks up need no casts
  mutable std::vector<Node*> cached_children_;
  mutable std::vector<CanvasItem*> cached_items_;

  bool visible_ = true;
  bool clip_children_ = false;
  bool clip_contents_ = false;
  bool top_level_ = false;
  bool redraw_ = true;
  Color modulate_{1, 1, 1, 1};
  Color self_modulate_{1, 1, 1, 1};
  std::shared_ptr<CanvasMaterial> material_;
  std::function<void(Canvas&)> draw_callback_;
  DrawList draw_list_;
};

// A separate canvas drawn at its own order over (or under) the root canvas.
class CanvasLayer : public Node {
 public:
  explicit CanvasLayer(std::string name = "CanvasLayer") : Node(std::move(name)) {}

  Signal<> visibility_changed;

  void set_layer(int layer);
  int get_layer() const { return layer_; }
  void set_visible(bool visible);
  bool is_visible() const { return visible_; }
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Applied to everything the layer draws, in canvas coordinates.
  void set_transform(const Transform2D& t) { transform_ = t; }
  const Transform2D& get_transform() const { return transform_; }

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  int layer_ = 1;
  bool visible_ = true;
  Transform2D transform_;
};

// Multiplies everything drawn on its canvas (its layer, or the root canvas) by a colour.
class CanvasModulate : public Node {
 public:
  explicit CanvasModulate(std::string name = "CanvasModulate") : Node(std::move(name)) {}
  void set_color(const Color& c) { color_ = c; }
  const Color& get_color() const { return color_; }

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  Color color_{1, 1, 1, 1};
};

}  // namespace eng
