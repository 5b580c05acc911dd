#pragma once
// A canvas on a scene tree with the virtual clock for the lobby's widgets, with pointer events
// sent through the canvas viewport as the platform sends them, and helpers that read what a
// widget drew.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/display_server.h"
#include "engine/core/input_event.h"
#include "engine/core/scene_tree.h"
#include "engine/ui/canvas_item.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/control.h"
#include "engine/ui/draw_list.h"

namespace lobby_test {

inline constexpr double FRAME = 1.0 / 60.0;

class UiFixture : public testing::Test {
 protected:
  void SetUp() override {
    ui.set_base_size({1280, 720});
    ui.set_window_size({1280, 720});
    layer = tree.get_root()->add_child(std::make_unique<eng::CanvasLayer>("Layer"));
  }

  template <class T>
  T* add(std::unique_ptr<T> node, eng::Node* parent = nullptr) {
    return (parent ? parent : static_cast<eng::Node*>(layer))->add_child(std::move(node));
  }
  void step(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds * 60.0 + 0.5); i < n; ++i) tree.step(FRAME);
  }
  void frame() {
    tree.step(FRAME);
    ui.update_layout();
  }
  // Pointer events at canvas points, in window pixels.
  void move_to(eng::Vector2 p) {
    tree.push_input(std::make_shared<eng::InputEventMouseMotion>(p * ui.get_content_scale(),
                                                                 eng::Vector2(0.0f)));
    tree.step(FRAME);
  }
  void click_at(eng::Vector2 p, eng::MouseButton button = eng::MouseButton::Left) {
    const eng::Vector2 w = p * ui.get_content_scale();
    tree.push_input(std::make_shared<eng::InputEventMouseMotion>(w, eng::Vector2(0.0f)));
    tree.push_input(std::make_shared<eng::InputEventMouseButton>(button, true, w));
    tree.push_input(std::make_shared<eng::InputEventMouseButton>(button, false, w));
    tree.step(FRAME);
  }
  void click(const eng::Control* c) {
    ui.update_layout();
    click_at(c->get_global_rect().get_center());
  }
  void hover(const eng::Control* c) {
    ui.update_layout();
    move_to(c->get_global_rect().get_center());
  }
  void key(eng::Key k, bool echo = false) {
    tree.push_input(std::make_shared<eng::InputEventKey>(k, true, echo));
    tree.push_input(std::make_shared<eng::InputEventKey>(k, false));
    tree.step(FRAME);
  }

  eng::FakeDisplayServer display;
  eng::DisplayServerOverride use_display{display};
  eng::SceneTree tree;
  eng::CanvasViewport ui{tree};
  eng::CanvasLayer* layer = nullptr;
};

// The commands of one type that an item drew.
inline std::vector<const eng::DrawCommand*> drawn(eng::CanvasItem& item,
                                                  eng::DrawCommand::Type type) {
  std::vector<const eng::DrawCommand*> out;
  for (const eng::DrawCommand& c : item.update_draw_list().commands())
    if (c.type == type) out.push_back(&c);
  return out;
}

}  // namespace lobby_test
