#pragma once
// The player's loadout for the lobby's tests: the weapon class's rifle, pistol and shotgun
// with the generated display models and their skin materials, and a grenade slot that is
// not a gun (it shows no model of its own).
//
//   LobbyLoadout loadout;
//   fighter->setup(loadout.list());   // rifle, pistol, shotgun, grenade

#include <memory>
#include <string>
#include <vector>

#include "engine/anim/scene_copy.h"
#include "engine/core/scene_registry.h"
#include "scripts/slot_weapon.h"
#include "scripts/tests/test_weapon.h"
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

struct LobbyLoadout {
  std::unique_ptr<Weapon> rifle = make_gun("Rifle", "rifle_display.glb", "ak74m");
  std::unique_ptr<Weapon> pistol = make_gun("Pistol", "pistol_display.glb", "deagle");
  std::unique_ptr<Weapon> shotgun = make_gun("Shotgun", "shotgun_display.glb", "shotgun");
  std::unique_ptr<TestWeapon> grenade = make_test_grenade();

  std::vector<SlotWeapon*> list() const {
    return {rifle.get(), pistol.get(), shotgun.get(), grenade.get()};
  }
};

}  // namespace lobby_test
