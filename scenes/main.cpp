// scenes/main: the client's main scene. Its root "Main" gathers the game's parts as they
// are built.

#include <memory>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/scene3d/environment.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/arena_navigation.h"
#include "scripts/audio/game_audio.h"
#include "scripts/lobby_camera.h"
#include "scripts/lobby_fighter.h"
#include "scripts/weapon_stand.h"

namespace {

// ---- arenas, sun, environment and navigation

// "Arenas" with every arena scene, side by side (each map is centred at the origin).
void add_arenas(eng::Node& main) {
  auto* arenas = main.add_child(std::make_unique<eng::Node3D>("Arenas"));
  for (const char* path : {"scenes/arenas/tarven", "scenes/arenas/warehouse"})
    if (std::unique_ptr<eng::Node> arena = eng::SceneRegistry::global().instantiate(path))
      arenas->add_child(std::move(arena));
}

// The main scene's own sun and environment, for an arena that brings none.
void add_sun_and_environment(eng::Node& main) {
  auto* sun = main.add_child(std::make_unique<eng::DirectionalLight3D>("Sun"));
  sun->set_basis(eng::basis_looking_at(glm::normalize(eng::Vector3(0.4f, -0.8f, 0.45f))));
  sun->shadow_enabled = true;
  auto* holder = main.add_child(std::make_unique<eng::WorldEnvironment>("WorldEnvironment"));
  auto environment = eng::make_ref<eng::Environment>();
  environment->background_mode = eng::Environment::Background::Sky;
  environment->sky = eng::make_ref<eng::Sky>();
  environment->ambient_light_source = eng::Environment::AmbientSource::Sky;
  environment->tonemap_mode = eng::Environment::Tonemapper::Filmic;
  holder->environment = environment;
}

void add_navigation(eng::Node& main) {
  main.add_child(std::make_unique<ArenaNavigation>("Navigation"));
}

// ---- the lobby's 3D world: its camera, the posed fighter and the weapon stand

void add_lobby(eng::Node& main) {
  main.add_child(std::make_unique<LobbyCamera>("LobbyCamera"));
  for (const char* path : {"scenes/lobby_fighter", "scenes/weapon_stand"})
    if (std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate(path))
      main.add_child(std::move(node));
}

// Until the game controller takes this over: what it sets at start (the camera keeps its
// flights clear of the fighter and holds still while the fighter or the stand is dragged;
// the fighter looks at the camera) and what it places when an arena becomes active.
void place_lobby(eng::Node& main, Arena& active) {
  auto* camera = main.get_node_as<LobbyCamera>("LobbyCamera");
  auto* fighter = main.get_node_as<LobbyFighter>("LobbyFighter");
  auto* stand = main.get_node_as<WeaponStand>("WeaponStand");
  if (camera == nullptr || fighter == nullptr || stand == nullptr) return;
  camera->lobby_fighter = fighter;
  camera->weapon_stand = stand;
  const eng::Weak<Arena> weak(&active);
  main.ready.connect(&main, [weak, camera, fighter, stand] {
    Arena* arena = weak.get();
    if (arena == nullptr) return;
    fighter->set_look_target(camera);
    camera->jump_to_view(arena->get_lobby_view("home"));
    stand->place_in_view(arena->get_lobby_view("arsenal"));
    fighter->place_at(arena->get_fighter_spot(), arena->get_lobby_view("home"));
  });
}

// Until the game controller takes this over: the first arena is active, as the controller's
// activation makes it (only it shown and processing, the main sun hidden behind the arena's,
// the arena's environment), and its navigation is baked once the region is in the tree.
void activate_first_arena(eng::Node& main) {
  std::vector<Arena*> arenas;
  if (const eng::Node* holder = main.get_node("Arenas"))
    for (eng::Node* child : holder->get_children())
      if (auto* arena = dynamic_cast<Arena*>(child)) arenas.push_back(arena);
  if (arenas.empty()) return;
  Arena* active = arenas.front();
  for (Arena* arena : arenas) arena->set_active(arena == active);
  if (auto* sun = main.get_node_as<eng::DirectionalLight3D>("Sun"))
    sun->set_visible(active->get_sun() == nullptr);
  if (auto* holder = main.get_node_as<eng::WorldEnvironment>("WorldEnvironment"))
    if (active->environment) holder->environment = active->environment;
  place_lobby(main, *active);
  if (auto* navigation = main.get_node_as<ArenaNavigation>("Navigation")) {
    const eng::Weak<Arena> weak(active);
    navigation->ready.connect(navigation, [navigation, weak] {
      if (Arena* arena = weak.get()) navigation->build_for(arena->get_map());
    });
  }
}

std::unique_ptr<eng::Node> build_main() {
  auto main = std::make_unique<eng::Node>("Main");
  add_arenas(*main);
  add_sun_and_environment(*main);
  add_navigation(*main);
  add_lobby(*main);
  activate_first_arena(*main);
  // The sound node starts the sound generation and puts the limiter on "Master".
  main->add_child(std::make_unique<GameAudio>("GameAudio"));
  return main;
}

}  // namespace

void register_main_scene(eng::SceneRegistry& scenes) { scenes.add("scenes/main", build_main); }
