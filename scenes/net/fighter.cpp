// scenes/net/fighter: a remote fighter of a network match. The root is a NetFighter (the
// mercenary's bone boxes on collision layer 3, its tunables below); "Model" is the network
// body (the generated fighter carrying the four network weapons, its fallback rifle the
// display rifle); "Body" is the capsule on layer 2 that bullets and tracers meet.

#include <memory>

#include "engine/anim/scene_copy.h"
#include "engine/core/scene_registry.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "scenes/scenes.h"
#include "scripts/net/net_fighter.h"
#include "scripts/net/net_fighter_body.h"

namespace {

constexpr const char* FIGHTER_MODEL = "models/fighter.glb";
constexpr const char* RIFLE_MODEL = "models/weapons/rifle_display_plus_z.glb";
constexpr float BODY_RADIUS = 0.35f;
constexpr float BODY_HEIGHT = 1.8f;  // caps included
constexpr double HEALTH = 100.0;
constexpr double HEAD_MULTIPLIER = 2.0;
constexpr double FLINCH_BODY = 0.8;
constexpr double FLINCH_HEAD = 1.3;
constexpr double HITBOX_SCALE = 1.0;
constexpr const char* DEATH_SOUND = "merc_death";

std::unique_ptr<eng::Node> build_fighter(const eng::SceneRegistry& scenes) {
  auto fighter = std::make_unique<NetFighter>("NetFighter");
  fighter->max_health = static_cast<float>(HEALTH);
  fighter->head_multiplier = static_cast<float>(HEAD_MULTIPLIER);
  fighter->flinch_body = static_cast<float>(FLINCH_BODY);
  fighter->flinch_head = static_cast<float>(FLINCH_HEAD);
  fighter->hitbox_scale = static_cast<float>(HITBOX_SCALE);
  fighter->death_sound = DEATH_SOUND;

  auto* model = fighter->add_child(std::make_unique<NetFighterBody>("Model"));
  model->model_scene = scenes.get(FIGHTER_MODEL);
  model->rifle_scene = scenes.get(RIFLE_MODEL);

  auto* body = fighter->add_child(std::make_unique<eng::AnimatableBody3D>("Body"));
  body->set_collision_layer(2);
  body->set_collision_mask(0);
  auto* capsule = body->add_child(std::make_unique<eng::CollisionShape3D>("Capsule"));
  capsule->set_shape(eng::make_ref<eng::CapsuleShape3D>(BODY_RADIUS, BODY_HEIGHT));
  capsule->set_position({0.0f, BODY_HEIGHT / 2.0f, 0.0f});
  return fighter;
}

}  // namespace

void register_net_fighter_scene(eng::SceneRegistry& scenes) {
  for (const char* model : {FIGHTER_MODEL, RIFLE_MODEL})
    if (!scenes.has(model)) eng::register_model_scene(scenes, model);
  scenes.add("scenes/net/fighter", [&scenes] { return build_fighter(scenes); },
             {{"max_health", HEALTH},
              {"head_multiplier", HEAD_MULTIPLIER},
              {"flinch_body", FLINCH_BODY},
              {"flinch_head", FLINCH_HEAD},
              {"hitbox_scale", HITBOX_SCALE},
              {"death_sound", DEATH_SOUND}});
}
