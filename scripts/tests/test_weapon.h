#pragma once
// A weapon for the slots', the player's and the body's tests: every answer is a field the test
// sets, and every call the slots make is counted.

#include <memory>
#include <optional>
#include <string>

#include "engine/anim/scene_copy.h"
#include "engine/core/node.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "scripts/slot_weapon.h"

class TestWeapon : public eng::Node, public SlotWeapon {
 public:
  explicit TestWeapon(std::string name, bool gun = true) : eng::Node(std::move(name)), gun(gun) {}

  bool gun = true;
  bool selectable = true;
  bool holsterable = true;
  bool out_of_view = false;
  bool aimable = true;  // while active
  eng::Transform3D aim_target{eng::Basis(1.0f), eng::Vector3(0.0f, 0.0f, -0.5f)};

  bool active = false;
  int restocks = 0;
  int holds = 0;

  void set_active(bool value) override { active = value; }
  bool can_select() const override { return selectable; }
  bool can_holster() const override { return holsterable; }
  bool is_out_of_view() const override { return out_of_view; }
  bool is_gun() const override { return gun; }
  bool can_aim() const override { return gun && active && aimable; }
  void restock() override { ++restocks; }
  void hold_fire() override { ++holds; }
  eng::Transform3D get_aim_target() const override { return aim_target; }

  // What the bodies show of it.
  std::string save_id;       // what get_save_id answers
  std::string display_file;  // the display model's file (read once); empty: an empty model
  std::optional<GrenadeThrowState> throw_state;  // set: it is a grenade
  mutable int skins_applied = 0;
  mutable const WeaponSkin* last_skin = nullptr;

  std::string get_save_id() const override { return save_id; }
  std::unique_ptr<eng::Node3D> create_display_model() const override {
    auto root = std::make_unique<eng::Node3D>(get_name() + "Display");
    if (display_file.empty()) return root;
    eng::SceneRegistry& scenes = eng::SceneRegistry::global();
    if (!scenes.has(display_file)) eng::register_model_scene(scenes, display_file);
    if (std::unique_ptr<eng::Node> model = scenes.instantiate(display_file))
      root->add_child(std::move(model));
    return root;
  }
  void apply_skin(eng::Node* /*root*/, const WeaponSkin* value) const override {
    ++skins_applied;
    last_skin = value;
  }
  std::optional<GrenadeThrowState> get_throw_state() const override { return throw_state; }
};

// The player's usual four: the generated rifle, pistol and shotgun, and a grenade.
inline std::unique_ptr<TestWeapon> make_test_gun(const std::string& name, const std::string& id) {
  auto gun = std::make_unique<TestWeapon>(name);
  gun->save_id = id;
  gun->display_file = "models/weapons/" + id + "_display.glb";
  return gun;
}
inline std::unique_ptr<TestWeapon> make_test_grenade(const std::string& name = "Grenade") {
  auto grenade = std::make_unique<TestWeapon>(name, /*gun=*/false);
  grenade->save_id = "grenade";
  grenade->throw_state = GrenadeThrowState{};
  return grenade;
}
