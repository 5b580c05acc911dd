// scenes/player: the player's fighter. The root "Player" is a character body on collision
// layer 2 that meets layers 1 and 2; "CollisionShape" holds the standing capsule (1.8 m with
// its caps, radius 0.4, centred 0.9 m up); "Head" (placed in world space by the player, never
// interpolated) carries the first-person camera "Camera" (75°, near 0.05), whose child
// "ViewModel" carries the weapons' first-person models; "Weapons" holds the weapon slots;
// "ThirdPersonCamera" is the camera of the third-person and death views; "Body" is the player's
// full body, the generated fighter (read once, copied for every player). The guns and their
// views come from scenes/player_guns, the hand grenade after them from scenes/player_grenade.

#include <memory>

#include "engine/anim/scene_copy.h"
#include "engine/core/node.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "scenes/player_grenade.h"
#include "scenes/player_guns.h"
#include "scenes/scenes.h"
#include "scripts/player.h"
#include "scripts/player_body.h"
#include "scripts/viewmodel.h"
#include "scripts/weapon_slots.h"

namespace {

constexpr float CAPSULE_HEIGHT = 1.8f;
constexpr float CAPSULE_RADIUS = 0.4f;
constexpr const char* FIGHTER_MODEL = "models/fighter.glb";

std::unique_ptr<eng::Node> build_player(const eng::Ref<eng::PackedScene>& fighter,
                                        const PlayerGunScenes& guns,
                                        const PlayerGrenadeScenes& grenade) {
  auto player = std::make_unique<Player>("Player");
  player->set_collision_layer(2);
  player->set_collision_mask(3);

  auto* shape = player->add_child(std::make_unique<eng::CollisionShape3D>("CollisionShape"));
  shape->set_shape(eng::make_ref<eng::CapsuleShape3D>(CAPSULE_RADIUS, CAPSULE_HEIGHT));
  shape->set_position({0.0f, CAPSULE_HEIGHT / 2.0f, 0.0f});

  auto* head = player->add_child(std::make_unique<eng::Node3D>("Head"));
  head->set_position({0.0f, player->eye_height, 0.0f});
  auto* camera = head->add_child(std::make_unique<eng::Camera3D>("Camera"));
  camera->fov = 75.0f;
  camera->near = 0.05f;
  auto* viewmodel = camera->add_child(std::make_unique<Viewmodel>());

  auto* slots = player->add_child(std::make_unique<WeaponSlots>());
  slots->viewmodel = viewmodel;
  player->weapons = slots;
  add_player_guns(*slots, *camera, *viewmodel, guns);
  add_player_grenade(*slots, *camera, *viewmodel, grenade);

  auto* third = player->add_child(std::make_unique<eng::Camera3D>("ThirdPersonCamera"));
  third->fov = 75.0f;
  third->near = 0.05f;
  third->auto_current = false;
  player->third_person_camera = third;

  auto body = std::make_unique<PlayerBody>("Body");
  body->model_scene = fighter;
  player->player_body = player->add_child(std::move(body));
  return player;
}

}  // namespace

void register_player_scene(eng::SceneRegistry& scenes) {
  eng::Ref<eng::PackedScene> fighter = scenes.get(FIGHTER_MODEL);
  if (!fighter) fighter = eng::register_model_scene(scenes, FIGHTER_MODEL);
  const PlayerGunScenes guns = register_player_gun_scenes(scenes);
  const PlayerGrenadeScenes grenade = register_player_grenade_scenes(scenes);
  scenes.add("scenes/player",
             [fighter, guns, grenade] { return build_player(fighter, guns, grenade); });
}
