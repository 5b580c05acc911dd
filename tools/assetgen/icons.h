#pragma once
// Weapon icons for the HUD slots, the kill feed and the arsenal: white silhouettes on a clear
// background (the interface tints them), the guns drawn from their display models' sides
// with the muzzle to the right, roughly 4:1 (rifle, shotgun), 2:1 (pistol) and 1:1.2 (grenade).

#include <vector>

#include "tools/assetgen/effect_textures.h"

namespace assetgen {

std::vector<TextureAsset> build_weapon_icons();

}  // namespace assetgen
