#pragma once
// The arena maps: "tarven" (a village square under open sky) and "warehouse" (a roofed
// hall). Both have a floor, perimeter walls, cover, a second level reached by a ramp and by
// box stairs within the navigation limits (climb 0.4 m, slope 46°), roofs that no path
// reaches, meshes whose names the collision exclusion can match ("Foliage_..."), and four
// alpha-blended materials for the loader's transparency repair (an opaque texture, a 70 %
// and a 20 % transparent texture, a translucent colour).
//
// Each map is built from solids (`MapPiece`, metres) merged into one mesh per part, every
// surface textured at the same texel size (map_textures.h). Solids that meet overlap or
// stop short, so no two share a plane (map_geometry.h checks it).
//
// Model units are 1/11 m: the map loader scales the model by 11. A node "Markers" holds
// empties laid out like an arena's children: "PlayerStart", "EnemySpawns/SpawnNN",
// "LobbyViews/Home|Arsenal|Settings" (cameras looking along -Z), "LobbyViews/FighterSpot".
// Under a roof, empties "HallLights/LightNN" beside "Markers" say where the arena's scene
// places its lamps' lights.

#include <vector>

#include "tools/assetgen/map_geometry.h"
#include "tools/assetgen/model.h"

namespace assetgen {

class AssetOutput;

inline constexpr float kMapScale = 11.0f;  // metres per model unit

enum class Arena { Tarven, Warehouse };
inline constexpr Arena kArenas[] = {Arena::Tarven, Arena::Warehouse};
const char* arena_name(Arena arena);

// Every solid of the map, in metres, as `build_arena_map` merges them.
std::vector<MapPiece> arena_pieces(Arena arena);
// Where the hall lights stand (metres), empty under open sky. Their colour and reach are
// `kHallLight`.
std::vector<Vector3> arena_hall_lights(Arena arena);

// What a hall light is: omni, no shadow, so six of them light every object in the hall
// within the renderer's eight lights an object.
struct HallLight {
  float colour[3];  // sRGB
  float energy;
  float range;        // metres
  float attenuation;  // the omni light's distance curve
};
inline constexpr HallLight kHallLight = {{1.0f, 0.93f, 0.82f}, 6.0f, 20.0f, 1.0f};

ModelNode build_arena_map(Arena arena);
// Writes "maps/tarven.glb", "maps/maps.glb" (the map loader's default: tarven again) and
// "maps/warehouse.glb", the maps encoded side by side.
void write_arena_maps(AssetOutput& out);
ModelNode build_tarven_map();
ModelNode build_warehouse_map();

}  // namespace assetgen
