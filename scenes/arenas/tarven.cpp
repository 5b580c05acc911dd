// scenes/arenas/tarven: the village square under open sky, an afternoon sun over it.

#include <memory>

#include "engine/core/math.h"
#include "engine/scene3d/environment.h"
#include "scenes/arenas/arena_scene.h"
#include "scenes/scenes.h"

namespace {

// Used both for the registered property and for the built arena, so the text is the same before
// and after building.
constexpr std::string_view DESCRIPTION =
    "Деревенская площадь под открытым небом: дома с плоскими крышами, платформа в центре с "
    "пандусом и лестницей, помост вдоль южной стены, ящики и низкие стены для укрытия.";
// Registration and building must use the same path: it is the key for the map's model scene and
// for the cached markers.
constexpr std::string_view MAP_PATH = "maps/tarven.glb";

// Each call makes a new sky and environment, so arenas built side by side do not share them.
eng::Ref<eng::Environment> afternoon() {
  auto sky = eng::make_ref<eng::Sky>();
  sky->sky_top_color = {0.30f, 0.48f, 0.76f, 1.0f};
  sky->sky_horizon_color = {0.70f, 0.77f, 0.85f, 1.0f};
  sky->ground_bottom_color = {0.24f, 0.21f, 0.17f, 1.0f};
  sky->ground_horizon_color = {0.62f, 0.64f, 0.64f, 1.0f};
  auto environment = eng::make_ref<eng::Environment>();
  environment->background_mode = eng::Environment::Background::Sky;
  environment->sky = sky;
  environment->ambient_light_source = eng::Environment::AmbientSource::Sky;
  environment->ambient_light_energy = 0.8f;
  environment->tonemap_mode = eng::Environment::Tonemapper::Filmic;
  environment->fog_enabled = true;
  // Nearly the sky's horizon colour, so distant walls fade towards the horizon without a visible
  // edge.
  environment->fog_light_color = {0.70f, 0.76f, 0.84f, 1.0f};
  environment->fog_density = 0.003f;
  return environment;
}

std::unique_ptr<eng::Node> build_tarven() {
  // No hall_light is given, as the square is open to the sky, and the lobby views keep the default
  // 55 degree field of view.
  std::unique_ptr<Arena> arena = build_arena_scene({.node_name = "Tarven",
                                                    .room = "tarven",
                                                    .map_path = MAP_PATH,
                                                    .description = DESCRIPTION,
                                                    .environment = afternoon()});
  arena->add_child(make_sun({0.45f, -0.75f, 0.48f}, {1.0f, 0.95f, 0.86f, 1.0f}, 1.3f));
  // The sun comes second, after the map, as in every arena.
  arena->move_child(arena->get_node("Sun"), 1);
  return arena;
}

}  // namespace

// Only stores the builder; the map and markers are not built here. The room id must match the one
// in build_tarven.
void register_tarven_scene(eng::SceneRegistry& scenes) {
  register_arena_scene(scenes, "tarven", DESCRIPTION, MAP_PATH, build_tarven);
}
