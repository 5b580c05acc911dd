#pragma once
// The player's hand grenade in scenes/player: "Grenade" under the weapon slots, after the guns,
// with its first-person view "GrenadeView" under the view model. The view holds an instance of
// the arms rig (models/arms.glb) as "Arms" (its rifle hidden), "Holder" (where the held
// grenade goes, with the right hand's grip "RightHand" under it), "LeftHand" beside it and the
// elbow poles "RightPole" and "LeftPole", placed as the generator's grenade view place gives
// them (tools/assetgen/README.md, "First-person placement"). Its blast is
// scenes/effects/explosion; its name, icon and counts are set here.
//
//   const PlayerGrenadeScenes grenade = register_player_grenade_scenes(scenes);  // at start-up
//   add_player_grenade(*slots, *camera, *viewmodel, grenade);    // after add_player_guns
//
// Main thread only.

#include "engine/core/object.h"
#include "engine/core/scene_registry.h"

namespace eng {
class Camera3D;
}

class Viewmodel;
class WeaponSlots;

struct PlayerGrenadeScenes {
  eng::Ref<eng::PackedScene> arms;
  eng::Ref<eng::PackedScene> explosion;
};

// Registers the arms rig's file and the explosion's scene when they are missing.
PlayerGrenadeScenes register_player_grenade_scenes(eng::SceneRegistry& scenes);

void add_player_grenade(WeaponSlots& slots, eng::Camera3D& camera, Viewmodel& viewmodel,
                        const PlayerGrenadeScenes& scenes);
