// The player's share of a frame on tarven, sixty times a second: its fixed step with the
// character mover, its frame in third person with the camera's wall sweep, and the aim
// transform that every shot asks for (a ray in third person).

#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/core/log.h"
#include "scenes/tests/tarven_player.h"

namespace {

// The player running in circles over the square in third person, as in a battle.
struct RunningPlayer {
  eng::LogCapture quiet;
  TarvenPlayer t;
  RunningPlayer() {
    t.player->set_third_person(true, /*instant=*/true);
    t.world.hold(eng::Key::W);
    t.world.run(0.5);
  }
  void frame(int i) {
    // A steady turn keeps the run inside the walls and the camera sweeping new ground.
    if (i % 6 == 0) t.world.mouse_motion({24.0f, std::sin(i * 0.01f) * 3.0f});
    t.world.step();
  }
};

void BM_PlayerFrameOnTarven(benchmark::State& state) {
  RunningPlayer r;
  int i = 0;
  for (auto _ : state) {
    r.frame(++i);
    benchmark::DoNotOptimize(r.t.player->get_aim_transform(5));
  }
}
BENCHMARK(BM_PlayerFrameOnTarven);

void BM_ThirdPersonAimTransform(benchmark::State& state) {
  RunningPlayer r;
  for (auto _ : state) benchmark::DoNotOptimize(r.t.player->get_aim_transform(5));
}
BENCHMARK(BM_ThirdPersonAimTransform);

// The tree's frame with the player standing idle, to tell the player's share from the
// arena's and the tree's own.
void BM_IdleFrameOnTarven(benchmark::State& state) {
  eng::LogCapture quiet;
  TarvenPlayer t;
  t.player->set_process_mode(eng::Node::ProcessMode::DISABLED);
  for (auto _ : state) t.world.step();
}
BENCHMARK(BM_IdleFrameOnTarven);

}  // namespace
