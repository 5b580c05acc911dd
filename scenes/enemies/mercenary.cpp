// scenes/enemies/mercenary and scenes/enemies/juggernaut: the soldier enemies. The root is a
// Mercenary on collision layer 3 (its bone boxes); "Model" is the soldier body (the generated
// fighter holding the display rifle, both read once and copied); "Body" is the capsule on
// layer 2 that fighters and bullets meet; "Agent" finds paths and keeps clear of the others;
// "AI" is the mercenary's brain. The juggernaut is the same soldier in armour, with the
// brain's juggernaut switch on, tougher and slower to die by the head.

#include <memory>

#include "engine/anim/scene_copy.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/nav/navigation_agent_3d.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "scenes/scenes.h"
#include "scripts/mercenary.h"
#include "scripts/mercenary_ai.h"
#include "scripts/mercenary_body.h"

namespace {

constexpr const char* FIGHTER_MODEL = "models/fighter.glb";
constexpr const char* RIFLE_MODEL = "models/weapons/rifle_display_plus_z.glb";
constexpr float BODY_RADIUS = 0.35f;
constexpr float BODY_HEIGHT = 1.8f;  // caps included
constexpr float AGENT_RADIUS = 0.45f;
constexpr float AGENT_HEIGHT = 1.9f;
constexpr float PATH_DESIRED_DISTANCE = 0.5f;

struct Kind {
  const char* root_name;
  const char* display_name;
  double max_health;
  double head_multiplier;
  bool juggernaut;
};
constexpr Kind MERCENARY{"Mercenary", "Наёмник", 100.0, 2.0, false};
constexpr Kind JUGGERNAUT{"Juggernaut", "Джаггернаут", 2000.0, 1.5, true};
constexpr const char* DEATH_SOUND = "merc_death";

std::unique_ptr<eng::Node> build_mercenary(const Kind& kind, const eng::SceneRegistry& scenes) {
  auto merc = std::make_unique<Mercenary>(kind.root_name);
  merc->display_name = kind.display_name;
  merc->death_sound = DEATH_SOUND;
  merc->max_health = static_cast<float>(kind.max_health);
  merc->head_multiplier = static_cast<float>(kind.head_multiplier);

  auto* model = merc->add_child(std::make_unique<MercenaryBody>("Model"));
  model->model_scene = scenes.get(FIGHTER_MODEL);
  model->rifle_scene = scenes.get(RIFLE_MODEL);
  model->armored = kind.juggernaut;

  auto* body = merc->add_child(std::make_unique<eng::AnimatableBody3D>("Body"));
  body->set_collision_layer(2);
  body->set_collision_mask(0);
  auto* capsule = body->add_child(std::make_unique<eng::CollisionShape3D>("Capsule"));
  capsule->set_shape(eng::make_ref<eng::CapsuleShape3D>(BODY_RADIUS, BODY_HEIGHT));
  capsule->set_position({0.0f, BODY_HEIGHT / 2.0f, 0.0f});

  auto* agent = merc->add_child(std::make_unique<eng::NavigationAgent3D>("Agent"));
  agent->avoidance_enabled = true;
  agent->radius = AGENT_RADIUS;
  agent->height = AGENT_HEIGHT;
  agent->path_desired_distance = PATH_DESIRED_DISTANCE;

  auto* ai = merc->add_child(std::make_unique<MercenaryAI>("AI"));
  ai->juggernaut = kind.juggernaut;
  return merc;
}

void add(eng::SceneRegistry& scenes, const char* path, const Kind& kind) {
  scenes.add(path, [&scenes, &kind] { return build_mercenary(kind, scenes); },
             {{"display_name", kind.display_name},
              {"head_multiplier", kind.head_multiplier},
              {"death_sound", DEATH_SOUND},
              {"max_health", kind.max_health}});
}

}  // namespace

void register_mercenary_scenes(eng::SceneRegistry& scenes) {
  for (const char* model : {FIGHTER_MODEL, RIFLE_MODEL})
    if (!scenes.has(model)) eng::register_model_scene(scenes, model);
  add(scenes, "scenes/enemies/mercenary", MERCENARY);
  add(scenes, "scenes/enemies/juggernaut", JUGGERNAUT);
}
