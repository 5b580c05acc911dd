#pragma once
// The player's loadout for the lobby's tests: the real player scene's weapons, and a gun of the
// weapon class made from any display model.
//
//   LobbyLoadout loadout;
//   fighter->setup(loadout.list());   // rifle, pistol, shotgun, grenade

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/scene_copy.h"
#include "engine/core/scene_registry.h"
#include "scenes/scenes.h"
#include "scripts/slot_weapon.h"
#include "scripts/weapon.h"

namespace lobby_test {

inline std::unique_ptr<Weapon> make_gun(const std::string& name, const std::string& file,
                                        const std::string& skin_material) {
  eng::SceneRegistry& scenes = eng::SceneRegistry::global();
  const std::string path = "models/weapons/" + file;
  eng::Ref<eng::PackedScene> display = scenes.get(path);
  if (!display) display = eng::register_model_scene(scenes, path);
  auto gun = std::make_unique<Weapon>(name);
  gun->display_scene = display;
  gun->skin_materials = {skin_material};
  return gun;
}

// The player's own weapons in slot order: the rifle, pistol, shotgun and grenade of the real
// player scene, kept outside the tree.
struct LobbyLoadout {
  std::unique_ptr<eng::Node> player;
  std::vector<SlotWeapon*> weapons;
  Weapon* rifle = nullptr;
  Weapon* pistol = nullptr;
  Weapon* shotgun = nullptr;

  LobbyLoadout() {
    register_scenes(eng::SceneRegistry::global());
    player = eng::SceneRegistry::global().instantiate("scenes/player");
    if (eng::Node* slots = player ? player->get_node("Weapons") : nullptr)
      for (eng::Node* child : slots->get_children())
        if (auto* weapon = dynamic_cast<SlotWeapon*>(child)) weapons.push_back(weapon);
    rifle = gun("rifle");
    pistol = gun("pistol");
    shotgun = gun("shotgun");
  }
  Weapon* gun(const std::string& id) const {
    for (SlotWeapon* weapon : weapons)
      if (auto* w = dynamic_cast<Weapon*>(weapon); w && w->is_gun() && w->get_save_id() == id)
        return w;
    return nullptr;
  }
  const std::vector<SlotWeapon*>& list() const { return weapons; }
};

}  // namespace lobby_test
