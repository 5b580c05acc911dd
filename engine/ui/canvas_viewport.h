#pragma once
// CanvasViewport: the 2D side of a scene tree. It lays out the controls at the canvas size
// (the base size expanded to the window's aspect), turns window pixels into canvas
// coordinates, routes input as the tree's GUI stage, keeps the keyboard focus and the
// hovered control, shows tooltips, and batches every visible canvas item for the renderer.
//
//   CanvasViewport ui(tree);            // registers itself as the tree's GUI stage
//   ui.set_window_size({1920, 1080});   // canvas 1280 x 720 at scale 1.5
//   ui.build_frame(frame);              // layout, then batches in window pixels
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/input_event.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/ui/canvas_batcher.h"
#include "engine/ui/draw_list.h"

namespace eng {

class CanvasItem;
class CanvasLayer;
class CanvasModulate;
class Control;
class Node;
class SceneTree;

class CanvasViewport : public Object {
 public:
  explicit CanvasViewport(SceneTree& tree);
  ~CanvasViewport() override;

  // The viewport serving a tree, or null.
  static CanvasViewport* of(const SceneTree* tree);
  SceneTree& get_tree() const { return *tree_; }

  // ---- content scaling. When the tree's root is the renderer's Viewport, its window size and
  // content scaling rule. Otherwise (tests, tools) the canvas keeps the base size's scale and
  // grows along the window's longer side ("expand"); framebuffer_scale is the framebuffer's
  // pixels per window pixel.
  void set_base_size(Vector2i size);
  Vector2i get_base_size() const { return base_size_; }
  void set_window_size(Vector2i size, float framebuffer_scale = 1.0f);
  Vector2i get_window_size() const { return window_size_; }
  Vector2 get_canvas_size() const { return canvas_size_; }
  Rect2 get_visible_rect() const { return Rect2(Vector2(0.0f), canvas_size_); }
  // Window pixels per canvas unit.
  Vector2 get_content_scale() const { return window_scale_; }
  // Canvas units to window pixels, and back.
  Transform2D get_screen_transform() const { return Transform2D::from_scale(window_scale_); }
  Vector2 window_to_canvas(const Vector2& window_point) const {
    return window_point / window_scale_;
  }

  // ---- layout
  void queue_layout() { layout_dirty_ = true; }
  // Lays every control out when something asked for it (or always, with force).
  void update_layout(bool force = false);

  // ---- drawing: lays out, then fills `frame` with every visible item, layers in order.
  void build_frame(CanvasFrame& frame);

  // ---- input: the GUI stage. Takes an event in window pixels; true when consumed.
  bool input(const InputEvent& event);
  void set_input_as_handled() { handled_ = true; }
  Vector2 get_mouse_position() const { return mouse_position_; }  // canvas coordinates
  Control* get_control_at(const Vector2& canvas_point) const;
  Control* get_hovered_control() const;

  // ---- focus
  Control* get_focus_owner() const;
  void release_focus();

  // ---- popups (the option button's list): drawn over everything, offered input first;
  // a press outside closes it.
  void open_popup(Control* popup);
  void close_popup(Control* popup);
  Control* get_popup() const;

  // ---- tooltips. The tooltip text of the control under the pointer (or of its nearest
  // ancestor that has one) shows once the pointer has rested on it for the delay: its lines in
  // the theme's "TooltipPanel" panel style and "TooltipLabel" font and colour, beside the
  // pointer, kept inside the canvas, over everything. A press, leaving the control, the control
  // hiding, a captured pointer or an emptied text hides it; a changed text shows at once. The
  // delay runs on the frame clock, also while the tree is paused.
  void set_tooltip_delay(double seconds) { tooltip_delay_ = seconds > 0.0 ? seconds : 0.0; }
  double get_tooltip_delay() const { return tooltip_delay_; }
  bool is_tooltip_shown() const { return tooltip_shown_; }
  // The text shown now ("" while hidden) and its panel, in canvas coordinates.
  const std::string& get_tooltip_text() const { return tooltip_text_; }
  Rect2 get_tooltip_rect() const { return tooltip_shown_ ? tooltip_rect_ : Rect2(); }
  // The control whose tooltip the pointer rests on, shown or not yet.
  Control* get_tooltip_owner() const;

  // Told by the nodes themselves.
  void canvases_changed() { canvases_dirty_ = true; }
  void control_exited(Control* control);
  void control_hidden(Control* control);
  void set_focus(Control* control);

 private:
  struct CanvasRef {
    Node* root;          // the layer node, or the tree's root for the root canvas
    CanvasLayer* layer;  // null for the root canvas
    std::vector<const CanvasModulate*> modulates;
    Color modulate() const;
  };
  // The root canvas and the layers in drawing order, with their canvas modulates; found by a
  // walk of the tree only after a layer or a modulate has entered or left it.
  const std::vector<CanvasRef>& canvases() const;
  // Takes the window size and content scaling from the tree's root Viewport, if it is one.
  void sync_with_root();
  void update_scales(Vector2 render_size);
  void layout_node(Node* node, const Vector2& area);
  void layout_items(CanvasItem* item, const Vector2& area);
  void draw_node(Node* node, CanvasBatcher& batcher, const Transform2D& xf, const Color& mod,
                 const Color& canvas_mod, const Rect2* clip);
  void draw_item(CanvasItem* item, CanvasBatcher& batcher, const Transform2D& xf, const Color& mod,
                 const Color& canvas_mod, const Rect2* clip);
  Control* hit(Node* node, const Vector2& point, const Transform2D& xf) const;
  void deliver(Control* target, const InputEvent& canvas_event, bool pointer);
  void set_hovered(Control* control);
  bool navigate_focus(const InputEvent& event);
  // The control under the pointer or its nearest ancestor with a tooltip (top-level ones end
  // the walk).
  static Control* tooltip_source(Control* control);
  void arm_tooltip(Control* owner);
  void hide_tooltip();
  void update_tooltip(double delta);
  void build_tooltip(const Control& owner);

  SceneTree* tree_;
  Vector2i base_size_{1280, 720};
  Vector2i window_size_{1280, 720};
  float framebuffer_scale_ = 1.0f;
  Vector2 canvas_size_{1280.0f, 720.0f};
  Vector2 window_scale_{1.0f};  // window pixels per canvas unit
  Vector2 render_scale_{1.0f};  // pixels of the drawn picture per canvas unit
  bool layout_dirty_ = true;
  bool handled_ = false;
  Vector2 mouse_position_{0.0f};
  Weak<Control> focus_;
  Weak<Control> hovered_;
  Weak<Control> mouse_focus_;  // the control a held mouse button belongs to
  std::uint32_t mouse_buttons_ = 0;
  std::map<int, Weak<Control>> touch_focus_;  // per finger
  Weak<Control> popup_;
  CanvasBatcher batcher_;
  Transform2D canvas_xf_;  // the transform of the canvas being drawn
  mutable std::vector<CanvasRef> canvases_;
  mutable bool canvases_dirty_ = true;

  double tooltip_delay_ = 0.6;
  Weak<Control> tooltip_owner_;
  bool tooltip_armed_ = false;  // counting toward showing; a press disarms until the next motion
  double tooltip_rest_ = 0.0;   // seconds the pointer has rested on the owner
  bool tooltip_shown_ = false;
  std::string tooltip_text_;
  Vector2 tooltip_anchor_{0.0f};  // the pointer when it showed
  Rect2 tooltip_rect_;
  DrawList tooltip_list_;
};

}  // namespace eng
