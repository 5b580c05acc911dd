// The game through its real main scene in the client, headless (null renderer):
// - start to an interactive lobby: the client, the main scene and frames until the first one
//   drawn with the lobby open and its play button taking clicks (the sound generation goes
//   on on its worker, as in the game); once with the null renderer, once drawn with real GL
//   in an offscreen SDL window (Mesa's software rasteriser here), the time of each phase in
//   counters (ms): the window and its context, the client, the scene's instancing, the first
//   frame (the scene's ready and its first drawing) and the frames after it, and outside the
//   timing one more frame (the lobby's drawing alone, everything made);
// - an offline battle frame: ten mercenaries of the spawner hunting the player, who strafes
//   and fires at the nearest, the HUD, the loot and the effects, sixty frames a second. Each
//   frame's CPU time is taken on the thread's clock; counters give the mean and the 99th
//   percentile in µs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/korvane/tests/game_world.h"
#include "engine/core/log.h"
#include "engine/sdl/sdl_display_server.h"
#include "engine/ui/button.h"

namespace game_test {
namespace {

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_StartToInteractiveLobby(benchmark::State& state) {
  eng::LogCapture quiet;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    GameWorld world;
    world.start();
    const auto* play = world.lobby_part<eng::BaseButton>("PlayButton");
    while (!(world.lobby()->is_shown() && play != nullptr && play->is_visible_in_tree() &&
             !play->is_disabled()))
      world.step();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    state.SetIterationTime(seconds);
    state.PauseTiming();
    world.client->tree().set_current_scene(nullptr);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToInteractiveLobby)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartToInteractiveLobbyGL(benchmark::State& state) {
  eng::LogCapture quiet;
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
  };
  double window_ms = 0, client_ms = 0, scene_ms = 0, first_ms = 0, after_ms = 0, frames = 0;
  double next_ms = 0;
  for (auto _ : state) {
    reset_globals();
    eng::AudioServer audio;
    audio.set_device(std::make_unique<eng::NullAudioDevice>());
    eng::FakeOS os;
    eng::OSOverride use_os{os};
    const Clock::time_point begin = Clock::now();
    eng::SdlWindowSettings settings;
    settings.size = {1280, 720};
    settings.vsync = false;
    settings.offscreen = true;
    std::string error;
    std::unique_ptr<eng::DisplayServer> display = eng::create_sdl_display_server(settings, &error);
    if (display == nullptr) {
      state.SkipWithError(error.c_str());
      return;
    }
    std::optional<eng::DisplayServerOverride> use_display(std::in_place, *display);
    const Clock::time_point windowed = Clock::now();
    korvane_app::fill_project_settings(eng::ProjectSettings::get());
    auto client = std::make_unique<korvane_app::Client>(*display);
    register_scenes(eng::SceneRegistry::global());
    eng::SceneTree& tree = client->tree();
    tree.get_root()->add_child(std::make_unique<Net>());
    const Clock::time_point clientel = Clock::now();
    std::unique_ptr<eng::Node> main = eng::SceneRegistry::global().instantiate("scenes/main");
    const Clock::time_point instanced = Clock::now();
    auto* game = static_cast<Game*>(tree.set_current_scene(std::move(main)));
    tree.step(FRAME);
    const Clock::time_point first = Clock::now();
    const Lobby* lobby = game->lobby.get();
    const auto* play = dynamic_cast<const eng::BaseButton*>(lobby->find_child("PlayButton"));
    int n = 1;
    while (!(lobby->is_shown() && play != nullptr && play->is_visible_in_tree() &&
             !play->is_disabled())) {
      tree.step(FRAME);
      ++n;
    }
    const Clock::time_point end = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    window_ms += ms(begin, windowed);
    client_ms += ms(windowed, clientel);
    scene_ms += ms(clientel, instanced);
    first_ms += ms(instanced, first);
    after_ms += ms(first, end);
    frames += n;
    state.PauseTiming();
    // One more frame, out of the timing: what drawing the lobby costs once everything is made.
    const Clock::time_point again = Clock::now();
    tree.step(FRAME);
    next_ms += ms(again, Clock::now());
    tree.set_current_scene(nullptr);
    client.reset();
    use_display.reset();
    display.reset();
    reset_globals();
    eng::ProjectSettings::get().reset_for_tests();
    state.ResumeTiming();
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["window_ms"] = window_ms / runs;
  state.counters["client_ms"] = client_ms / runs;
  state.counters["scene_ms"] = scene_ms / runs;
  state.counters["first_frame_ms"] = first_ms / runs;
  state.counters["after_ms"] = after_ms / runs;
  state.counters["frames"] = frames / runs;
  state.counters["next_frame_ms"] = next_ms / runs;
}
BENCHMARK(BM_StartToInteractiveLobbyGL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OfflineBattleFrame(benchmark::State& state) {
  eng::LogCapture quiet;
  GameWorld world;
  world.start();
  Game& game = *world.game;
  game.profile->enemy_kind = "mercs";
  game.profile->battle_mode = "endless";
  world.spawner()->enemy_count = 10;
  world.wait_for_navigation();
  world.click(world.lobby_part<eng::Control>("PlayButton"));
  world.run_until([&] { return game.state == Game::State::PLAYING; }, 3.0);
  world.player()->invulnerable = true;
  world.run_until([&] { return world.living().size() >= 10u; }, 20.0);
  std::vector<double> frames;
  int frame = 0;
  for (auto _ : state) {
    // Strafing a second each way, firing at the nearest enemy in sight.
    if (frame % 60 == 0) {
      world.key(eng::Key::A, (frame / 60) % 2 == 0);
      world.key(eng::Key::D, (frame / 60) % 2 == 1);
    }
    ++frame;
    const double start = thread_seconds();
    world.fight_step();
    frames.push_back(thread_seconds() - start);
  }
  std::sort(frames.begin(), frames.end());
  double sum = 0.0;
  for (double f : frames) sum += f;
  state.counters["mean_us"] = frames.empty() ? 0.0 : 1e6 * sum / static_cast<double>(frames.size());
  state.counters["p99_us"] =
      frames.empty() ? 0.0 : 1e6 * frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  state.counters["living"] = static_cast<double>(world.living().size());
  state.counters["kills"] = world.spawner()->kills;
  state.counters["playing"] = game.state == Game::State::PLAYING ? 1.0 : 0.0;
}
BENCHMARK(BM_OfflineBattleFrame)->Iterations(1800)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace game_test
