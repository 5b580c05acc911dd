// The game drawn for real (an offscreen SDL window, Mesa's software GL): the real main scene
// through a whole offline battle, a picture at every step a player sees. The pictures are
// written to the test artifacts for people to look at; the test checks what must hold in each
// (the 3D world is drawn, the interface of the moment is on it).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "apps/korvane/client.h"
#include "apps/korvane/tests/game_world.h"
#include "engine/core/display_server.h"
#include "engine/core/log.h"
#include "engine/scene3d/image.h"
#include "engine/sdl/sdl_display_server.h"
#include "scripts/battle_mode.h"
#include "scripts/death_screen.h"
#include "scripts/pause_menu.h"

namespace game_test {
namespace {

using State = Game::State;

std::string artifact_path(const std::string& file) {
  const char* dir = std::getenv("KORVANE_TEST_ARTIFACTS");
  const std::filesystem::path path =
      dir ? dir : std::filesystem::temp_directory_path() / "korvane-test-artifacts";
  std::filesystem::create_directories(path);
  return (path / file).string();
}

// How far the picture's pixels spread in brightness: a drawn world is far from flat.
float spread(const eng::Image& image) {
  float low = 1.0f, high = 0.0f;
  for (int y = 0; y < image.get_height(); y += 7)
    for (int x = 0; x < image.get_width(); x += 7) {
      const eng::Color c = image.get_pixel(x, y);
      const float v = (c.r + c.g + c.b) / 3.0f;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  return high - low;
}

class GamePictures : public testing::Test {
 protected:
  void SetUp() override {
    reset_globals();
    eng::SdlWindowSettings settings;
    settings.size = {1280, 720};
    settings.vsync = false;
    settings.offscreen = true;
    std::string error;
    display = eng::create_sdl_display_server(settings, &error);
    ASSERT_NE(display, nullptr) << error;
    use_display = std::make_unique<eng::DisplayServerOverride>(*display);
    audio.set_device(std::make_unique<eng::NullAudioDevice>());
    korvane_app::fill_project_settings(eng::ProjectSettings::get());
    client = std::make_unique<korvane_app::Client>(*display);
    register_scenes(eng::SceneRegistry::global());
    client->tree().get_root()->add_child(std::make_unique<Net>());
    game = static_cast<Game*>(client->tree().set_current_scene(
        eng::SceneRegistry::global().instantiate("scenes/main")));
    step();
  }
  void TearDown() override {
    client->tree().set_current_scene(nullptr);
    client.reset();
    use_display.reset();
    display.reset();
    reset_globals();
    eng::ProjectSettings::get().reset_for_tests();
  }
  // Frames of 1/20 s: software GL draws each one slowly, and the physics keeps its own steps.
  static constexpr double PICTURE_FRAME = 1.0 / 20.0;
  void step() { client->tree().step(PICTURE_FRAME); }
  void run(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds / PICTURE_FRAME + 0.5); i < n; ++i) step();
  }
  bool run_until(const std::function<bool()>& done, double seconds) {
    for (int i = 0, n = static_cast<int>(seconds / PICTURE_FRAME + 0.5); i < n; ++i) {
      if (done()) return true;
      step();
    }
    return done();
  }
  void picture(const std::string& name) {
    const eng::Ref<eng::Image> image = client->root().screenshot();
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->save_png(artifact_path("game_" + name + ".png")));
    EXPECT_GT(spread(*image), 0.3f) << name << ": a flat picture";
  }
  void click(const eng::Control* control) {
    ASSERT_NE(control, nullptr);
    const eng::Vector2 at = control->get_global_rect().get_center();
    client->tree().push_input(std::make_shared<eng::InputEventMouseMotion>(at, eng::Vector2(0.0f)));
    client->tree().push_input(
        std::make_shared<eng::InputEventMouseButton>(eng::MouseButton::Left, true, at));
    client->tree().push_input(
        std::make_shared<eng::InputEventMouseButton>(eng::MouseButton::Left, false, at));
    step();
  }
  void key(eng::Key k) {
    client->tree().push_input(std::make_shared<eng::InputEventKey>(k, true));
    client->tree().push_input(std::make_shared<eng::InputEventKey>(k, false));
    step();
  }
  bool wait_for_navigation() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!ArenaNavigation::map_ready) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      step();
    }
    return true;
  }

  eng::LogCapture quiet;
  eng::AudioServer audio;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  std::unique_ptr<eng::DisplayServer> display;
  std::unique_ptr<eng::DisplayServerOverride> use_display;
  std::unique_ptr<korvane_app::Client> client;
  Game* game = nullptr;
};

TEST_F(GamePictures, AnOfflineBattleFromTheLobbyAndBack) {
  Lobby& lobby = *game->lobby.get();
  game->profile->enemy_kind = "mercs";
  // The offscreen window holds no pointer and no focus: the touch interface keeps the battle
  // from pausing for a capture that never comes (its controls are in the pictures), and a
  // battle that starts paused for the focus is resumed.
  game->profile->mobile_ui = GameInput::ON;
  game->lobby.get()->settings_changed.emit();
  const auto play = [this] {
    ASSERT_TRUE(run_until([&] { return game->state != State::DEPLOYING; }, 3.0));
    if (game->state == State::PAUSED) game->pause_menu.get()->resume_requested.emit();
    ASSERT_EQ(game->state, State::PLAYING);
  };
  ASSERT_TRUE(wait_for_navigation());
  run(1.0);
  picture("lobby_home");
  lobby.show_section(Lobby::ARSENAL);
  run(1.5);
  picture("lobby_arsenal");
  lobby.show_section(Lobby::SETTINGS);
  run(1.5);
  picture("lobby_settings");
  lobby.show_section(Lobby::HOME);
  run(1.5);

  lobby.play_requested.emit();
  run(0.65);  // the lobby's fade and half the flight
  EXPECT_EQ(game->state, State::DEPLOYING);
  picture("deploy_flight");
  play();
  game->player.get()->invulnerable = true;
  run(3.0);
  picture("battle_first_person");
  game->player.get()->set_third_person(true);
  run(1.0);
  picture("battle_third_person");
  key(eng::Key::Escape);
  ASSERT_EQ(game->state, State::PAUSED);
  run(0.5);
  picture("pause_card");
  game->pause_menu.get()->resume_requested.emit();
  ASSERT_EQ(game->state, State::PLAYING);
  game->player.get()->invulnerable = false;
  game->player.get()->take_damage(1000.0f);
  run(4.0);
  ASSERT_TRUE(game->death_screen.get()->is_open());
  picture("defeat");
  game->death_screen.get()->lobby_requested.emit();
  run(0.7);
  EXPECT_EQ(game->state, State::RETURNING);
  picture("return_flight");
  ASSERT_TRUE(run_until([&] { return game->state == State::LOBBY; }, 3.0));

  // A won arms race, made short.
  game->profile->battle_mode = "arms";
  BattleMode& mode = *game->battle_mode.get();
  mode.kills_per_stage = 1;
  mode.final_boss_health = 1.0f;
  lobby.play_requested.emit();
  play();
  game->player.get()->invulnerable = true;
  ASSERT_TRUE(run_until(
      [&] {
        for (eng::Node* child : game->enemies.get()->get_children())
          if (auto* e = dynamic_cast<Enemy*>(child); e != nullptr && !e->is_dead)
            e->take_hit(100000.0f, 0, e->get_global_position());
        return game->state == State::FINISHED;
      },
      60.0));
  run(5.0);
  ASSERT_TRUE(game->death_screen.get()->is_open());
  picture("victory");
}

}  // namespace
}  // namespace game_test
