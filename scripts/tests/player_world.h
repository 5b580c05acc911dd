#pragma once
// A world for the player's tests: a viewport tree with the fixture arena (or any ground), the
// real player scene, a fake platform whose events go through the input map as the player's
// would, and a virtual clock.
//
//   PlayerWorld world;
//   Player* p = world.spawn({30, 0, 2});      // the ceiling lane
//   world.hold(eng::Key::W);
//   world.run(1.0);                           // one second at 60 frames per second

#include <functional>
#include <memory>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/core/platform_input.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/tests/fixture_arena.h"
#include "engine/scene3d/viewport.h"
#include "scenes/scenes.h"
#include "scripts/game_actions.h"
#include "scripts/game_input.h"
#include "scripts/player.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

// Takes the scene's own guns and their views out of a player not yet in the tree, for tests
// that give it weapons of their own.
inline void drop_scene_guns(Player& p) {
  WeaponSlots* slots = p.weapons.get();
  if (slots == nullptr) return;
  for (eng::Node* child : slots->get_children()) {
    auto* gun = dynamic_cast<Weapon*>(child);
    if (gun == nullptr) continue;
    if (eng::Node3D* view = gun->view.get()) view->get_parent()->remove_child(view);
    slots->remove_child(gun);
  }
}

// Resets the process-wide input state on making and on leaving.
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

class PlayerWorld {
 public:
  static constexpr double FRAME = 1.0 / 60.0;

  CleanInput clean;
  eng::SceneTree tree{std::make_unique<eng::Viewport>()};
  eng::FakeDisplayServer display;
  eng::DisplayServerOverride use_display{display};
  eng::PlatformInput platform{tree, display, eng::Input::get()};
  eng::Node* scene = nullptr;
  Player* player = nullptr;
  // The player scene's own rifle, pistol and shotgun stay (else spawn takes them out).
  bool scene_guns = false;

  explicit PlayerWorld(std::unique_ptr<eng::Node> ground = eng::fixture::make_arena_node()) {
    scene = tree.set_current_scene(std::make_unique<eng::Node3D>("World"));
    if (ground) scene->add_child(std::move(ground));
    register_player_scene(eng::SceneRegistry::global());
    display.mouse_set_mode(eng::MouseMode::Captured);
  }

  // The player scene at `at` facing `yaw`; `before` may add weapons or change settings before
  // the player becomes ready.
  Player* spawn(const eng::Vector3& at, float yaw = 0.0f,
                const std::function<void(Player&)>& before = {}) {
    std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate("scenes/player");
    auto* p = static_cast<Player*>(node.get());
    p->set_transform(eng::Transform3D(eng::basis_from_euler({0.0f, yaw, 0.0f}), at));
    if (!scene_guns) drop_scene_guns(*p);
    if (before) before(*p);
    player = static_cast<Player*>(scene->add_child(std::move(node)));
    player->set_view_active(true);
    return player;
  }
  WeaponSlots* slots() const { return player->weapons.get(); }

  void key(eng::Key k, bool pressed) { display.script_input(eng::InputEventKey(k, pressed)); }
  void hold(eng::Key k) { key(k, true); }
  void release(eng::Key k) { key(k, false); }
  void tap(eng::Key k) {
    key(k, true);
    key(k, false);
  }
  void button(eng::MouseButton b, bool pressed) {
    display.script_input(eng::InputEventMouseButton(b, pressed));
  }
  // A wheel notch: a press and a release of the wheel button.
  void wheel(eng::MouseButton b) {
    button(b, true);
    button(b, false);
  }
  void mouse_motion(eng::Vector2 relative, bool emulated = false) {
    eng::InputEventMouseMotion motion({640.0f, 360.0f}, relative);
    motion.emulated = emulated;
    display.script_input(motion);
  }

  void step(double frame = FRAME) { tree.step(frame); }
  // Frames of `frame` seconds until `seconds` have passed.
  void run(double seconds, double frame = FRAME) {
    const int n = static_cast<int>(seconds / frame + 0.5);
    for (int i = 0; i < n; ++i) tree.step(frame);
  }
  // Frames until `done` holds or `seconds` have passed; whether it held.
  bool run_until(const std::function<bool()>& done, double seconds, double frame = FRAME) {
    const int n = static_cast<int>(seconds / frame + 0.5);
    for (int i = 0; i < n; ++i) {
      if (done()) return true;
      tree.step(frame);
    }
    return done();
  }
};
