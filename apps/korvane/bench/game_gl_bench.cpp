// An offline battle's frame drawn for real, as the desktop build draws it: the real main scene
// in the client on an offscreen SDL window of 1280×720 with Mesa's software GL (llvmpipe), ten
// mercenaries hunting the player, who strafes, with the HUD, the touch controls and the effects. Each iteration is
// one frame of the tree (its input, process, physics and the render stage that draws and
// swaps) and the read-back of the picture, so that the time includes the rasterising. The web
// build's tests measure the same battle in the browser (tools/web/tests).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "apps/korvane/client.h"
#include "apps/korvane/tests/game_world.h"
#include "engine/core/display_server.h"
#include "engine/core/log.h"
#include "engine/scene3d/image.h"
#include "engine/sdl/sdl_display_server.h"
#include "scripts/pause_menu.h"

namespace game_test {
namespace {

void BM_GlOfflineBattleFrame(benchmark::State& state) {
  eng::LogCapture quiet;
  reset_globals();
  eng::SdlWindowSettings settings;
  settings.size = {1280, 720};
  settings.vsync = false;
  settings.offscreen = true;
  std::string error;
  std::unique_ptr<eng::DisplayServer> display = eng::create_sdl_display_server(settings, &error);
  if (!display) {
    state.SkipWithError(error.c_str());
    return;
  }
  eng::DisplayServerOverride use_display(*display);
  eng::AudioServer audio;
  audio.set_device(std::make_unique<eng::NullAudioDevice>());
  eng::FakeOS os;
  eng::OSOverride use_os(os);
  korvane_app::fill_project_settings(eng::ProjectSettings::get());
  auto client = std::make_unique<korvane_app::Client>(*display);
  register_scenes(eng::SceneRegistry::global());
  eng::SceneTree& tree = client->tree();
  tree.get_root()->add_child(std::make_unique<Net>());
  auto* game = static_cast<Game*>(
      tree.set_current_scene(eng::SceneRegistry::global().instantiate("scenes/main")));
  game->profile->enemy_kind = "mercs";
  game->profile->battle_mode = "endless";
  game->enemies.get()->enemy_count = 10;
  // The offscreen window holds no pointer and no focus: the touch interface keeps the battle
  // from pausing for a capture that never comes, and a battle paused for the focus resumes.
  game->profile->mobile_ui = GameInput::ON;
  game->lobby.get()->settings_changed.emit();
  const auto step = [&tree] { tree.step(FRAME); };
  const auto until = [&](const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) step();
    return done();
  };
  const auto push = [&tree](auto event) {
    tree.push_input(std::make_shared<decltype(event)>(event));
  };
  step();
  if (!until([] { return ArenaNavigation::map_ready; }, 120.0)) {
    state.SkipWithError("the navigation did not bake");
    return;
  }
  const auto* play = dynamic_cast<const eng::Control*>(game->lobby.get()->find_child("PlayButton"));
  const eng::Vector2 at = play->get_global_rect().get_center();
  push(eng::InputEventMouseMotion(at, eng::Vector2(0.0f)));
  push(eng::InputEventMouseButton(eng::MouseButton::Left, true, at));
  push(eng::InputEventMouseButton(eng::MouseButton::Left, false, at));
  until([&] { return game->state != Game::State::LOBBY && game->state != Game::State::DEPLOYING; },
        60.0);
  if (game->state == Game::State::PAUSED) game->pause_menu.get()->resume_requested.emit();
  if (game->state != Game::State::PLAYING) {
    state.SkipWithError("the play button did not start a battle");
    return;
  }
  game->player.get()->invulnerable = true;
  until([&] { return game->enemies.get()->alive_count() >= 10; }, 120.0);

  std::vector<double> frames;
  int frame = 0;
  for (auto _ : state) {
    if (frame % 60 == 0) {  // strafing a second each way
      push(eng::InputEventKey(eng::Key::A, (frame / 60) % 2 == 0));
      push(eng::InputEventKey(eng::Key::D, (frame / 60) % 2 == 1));
    }
    ++frame;
    const auto start = std::chrono::steady_clock::now();
    step();
    benchmark::DoNotOptimize(client->root().screenshot());
    frames.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(frames.begin(), frames.end());
  state.counters["median_ms"] = frames.empty() ? 0.0 : 1e3 * frames[frames.size() / 2];
  state.counters["p99_ms"] =
      frames.empty() ? 0.0 : 1e3 * frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  state.counters["living"] = game->enemies.get()->alive_count();
  state.counters["playing"] = game->state == Game::State::PLAYING ? 1.0 : 0.0;
  tree.set_current_scene(nullptr);
  client.reset();
  reset_globals();
  eng::ProjectSettings::get().reset_for_tests();
}
BENCHMARK(BM_GlOfflineBattleFrame)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace game_test
