/*
 * Drives the whole game as a state machine: LOBBY, DEPLOYING, PLAYING, then PAUSED, DEAD or
 * FINISHED, and RETURNING back to LOBBY. Signals connected in _wire call methods that first test
 * the state, so a request arriving at the wrong moment is dropped. The long transitions are
 * coroutines that test the state again after waiting, since other signals can change it meanwhile.
 * Local and network battles share these steps, and net_mode picks the differences. The shared
 * profile holds settings and records, and is saved at once or once at the end of a frame.
 */
#include "scripts/game.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_server.h"
#include "engine/core/display_server.h"
#include "engine/core/input_event.h"
#include "engine/core/input_map.h"
#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/core/os.h"
#include "engine/core/project_settings.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/core/text.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/world_environment.h"
#include "scripts/arena.h"
#include "scripts/arena_navigation.h"
#include "scripts/audio/game_audio.h"
#include "scripts/battle_mode.h"
#include "scripts/death_screen.h"
#include "scripts/enemy.h"
#include "scripts/enemy_spawner.h"
#include "scripts/fighter_outfits.h"
#include "scripts/game_input.h"
#include "scripts/hud.h"
#include "scripts/kill_streak.h"
#include "scripts/lobby.h"
#include "scripts/lobby_camera.h"
#include "scripts/lobby_fighter.h"
#include "scripts/match_stats.h"
#include "scripts/net/net.h"
#include "scripts/net/net_match.h"
#include "scripts/pause_menu.h"
#include "scripts/player.h"
#include "scripts/player_profile.h"
#include "scripts/rank_progress.h"
#include "scripts/rotate_device_hint.h"
#include "scripts/screen_resolution.h"
#include "scripts/stats_overlay.h"
#include "scripts/touch_controls.h"
#include "scripts/viewmodel.h"
#include "scripts/weapon_slots.h"
#include "scripts/weapon_stand.h"

namespace {

// Smallest change of the master volume that counts as a real one, so floating-point noise doesn't
// trigger the preview sound.
constexpr double kVolumeTolerance = 1e-4;
constexpr int kWindowRoomWidth = 16;   // pixels kept free beside a fitted window
constexpr int kWindowRoomHeight = 48;  // and above and below it (title bar, task bar)

// Turns the spawn about the vertical axis only; pitch and roll are zero, so the player starts
// upright for any yaw.
eng::Transform3D turned_spawn(const eng::Vector3& position, double yaw) {
  return eng::Transform3D(eng::basis_from_euler({0.0f, static_cast<float>(yaw), 0.0f}), position);
}

}  // namespace

Game::Game(std::string name) : eng::Node(std::move(name)), profile(eng::make_ref<PlayerProfile>()) {}
Game::~Game() = default;

Arena* Game::get_arena() const { return _arena.get(); }

// ---- start-up -------------------------------------------------------------------------------

bool Game::_has_required() const {
  // These are the nodes that later code dereferences without a null test. Others, such as
  // battle_mode, net_match or streak, are optional and are tested where they are used, so a new
  // unchecked use of one means adding it here.
  return player.get() && enemies.get() && hud.get() && lobby.get() && lobby_camera.get() &&
         pause_menu.get() && death_screen.get();
}

// The order matters: find the nodes, record the scene's defaults, load the profile, apply it,
// connect the signals, and only then fill the lobby and open it.
void Game::_ready() {
  if (!_has_required()) {
    eng::log_error(
        "Game: в главной сцене нет игрока, спавнера, HUD, лобби, камеры лобби, меню паузы или "
        "экрана итогов.");
    // With _started still false, _apply_settings does nothing, and with processing off _process
    // can't reach the missing nodes.
    set_process(false);
    return;
  }
  _started = true;
  Player& p = *player.get();
  _camera = p.get_camera();
  if (eng::Camera3D* camera = _camera.get())
    _viewmodel = camera->get_node_as<Viewmodel>("ViewModel");
  _slots = p.get_node_as<WeaponSlots>("Weapons");
  _touch = hud.get()->get_node_as<TouchControls>("TouchControls");
  // The scene's sensitivity is kept apart because _apply_settings overwrites the player's value
  // with a product of this one.
  _base_sensitivity = p.mouse_sensitivity;
  if (eng::WorldEnvironment* holder = world_environment.get())
    _default_environment = holder->environment;

  if (eng::Node3D* holder = arenas.get())
    for (eng::Node* child : holder->get_children())
      if (auto* a = dynamic_cast<Arena*>(child)) _arenas.emplace_back(a);
  if (_arenas.empty())
    eng::log_error("Game: в узле Arenas нет ни одной арены (scripts/arena).");

  // Must come before the first _apply_settings: _apply_shadows writes reduced values into the same
  // lights and viewport, and a later capture would record those as the defaults.
  _capture_shadow_defaults();
  // The camera's own field of view goes in before the load, so a stored value can still replace
  // it.
  if (eng::Camera3D* camera = _camera.get()) profile->fov = camera->fov;
  profile->load_from_disk();
  _apply_settings();
  // Done before _wire connects view_changed, so restoring the saved view can't come back as a
  // change that queues a save.
  p.set_third_person(profile->third_person, /*instant=*/true);
  _wire();

  std::vector<eng::Node*> arena_nodes;
  for (const eng::Weak<Arena>& a : _arenas)
    if (Arena* arena = a.get()) arena_nodes.push_back(arena);
  Lobby& l = *lobby.get();
  l.set_network(Net::find(*this));
  std::vector<SlotWeapon*> weapons;
  if (WeaponSlots* slots = _slots.get()) weapons = slots->weapons;
  const float head_multiplier = Enemy::head_multiplier_in(enemies.get()->enemy_scene.get());
  l.setup(profile, weapons, head_multiplier, arena_nodes);
  p.set_body_outfit(FighterOutfits::current(profile.get()));
  // An unknown saved id falls back to the first arena, and the profile then takes that arena's id.
  // It follows the lobby's setup because activation refreshes the lobby.
  _activate_arena(_find_arena(profile->map_id));
  pause_menu.get()->setup(profile);

  LobbyCamera& camera = *lobby_camera.get();
  camera.weapon_stand = weapon_stand;
  camera.lobby_fighter = lobby_fighter;
  if (LobbyFighter* fighter = lobby_fighter.get()) fighter->set_look_target(&camera);

  _enter_lobby();
  // Deferred until _ready has finished. The invite is copied into the lambda, and by then the
  // state is LOBBY, which accept_invite requires.
  if (const Net* net = Net::find(*this); net != nullptr && net->launch_invite())
    get_tree()->call_deferred(this, [this, invite = *net->launch_invite()] {
      accept_invite(invite);
    });
}

// Connects the signals once, at start-up. Coroutines are wrapped in lambdas that drop the returned
// Task, so nothing waits for their result and they must check the state themselves.
void Game::_wire() {
  Player& p = *player.get();
  p.view_changed.connect(this, &Game::_on_view_changed);
  enemies.get()->kills_changed.connect(this, &Game::_on_kills_changed);
  // The rank counter works on the same profile object as everything else, so its changes need
  // nothing but a queued save.
  if (RankProgress* r = ranks.get()) {
    r->profile = profile;
    r->changed.connect(this, &Game::_queue_save);
  }

  Lobby& l = *lobby.get();
  l.play_requested.connect(this, [this] { start_battle(); });
  l.settings_changed.connect(this, &Game::_apply_settings);
  l.map_selected.connect(this, &Game::_on_map_selected);
  l.section_changed.connect(this, [this](const std::string& s) { _on_lobby_section_changed(s); });
  l.outfit_changed.connect(this, [this](const eng::Ref<const FighterOutfit>& outfit) {
    if (Player* p = player.get()) p->set_body_outfit(outfit);
  });
  l.enemy_kind_changed.connect(this, [this](const std::string&) { _queue_save(); });
  l.battle_mode_changed.connect(this, [this](const std::string&) { _queue_save(); });
  l.invite_entered.connect(this, [this](const NetProtocol::Invite& i) { accept_invite(i); });

  if (BattleMode* mode = battle_mode.get()) {
    mode->won.connect(this, [this](double, bool) { _on_battle_won(); });
    mode->record_changed.connect(this, [this] {
      _queue_save();
      if (Lobby* l = lobby.get()) l->refresh();
    });
  }
  lobby_camera.get()->ignored_bodies = {p.get_rid()};

  PauseMenu& menu = *pause_menu.get();
  menu.resume_requested.connect(this, &Game::resume_game);
  menu.restart_requested.connect(this, &Game::restart_match);
  menu.exit_requested.connect(this, [this] { exit_to_lobby(); });
  menu.settings_changed.connect(this, &Game::_apply_settings);
  menu.invite_requested.connect(this, &Game::_copy_invite);

  DeathScreen& result = *death_screen.get();
  result.play_again_requested.connect(this, &Game::play_again);
  result.lobby_requested.connect(this, [this] { exit_to_lobby(); });
  p.died.connect(this, [this] { _on_player_died(); });

  if (TouchControls* touch = _touch.get()) {
    touch->pause_requested.connect(this, &Game::pause_game);
    // The touch button stays connected outside battles, so the state test is what keeps a tap from
    // changing the view behind a menu.
    touch->view_toggle_requested.connect(this, [this] {
      if (state != State::PLAYING) return;
      if (Player* p = player.get()) p->toggle_view();
    });
    touch->scoreboard_requested.connect(this, [this] {
      if (!net_mode) return;
      if (NetMatch* match = net_match.get()) match->toggle_scoreboard();
    });
  }
  GameInput::events.changed.connect(this, &Game::_on_input_mode_changed);
  if (RotateDeviceHint* hint = rotate_hint.get())
    hint->shown_changed.connect(this, [this](bool shown) {
      if (shown) pause_game();
    });
  if (NetMatch* match = net_match.get()) {
    match->connection_lost.connect(this, &Game::_on_net_connection_lost);
    match->local_respawned.connect(this, &Game::_on_net_respawned);
  }

  // The window: closing it is ours to handle, losing the focus pauses.
  get_tree()->set_auto_accept_quit(false);
  eng::DisplayServer::get().window_event.connect(this, &Game::_on_window_event);
}

// Losing the focus in a menu or during a camera flight has no effect here, because pause_game acts
// only in PLAYING. The end of deployment therefore tests the focus itself.
void Game::_on_window_event(eng::WindowEvent event) {
  if (event == eng::WindowEvent::CloseRequest)
    _close_requested();
  else if (event == eng::WindowEvent::FocusOut)
    pause_game();
}

// Writes the profile before touching the network, so progress is on disk whatever the shutdown
// does. Clearing the flag turns a flush still waiting into a no-op. The match ends before its
// connection is closed.
void Game::_close_requested() {
  profile->save_to_disk();
  _save_queued = false;
  if (NetMatch* match = net_match.get()) match->end();
  if (Net* net = Net::find(*this)) net->disconnect_from_server();
  get_tree()->quit(0);
}

void Game::_process(double delta) {
  if (get_tree() == nullptr) return;
  // The window size is polled in every state, lobby included. _refresh_resolution stores the new
  // size, so one resize leads to one refresh.
  if (static_cast<const eng::Viewport*>(get_tree()->get_root())->size != _display_window_size)
    _refresh_resolution();
  if (state != State::PLAYING) return;
  _battle_time += delta;
  // A capture request may not take effect at once, so the mouse mode isn't tested while the grace
  // lasts. With 0.1 s left and frames of 0.04 s, three frames return here (0.06, 0.02, -0.02) and
  // the fourth makes the test.
  if (_capture_grace > 0.0) {
    _capture_grace -= delta;
    return;
  }
  // Something outside the game can release the pointer, and a battle without mouse look can't be
  // played, so it pauses. The touch interface never captures the mouse and is left out of the
  // test.
  if (!GameInput::touch_ui &&
      eng::DisplayServer::get().mouse_get_mode() != eng::MouseMode::Captured)
    pause_game();
}

void Game::_unhandled_input(const eng::InputEvent& event) {
  if (state != State::PLAYING || !event.is_pressed() || event.is_echo()) return;
  if (!eng::InputMap::get().event_is_action(event, "ui_cancel")) return;
  // Marked as handled before pausing, so the same key press doesn't travel on to other handlers
  // once the menu is open.
  get_tree()->set_input_as_handled();
  pause_game();
}

// ---- arenas ---------------------------------------------------------------------------------

Arena* Game::_find_arena(std::string_view id) const {
  // Remembers the first arena still alive as the answer for an unknown or empty id. The result is
  // null only when no arena is left.
  Arena* first = nullptr;
  for (const eng::Weak<Arena>& a : _arenas) {
    Arena* arena = a.get();
    if (arena == nullptr) continue;
    if (arena->arena_id == id) return arena;
    if (first == nullptr) first = arena;
  }
  return first;
}

// Moves everything that depends on the map together: sun, environment, player start, enemy spawns,
// navigation and lobby views. Changing one without the others would mix two maps. It also runs
// while deploying to a network room, so it can't assume the lobby is open.
void Game::_activate_arena(Arena* next) {
  if (next == nullptr) return;
  _arena = next;
  // Changes the profile in memory only; writing it to disk is left to the callers.
  profile->map_id = next->arena_id;
  for (const eng::Weak<Arena>& a : _arenas)
    if (Arena* arena = a.get()) arena->set_active(arena == next);
  // The shared sun shows only for an arena without its own, so two suns never light the same map.
  if (eng::DirectionalLight3D* own = sun.get()) own->set_visible(next->get_sun() == nullptr);
  if (eng::WorldEnvironment* holder = world_environment.get())
    holder->environment = next->environment ? next->environment : _default_environment;
  player.get()->set_spawn(next->get_player_start());
  EnemySpawner& spawner = *enemies.get();
  spawner.set_spawn_points(next->get_enemy_spawn_points());
  spawner.enemy_sight_range = next->enemy_sight_range;
  if (ArenaNavigation* nav = navigation.get()) nav->build_for(next->get_map());
  Lobby& l = *lobby.get();
  lobby_camera.get()->jump_to_view(next->get_lobby_view(l.get_section()));
  if (WeaponStand* stand = weapon_stand.get())
    stand->place_in_view(next->get_lobby_view(Lobby::ARSENAL));
  if (LobbyFighter* fighter = lobby_fighter.get())
    fighter->place_at(next->get_fighter_spot(), next->get_lobby_view(Lobby::HOME));
  l.refresh();
  // The jump has no flight to wait for, so an open lobby is told at once that the view is reached.
  // Outside LOBBY this is skipped.
  if (state == State::LOBBY) l.on_view_reached(l.get_section());
}

void Game::_on_map_selected(const std::string& arena_id) {
  if (state != State::LOBBY) return;
  Arena* next = _find_arena(arena_id);
  // Choosing the arena already active returns early, which spares a navigation build and a write
  // to disk.
  if (next == nullptr || next == _arena.get()) return;
  _activate_arena(next);
  _save_now();
}

// Flies the camera to the section's view, then tells the lobby. The section is taken by value
// because the coroutine outlives the signal's argument, and the view is held weakly because its
// arena may go during the flight.
eng::Task<> Game::_on_lobby_section_changed(std::string section) {
  Arena* arena = _arena.get();
  if (state != State::LOBBY || arena == nullptr) co_return;
  eng::Weak<eng::Camera3D> view(arena->get_lobby_view(section));
  co_await lobby_camera.get()->go_to_view(view);
  Lobby* l = lobby.get();
  // The player may have started a battle or chosen another section during the flight. Going from
  // ARSENAL to HOME quickly, the first flight ends with HOME selected, so it stops here and the
  // later call finishes the job.
  if (state != State::LOBBY || l == nullptr || l->get_section() != section) co_return;
  if (section == Lobby::ARSENAL)
    if (WeaponStand* stand = weapon_stand.get(); stand != nullptr && view.get() != nullptr)
      stand->place_in_view(view.get());
  l->on_view_reached(section);
}

std::string Game::_arena_key() const {
  const Arena* arena = _arena.get();
  return arena ? arena->arena_id : std::string();
}

std::string Game::_arena_title() const {
  const Arena* arena = _arena.get();
  return arena ? arena->title : std::string();
}

// ---- saving ---------------------------------------------------------------------------------

void Game::_queue_save() {
  // Several requests in one frame become one write: the first sets the flag and defers the flush,
  // and the rest return here.
  if (_save_queued || get_tree() == nullptr) return;
  _save_queued = true;
  get_tree()->call_deferred(this, [this] { _flush_save(); });
}

void Game::_flush_save() {
  // The flag is already down when _save_now or the window's closing wrote the profile in between,
  // so the deferred call has nothing left to do.
  if (!_save_queued) return;
  _save_queued = false;
  profile->save_to_disk();
}

// A save at once also carries whatever a queued save was waiting for.
void Game::_save_now() {
  _save_queued = false;
  profile->save_to_disk();
}

// ---- battle flow ----------------------------------------------------------------------------

void Game::_enter_lobby() {
  // Common end of start-up and of every return from battle. Network mode is left first, which also
  // gives the player's controls back, and then the lobby opens on its own camera.
  state = State::LOBBY;
  _leave_net_mode();
  Lobby& l = *lobby.get();
  // A lost connection leaves its reason here during the way back. It is cleared once shown, so the
  // next visit to the lobby doesn't repeat it.
  if (!_net_error.empty()) {
    l.show_net_error(_net_error);
    _net_error.clear();
  }
  _release_input(eng::MouseMode::Visible);
  _set_player_active(false);
  player.get()->set_body_shown(false);
  hud.get()->hide();
  lobby_camera.get()->make_current();
  l.open();
  if (StatsOverlay* overlay = stats_overlay.get()) overlay->set_lobby_layout(true);
}

void Game::_grab_input() {
  GameInput::battle = true;
  // Touch play keeps the pointer visible; with a mouse it is captured for looking around. _process
  // relies on this pairing when it decides whether the capture was lost.
  eng::DisplayServer::get().mouse_set_mode(GameInput::touch_ui ? eng::MouseMode::Visible
                                                               : eng::MouseMode::Captured);
}

void Game::_release_input(eng::MouseMode mouse_mode) {
  GameInput::battle = false;
  // Drops touches still held when the battle is interrupted, so they don't count as pressed when
  // play goes on.
  GameInput::clear_touch();
  eng::DisplayServer::get().mouse_set_mode(mouse_mode);
}

// Disabling the process mode also stops the player's children that inherit it. The weapon view and
// the player's camera are switched together with it.
void Game::_set_player_active(bool active) {
  Player& p = *player.get();
  p.set_process_mode(active ? ProcessMode::INHERIT : ProcessMode::DISABLED);
  if (Viewmodel* vm = _viewmodel.get()) vm->set_visible(active);
  p.set_view_active(active);
}

void Game::_hold_fire() {
  if (WeaponSlots* slots = _slots.get()) slots->hold_fire();
}

// A battle mode starts the fight itself; the spawner is restarted directly only in a scene without
// one.
void Game::_begin_mode() {
  if (BattleMode* mode = battle_mode.get())
    mode->begin();
  else
    enemies.get()->restart();
}

// Returns true when the profile accepted the count as a new best for this arena. Modes other than
// ENDLESS keep their own result, so their kills don't touch this record.
bool Game::_submit_kills(int kills) {
  if (const BattleMode* mode = battle_mode.get(); mode != nullptr && mode->mode != BattleMode::ENDLESS)
    return false;
  const Arena* arena = _arena.get();
  return arena != nullptr && profile->submit_kills(arena->arena_id, kills);
}

bool Game::_window_focused() const { return eng::DisplayServer::get().window_has_focus(); }

bool Game::_rotate_hint_shown() const {
  const RotateDeviceHint* hint = rotate_hint.get();
  return hint != nullptr && hint->is_shown();
}

void Game::_dress_player() {
  Player& p = *player.get();
  p.set_body_shown(true);
  p.refresh_body_skins();
  p.set_body_outfit(FighterOutfits::current(profile.get()));
}

// Local battle: everything is reset while the lobby camera still shows the picture, then the
// camera flies to the player's eye and control is handed over. With networking enabled the other
// path takes over.
eng::Task<> Game::start_battle() {
  if (state != State::LOBBY) co_return;
  if (profile->net_enabled && net_match.get() != nullptr) {
    const std::string no_room;
    // An empty room code asks the server for a match instead of a particular room.
    co_await _start_net_battle(no_room);
    co_return;
  }
  // Without an arena there is nowhere to fight: the start-up's error says why.
  if (_arena.get() == nullptr) co_return;
  // Set before the first wait, so a second press of the play button fails the LOBBY test above.
  state = State::DEPLOYING;
  eng::DisplayServer::get().mouse_set_mode(eng::MouseMode::Hidden);
  _save_now();
  _apply_settings();
  // Resetting respawns the player, and the flight's target is read from the player's camera below.
  // A later reset would send the camera to the place of the previous battle.
  _reset_match();
  _dress_player();
  co_await lobby.get()->close();
  const eng::Camera3D* eye = player.get()->get_view_camera();
  // The player is still disabled and can't move during the flight, so the lobby camera ends
  // exactly where the player's camera takes over, with the same field of view.
  const eng::Transform3D target = eye->get_global_transform();
  co_await lobby_camera.get()->fly_to(target, eye->fov, deploy_time);
  if (state != State::DEPLOYING) co_return;
  _grab_input();
  _set_player_active(true);
  if (Viewmodel* vm = _viewmodel.get()) vm->play_raise();
  hud.get()->fade_in(hud_fade_time);
  if (StatsOverlay* overlay = stats_overlay.get()) overlay->set_lobby_layout(false);
  _begin_mode();
  _capture_grace = CAPTURE_GRACE_TIME;
  state = State::PLAYING;
  // Focus loss or the rotate hint during the flight was ignored, since pause_game needs PLAYING.
  // Both are tested again here, after the state is set.
  if (!_window_focused() || _rotate_hint_shown()) pause_game();
}

// Puts a new battle's state in place without starting it; _begin_mode does that afterwards.
// Network battles use the same reset.
void Game::_reset_match() {
  EnemySpawner& spawner = *enemies.get();
  // The kind is set first because the victim's name is then read from the scene that the spawner
  // returns for it.
  spawner.set_enemy_kind(profile->enemy_kind);
  const eng::Ref<eng::PackedScene>& enemy = spawner.get_enemy_scene();
  hud.get()->set_victim_name(
      enemy ? enemy->get_root_property("display_name", "Робот").get_string("Робот") : "Робот");
  spawner.reset_kills();
  // Records rise in the profile during the battle, so the old best is kept for comparison. With 10
  // at the start and 12 kills now, the profile may already say 12, yet 12 > 10 still marks a new
  // record.
  _record_at_start = profile->get_best_kills(_arena_key());
  _battle_time = 0.0;
  // Network battles count as ENDLESS whatever mode the profile has selected, so net_mode must be
  // set before this method runs.
  const std::string mode_id = net_mode ? std::string(BattleMode::ENDLESS) : profile->battle_mode;
  if (WeaponSlots* slots = _slots.get())
    slots->reset(BattleMode::start_slot(mode_id, profile->weapon_slot));
  if (BattleMode* mode = battle_mode.get()) mode->configure(mode_id, profile, _arena_key());
  player.get()->respawn();
  if (KillStreak* s = streak.get()) s->reset();
  if (RankProgress* r = ranks.get()) r->reset();
  if (MatchStats* m = match_stats.get()) m->reset();
  if (GameAudio* a = audio.get()) a->stop_all();
  Hud& h = *hud.get();
  h.player_name = profile->player_name;
  h.clear_hit_effects();
}

// Input is released and the HUD hidden in both kinds of battle, but only a local one stops the
// scene tree.
void Game::pause_game() {
  if (state != State::PLAYING) return;
  state = State::PAUSED;
  _release_input(eng::MouseMode::Visible);
  hud.get()->hide();
  // The room goes on for the other fighters, so the tree keeps running and _open_net_pause turns
  // off the player's controls instead.
  if (net_mode) {
    _open_net_pause();
    return;
  }
  get_tree()->set_paused(true);
  const int kills = enemies.get()->kills;
  std::optional<BattleMode::PauseSummary> summary;
  if (const BattleMode* mode = battle_mode.get()) summary = mode->pause_summary(kills);
  PauseMenu& menu = *pause_menu.get();
  // A mode that returns no summary gets the plain kills and record; otherwise the menu shows the
  // caption and values the mode supplies.
  if (!summary)
    menu.open(kills, profile->get_best_kills(_arena_key()), kills > _record_at_start,
              _arena_title());
  else
    menu.open_score(summary->caption, summary->value, summary->record, summary->highlight,
                    _arena_title());
}

// Undoes both kinds of pause: the tree runs again and the controls that a network pause took away
// come back. The trigger is held before the tree resumes, so no frame of play runs without it.
void Game::resume_game() {
  if (state != State::PAUSED) return;
  _grab_input();
  pause_menu.get()->close();
  _hold_fire();
  get_tree()->set_paused(false);
  Player& p = *player.get();
  p.controls_enabled = true;
  hud.get()->show();
  _capture_grace = CAPTURE_GRACE_TIME;
  state = State::PLAYING;
}

// The state stays PAUSED through the reset, because resume_game at the end accepts nothing else. A
// network match belongs to the server and can't be restarted from here.
void Game::restart_match() {
  if (state != State::PAUSED || net_mode) return;
  _reset_match();
  _begin_mode();
  if (Viewmodel* vm = _viewmodel.get()) vm->play_raise();
  resume_game();
}

eng::Task<> Game::_on_player_died() {
  // In a network match death isn't the end: the state stays as it is, and the weapons stay locked
  // until _on_net_respawned resets them.
  if (net_mode) {
    if (WeaponSlots* slots = _slots.get()) slots->lock();
    co_return;
  }
  if (state != State::PLAYING) co_return;
  state = State::DEAD;
  if (WeaponSlots* slots = _slots.get()) slots->lock();
  if (BattleMode* mode = battle_mode.get()) mode->on_player_died();
  // Counted at the moment of death, so a kill landing during the delay doesn't change the result
  // shown.
  const int kills = enemies.get()->kills;
  _submit_kills(kills);
  _save_now();
  lobby.get()->refresh();
  co_await eng::wait(*get_tree(), death_screen_delay);
  // The player may have gone to the lobby during the delay; the result must not open over it and
  // pause the tree.
  if (state != State::DEAD) co_return;
  _open_result(kills);
}

eng::Task<> Game::_on_battle_won() {
  if (state != State::PLAYING) co_return;
  // Leaving PLAYING also settles the outcome: if the player dies after this, _on_player_died
  // returns without turning the win into a defeat.
  state = State::FINISHED;
  if (WeaponSlots* slots = _slots.get()) slots->lock();
  enemies.get()->stop(static_cast<float>(enemy_vanish_time), /*keep_corpses=*/true);
  _save_now();
  lobby.get()->refresh();
  co_await eng::wait(*get_tree(), victory_screen_delay);
  if (state != State::FINISHED) co_return;
  _open_result(enemies.get()->kills);
}

// The tree stops under the result screen, so whoever leaves it has to unpause; play_again and
// exit_to_lobby both do. Statistics stay empty without a MatchStats node.
void Game::_open_result(int kills) {
  get_tree()->set_paused(true);
  _release_input(eng::MouseMode::Visible);
  hud.get()->hide();
  std::optional<MatchStats::Summary> stats;
  if (const MatchStats* m = match_stats.get()) stats = m->summary(kills, _battle_time);
  DeathScreen& result = *death_screen.get();
  const BattleMode* mode = battle_mode.get();
  if (mode == nullptr || mode->mode == BattleMode::ENDLESS)
    result.open(kills, _record_at_start, _battle_time, _arena_title(), stats);
  else
    result.open_result(mode->result_summary(kills, _battle_time), _arena_title(), stats);
}

void Game::play_again() {
  if (state != State::DEAD && state != State::FINISHED) return;
  DeathScreen& result = *death_screen.get();
  // DEAD and FINISHED begin before the screen appears, so a request during that delay is refused
  // here.
  if (!result.is_open()) return;
  _grab_input();
  result.close();
  // The new battle is prepared while the tree is still paused; it starts to move only once
  // everything is back in place.
  _reset_match();
  _begin_mode();
  if (Viewmodel* vm = _viewmodel.get()) vm->play_raise();
  _hold_fire();
  get_tree()->set_paused(false);
  hud.get()->show();
  _capture_grace = CAPTURE_GRACE_TIME;
  state = State::PLAYING;
}

// Way back to the lobby from a pause or a result: settle the scores, lower the weapon, fly the
// camera home, open the lobby. net_mode stays set until _enter_lobby, so the steps between still
// know which kind of battle ended.
eng::Task<> Game::exit_to_lobby() {
  if (state != State::PAUSED && state != State::DEAD && state != State::FINISHED) co_return;
  state = State::RETURNING;
  _release_input(eng::MouseMode::Hidden);
  NetMatch* match = net_match.get();
  // Kills from a network match don't count towards the local record, so only a local battle
  // submits them.
  if (net_mode && match != nullptr)
    match->end();
  else if (!net_mode)
    _submit_kills(enemies.get()->kills);
  _save_now();
  pause_menu.get()->close();
  death_screen.get()->close();
  // The pause must end before the steps below, or the enemies' vanishing would stand still with
  // the rest of the tree.
  get_tree()->set_paused(false);
  if (GameAudio* a = audio.get()) a->stop_all();
  enemies.get()->stop(static_cast<float>(enemy_vanish_time));
  if (!net_mode)
    if (BattleMode* mode = battle_mode.get()) mode->end();

  Player& p = *player.get();
  // Only processing is turned off here. Calling _set_player_active(false) now would hide the
  // weapon before it could be lowered.
  p.set_process_mode(ProcessMode::DISABLED);
  p.velocity = eng::Vector3(0.0f);
  if (WeaponSlots* slots = _slots.get()) slots->lock();
  if (Viewmodel* vm = _viewmodel.get()) {
    // The view hangs below the player's camera, so it would stop along with the disabled player;
    // ALWAYS lets the lowering play. INHERIT is restored after the wait, or the weapon would later
    // keep moving during pauses.
    vm->set_process_mode(ProcessMode::ALWAYS);
    vm->lower_weapon(arms_lower_time);
  }
  hud.get()->fade_out(hud_fade_time);
  if (arms_lower_time > 0.0)
    co_await eng::wait(*get_tree(), arms_lower_time, /*pause_aware=*/false);
  if (Viewmodel* vm = _viewmodel.get()) vm->set_process_mode(ProcessMode::INHERIT);

  // Fetched again because the node may have been freed during the wait.
  Player* returning = player.get();
  if (returning == nullptr) co_return;
  const eng::Camera3D* eye = returning->get_view_camera();
  // The eye's place and field of view are read before the player's camera is switched off, so the
  // lobby camera can start its flight from the same picture.
  const eng::Transform3D from = eye->get_global_transform();
  const float from_fov = eye->fov;
  _set_player_active(false);
  LobbyCamera& camera = *lobby_camera.get();
  camera.make_current();
  // Without an arena the camera has no home view to fly to: the lobby opens where it stands.
  if (Arena* arena = _arena.get()) {
    const eng::Weak<eng::Camera3D> home(arena->get_lobby_view(Lobby::HOME));
    co_await camera.return_to_view(from, from_fov, home, return_time);
  }
  if (state != State::RETURNING) co_return;
  _enter_lobby();
}

void Game::_on_kills_changed(int kills) {
  // Also covers the way back from a network match, since net_mode is cleared only on entering the
  // lobby.
  if (net_mode) return;
  if (!_submit_kills(kills)) return;
  // Stored at once; written with the frame's other changes, so a blast that kills several
  // past the record writes the file once.
  _queue_save();
  if (Lobby* l = lobby.get()) l->refresh();
}

// Switching between touch and mouse in battle needs the other pointer mode at once. The new grace
// keeps _process from pausing before the capture takes effect.
void Game::_on_input_mode_changed(bool) {
  if (state != State::PLAYING) return;
  _grab_input();
  _hold_fire();
  _capture_grace = CAPTURE_GRACE_TIME;
}

void Game::_on_view_changed(bool third_person) {
  profile->third_person = third_person;
  _queue_save();
}

// ---- network --------------------------------------------------------------------------------

eng::Task<> Game::accept_invite(NetProtocol::Invite invite) {
  // An empty invite is ignored, and _invite_pending stops a second one while the first still waits
  // for the server. That flag is needed because the state stays LOBBY during the wait.
  if (invite == NetProtocol::Invite{} || state != State::LOBBY || net_match.get() == nullptr ||
      _invite_pending)
    co_return;
  // Without an arena the player could stand nowhere: the start-up's error says why.
  if (_arena.get() == nullptr) co_return;
  Net* net = Net::find(*this);
  if (net == nullptr) co_return;
  _invite_pending = true;
  Lobby& l = *lobby.get();
  l.apply_invite(invite);
  l.set_net_joining(true);
  double left = invite_connect_timeout;
  eng::Weak<Net> service(net);
  // Waits frame by frame until the server is online, the time is up or the lobby is left.
  // next_frame gives the frame's length: from 1.0 s with frames of 0.25 s, the loop ends after
  // four. The weak reference covers a network node freed meanwhile.
  while (service.get() != nullptr && service.get()->status() != LobbyNetwork::Status::ONLINE &&
         left > 0.0 && state == State::LOBBY)
    left -= co_await eng::next_frame();
  _invite_pending = false;
  if (Lobby* still = lobby.get()) still->set_net_joining(false);
  // A battle started during the wait takes precedence, and the invite is dropped without a
  // message.
  if (state != State::LOBBY) co_return;
  net = service.get();
  if (net == nullptr || net->status() != LobbyNetwork::Status::ONLINE) {
    if (Lobby* still = lobby.get())
      still->show_net_error(eng::sprintf("Сервер из приглашения не отвечает · %s",
                                         net ? net->url() : std::string()));
    co_return;
  }
  // An invite may carry no room code; the empty string then becomes an ordinary match request.
  const std::string code = invite.code;
  co_await _start_net_battle(code);
}

// Joins the named room, or asks for a match when the code is empty, then deploys much like
// start_battle. Nothing is switched to network mode until the server has accepted and the room's
// arena is in place.
eng::Task<> Game::_start_net_battle(std::string room_code) {
  Net* net = Net::find(*this);
  if (net == nullptr || _arena.get() == nullptr) co_return;
  state = State::DEPLOYING;
  lobby.get()->set_net_joining(true);
  eng::Dictionary skins;
  for (const auto& [weapon, skin] : profile->weapon_skins) skins.set(weapon, skin);
  // The request's arguments are plain locals: a temporary made inside a co_await expression
  // is not safe with this compiler.
  const std::string name = profile->player_name;
  const std::string outfit = profile->outfit_id;
  const int rank = profile->get_rank();
  eng::Dictionary reply;
  if (room_code.empty()) {
    const std::string key = _arena_key();
    // An arena that isn't among the listed rooms can't be requested by its id, so the request asks
    // for any map instead.
    const bool known = std::any_of(NetProtocol::ROOMS.begin(), NetProtocol::ROOMS.end(),
                                   [&key](const NetProtocol::Room& r) { return r.id == key; });
    std::string map_id(NetProtocol::ANY_MAP);
    if (known) map_id = key;
    reply = co_await net->request_match(map_id, name, outfit, skins, rank);
  } else {
    reply = co_await net->request_join(room_code, name, outfit, skins, rank);
  }
  if (Lobby* l = lobby.get()) l->set_net_joining(false);
  if (state != State::DEPLOYING) co_return;
  // No network state has been set yet, so going back to LOBBY and showing the message is enough to
  // undo the attempt.
  if (reply.has("error")) {
    state = State::LOBBY;
    lobby.get()->show_net_error(reply.get_string("error"));
    co_return;
  }
  // On failure _place_in_room has already restored the lobby state and shown the reason.
  if (!_place_in_room(reply)) co_return;

  // Set before _reset_match, which chooses the mode by it, and before _apply_settings and the
  // HUD's fade-in.
  net_mode = true;
  hud.get()->net_mode = true;
  pause_menu.get()->set_net_mode(true);
  eng::DisplayServer::get().mouse_set_mode(eng::MouseMode::Hidden);
  _save_now();
  _apply_settings();
  _reset_match();
  Player& p = *player.get();
  // The server's position is preferred, and the arena's own start stands in when the reply has
  // none. It is read after _place_in_room, so that start belongs to the right map.
  const eng::Vector3 position =
      reply.get("position").get_vector3(_arena.get()->get_player_start().origin);
  p.set_spawn(turned_spawn(position, reply.get("yaw").get_float(0.0)));
  p.controls_enabled = true;
  _dress_player();
  NetMatch* match = net_match.get();
  // The match runs from here on, while the camera is still flying. It can therefore end before the
  // player gets control, which is tested after the flight.
  match->begin(reply);

  co_await lobby.get()->close();
  const eng::Camera3D* eye = player.get()->get_view_camera();
  const eng::Transform3D target = eye->get_global_transform();
  co_await lobby_camera.get()->fly_to(target, eye->fov, deploy_time);
  if (state != State::DEPLOYING) co_return;
  _grab_input();
  _set_player_active(true);
  if (Viewmodel* vm = _viewmodel.get()) vm->play_raise();
  hud.get()->fade_in(hud_fade_time);
  if (StatsOverlay* overlay = stats_overlay.get()) overlay->set_lobby_layout(false);
  _capture_grace = CAPTURE_GRACE_TIME;
  state = State::PLAYING;
  // A connection lost during the flight only left its reason in _net_error, because DEPLOYING is
  // not a state that can be exited. Now that the state is PLAYING, the loss is reported again and
  // leads back to the lobby.
  match = net_match.get();
  if (match == nullptr || !match->active) {
    const std::string reason = _net_error.empty() ? "Связь с сервером потеряна" : _net_error;
    _on_net_connection_lost(reason);
    co_return;
  }
  if (!_window_focused() || _rotate_hint_shown()) pause_game();
}

// The server's room may be on another arena than the active one (the lobby switched arenas
// while an invite waited, the server chose the map, the invite named none): the player must
// stand in the geometry the server's coordinates belong to.
bool Game::_place_in_room(const eng::Dictionary& reply) {
  const std::string room = reply.get_string("room");
  // A reply that names no room is taken to mean the active arena.
  if (room.empty() || room == _arena_key()) return true;
  for (const eng::Weak<Arena>& a : _arenas)
    if (Arena* arena = a.get(); arena != nullptr && arena->arena_id == room) {
      _activate_arena(arena);
      return true;
    }
  // The server has already given the player a place, so it must be handed back before returning to
  // the lobby.
  if (Net* net = Net::find(*this)) net->leave_room();
  state = State::LOBBY;
  lobby.get()->show_net_error(eng::sprintf(
      "Карты «%s» нет в этой версии игры",
      reply.get_string("title", NetProtocol::room_title(room))));
  return false;
}

void Game::_open_net_pause() {
  Player& p = *player.get();
  // The fighter stays in the running match but no longer obeys input; resume_game or
  // _leave_net_mode gives the controls back.
  p.controls_enabled = false;
  const NetMatch* match = net_match.get();
  if (match == nullptr) return;
  const std::int64_t humans = match->human_count();
  // The roster holds humans and bots together: 8 entries with 3 humans leave 5 bots. The size is
  // made signed before subtracting.
  const std::int64_t bots = static_cast<std::int64_t>(match->roster.size()) - humans;
  pause_menu.get()->open_score(
      "УБИЙСТВА  ·  СМЕРТИ", eng::sprintf("%d  ·  %d", match->kills, match->deaths),
      eng::sprintf("Комната «%s»: %s", match->room_title, Lobby::net_occupancy_text(humans, bots)),
      /*highlight=*/false, _arena_title());
}

void Game::_copy_invite() {
  Net* net = Net::find(*this);
  const NetMatch* match = net_match.get();
  LobbyNetwork::CopiedInvite copy;
  // Outside an active match the copy stays empty, and the menu receives an empty link as the
  // result. A link that isn't empty thus also proves that net isn't null in the test below.
  if (net_mode && net != nullptr && match != nullptr && match->active) copy = net->copy_invite();
  const std::string note = !copy.link.empty() && net->invite_is_lan_only()
                               ? std::string(NetProtocol::LAN_INVITE_NOTE)
                               : std::string();
  pause_menu.get()->show_invite_result(copy.link, note, copy.on_clipboard);
}

void Game::_leave_net_mode() {
  // Also called on entering the lobby after a local battle or at start-up, where there is nothing
  // to undo.
  if (!net_mode) return;
  net_mode = false;
  // exit_to_lobby has normally ended the match already, so end() must tolerate a second call. With
  // net_mode cleared above, a connection_lost signal arriving now is ignored.
  if (NetMatch* match = net_match.get()) match->end();
  Hud& h = *hud.get();
  h.net_mode = false;
  h.set_net_info(std::nullopt);
  pause_menu.get()->set_net_mode(false);
  player.get()->controls_enabled = true;
}

// Respawns that arrive in the lobby or on the way there are ignored, or they would arm a player
// who has left. Weapons return to the profile's slot, not to one chosen by a battle mode.
void Game::_on_net_respawned(const eng::Vector3& position, double yaw) {
  if (!net_mode || state == State::LOBBY || state == State::RETURNING) return;
  player.get()->set_spawn(turned_spawn(position, yaw));
  if (WeaponSlots* slots = _slots.get()) slots->reset(profile->weapon_slot);
  // While deploying, the raise is played at the end of the flight, when the weapon becomes
  // visible.
  if (state != State::DEPLOYING)
    if (Viewmodel* vm = _viewmodel.get()) vm->play_raise();
  _hold_fire();
}

// The reason is stored in any state of a network battle. While deploying, _start_net_battle picks
// it up after the flight; while returning, _enter_lobby shows it.
void Game::_on_net_connection_lost(const std::string& reason) {
  if (!net_mode) return;
  _net_error = reason;
  if (state == State::PLAYING) {
    // exit_to_lobby accepts PAUSED but not PLAYING, so the state is moved there first.
    state = State::PAUSED;
    exit_to_lobby();
  } else if (state == State::PAUSED) {
    exit_to_lobby();
  }
}

// ---- settings -------------------------------------------------------------------------------

void Game::_apply_settings() {
  // Guards against a start-up that stopped early, when the nodes used below may be missing.
  if (!_started) return;
  Player& p = *player.get();
  // Computed from the scene's base value, so repeated calls don't pile up: base 0.2 and setting
  // 1.5 give 0.3 however often this runs. Touch has no base value and takes the setting itself.
  p.mouse_sensitivity = _base_sensitivity * static_cast<float>(profile->mouse_sensitivity);
  p.touch_sensitivity = static_cast<float>(profile->mouse_sensitivity);
  GameInput::set_mobile_ui(profile->mobile_ui);
  // The profile stores transparency and the controls get its complement: 0.25 becomes 0.75.
  if (TouchControls* touch = _touch.get())
    touch->set_appearance(static_cast<float>(profile->touch_button_scale),
                          1.0f - static_cast<float>(profile->touch_button_transparency));
  p.set_base_fov(static_cast<float>(profile->fov));
  hud.get()->set_crosshair_style(profile->get_crosshair_color(),
                                 static_cast<float>(profile->crosshair_size),
                                 static_cast<float>(profile->crosshair_opacity));
  _apply_volume();
  _apply_shadows();
  if (StatsOverlay* overlay = stats_overlay.get()) overlay->set_enabled(profile->show_stats);
  _apply_fullscreen();
  _apply_resolution();
}

void Game::_apply_volume() {
  eng::AudioServer* server = eng::AudioServer::get();
  const int bus = server ? server->get_bus_index("Master") : -1;
  // Without an audio server or a Master bus the index is negative and the volume is left alone.
  if (bus < 0) return;
  const double volume = profile->master_volume;
  server->set_bus_mute(bus, volume <= 0.0);
  // Converts a linear volume to decibels: 1.0 gives 0 dB, 0.5 about -6 dB. The lower limit of
  // 0.0001 gives -80 dB, as the logarithm of zero would be minus infinity; a volume of zero is
  // muted as well.
  server->set_bus_volume_db(bus, static_cast<float>(20.0 * std::log10(std::max(volume, 0.0001))));
  // Every settings change passes through here, so the preview sounds only if the volume itself
  // moved. A negative _applied_volume means there is no earlier value to compare with, and no
  // sound is played.
  if (_applied_volume >= 0.0 && std::abs(volume - _applied_volume) > kVolumeTolerance)
    if (GameAudio* a = audio.get()) a->preview_volume();
  _applied_volume = volume;
}

// Includes the suns of arenas that aren't active, so a change of arena needs no new pass over the
// shadow settings.
std::vector<eng::DirectionalLight3D*> Game::_suns() const {
  std::vector<eng::DirectionalLight3D*> out;
  if (eng::DirectionalLight3D* own = sun.get()) out.push_back(own);
  for (const eng::Weak<Arena>& a : _arenas)
    if (const Arena* arena = a.get())
      if (eng::DirectionalLight3D* light = arena->get_sun()) out.push_back(light);
  return out;
}

// Records full-quality values for _apply_shadows to work from. Each sun is held weakly, next to
// its own mode, distance and blur.
void Game::_capture_shadow_defaults() {
  _shadow_defaults = eng::project_render_settings();
  if (get_tree() != nullptr)
    if (const auto* root = dynamic_cast<const eng::Viewport*>(get_tree()->get_root()))
      _positional_atlas_default = root->positional_shadow_atlas_size;
  _sun_defaults.clear();
  for (eng::DirectionalLight3D* light : _suns())
    _sun_defaults.push_back({eng::Weak<eng::DirectionalLight3D>(light),
                             light->directional_shadow_mode,
                             light->directional_shadow_max_distance, light->shadow_blur});
}

void Game::_apply_shadows() {
  const int quality = profile->shadow_quality;
  // Called on every settings change, but touches the renderer and the lights only when the quality
  // differs from the one last applied.
  if (quality == _applied_shadow_quality) return;
  _applied_shadow_quality = quality;
  const bool on = quality != PlayerProfile::OFF;
  const bool low = quality == PlayerProfile::LOW;
  const bool medium = quality == PlayerProfile::MEDIUM;
  player.get()->set_body_shadows(on);

  // With shadows off the global sizes and filters stay as they are; the lights below simply stop
  // casting.
  if (on) {
    const eng::RenderSettings& recorded = _shadow_defaults;
    eng::RenderSettings& settings = eng::render_settings();
    // Zero means no limit. A recorded size of 4096 becomes 1024 on LOW, 2048 on MEDIUM and stays
    // 4096 on HIGH, while 1500 stays 1500 on MEDIUM. Starting from the recorded value each time
    // lets a higher quality restore what a lower one reduced.
    const int cap = low ? 1024 : medium ? 2048 : 0;
    const auto capped = [cap](int size) { return cap > 0 ? std::min(cap, size) : size; };
    settings.directional_shadow_size = capped(recorded.directional_shadow_size);
    settings.directional_shadow_16_bits = recorded.directional_shadow_16_bits;
    using Filter = eng::ShadowFilterQuality;
    settings.directional_shadow_filter =
        low ? Filter::Hard : medium ? Filter::SoftLow : recorded.directional_shadow_filter;
    settings.positional_shadow_filter =
        low ? Filter::Hard : medium ? Filter::SoftVeryLow : recorded.positional_shadow_filter;
    if (get_tree() != nullptr)
      if (auto* root = dynamic_cast<eng::Viewport*>(get_tree()->get_root()))
        root->positional_shadow_atlas_size = capped(_positional_atlas_default);
  }

  for (eng::DirectionalLight3D* light : _suns()) {
    auto it = std::find_if(_sun_defaults.begin(), _sun_defaults.end(),
                           [light](const SunDefaults& d) { return d.sun.get() == light; });
    // A sun not seen at start-up has its values recorded now, before the lines below change them.
    if (it == _sun_defaults.end())
      it = _sun_defaults.insert(_sun_defaults.end(),
                                {eng::Weak<eng::DirectionalLight3D>(light),
                                 light->directional_shadow_mode,
                                 light->directional_shadow_max_distance, light->shadow_blur});
    light->shadow_enabled = on;
    light->directional_shadow_mode =
        low ? eng::DirectionalLight3D::ShadowMode::Parallel2Splits : it->mode;
    // Quality can shorten the shadow distance but never extend it: a recorded 80 becomes 60 on LOW
    // and stays 80 on MEDIUM and HIGH.
    light->directional_shadow_max_distance =
        low ? std::min(60.0f, it->max_distance)
            : medium ? std::min(100.0f, it->max_distance) : it->max_distance;
    light->shadow_blur = low ? 0.0f : it->blur;
  }
  for (const eng::Weak<Arena>& a : _arenas)
    if (Arena* arena = a.get())
      arena->set_object_shadows(on, /*double_sided=*/quality == PlayerProfile::HIGH);
  if (WeaponStand* stand = weapon_stand.get()) stand->set_shadows_enabled(on);
  if (LobbyFighter* fighter = lobby_fighter.get()) fighter->set_shadows_enabled(on);
}

// Acts only when the window disagrees with the profile. Both fullscreen modes count as fullscreen,
// so an exclusive one isn't replaced, and a window that isn't fullscreen keeps its present mode.
void Game::_apply_fullscreen() {
  eng::DisplayServer& display = eng::DisplayServer::get();
  const eng::WindowMode mode = display.window_get_mode();
  const bool fullscreen =
      mode == eng::WindowMode::Fullscreen || mode == eng::WindowMode::ExclusiveFullscreen;
  if (profile->fullscreen && !fullscreen)
    display.window_set_mode(eng::WindowMode::Fullscreen);
  else if (!profile->fullscreen && fullscreen)
    display.window_set_mode(eng::WindowMode::Windowed);
}

void Game::_apply_resolution() {
  const std::string key = profile->resolution + "|" + (profile->fullscreen ? "true" : "false");
  // The key joins resolution and fullscreen, so the window is refitted only when one of them
  // changes. Other settings leave a window resized by hand alone. The fit is deferred and so runs
  // after the mode change requested by _apply_fullscreen.
  if (key != _fitted_display && get_tree() != nullptr) {
    _fitted_display = key;
    get_tree()->call_deferred(this, [this] { _fit_window_to_resolution(); });
  }
  _refresh_resolution();
}

void Game::_refresh_resolution() {
  if (get_tree() == nullptr) return;
  auto* root = dynamic_cast<eng::Viewport*>(get_tree()->get_root());
  if (root == nullptr) return;
  // Stored before the resolution is applied; _process compares against this value to notice the
  // next resize.
  _display_window_size = root->size;
  ViewportScreenWindow window(*root);
  ScreenResolution::apply(window, profile->get_resolution());
}

void Game::_fit_window_to_resolution() {
  const eng::Vector2i resolution = profile->get_resolution();
  eng::DisplayServer& display = eng::DisplayServer::get();
  // Fitting makes sense only for a desktop window with a definite resolution; a size of zero or
  // less means there is none to fit to.
  if (resolution.x <= 0 || resolution.y <= 0 || profile->fullscreen ||
      eng::os().has_feature("web") || !ScreenResolution::is_supported() || display.is_headless())
    return;
  if (display.window_get_mode() != eng::WindowMode::Windowed) return;
  const eng::ScreenRect usable = display.screen_get_usable_rect(display.window_get_current_screen());
  const eng::Vector2i room{usable.size.x - kWindowRoomWidth, usable.size.y - kWindowRoomHeight};
  // Shrinks to fit with the proportions kept and never enlarges, because of the 1.0. A usable area
  // of 1296 x 768 leaves room for 1280 x 720, so 2560 x 1440 is halved to exactly that.
  const double fit = std::min({1.0, static_cast<double>(room.x) / resolution.x,
                               static_cast<double>(room.y) / resolution.y});
  const eng::Vector2i size{static_cast<int>(std::floor(resolution.x * fit)),
                           static_cast<int>(std::floor(resolution.y * fit))};
  // A window already of the right size is not moved, so the place the user gave it is kept.
  if (size.x <= 0 || size.y <= 0 || display.window_get_size() == size) return;
  display.window_set_size(size);
  // Centres the window in the usable area: 1280 x 720 within 1296 x 768 is offset by 8 and 24.
  // Adding the area's own position keeps it on the current screen.
  display.window_set_position(usable.position + (usable.size - size) / 2);
  _refresh_resolution();
}
