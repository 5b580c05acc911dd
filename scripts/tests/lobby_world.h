#pragma once
// A world for the lobby's 3D pieces: a viewport tree with an interface (the GUI stage), a
// fake platform whose events go through the real input stages, boxes on the world's
// collision layer and a virtual clock.
//
//   LobbyWorld world;
//   world.add_box({0, 2, 0}, {0.2f, 4, 6});        // a wall
//   auto* camera = world.add(std::make_unique<LobbyCamera>());
//   world.mouse_to({1280, 360});
//   world.run(2.0);

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/core/platform_input.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_viewport.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"

namespace lobby_test {

constexpr double FRAME = 1.0 / 60.0;

class LobbyWorld {
 public:
  struct CleanInput {
    CleanInput() { reset(); }
    ~CleanInput() { reset(); }
    static void reset() {
      eng::InputMap::get() = eng::InputMap::make_default();
      bind_game_actions(eng::InputMap::get());
      eng::Input::get().reset();
      GameInput::reset_for_tests();
    }
  };

  CleanInput clean;
  eng::SceneTree tree;
  eng::FakeDisplayServer display;
  eng::DisplayServerOverride use_display{display};
  eng::PlatformInput platform{tree, display, eng::Input::get()};
  eng::CanvasViewport ui{tree};
  eng::Node3D* scene = nullptr;

  explicit LobbyWorld(eng::Vector2i window = {1280, 720},
                      std::unique_ptr<eng::Viewport> root = std::make_unique<eng::Viewport>())
      : tree(std::move(root)) {
    viewport().size = window;
    display.window_set_size(window);
    scene =
        static_cast<eng::Node3D*>(tree.set_current_scene(std::make_unique<eng::Node3D>("World")));
    mouse_to(eng::Vector2(window) * 0.5f);  // the pointer rests in the middle
  }

  eng::Viewport& viewport() { return static_cast<eng::Viewport&>(*tree.get_root()); }

  template <class T>
  T* add(std::unique_ptr<T> node) {
    return scene->add_child(std::move(node));
  }
  // A static box on `layer` (the world's collision layer 1 by default).
  eng::StaticBody3D* add_box(const eng::Vector3& center, const eng::Vector3& size,
                             std::uint32_t layer = 1) {
    auto body = std::make_unique<eng::StaticBody3D>("Box");
    body->set_collision_layer(layer);
    body->set_position(center);
    auto* shape = body->add_child(std::make_unique<eng::CollisionShape3D>("Shape"));
    shape->set_shape(eng::make_ref<eng::BoxShape3D>(size));
    return add(std::move(body));
  }

  // ---- the platform's events, taken at the start of the next frame
  void mouse_to(eng::Vector2 position, bool emulated = false) {
    eng::InputEventMouseMotion motion(position, position - _mouse);
    motion.emulated = emulated;
    _mouse = position;
    display.script_input(motion);
  }
  void mouse_by(eng::Vector2 relative) { mouse_to(_mouse + relative); }
  void button(eng::MouseButton b, bool pressed, bool emulated = false) {
    eng::InputEventMouseButton event(b, pressed, _mouse);
    event.emulated = emulated;
    display.script_input(event);
  }
  void wheel(eng::MouseButton b) {
    button(b, true);
    button(b, false);
  }
  // As SDL sends them: the first finger also moves and presses the mouse (events marked
  // emulated), before its own event.
  void touch(int index, bool pressed, eng::Vector2 position, bool canceled = false) {
    if (index == 0) {
      mouse_to(position, /*emulated=*/true);
      button(eng::MouseButton::Left, pressed, /*emulated=*/true);
    }
    eng::InputEventScreenTouch event(index, pressed, position);
    event.canceled = canceled;
    _fingers[index] = position;
    display.script_input(event);
  }
  void drag(int index, eng::Vector2 position) {
    if (index == 0) mouse_to(position, /*emulated=*/true);
    const eng::Vector2 from = _fingers.count(index) ? _fingers[index] : position;
    _fingers[index] = position;
    display.script_input(eng::InputEventScreenDrag(index, position, position - from));
  }

  void step(double frame = FRAME) { tree.step(frame); }
  void run(double seconds, double frame = FRAME) {
    const int n = static_cast<int>(seconds / frame + 0.5);
    for (int i = 0; i < n; ++i) tree.step(frame);
  }
  bool run_until(const std::function<bool()>& done, double seconds, double frame = FRAME) {
    const int n = static_cast<int>(seconds / frame + 0.5);
    for (int i = 0; i < n; ++i) {
      if (done()) return true;
      tree.step(frame);
    }
    return done();
  }

 private:
  eng::Vector2 _mouse{640.0f, 360.0f};
  std::map<int, eng::Vector2> _fingers;
};

}  // namespace lobby_test
