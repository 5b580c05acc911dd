/*
 * Passes one registry through the registration function of each scene group in turn, so that a
 * single call fills it; a scene added to the game reaches both apps only after its function is
 * declared in scenes.h and called here.
 */
#include "scenes/scenes.h"

#include "engine/core/scene_registry.h"

void register_scenes(eng::SceneRegistry& scenes) {
  register_main_scene(scenes);
  register_tarven_scene(scenes);
  register_warehouse_scene(scenes);
  register_bullet_hole_scene(scenes);
  register_player_scene(scenes);
  register_enemy_bolt_scene(scenes);
  register_robot_scene(scenes);
  register_mercenary_scenes(scenes);
  register_pickup_scenes(scenes);
  register_explosion_scene(scenes);
  register_impact_sparks_scene(scenes);
  register_hud_scene(scenes);
  register_death_screen_scene(scenes);
  register_pause_menu_scene(scenes);
  register_net_server_scene(scenes);
  register_lobby_fighter_scene(scenes);
  register_weapon_stand_scene(scenes);
  register_net_fighter_scene(scenes);
  register_settings_window_scene(scenes);
  register_lobby_scene(scenes);
}
