#pragma once
// The arena maps: "tarven" (a village square under open sky) and "warehouse" (a roofed
// hall). Both have a floor, perimeter walls, cover, a second level reached by a ramp and by
// box stairs within the navigation limits (climb 0.4 m, slope 46°), roofs that no path
// reaches, meshes whose names the collision exclusion can match ("Foliage_..."), and four
// alpha-blended materials for the loader's transparency repair (an opaque texture, a 70 %
// and a 20 % transparent texture, a translucent colour).
//
// Model units are 1/11 m: the map loader scales the model by 11. A node "Markers" holds
// empties laid out like an arena's children: "PlayerStart", "EnemySpawns/SpawnNN",
// "LobbyViews/Home|Arsenal|Settings" (cameras looking along -Z) and "LobbyViews/FighterSpot".

#include "tools/assetgen/model.h"

namespace assetgen {

inline constexpr float kMapScale = 11.0f;  // metres per model unit

ModelNode build_tarven_map();
ModelNode build_warehouse_map();

}  // namespace assetgen
