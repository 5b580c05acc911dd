// scenes/effects/enemy_bolt: the robot's energy bolt. The root is an EnemyBolt; "Visual" (the
// glowing ball with "Visual/Trail" behind it) comes from the bolt model, and "Light" is a blue
// omni light made here, as model files bring no lights. The ball and its trail are light, not
// matter: they cast no shadow. Bursts on walls spawn the impact sparks.

#include <memory>

#include "engine/anim/scene_copy.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scenes/scenes.h"
#include "scripts/enemy_bolt.h"

namespace {

constexpr const char* MODEL = "models/effects/energy_bolt.glb";
constexpr const char* SPARKS = "scenes/effects/impact_sparks";
constexpr eng::Color LIGHT_COLOR{0.35f, 0.75f, 1.0f, 1.0f};
constexpr float LIGHT_RANGE = 4.5f;  // metres

std::unique_ptr<eng::Node> build_enemy_bolt(const eng::SceneRegistry& scenes) {
  auto bolt = std::make_unique<EnemyBolt>("EnemyBolt");
  if (std::unique_ptr<eng::Node> model = scenes.instantiate(MODEL))
    if (eng::Node* visual = model->get_node("Visual")) {
      for (eng::GeometryInstance3D* glow :
           visual->find_children_of_type<eng::GeometryInstance3D>(/*include_self=*/true))
        glow->cast_shadow = eng::ShadowCasting::Off;
      bolt->add_child(model->remove_child(visual));
    }
  auto* light = bolt->add_child(std::make_unique<eng::OmniLight3D>("Light"));
  light->light_color = LIGHT_COLOR;
  light->omni_range = LIGHT_RANGE;
  light->light_energy = bolt->light_energy;
  // The sparks scene is looked up when a bolt is made, so it may be registered later.
  bolt->impact_scene = scenes.get(SPARKS);
  return bolt;
}

}  // namespace

void register_enemy_bolt_scene(eng::SceneRegistry& scenes) {
  if (!scenes.has(MODEL)) eng::register_model_scene(scenes, MODEL);
  scenes.add("scenes/effects/enemy_bolt", [&scenes] { return build_enemy_bolt(scenes); });
}
