#pragma once
// The guns: the first-person pistol and shotgun with their moving parts, the shell, and the
// display models (meshes only) that the bodies, the lobby and the weapon stand hold.
//
// Guns are built in metres with the barrel along -Z, +Y up, and the right hand's grip point
// at the origin. Display models are the same meshes in their own units: the bodies scale a
// display model to the gun's carried length (fit factor k = length / depth), and the hold
// tables are written in display units, so each depth is chosen for the hands to reach.

#include "tools/assetgen/model.h"

namespace assetgen {

// Carried lengths (metres) and fit factors of the display models.
struct GunFit {
  float length;  // what the bodies scale the model to
  float k;       // length / display depth
};
inline constexpr GunFit kRifleFit{0.94f, 0.75f};
inline constexpr GunFit kPistolFit{0.27f, 1.0f};
inline constexpr GunFit kShotgunFit{0.62f, 0.9f};

// First-person models (metres). The rifle's first-person model is part of the arms rig.
ModelNode build_rifle();    // meshes only; the arms rig and the display models use it
ModelNode build_pistol();   // Frame, Slide, Hammer, Trigger, Magazine, Muzzle
ModelNode build_shotgun();  // Stock, Receiver, Barrels{Chamber_R/L, Muzzle_R/L}, Lever, triggers
ModelNode build_shotgun_shell();  // origin at the base, body along -Z

// The rifle's line of sight in its own frame: at the rear sight, -Z through the front sight,
// +Y up. The pistol and the shotgun carry theirs as a child "Sight".
Transform3D rifle_sight();

// A meshes-only copy in display units (metres × 1/k); `plus_z` turns it to face +Z, as the
// bodies' rifle model must (they turn it back by half a turn).
ModelNode display_model(const ModelNode& gun, const GunFit& fit, bool plus_z = false);

}  // namespace assetgen
