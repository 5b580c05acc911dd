// scenes/arenas/warehouse: the covered hall, a grey day outside its windows, lit by the hall
// lights under its roof.

#include <memory>

#include "engine/core/math.h"
#include "engine/scene3d/environment.h"
#include "scenes/arenas/arena_scene.h"
#include "scenes/scenes.h"

namespace {

// Goes into the scene's properties and into the built arena alike, so a change here reaches both.
constexpr std::string_view DESCRIPTION =
    "Крытый складской зал: стеллажи и контейнеры, антресоль вдоль северной стены с пандусом и "
    "лестницей, сетчатая клетка в западном углу.";
constexpr std::string_view MAP_PATH = "maps/warehouse.glb";
// The lamps' light under the roof beams, as the map's look gives it.
constexpr HallLightLook HALL_LIGHT{
    .color = {1.0f, 0.93f, 0.82f, 1.0f}, .energy = 6.0f, .range = 20.0f, .attenuation = 1.0f};

// The sky is still the background although the hall is roofed, since it shows through the windows.
// Each call returns its own objects.
eng::Ref<eng::Environment> hall() {
  auto sky = eng::make_ref<eng::Sky>();
  sky->sky_top_color = {0.46f, 0.50f, 0.56f, 1.0f};
  sky->sky_horizon_color = {0.66f, 0.68f, 0.70f, 1.0f};
  sky->ground_bottom_color = {0.20f, 0.19f, 0.18f, 1.0f};
  sky->ground_horizon_color = {0.55f, 0.56f, 0.57f, 1.0f};
  auto environment = eng::make_ref<eng::Environment>();
  environment->background_mode = eng::Environment::Background::Sky;
  environment->sky = sky;
  // Unlike tarven, which takes its ambient light from the sky, the hall uses a fixed grey-blue
  // colour as the source, with the sky's contribution set to 0.3.
  environment->ambient_light_source = eng::Environment::AmbientSource::Color;
  environment->ambient_light_color = {0.42f, 0.44f, 0.48f, 1.0f};
  environment->ambient_light_energy = 0.7f;
  environment->ambient_light_sky_contribution = 0.3f;
  environment->tonemap_mode = eng::Environment::Tonemapper::Filmic;
  environment->fog_enabled = true;
  environment->fog_light_color = {0.45f, 0.47f, 0.50f, 1.0f};
  environment->fog_density = 0.002f;
  return environment;
}

// Passing HALL_LIGHT turns each marker under the map's "HallLights" into a shadowless omni light
// with a 20 m range. The number and places of the lamps follow the map file, so adding one needs
// no change here.
std::unique_ptr<eng::Node> build_warehouse() {
  std::unique_ptr<Arena> arena = build_arena_scene({.node_name = "Warehouse",
                                                    .room = "warehouse",
                                                    .map_path = MAP_PATH,
                                                    .description = DESCRIPTION,
                                                    .environment = hall(),
                                                    .hall_light = HALL_LIGHT});
  // Cooler and about half as strong as tarven's sun, 0.7 against 1.3, which leaves the warm lamps
  // to stand out.
  arena->add_child(make_sun({-0.35f, -0.8f, 0.5f}, {0.82f, 0.87f, 1.0f, 1.0f}, 0.7f));
  // add_child put the sun behind the markers; this moves it to second place, after "Map", and has
  // to follow the add because it finds the node by name.
  arena->move_child(arena->get_node("Sun"), 1);
  return arena;
}

}  // namespace

void register_warehouse_scene(eng::SceneRegistry& scenes) {
  register_arena_scene(scenes, "warehouse", DESCRIPTION, MAP_PATH, build_warehouse);
}
