#pragma once
// The player's three guns in scenes/player: "Rifle" (the weapon base), "Pistol" and "Shotgun"
// under the weapon slots, each with its first-person view ("RifleView", "PistolView",
// "ShotgunView") under the view model. Every view holds an instance of the arms rig
// (models/arms.glb) as "Arms" and a "Muzzle" with a "Flash" (an additive quad of
// textures/muzzle_flash.png) and a "Light" (an omni light); the pistol and the shotgun views
// also hold their models (models/weapons/pistol.glb, shotgun.glb) as "Pistol" and "Shotgun"
// where the rig's hands reach them. The guns' display models, icons, sound prefixes, names and
// tuning are set here.
//
//   const PlayerGunScenes guns = register_player_gun_scenes(scenes);   // once, at start-up
//   add_player_guns(*slots, *camera, *viewmodel, guns);                // in the player's builder
//
// Main thread only.

#include "engine/core/object.h"
#include "engine/core/scene_registry.h"

namespace eng {
class Camera3D;
}

class Viewmodel;
class WeaponSlots;

// The model files the guns are built from, each read once and copied, the bullet hole and the
// impact sparks.
struct PlayerGunScenes {
  eng::Ref<eng::PackedScene> arms;
  eng::Ref<eng::PackedScene> pistol;
  eng::Ref<eng::PackedScene> shotgun;
  eng::Ref<eng::PackedScene> shell;
  eng::Ref<eng::PackedScene> rifle_display;
  eng::Ref<eng::PackedScene> pistol_display;
  eng::Ref<eng::PackedScene> shotgun_display;
  eng::Ref<eng::PackedScene> bullet_hole;
  eng::Ref<eng::PackedScene> impact;  // sparks where a shot strikes
};

// Registers the model files as scenes by their paths (those not registered yet) and the
// bullet hole and impact sparks scenes when they are missing.
PlayerGunScenes register_player_gun_scenes(eng::SceneRegistry& scenes);

void add_player_guns(WeaponSlots& slots, eng::Camera3D& camera, Viewmodel& viewmodel,
                     const PlayerGunScenes& scenes);
