// scenes/weapon_stand: the arsenal's weapon stand. The root "WeaponStand" carries
// "Turntable" (the models hang below it), a soft key light from the viewer's side and two rim
// lights behind the model, all lighting only the stand's display layer. The stand's -z points
// away from the viewer.

#include <memory>

#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/light_3d.h"
#include "scenes/scenes.h"
#include "scripts/weapon_stand.h"

namespace {

eng::SpotLight3D* add_spot(WeaponStand& stand, const char* name, eng::Vector3 at, eng::Color color,
                           float energy) {
  auto* light = stand.add_child(std::make_unique<eng::SpotLight3D>(name));
  light->set_transform(eng::Transform3D(eng::basis_looking_at(-at), at));
  light->light_color = color;
  light->light_energy = energy;
  light->spot_range = 4.0f;
  light->spot_angle = 35.0f;
  light->light_cull_mask = eng::render_layer_bit(stand.display_layer);
  return light;
}

std::unique_ptr<eng::Node> build_weapon_stand() {
  auto stand = std::make_unique<WeaponStand>("WeaponStand");
  stand->add_child(std::make_unique<eng::Node3D>("Turntable"));
  add_spot(*stand, "KeyLight", {0.6f, 0.8f, 1.2f}, eng::Color(1.0f, 0.96f, 0.9f), 1.6f);
  auto* rim_left =
      add_spot(*stand, "RimLightLeft", {-0.9f, 0.6f, -0.9f}, eng::Color(0.62f, 0.8f, 1.0f), 4.0f);
  auto* rim_right =
      add_spot(*stand, "RimLightRight", {1.0f, 0.3f, -0.8f}, eng::Color(1.0f, 0.8f, 0.6f), 3.0f);
  stand->rim_lights = {rim_left, rim_right};
  return stand;
}

}  // namespace

void register_weapon_stand_scene(eng::SceneRegistry& scenes) {
  scenes.add("scenes/weapon_stand", build_weapon_stand);
}
