// scenes/pickups/health and scenes/pickups/ammo: the dropped loot. The root is a Pickup
// holding the generated model's "Body" (the spinning item), "Halo" and "Ground" (the glow
// around it and its mark on the floor), and an omni "Light" in the pickup's colour.

#include <memory>

#include "engine/anim/scene_copy.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/light_3d.h"
#include "scenes/scenes.h"
#include "scripts/pickup.h"

namespace {

struct Kind {
  const char* path;
  const char* model;
  const char* root_name;
  Pickup::Kind kind;
  eng::Color light;
};
constexpr Kind HEALTH{"scenes/pickups/health",
                      "models/pickups/health.glb",
                      "HealthPickup",
                      Pickup::Kind::HEALTH,
                      {1.0f, 0.3f, 0.24f}};
constexpr Kind AMMO{"scenes/pickups/ammo",
                    "models/pickups/ammo.glb",
                    "AmmoPickup",
                    Pickup::Kind::AMMO,
                    {0.6f, 1.0f, 0.3f}};
constexpr float LIGHT_ENERGY = 1.1f;
constexpr float LIGHT_RANGE = 2.6f;  // metres

std::unique_ptr<eng::Node> build_pickup(const Kind& kind, const eng::SceneRegistry& scenes) {
  auto pickup = std::make_unique<Pickup>(kind.root_name);
  pickup->kind = kind.kind;
  if (std::unique_ptr<eng::Node> model = scenes.instantiate(kind.model))
    for (eng::Node* part : model->get_children())
      if (std::unique_ptr<eng::Node> taken = model->remove_child(part))
        pickup->add_child(std::move(taken));
  auto light = std::make_unique<eng::OmniLight3D>("Light");
  light->light_color = kind.light;
  light->light_energy = LIGHT_ENERGY;
  light->omni_range = LIGHT_RANGE;
  light->shadow_enabled = false;
  light->set_position({0.0f, 0.1f, 0.0f});
  pickup->add_child(std::move(light));
  return pickup;
}

}  // namespace

void register_pickup_scenes(eng::SceneRegistry& scenes) {
  for (const Kind* kind : {&HEALTH, &AMMO}) {
    if (!scenes.has(kind->model)) eng::register_model_scene(scenes, kind->model);
    scenes.add(kind->path, [&scenes, kind] { return build_pickup(*kind, scenes); },
               {{"kind", static_cast<std::int64_t>(kind->kind)}});
  }
}
