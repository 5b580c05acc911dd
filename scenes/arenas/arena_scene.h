#pragma once
// What the arena scenes share: an Arena root named by its room (NetProtocol::ROOMS), its "Map"
// loader and the markers copied from the map file.
//
//   auto arena = build_arena_scene({.node_name = "Tarven", .room = "tarven", ...});
//   arena->add_child(make_sun(...));
//
// The markers ("PlayerStart", "EnemySpawns/Spawn01".., "LobbyViews/Home", "Arsenal",
// "Settings" as lobby views, "LobbyViews/FighterSpot") are read from the map's "Markers", and
// under a roof the lights' places "HallLights/Light01".. from beside them, once per run and
// per file, so every later instance (the server's rooms) reads nothing. Positions are scaled
// to metres; the order is the file's.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/environment.h"
#include "engine/scene3d/light_3d.h"
#include "scripts/arena.h"

// The lights an arena scene hangs at its map's "HallLights" markers: omni lights without
// shadows (so a hall's lights fit the renderer's lights per object).
struct HallLightLook {
  eng::Color color;  // sRGB
  float energy = 1.0f;
  float range = 5.0f;  // m
  float attenuation = 1.0f;
};

struct ArenaSceneSpec {
  std::string_view node_name;  // the root's name
  std::string_view room;       // the arena id, a room of NetProtocol::ROOMS (its title too)
  std::string_view map_path;
  std::string_view description;
  eng::Ref<eng::Environment> environment;
  float lobby_view_fov = 55.0f;
  // Lights at the "HallLights" markers; without it they stay plain markers.
  std::optional<HallLightLook> hall_light;
};

// The arena's scale of its map files (1/11 m units).
inline constexpr float ARENA_MAP_SCALE = 11.0f;

// The root with its id, title, description and environment, "Map" and the markers.
std::unique_ptr<Arena> build_arena_scene(const ArenaSceneSpec& spec);

// Registers the scene `path` built by `builder`, its root's id, title and description
// readable unbuilt, and the arena's map file as a model scene.
void register_arena_scene(eng::SceneRegistry& scenes, std::string_view room,
                          std::string_view description, std::string_view map_path,
                          eng::PackedScene::Builder builder);

// A sun shining along `direction` with shadows.
std::unique_ptr<eng::DirectionalLight3D> make_sun(const eng::Vector3& direction,
                                                  const eng::Color& color, float energy);
