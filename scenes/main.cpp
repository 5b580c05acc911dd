// scenes/main: the client's main scene. Its root "Main" is the game controller; its children
// are every piece of the game, each wired before it becomes ready and placed after what it
// subscribes to (the player first), since children are ready in order and before the root:
//   Arenas            every arena scene, side by side (each map centred at the origin)
//   Sun, WorldEnvironment   the scene's own sun and sky, for an arena that brings none
//   Navigation        the active arena's navigation mesh
//   Player            scenes/player, with its cameras, view model and weapon slots
//   KillStreak, RankProgress, MatchStats   the battle trackers
//   EnemySpawner, LootSpawner, BattleMode  the offline battle (started by the controller)
//   GameAudio         the sound node: it starts the sound generation
//   LobbyCamera, LobbyFighter, WeaponStand the lobby's 3D world
//   Hud               scenes/hud, with its touch controls
//   NetFeed, NetMatch the client's side of a network match, its fighters from scenes/net/fighter
//   Lobby, PauseMenu, DeathScreen, RotateDeviceHint, StatsOverlay   the screens

#include <memory>
#include <string>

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
#include "scripts/battle_mode.h"
#include "scripts/death_screen.h"
#include "scripts/enemy_spawner.h"
#include "scripts/game.h"
#include "scripts/hud.h"
#include "scripts/kill_streak.h"
#include "scripts/lobby.h"
#include "scripts/lobby_camera.h"
#include "scripts/lobby_fighter.h"
#include "scripts/loot_spawner.h"
#include "scripts/match_stats.h"
#include "scripts/mode_hud.h"
#include "scripts/net/net_feed.h"
#include "scripts/net/net_match.h"
#include "scripts/pause_menu.h"
#include "scripts/player.h"
#include "scripts/rank_progress.h"
#include "scripts/rotate_device_hint.h"
#include "scripts/stats_overlay.h"
#include "scripts/weapon_slots.h"
#include "scripts/weapon_stand.h"

namespace {

// An instance of a registered scene as T, or null (the registry logs a missing scene).
template <class T>
std::unique_ptr<T> instance_of(eng::SceneRegistry& scenes, const char* path) {
  std::unique_ptr<eng::Node> node = scenes.instantiate(path);
  if (dynamic_cast<T*>(node.get()) == nullptr) return nullptr;
  return std::unique_ptr<T>(static_cast<T*>(node.release()));
}

template <class T>
T* add(Game& main, std::unique_ptr<T> node) {
  return node ? main.add_child(std::move(node)) : nullptr;
}

void add_world(eng::SceneRegistry& scenes, Game& main) {
  auto* arenas = main.add_child(std::make_unique<eng::Node3D>("Arenas"));
  for (const char* path : {"scenes/arenas/tarven", "scenes/arenas/warehouse"})
    if (std::unique_ptr<eng::Node> arena = scenes.instantiate(path))
      arenas->add_child(std::move(arena));
  main.arenas = arenas;

  auto* sun = main.add_child(std::make_unique<eng::DirectionalLight3D>("Sun"));
  sun->set_basis(eng::basis_looking_at(glm::normalize(eng::Vector3(0.4f, -0.8f, 0.45f))));
  sun->shadow_enabled = true;
  main.sun = sun;
  auto* holder = main.add_child(std::make_unique<eng::WorldEnvironment>("WorldEnvironment"));
  auto environment = eng::make_ref<eng::Environment>();
  environment->background_mode = eng::Environment::Background::Sky;
  environment->sky = eng::make_ref<eng::Sky>();
  environment->ambient_light_source = eng::Environment::AmbientSource::Sky;
  environment->tonemap_mode = eng::Environment::Tonemapper::Filmic;
  holder->environment = environment;
  main.world_environment = holder;

  main.navigation = main.add_child(std::make_unique<ArenaNavigation>("Navigation"));
}

struct Battle {
  Player* player = nullptr;
  WeaponSlots* slots = nullptr;
  KillStreak* streak = nullptr;
  RankProgress* ranks = nullptr;
  EnemySpawner* enemies = nullptr;
  LootSpawner* loot = nullptr;
  BattleMode* mode = nullptr;
};

Battle add_battle(eng::SceneRegistry& scenes, Game& main) {
  Battle b;
  b.player = add(main, instance_of<Player>(scenes, "scenes/player"));
  b.slots = b.player ? b.player->weapons.get() : nullptr;
  main.player = b.player;

  auto streak = std::make_unique<KillStreak>();
  streak->slots = b.slots;
  b.streak = main.add_child(std::move(streak));
  auto ranks = std::make_unique<RankProgress>();
  ranks->streak = b.streak;
  ranks->profile = main.profile;
  b.ranks = main.add_child(std::move(ranks));
  auto stats = std::make_unique<MatchStats>();
  stats->slots = b.slots;
  stats->streak = b.streak;
  stats->ranks = b.ranks;
  main.match_stats = main.add_child(std::move(stats));
  main.streak = b.streak;
  main.ranks = b.ranks;

  auto enemies = std::make_unique<EnemySpawner>();
  enemies->enemy_scene = scenes.get("scenes/enemies/robot");
  enemies->mercenary_scene = scenes.get("scenes/enemies/mercenary");
  enemies->player = b.player;
  enemies->auto_start = false;  // the controller begins every battle
  b.enemies = main.add_child(std::move(enemies));
  main.enemies = b.enemies;

  auto loot = std::make_unique<LootSpawner>();
  loot->health_scene = scenes.get("scenes/pickups/health");
  loot->ammo_scene = scenes.get("scenes/pickups/ammo");
  loot->enemies = b.enemies;
  loot->player = b.player;
  loot->slots = b.slots;
  b.loot = main.add_child(std::move(loot));

  auto mode = std::make_unique<BattleMode>();
  mode->enemies = b.enemies;
  mode->player = b.player;
  mode->slots = b.slots;
  mode->ranks = b.ranks;
  mode->juggernaut_scene = scenes.get("scenes/enemies/juggernaut");
  b.mode = main.add_child(std::move(mode));
  main.battle_mode = b.mode;

  auto audio = std::make_unique<GameAudio>("GameAudio");
  audio->player = b.player;
  audio->slots = b.slots;
  audio->enemies = b.enemies;
  audio->loot = b.loot;
  main.audio = main.add_child(std::move(audio));
  return b;
}

void add_lobby_world(eng::SceneRegistry& scenes, Game& main) {
  main.lobby_camera = main.add_child(std::make_unique<LobbyCamera>("LobbyCamera"));
  main.lobby_fighter = add(main, instance_of<LobbyFighter>(scenes, "scenes/lobby_fighter"));
  main.weapon_stand = add(main, instance_of<WeaponStand>(scenes, "scenes/weapon_stand"));
}

Hud* add_hud(eng::SceneRegistry& scenes, Game& main, const Battle& b) {
  std::unique_ptr<Hud> hud = instance_of<Hud>(scenes, "scenes/hud");
  if (!hud) return nullptr;
  hud->slots = b.slots;
  hud->player = b.player;
  hud->streak = b.streak;
  hud->ranks = b.ranks;
  hud->enemies = b.enemies;
  hud->loot = b.loot;
  if (auto* panel = hud->get_node_as<ModeHud>("ModeHud")) {
    panel->battle = b.mode;
    panel->enemies = b.enemies;
  }
  Hud* added = main.add_child(std::move(hud));
  main.hud = added;
  return added;
}

void add_network(eng::SceneRegistry& scenes, Game& main, const Battle& b, Hud* hud) {
  auto* feed = main.add_child(std::make_unique<NetFeed>("NetFeed"));
  auto match = std::make_unique<NetMatch>("NetMatch");
  match->player = b.player;
  match->hud = hud;
  match->streak = b.streak;
  match->feed = feed;
  match->fighter_scene = scenes.get("scenes/net/fighter");
  main.net_match = main.add_child(std::move(match));
}

void add_screens(eng::SceneRegistry& scenes, Game& main) {
  if (std::unique_ptr<Lobby> lobby = instance_of<Lobby>(scenes, "scenes/lobby")) {
    lobby->fighter = main.lobby_fighter;
    lobby->weapon_stand = main.weapon_stand;
    main.lobby = main.add_child(std::move(lobby));
  }
  main.pause_menu = add(main, instance_of<PauseMenu>(scenes, "scenes/pause_menu"));
  main.death_screen = add(main, instance_of<DeathScreen>(scenes, "scenes/death_screen"));
  main.rotate_hint = main.add_child(std::make_unique<RotateDeviceHint>());
  main.stats_overlay = main.add_child(std::make_unique<StatsOverlay>());
}

std::unique_ptr<eng::Node> build_main(eng::SceneRegistry& scenes) {
  auto main = std::make_unique<Game>("Main");
  add_world(scenes, *main);
  const Battle battle = add_battle(scenes, *main);
  add_lobby_world(scenes, *main);
  Hud* hud = add_hud(scenes, *main, battle);
  add_network(scenes, *main, battle, hud);
  add_screens(scenes, *main);
  return main;
}

}  // namespace

// The scene's parts come from the registry it is registered in.
void register_main_scene(eng::SceneRegistry& scenes) {
  scenes.add("scenes/main", [&scenes] { return build_main(scenes); });
}
