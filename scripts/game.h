#pragma once
// Game: the game controller, the script of the main scene's root. It owns the one
// PlayerProfile for the run, finds its collaborators (set by scenes/main before it becomes
// ready), connects their signals to its handlers, hands the profile to those that edit it,
// activates arenas, applies every setting in one pass, runs the state machine between the
// lobby and a battle (offline and online) and saves the profile at milestones, once per frame
// at most for other changes, and when the window closes. Nothing calls it: everything reaches
// it by signals, and it calls the others.
//
//   auto game = std::make_unique<Game>("Main");
//   game->player = player;  game->enemies = spawner;  game->hud = hud;  game->lobby = lobby;
//   game->lobby_camera = camera;  game->pause_menu = menu;  game->death_screen = result;
//   ... the optional collaborators (arenas, navigation, trackers, battle mode, network match)
//   tree.set_current_scene(std::move(game));   // its start-up runs after every child's
//
// Every wait of a flow is a task that makes the flow's state test when it resumes, so a wait
// that outlived its state ends without effect. Required collaborators (player, spawner, HUD,
// lobby, lobby camera, pause menu, result screen) missing at start-up leave the controller
// idle with a logged error; optional ones are tested before every use. Main thread only.

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/task.h"
#include "engine/core/variant.h"
#include "engine/scene3d/environment.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/render_settings.h"
#include "scripts/net/net_protocol.h"

namespace eng {
class Camera3D;
class InputEvent;
class Node3D;
class WorldEnvironment;
enum class MouseMode : std::uint8_t;
enum class WindowEvent : std::uint8_t;
}  // namespace eng

class Arena;
class ArenaNavigation;
class DeathScreen;
class EnemySpawner;
class GameAudio;
class Hud;
class KillStreak;
class Lobby;
class LobbyCamera;
class LobbyFighter;
class MatchStats;
class NetMatch;
class PauseMenu;
class Player;
class PlayerProfile;
class RankProgress;
class RotateDeviceHint;
class StatsOverlay;
class TouchControls;
class Viewmodel;
class WeaponSlots;
class WeaponStand;
class BattleMode;

class Game : public eng::Node {
 public:
  enum class State { LOBBY, DEPLOYING, PLAYING, PAUSED, DEAD, RETURNING, FINISHED };

  static constexpr double CAPTURE_GRACE_TIME = 0.3;  // seconds

  // Collaborators. Required: player, enemies, hud, lobby, lobby_camera, pause_menu,
  // death_screen.
  eng::Weak<Player> player;
  eng::Weak<EnemySpawner> enemies;
  eng::Weak<Hud> hud;
  eng::Weak<Lobby> lobby;
  eng::Weak<LobbyCamera> lobby_camera;
  eng::Weak<WeaponStand> weapon_stand;
  eng::Weak<LobbyFighter> lobby_fighter;
  eng::Weak<eng::Node3D> arenas;  // its Arena children are the arenas
  eng::Weak<ArenaNavigation> navigation;
  eng::Weak<PauseMenu> pause_menu;
  eng::Weak<DeathScreen> death_screen;
  eng::Weak<eng::DirectionalLight3D> sun;
  eng::Weak<eng::WorldEnvironment> world_environment;
  eng::Weak<StatsOverlay> stats_overlay;
  eng::Weak<GameAudio> audio;
  eng::Weak<RotateDeviceHint> rotate_hint;
  eng::Weak<KillStreak> streak;
  eng::Weak<RankProgress> ranks;
  eng::Weak<MatchStats> match_stats;
  eng::Weak<BattleMode> battle_mode;
  eng::Weak<NetMatch> net_match;  // without it network play is off

  // Seconds.
  double death_screen_delay = 2.4;    // 0..5, from the player's death to the result screen
  double victory_screen_delay = 3.2;  // 0..8, from a won mode to the result screen
  // Переход лобби ⇄ бой
  double deploy_time = 0.8;              // 0..5, the flight from the lobby into the eyes
  double invite_connect_timeout = 8.0;   // 1..30, an invite's wait for the server
  double hud_fade_time = 0.35;           // 0..2
  double arms_lower_time = 0.35;         // 0..2, the arms sink before the return flight
  double enemy_vanish_time = 0.5;        // 0..2
  double return_time = 0.8;              // 0..5, the flight back to the home view

  State state = State::LOBBY;
  bool net_mode = false;  // a network match runs
  const eng::Ref<PlayerProfile> profile;  // the one profile of the run

  explicit Game(std::string name = "Main");
  ~Game() override;

  Arena* get_arena() const;
  const std::vector<eng::Weak<Arena>>& get_arenas() const { return _arenas; }
  double get_battle_time() const { return _battle_time; }
  int get_record_at_start() const { return _record_at_start; }

  // Reached through the signals wired at start-up.
  eng::Task<> start_battle();
  void pause_game();
  void resume_game();
  void restart_match();
  void play_again();
  eng::Task<> exit_to_lobby();
  eng::Task<> accept_invite(NetProtocol::Invite invite);

 protected:
  void _ready() override;
  void _process(double delta) override;
  void _unhandled_input(const eng::InputEvent& event) override;

 private:
  struct SunDefaults {
    eng::Weak<eng::DirectionalLight3D> sun;
    eng::DirectionalLight3D::ShadowMode mode{};
    float max_distance = 0.0f;
    float blur = 0.0f;
  };

  bool _has_required() const;
  void _wire();
  void _on_window_event(eng::WindowEvent event);
  void _close_requested();

  // Arenas.
  Arena* _find_arena(std::string_view id) const;
  void _activate_arena(Arena* next);
  void _on_map_selected(const std::string& arena_id);
  eng::Task<> _on_lobby_section_changed(std::string section);
  std::string _arena_key() const;
  std::string _arena_title() const;

  // Saving.
  void _queue_save();
  void _flush_save();
  void _save_now();

  // Battle flow.
  void _enter_lobby();
  void _grab_input();
  void _release_input(eng::MouseMode mouse_mode);
  void _set_player_active(bool active);
  void _hold_fire();
  void _begin_mode();
  bool _submit_kills(int kills);
  void _reset_match();
  void _open_result(int kills);
  eng::Task<> _on_player_died();
  eng::Task<> _on_battle_won();
  void _on_kills_changed(int kills);
  void _on_input_mode_changed(bool touch_ui);
  void _on_view_changed(bool third_person);
  void _dress_player();
  bool _window_focused() const;
  bool _rotate_hint_shown() const;

  // Network.
  eng::Task<> _start_net_battle(std::string room_code);
  bool _place_in_room(const eng::Dictionary& reply);
  void _copy_invite();
  void _leave_net_mode();
  void _on_net_respawned(const eng::Vector3& position, double yaw);
  void _on_net_connection_lost(const std::string& reason);
  void _open_net_pause();

  // Settings.
  void _apply_settings();
  void _apply_volume();
  void _capture_shadow_defaults();
  void _apply_shadows();
  void _apply_fullscreen();
  void _apply_resolution();
  void _refresh_resolution();
  void _fit_window_to_resolution();
  std::vector<eng::DirectionalLight3D*> _suns() const;

  eng::Weak<eng::Camera3D> _camera;
  eng::Weak<Viewmodel> _viewmodel;
  eng::Weak<WeaponSlots> _slots;
  eng::Weak<TouchControls> _touch;
  std::vector<eng::Weak<Arena>> _arenas;
  eng::Weak<Arena> _arena;
  eng::Ref<eng::Environment> _default_environment;
  bool _started = false;

  float _base_sensitivity = 0.0025f;
  double _capture_grace = 0.0;
  int _record_at_start = 0;
  double _battle_time = 0.0;
  bool _save_queued = false;
  bool _invite_pending = false;
  std::string _net_error;

  eng::RenderSettings _shadow_defaults;
  int _positional_atlas_default = 2048;
  std::vector<SunDefaults> _sun_defaults;
  int _applied_shadow_quality = -1;
  double _applied_volume = -1.0;
  eng::Vector2i _display_window_size{-1, -1};
  std::string _fitted_display;
};
