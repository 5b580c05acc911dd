#pragma once
// The player on tarven: the real arena scene (its map loaded, its collision built), the real
// player scene at "PlayerStart" with four test weapons (three guns and a grenade), the mouse
// captured, events through the input map, the virtual clock.
//
//   TarvenPlayer t;
//   t.world.hold(eng::Key::W);
//   t.world.run(1.0);

#include <memory>

#include "engine/core/scene_registry.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/tests/player_world.h"
#include "scripts/tests/test_weapon.h"

inline std::unique_ptr<eng::Node> make_tarven() {
  register_scenes(eng::SceneRegistry::global());
  return eng::SceneRegistry::global().instantiate("scenes/arenas/tarven");
}

inline void add_test_weapons(Player& p) {
  WeaponSlots* slots = p.weapons.get();
  slots->add_child(make_test_gun("Rifle", "rifle"));
  slots->add_child(make_test_gun("Pistol", "pistol"));
  slots->add_child(make_test_gun("Shotgun", "shotgun"));
  slots->add_child(make_test_grenade());
}

struct TarvenPlayer {
  PlayerWorld world{make_tarven()};
  Arena* arena = nullptr;
  Player* player = nullptr;

  explicit TarvenPlayer(const std::function<void(Player&)>& also = {}) {
    arena = world.scene->get_node_as<Arena>("Tarven");
    arena->set_active(true);
    const eng::Transform3D start = arena->get_player_start();
    player = world.spawn(start.origin, eng::get_euler(start.basis).y, [&](Player& p) {
      add_test_weapons(p);
      if (also) also(p);
    });
    player->weapons->reset(0);
    world.step();
  }
};
