#pragma once
// The game's scenes by path. Both apps call register_scenes once at start-up, before the
// first scene is instanced; each scene file adds its builders through its own function here.
//
//   register_scenes(eng::SceneRegistry::global());
//   auto main = eng::SceneRegistry::global().instantiate("scenes/main");

namespace eng {
class SceneRegistry;
}

// Every scene of the game.
void register_scenes(eng::SceneRegistry& scenes);

// scenes/main: the client's main scene.
void register_main_scene(eng::SceneRegistry& scenes);

// scenes/arenas/tarven and scenes/arenas/warehouse, with their map files as model scenes.
void register_tarven_scene(eng::SceneRegistry& scenes);
void register_warehouse_scene(eng::SceneRegistry& scenes);

// scenes/player: the player's fighter with its cameras, view model and weapon slots.
void register_player_scene(eng::SceneRegistry& scenes);

// scenes/enemies/robot: the robot enemy, with the model file as a model scene.
void register_robot_scene(eng::SceneRegistry& scenes);

// scenes/enemies/mercenary and scenes/enemies/juggernaut: the soldier enemies, with the fighter
// and the display rifle as model scenes.
void register_mercenary_scenes(eng::SceneRegistry& scenes);

// scenes/pickups/health and scenes/pickups/ammo: the loot, with their model files as model
// scenes.
void register_pickup_scenes(eng::SceneRegistry& scenes);

// scenes/effects/enemy_bolt: the robot's energy bolt, with its model file as a model scene.
void register_enemy_bolt_scene(eng::SceneRegistry& scenes);

// scenes/effects/explosion (a grenade blast's look) and scenes/effects/impact_sparks (a hit's
// burst of sparks).
void register_explosion_scene(eng::SceneRegistry& scenes);
void register_impact_sparks_scene(eng::SceneRegistry& scenes);

// scenes/effects/bullet_hole: the decal a shot leaves on a world surface.
void register_bullet_hole_scene(eng::SceneRegistry& scenes);

// scenes/hud: the battle HUD (root Hud) with every widget it drives.
void register_hud_scene(eng::SceneRegistry& scenes);

// scenes/death_screen and scenes/pause_menu: the result screen (root DeathScreen) and the pause
// menu (root PauseMenu).
void register_death_screen_scene(eng::SceneRegistry& scenes);
void register_pause_menu_scene(eng::SceneRegistry& scenes);

// scenes/lobby_fighter and scenes/weapon_stand: the lobby's posed fighter and weapon stand.
void register_lobby_fighter_scene(eng::SceneRegistry& scenes);
void register_weapon_stand_scene(eng::SceneRegistry& scenes);

// scenes/lobby (root Lobby: the lobby's interface layer) and scenes/settings_window (root
// SettingsWindow, the modal form; the lobby embeds another instance).
void register_lobby_scene(eng::SceneRegistry& scenes);
void register_settings_window_scene(eng::SceneRegistry& scenes);

// scenes/net/server: the dedicated server (root NetServer).
void register_net_server_scene(eng::SceneRegistry& scenes);

// scenes/net/fighter: a remote fighter of a network match (root NetFighter), with the fighter
// and the display rifle as model scenes.
void register_net_fighter_scene(eng::SceneRegistry& scenes);
