// The game as a player meets it: the real main scene in the client, headless, driven by the
// platform's events with the virtual clock.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <string>

#include "apps/korvane/tests/game_world.h"
#include "engine/core/config_file.h"
#include "engine/core/log.h"
#include "engine/scene3d/render_settings.h"
#include "engine/scene3d/viewport.h"
#include "scripts/battle_mode.h"
#include "scripts/death_screen.h"
#include "scripts/hud.h"
#include "scripts/lobby_camera.h"
#include "scripts/pause_menu.h"
#include "scripts/rank_progress.h"
#include "scripts/weapon_slots.h"

namespace game_test {
namespace {

using State = Game::State;
using eng::Key;

// A data directory of its own for every test, removed after it.
class TempDir {
 public:
  TempDir() {
    path = (std::filesystem::temp_directory_path() /
            ("korvane_game_" + std::to_string(::getpid()) + "_" + std::to_string(++count_)))
               .string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string path;

 private:
  static inline int count_ = 0;
};

class GameTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& e : logs.texts(eng::LogLevel::ERROR)) ADD_FAILURE() << e;
  }
  // Clicks play and runs until the battle takes input.
  void deploy(GameWorld& world) {
    world.click(world.lobby_part<eng::Control>("PlayButton"));
    EXPECT_EQ(world.game->state, State::DEPLOYING);
    ASSERT_TRUE(world.run_until([&] { return world.game->state == State::PLAYING; }, 3.0));
  }
  eng::LogCapture logs;
  TempDir dir;
};

TEST_F(GameTest, StartUpOpensTheLobbyOnTheProfilesArenaWithThePlayerSwitchedOff) {
  {
    PlayerProfile saved;
    eng::FakeOS os;
    os.set_user_data_dir(dir.path);
    eng::OSOverride use(os);
    saved.map_id = "warehouse";
    saved.save_to_disk();
  }
  GameWorld world(dir.path);
  world.start();
  ASSERT_NE(world.game, nullptr);
  EXPECT_EQ(world.game->state, State::LOBBY);
  ASSERT_EQ(world.game->get_arenas().size(), 2u);
  ASSERT_NE(world.game->get_arena(), nullptr);
  EXPECT_EQ(world.game->get_arena()->arena_id, "warehouse");
  EXPECT_TRUE(world.lobby()->is_shown());
  EXPECT_FALSE(world.game->hud.get()->is_visible());
  EXPECT_EQ(world.player()->get_process_mode(), eng::Node::ProcessMode::DISABLED);
  EXPECT_EQ(world.display.mouse_get_mode(), eng::MouseMode::Visible);
  EXPECT_FALSE(GameInput::battle);
  EXPECT_FALSE(world.tree().is_auto_accept_quit());  // the controller handles the close
  // The lobby camera is the one drawing.
  EXPECT_EQ(world.client->root().get_camera_3d(),
            static_cast<eng::Camera3D*>(world.game->lobby_camera.get()));
}

// Start to lobby, a fight against robots with kills and experience past the record, a pause
// by Escape and a resume, a death with its result screen after the delay, play again, a
// second death, and the way back to the lobby through the lowered arms and the flight home.
TEST_F(GameTest, OfflineBattleAgainstRobotsFromTheLobbyAndBack) {
  GameWorld world(dir.path);
  world.start();
  Game& game = *world.game;
  PlayerProfile& profile = *game.profile;
  profile.enemy_kind = "robots";
  profile.submit_kills("tarven", 1);
  ASSERT_TRUE(world.wait_for_navigation());
  world.spawner()->enemy_count = 3;

  deploy(world);
  EXPECT_EQ(world.display.mouse_get_mode(), eng::MouseMode::Captured);
  EXPECT_TRUE(GameInput::battle);
  EXPECT_TRUE(game.hud.get()->is_visible());
  EXPECT_EQ(world.player()->get_process_mode(), eng::Node::ProcessMode::INHERIT);
  EXPECT_EQ(world.client->root().get_camera_3d(), world.player()->get_camera());
  ASSERT_TRUE(world.run_until([&] { return world.living().size() == 3u; }, 10.0));

  // Kills by aiming with motion events and holding the button: experience and the record.
  world.player()->invulnerable = true;
  const std::int64_t xp_before = profile.xp;
  ASSERT_TRUE(world.run_until(
      [&] {
        world.fight_step();
        return world.spawner()->kills >= 2;
      },
      40.0));
  world.cease_fire();
  EXPECT_GT(profile.xp, xp_before);
  EXPECT_EQ(profile.get_best_kills("tarven"), world.spawner()->kills);

  // Escape pauses; the next press resumes; one press never does both.
  world.tap(Key::Escape);
  EXPECT_EQ(game.state, State::PAUSED);
  EXPECT_TRUE(world.tree().is_paused());
  EXPECT_TRUE(game.pause_menu.get()->is_open());
  EXPECT_EQ(world.display.mouse_get_mode(), eng::MouseMode::Visible);
  world.run(0.5);
  EXPECT_EQ(game.state, State::PAUSED);
  world.tap(Key::Escape);
  EXPECT_EQ(game.state, State::PLAYING);
  EXPECT_FALSE(world.tree().is_paused());
  EXPECT_EQ(world.display.mouse_get_mode(), eng::MouseMode::Captured);

  // The robots kill the player: the result screen 2.4 s later, not before.
  world.player()->invulnerable = false;
  world.player()->take_damage(1000.0f);
  EXPECT_EQ(game.state, State::DEAD);
  world.run(2.3);
  EXPECT_FALSE(game.death_screen.get()->is_open());
  world.run(0.2);
  EXPECT_TRUE(game.death_screen.get()->is_open());
  EXPECT_TRUE(world.tree().is_paused());

  // Play again: a fresh match on the same arena.
  world.run(1.0);
  world.click(game.death_screen.get()->find_child("PlayAgainButton"));
  EXPECT_EQ(game.state, State::PLAYING);
  EXPECT_EQ(world.spawner()->kills, 0);
  EXPECT_FALSE(world.player()->is_dead);
  EXPECT_FALSE(world.tree().is_paused());

  world.player()->take_damage(1000.0f);
  world.run(2.5);
  ASSERT_TRUE(game.death_screen.get()->is_open());
  world.run(1.0);
  world.click(game.death_screen.get()->find_child("LobbyButton"));
  EXPECT_EQ(game.state, State::RETURNING);
  EXPECT_FALSE(world.tree().is_paused());
  EXPECT_EQ(world.display.mouse_get_mode(), eng::MouseMode::Hidden);
  ASSERT_TRUE(world.run_until([&] { return game.state == State::LOBBY; }, 3.0));
  EXPECT_TRUE(world.living().empty());
  EXPECT_TRUE(world.lobby()->is_shown());
  EXPECT_EQ(world.client->root().get_camera_3d(),
            static_cast<eng::Camera3D*>(game.lobby_camera.get()));
}

// A close request mid-battle writes the file; a fresh tree reads everything back.
TEST_F(GameTest, ACloseRequestMidBattleSavesAndAFreshTreeReadsItBack) {
  {
    GameWorld world(dir.path);
    world.start();
    Game& game = *world.game;
    ASSERT_TRUE(world.wait_for_navigation());
    game.profile->enemy_kind = "robots";
    game.profile->battle_mode = "waves";
    game.profile->master_volume = 0.5;
    deploy(world);
    game.profile->submit_kills("tarven", 7);
    game.profile->add_xp(420);
    world.display.script_close_request();
    world.step();
    EXPECT_TRUE(world.tree().is_quit_requested());
  }
  GameWorld world(dir.path);
  world.start();
  const PlayerProfile& profile = *world.game->profile;
  EXPECT_EQ(profile.get_best_kills("tarven"), 7);
  EXPECT_EQ(profile.xp, 420);
  EXPECT_EQ(profile.enemy_kind, "robots");
  EXPECT_EQ(profile.battle_mode, "waves");
  EXPECT_DOUBLE_EQ(profile.master_volume, 0.5);
  const int master = world.audio.get_bus_index("Master");
  EXPECT_NEAR(world.audio.bus_volume_db(master), -6.02f, 0.01f);
}

// The settings pass through the profile, as the settings windows report their changes.
TEST_F(GameTest, SettingsApplyAtOnce) {
  GameWorld world(dir.path);
  world.display.script_screen({{0, 0}, {1920, 1080}}, {{0, 0}, {1920, 1080}});
  world.start();
  Game& game = *world.game;
  PlayerProfile& profile = *game.profile;
  Lobby& lobby = *world.lobby();
  const int master = world.audio.get_bus_index("Master");

  // A resolution fits the window into the usable screen, centred, at the end of the frame.
  profile.resolution = "1920x1080";
  lobby.settings_changed.emit();
  EXPECT_EQ(world.display.window_get_size(), eng::Vector2i(1280, 720));
  world.step();
  EXPECT_EQ(world.display.window_get_size(), eng::Vector2i(1834, 1032));
  EXPECT_EQ(world.display.window_get_position(), eng::Vector2i(43, 24));

  // Volume: 0 mutes at −80 dB; 0.5 unmutes at −6.02 dB.
  profile.master_volume = 0.0;
  lobby.settings_changed.emit();
  EXPECT_TRUE(world.audio.is_bus_mute(master));
  EXPECT_NEAR(world.audio.bus_volume_db(master), -80.0f, 1e-3f);
  profile.master_volume = 0.5;
  lobby.settings_changed.emit();
  EXPECT_FALSE(world.audio.is_bus_mute(master));
  EXPECT_NEAR(world.audio.bus_volume_db(master), -6.02f, 0.01f);

  // Sensitivity 2: a 100 px turn is 0.5 rad.
  profile.mouse_sensitivity = 2.0;
  lobby.settings_changed.emit();
  EXPECT_FLOAT_EQ(world.player()->mouse_sensitivity * 100.0f, 0.5f);

  // Shadows: HIGH → OFF → HIGH restores the recorded values; LOW and MEDIUM cap them.
  eng::DirectionalLight3D* sun = game.sun.get();
  ASSERT_NE(sun, nullptr);
  const float distance = sun->directional_shadow_max_distance;
  const float blur = sun->shadow_blur;
  const auto mode = sun->directional_shadow_mode;
  const eng::RenderSettings recorded = eng::render_settings();
  profile.shadow_quality = PlayerProfile::LOW;
  lobby.settings_changed.emit();
  EXPECT_EQ(eng::render_settings().directional_shadow_size, 1024);
  EXPECT_EQ(eng::render_settings().directional_shadow_filter, eng::ShadowFilterQuality::Hard);
  EXPECT_FLOAT_EQ(sun->shadow_blur, 0.0f);
  EXPECT_FLOAT_EQ(sun->directional_shadow_max_distance, std::min(60.0f, distance));
  profile.shadow_quality = PlayerProfile::OFF;
  lobby.settings_changed.emit();
  EXPECT_FALSE(sun->shadow_enabled);
  EXPECT_EQ(eng::render_settings().directional_shadow_size, 1024);  // left as LOW set it
  profile.shadow_quality = PlayerProfile::HIGH;
  lobby.settings_changed.emit();
  EXPECT_TRUE(sun->shadow_enabled);
  EXPECT_EQ(eng::render_settings().directional_shadow_size, recorded.directional_shadow_size);
  EXPECT_EQ(eng::render_settings().directional_shadow_filter, recorded.directional_shadow_filter);
  EXPECT_FLOAT_EQ(sun->shadow_blur, blur);
  EXPECT_FLOAT_EQ(sun->directional_shadow_max_distance, distance);
  EXPECT_EQ(sun->directional_shadow_mode, mode);
}

TEST_F(GameTest, AProjectShadowSizeOf1024MakesMediumAndHighEqual) {
  GameWorld world(dir.path);
  eng::ProjectSettings::get().set(eng::ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 1024);
  // The app fills its values before the client; a project that sets its own keeps them.
  korvane_app::fill_project_settings(eng::ProjectSettings::get());
  eng::ProjectSettings::get().set(eng::ProjectSettings::DIRECTIONAL_SHADOW_SIZE, 1024);
  world.client = std::make_unique<korvane_app::Client>(world.display);
  register_scenes(eng::SceneRegistry::global());
  world.net = world.tree().get_root()->add_child(std::make_unique<Net>());
  world.game = static_cast<Game*>(
      world.tree().set_current_scene(eng::SceneRegistry::global().instantiate("scenes/main")));
  world.step();
  PlayerProfile& profile = *world.game->profile;
  profile.shadow_quality = PlayerProfile::MEDIUM;
  world.lobby()->settings_changed.emit();
  EXPECT_EQ(eng::render_settings().directional_shadow_size, 1024);
  profile.shadow_quality = PlayerProfile::HIGH;
  world.lobby()->settings_changed.emit();
  EXPECT_EQ(eng::render_settings().directional_shadow_size, 1024);
}

// Three queued-save triggers in one frame, and three kills past the record in one frame (a
// grenade's blast): each frame writes the file once.
TEST_F(GameTest, SavesAreCoalescedToOneWriteAFrame) {
  GameWorld world(dir.path);
  world.start();
  SaveCounter saves(dir.path);
  ASSERT_TRUE(saves.ok());
  Game& game = *world.game;
  world.step();
  saves.take();
  world.player()->view_changed.emit(true);
  game.ranks.get()->award(10, "kill");
  world.lobby()->battle_mode_changed.emit("waves");
  EXPECT_EQ(saves.take(), 0);
  world.step();
  EXPECT_EQ(saves.take(), 1);
  world.step();
  EXPECT_EQ(saves.take(), 0);

  ASSERT_TRUE(world.wait_for_navigation());
  game.profile->battle_mode = "endless";
  deploy(world);
  saves.take();
  EnemySpawner& spawner = *world.spawner();
  for (int kills = 1; kills <= 3; ++kills) {
    spawner.kills = kills;
    spawner.kills_changed.emit(kills);
  }
  EXPECT_EQ(game.profile->get_best_kills("tarven"), 3);
  EXPECT_EQ(saves.take(), 0);
  world.step();
  EXPECT_EQ(saves.take(), 1);
  eng::ConfigFile file;
  ASSERT_TRUE(file.load(PlayerProfile::file_path()));
  EXPECT_EQ(file.get_value("records", "tarven").get_int(), 3);
}

// Timings around the flight and the first moments of play, each from a fresh battle.
struct FlowCase {
  const char* name;
  std::function<void(GameWorld&)> during_flight;  // after the click, before PLAYING
  std::function<void(GameWorld&)> after_start;    // once PLAYING
  State expected;
};

class GameFlowTable : public GameTest, public testing::WithParamInterface<FlowCase> {};

TEST_P(GameFlowTable, TheStateAfterwards) {
  const FlowCase& c = GetParam();
  GameWorld world(dir.path);
  world.start();
  ASSERT_TRUE(world.wait_for_navigation());
  world.click(world.lobby_part<eng::Control>("PlayButton"));
  world.run(0.2);
  if (c.during_flight) c.during_flight(world);
  EXPECT_EQ(world.game->state, State::DEPLOYING) << "the flight takes no pause request";
  ASSERT_TRUE(world.run_until([&] { return world.game->state != State::DEPLOYING; }, 3.0));
  if (c.after_start) c.after_start(world);
  EXPECT_EQ(world.game->state, c.expected);
}

void lose_capture_after(GameWorld& world, double seconds) {
  world.run(seconds);
  world.display.script_lose_mouse_capture();
  world.run(0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GameFlowTable,
    testing::Values(
        FlowCase{"focus_lost_in_flight_pauses_at_its_end",
                 [](GameWorld& w) { w.display.script_focus(false); }, nullptr, State::PAUSED},
        FlowCase{"focus_back_before_the_end_plays", [](GameWorld& w) {
                   w.display.script_focus(false);
                   w.step();
                   w.display.script_focus(true);
                 }, nullptr, State::PLAYING},
        FlowCase{"capture_lost_within_the_grace_plays", nullptr,
                 [](GameWorld& w) { lose_capture_after(w, 0.15); w.display.mouse_set_mode(eng::MouseMode::Captured); w.run(0.3); },
                 State::PLAYING},
        FlowCase{"capture_lost_after_the_grace_pauses", nullptr,
                 [](GameWorld& w) { lose_capture_after(w, 0.4); }, State::PAUSED},
        FlowCase{"escape_in_play_pauses", nullptr, [](GameWorld& w) { w.tap(Key::Escape); },
                 State::PAUSED},
        FlowCase{"exit_before_the_result_shows_none", nullptr,
                 [](GameWorld& w) {
                   w.player()->take_damage(1000.0f);
                   w.run(1.0);
                   // Leaving before the delay: the result's wait finds the state moved on.
                   w.game->pause_menu.get()->exit_requested.emit();
                   EXPECT_EQ(w.game->state, State::RETURNING);
                   w.run(2.0);  // past the result's delay
                   EXPECT_FALSE(w.game->death_screen.get()->is_open());
                 },
                 State::LOBBY}),
    [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

// Without any arena the start-up says so, and neither a battle nor an invite starts.
TEST_F(GameTest, WithoutArenasNothingStartsAndTheErrorSaysWhy) {
  GameWorld world(dir.path);
  korvane_app::fill_project_settings(eng::ProjectSettings::get());
  world.client = std::make_unique<korvane_app::Client>(world.display);
  register_scenes(eng::SceneRegistry::global());
  world.net = world.tree().get_root()->add_child(std::make_unique<Net>());
  std::unique_ptr<eng::Node> main = eng::SceneRegistry::global().instantiate("scenes/main");
  for (eng::Node* arena : main->get_node("Arenas")->get_children()) arena->free();
  world.game = static_cast<Game*>(world.tree().set_current_scene(std::move(main)));
  world.step();
  const std::vector<std::string> errors = logs.texts(eng::LogLevel::ERROR);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Game: в узле Arenas нет ни одной арены (scripts/arena).");
  logs.clear();
  EXPECT_EQ(world.game->get_arena(), nullptr);
  world.lobby()->play_requested.emit();
  world.run(1.0);
  EXPECT_EQ(world.game->state, State::LOBBY);
  world.game->accept_invite(NetProtocol::Invite{"ws://127.0.0.1:9", "TRV-ABCD", "tarven"});
  world.run(0.5);
  EXPECT_EQ(world.game->state, State::LOBBY);
  EXPECT_FALSE(world.lobby()->is_net_joining());
}

// The waves against mercenaries: a wave cleared, a death with the mode's result, no kill
// record submitted for the mode.
TEST_F(GameTest, WavesAgainstMercenariesEndOnTheModesResult) {
  GameWorld world(dir.path);
  world.start();
  Game& game = *world.game;
  game.profile->battle_mode = "waves";
  game.profile->enemy_kind = "mercs";
  BattleMode& mode = *game.battle_mode.get();
  mode.wave_base = 2;
  mode.wave_growth = 0;
  ASSERT_TRUE(world.wait_for_navigation());
  deploy(world);
  world.player()->invulnerable = true;
  ASSERT_TRUE(world.run_until(
      [&] {
        for (Enemy* e : world.living()) e->take_hit(100000.0f, 0, e->get_global_position());
        return mode.wave >= 2;
      },
      60.0));
  EXPECT_GT(world.spawner()->kills, 0);
  world.player()->invulnerable = false;
  world.player()->take_damage(1000.0f);
  EXPECT_EQ(game.state, State::DEAD);
  world.run(2.5);
  ASSERT_TRUE(game.death_screen.get()->is_open());
  EXPECT_EQ(game.profile->get_best_kills("tarven"), 0) << "no kill record from the waves";
  EXPECT_GE(game.profile->get_best_wave("tarven"), 1);
}

// A won arms race (its stages and final boss made short): the victory, the corpses kept on
// the floor until the way back to the lobby takes them.
TEST_F(GameTest, AWonArmsRaceShowsTheVictoryAndKeepsTheCorpsesUntilTheLobby) {
  GameWorld world(dir.path);
  world.start();
  Game& game = *world.game;
  game.profile->battle_mode = "arms";
  game.profile->enemy_kind = "mercs";
  BattleMode& mode = *game.battle_mode.get();
  mode.kills_per_stage = 1;
  mode.final_boss_health = 1.0f;
  ASSERT_TRUE(world.wait_for_navigation());
  world.spawner()->enemy_count = 2;
  deploy(world);
  world.player()->invulnerable = true;
  // Each living enemy falls to a hit from the player's side, until the race is won.
  ASSERT_TRUE(world.run_until(
      [&] {
        for (Enemy* e : world.living()) e->take_hit(100000.0f, 0, e->get_global_position());
        return game.state != State::PLAYING;
      },
      60.0));
  EXPECT_EQ(game.state, State::FINISHED);
  EXPECT_TRUE(mode.finished);
  EXPECT_GT(game.profile->get_best_arms_time("tarven"), 0.0);
  // The fallen lie where they fell (they fade by themselves); the living vanish.
  const auto corpses = [&] {
    int n = 0;
    for (eng::Node* child : world.spawner()->get_children())
      if (auto* e = dynamic_cast<Enemy*>(child); e != nullptr && e->is_dead) ++n;
    return n;
  };
  world.run(0.6);  // past the vanishing of what a stop takes away
  EXPECT_GT(corpses(), 0);
  EXPECT_TRUE(world.living().empty());
  world.run(2.5);
  EXPECT_FALSE(game.death_screen.get()->is_open());
  world.run(0.2);
  ASSERT_TRUE(game.death_screen.get()->is_open());
  world.run(1.0);
  world.click(game.death_screen.get()->find_child("LobbyButton"));
  ASSERT_TRUE(world.run_until([&] { return game.state == State::LOBBY; }, 3.0));
  EXPECT_EQ(world.spawner()->alive_count(), 0);
  EXPECT_EQ(corpses(), 0);
}

}  // namespace
}  // namespace game_test
