// scenes/main: the client's main scene. Its root "Main" gathers the game's parts as they
// are built.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/node.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/core/task.h"
#include "engine/scene3d/environment.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/world_environment.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/arena_navigation.h"
#include "scripts/audio/game_audio.h"
#include "scripts/lobby.h"
#include "scripts/lobby_camera.h"
#include "scripts/lobby_fighter.h"
#include "scripts/lobby_network.h"
#include "scripts/player_profile.h"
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

// ---- the lobby: its interface layer, its camera, the posed fighter and the weapon stand

void add_lobby(eng::Node& main) {
  main.add_child(std::make_unique<LobbyCamera>("LobbyCamera"));
  for (const char* path : {"scenes/lobby_fighter", "scenes/weapon_stand", "scenes/lobby"})
    if (std::unique_ptr<eng::Node> node = eng::SceneRegistry::global().instantiate(path))
      main.add_child(std::move(node));
}

std::vector<Arena*> arenas_of(const eng::Node& main) {
  std::vector<Arena*> arenas;
  if (const eng::Node* holder = main.get_node("Arenas"))
    for (eng::Node* child : holder->get_children())
      if (auto* arena = dynamic_cast<Arena*>(child)) arenas.push_back(arena);
  return arenas;
}

// Until the game controller takes this over: what it sets at start (the camera keeps its
// flights clear of the fighter and holds still while the fighter or the stand is dragged;
// the fighter looks at the camera) and what activating an arena does: only it shown and
// processing, the main sun hidden behind the arena's, the arena's environment, the lobby's
// camera, stand and fighter placed in its views.
void activate(eng::Node& main, Arena& active) {
  for (Arena* arena : arenas_of(main)) arena->set_active(arena == &active);
  if (auto* sun = main.get_node_as<eng::DirectionalLight3D>("Sun"))
    sun->set_visible(active.get_sun() == nullptr);
  if (auto* holder = main.get_node_as<eng::WorldEnvironment>("WorldEnvironment"))
    if (active.environment) holder->environment = active.environment;
  auto* camera = main.get_node_as<LobbyCamera>("LobbyCamera");
  auto* fighter = main.get_node_as<LobbyFighter>("LobbyFighter");
  auto* stand = main.get_node_as<WeaponStand>("WeaponStand");
  auto* lobby = main.get_node_as<Lobby>("Lobby");
  if (camera == nullptr || fighter == nullptr || stand == nullptr) return;
  camera->jump_to_view(active.get_lobby_view(lobby ? lobby->get_section() : "home"));
  stand->place_in_view(active.get_lobby_view("arsenal"));
  fighter->place_at(active.get_fighter_spot(), active.get_lobby_view("home"));
}

Arena* arena_by_id(const eng::Node& main, std::string_view id) {
  for (Arena* arena : arenas_of(main))
    if (arena->arena_id == id) return arena;
  return nullptr;
}

// The section's flight, then (still in that section) the view is reached.
eng::Task<> fly_to_section(eng::Weak<LobbyCamera> camera, eng::Weak<Lobby> lobby,
                           eng::Weak<Arena> arena, std::string section) {
  if (!camera || !lobby || !arena) co_return;
  co_await camera->go_to_view(arena->get_lobby_view(section));
  if (Lobby* l = lobby.get(); l && l->get_section() == section) l->on_view_reached(section);
}

// Until the game controller takes this over: a lobby that nobody set up by the end of the
// first frame is set up with the profile from profile.cfg, the arenas, the fighter, the stand
// and the network service, and opened; its map and section changes are answered.
void open_lobby_unless_set_up(eng::Node& main) {
  auto* lobby = main.get_node_as<Lobby>("Lobby");
  if (lobby == nullptr || lobby->is_set_up() || main.get_tree() == nullptr) return;
  auto profile = eng::make_ref<PlayerProfile>();
  profile->load_from_disk();
  std::vector<eng::Node*> arenas;
  for (Arena* arena : arenas_of(main)) arenas.push_back(arena);
  if (arenas.empty()) return;
  Arena* active = arena_by_id(main, profile->map_id);
  if (active == nullptr) active = static_cast<Arena*>(arenas.front());
  profile->map_id = active->arena_id;
  activate(main, *active);
  lobby->fighter = main.get_node_as<LobbyFighter>("LobbyFighter");
  lobby->weapon_stand = main.get_node_as<WeaponStand>("WeaponStand");
  if (eng::Node* net = main.get_tree()->get_root()->get_node("Net"))
    lobby->set_network(dynamic_cast<LobbyNetwork*>(net));
  const eng::Weak<eng::Node> weak_main(&main);
  lobby->map_selected.connect(lobby, [weak_main, profile](const std::string& id) {
    eng::Node* m = weak_main.get();
    Arena* arena = m ? arena_by_id(*m, id) : nullptr;
    if (arena == nullptr) return;
    profile->map_id = id;
    activate(*m, *arena);
    profile->save_to_disk();
  });
  lobby->section_changed.connect(lobby, [weak_main, lobby, profile](const std::string& section) {
    eng::Node* m = weak_main.get();
    if (m == nullptr) return;
    fly_to_section(m->get_node_as<LobbyCamera>("LobbyCamera"), lobby,
                   arena_by_id(*m, profile->map_id), section);
  });
  lobby->setup(profile, {}, 2.0f, arenas);
  lobby->open();
}

void place_lobby(eng::Node& main, Arena& active) {
  auto* camera = main.get_node_as<LobbyCamera>("LobbyCamera");
  auto* fighter = main.get_node_as<LobbyFighter>("LobbyFighter");
  auto* stand = main.get_node_as<WeaponStand>("WeaponStand");
  if (camera == nullptr || fighter == nullptr || stand == nullptr) return;
  camera->lobby_fighter = fighter;
  camera->weapon_stand = stand;
  const eng::Weak<Arena> weak(&active);
  eng::Node* root = &main;
  main.ready.connect(&main, [root, weak, fighter] {
    Arena* arena = weak.get();
    if (arena == nullptr) return;
    fighter->set_look_target(root->get_node_as<LobbyCamera>("LobbyCamera"));
    activate(*root, *arena);
    if (eng::SceneTree* tree = root->get_tree())
      tree->call_deferred(root, [root] { open_lobby_unless_set_up(*root); });
  });
}

// Until the game controller takes this over: the first arena is active, and its navigation is
// baked once the region is in the tree.
void activate_first_arena(eng::Node& main) {
  std::vector<Arena*> arenas = arenas_of(main);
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
