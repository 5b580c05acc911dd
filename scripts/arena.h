#pragma once
// Arena: the root of an arena scene. The main scene holds every arena side by side; the game
// controller shows one at a time and reads from it what a battle and the lobby need. A plain
// contract: lookups with fallbacks, no battle state.
//
//   arena->set_active(true);                       // shown and processing; others false
//   player->set_spawn(arena->get_player_start());
//   Camera3D* view = arena->get_lobby_view("arsenal");   // never null
//   arena->set_object_shadows(/*enabled=*/true, /*double_sided=*/false);
//
// Children by name, all optional: "Map" (its static colliders are what navigation bakes),
// "Sun" (a directional light), "PlayerStart", "EnemySpawns" (markers in child order) and
// "LobbyViews" with the views "Home", "Arsenal", "Settings" and the marker "FighterSpot".
// Missing views and spot are made once, as "_FallbackLobbyView" and "_FallbackFighterSpot".
// While inactive, the arena is hidden and DISABLED: its bodies leave the physics space.
// Main thread only.

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"
#include "engine/scene3d/environment.h"

namespace eng {
class Camera3D;
class DirectionalLight3D;
class GeometryInstance3D;
}  // namespace eng

class Arena : public eng::Node3D {
 public:
  // Lobby section → the name of its view under "LobbyViews".
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> LOBBY_VIEW_NAMES{
      {{"home", "Home"}, {"arsenal", "Arsenal"}, {"settings", "Settings"}}};
  // The meta value that keeps a geometry node's shadow mode as authored.
  static constexpr std::string_view META_CAST_SHADOW = "_scene_cast_shadow";

  explicit Arena(std::string name = "Arena");

  std::string arena_id = "arena";  // the catalogue id: the profile's map key and the record key
  std::string title = "Арена";
  std::string description;
  float enemy_sight_range = 0.0f;          // m, 0 to 300; 0 keeps each enemy's own
  eng::Ref<eng::Environment> environment;  // none keeps the main scene's default

  eng::Node3D* get_map() const;
  eng::DirectionalLight3D* get_sun() const;
  // The world transform of "PlayerStart", else the arena's own.
  eng::Transform3D get_player_start() const;
  // The marker children of "EnemySpawns" in child order; empty without it.
  std::vector<eng::Node3D*> get_enemy_spawn_points() const;
  // Shown and processing (inherited), or hidden and DISABLED.
  void set_active(bool active);
  // The view of a lobby section ("Home" for an unknown one), else "Home", else the fallback
  // view made from the player start. Never null.
  eng::Camera3D* get_lobby_view(std::string_view section);
  // "LobbyViews/FighterSpot", else the fallback spot before the home view. Never null.
  eng::Node3D* get_fighter_spot();
  // Every geometry node below the arena, also those added later (a reloaded map): authored
  // shadow-less geometry never casts; otherwise off when not enabled, double-sided where it
  // was authored plainly on and double-sided casting is asked for, else as authored.
  void set_object_shadows(bool enabled, bool double_sided = false);

 protected:
  void _enter_tree() override;
  void _exit_tree() override;

 private:
  eng::Camera3D* _fallback_lobby_view();
  void _apply_shadows(eng::GeometryInstance3D& geometry) const;
  void _on_node_added(eng::Node* node);

  bool _shadows_applied = false;
  bool _shadows_enabled = true;
  bool _shadows_double_sided = false;
  eng::ConnectionId _node_added_connection = 0;
};
