// The game through its real main scene in the client, headless (null renderer):
// - start to an interactive lobby: the client, the main scene and frames until the first one
//   drawn with the lobby open and its play button taking clicks (the sound generation goes
//   on on its worker, as in the game);
// - an offline battle frame: ten mercenaries of the spawner hunting the player, who strafes
//   and fires at the nearest, the HUD, the loot and the effects, sixty frames a second. Each
//   frame's CPU time is taken on the thread's clock; counters give the mean and the 99th
//   percentile in µs.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <vector>

#include "apps/korvane/tests/game_world.h"
#include "engine/core/log.h"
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
