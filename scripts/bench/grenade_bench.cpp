// The grenades' costs where the game pays them: the first grenade model of a run (every mesh
// built, the body's 15,842 vertices the heaviest).

#include <benchmark/benchmark.h>

#include <memory>

#include "scripts/grenade_model.h"

namespace {

void BM_GrenadeModelFirstBuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    GrenadeModel::reset_for_tests();
    state.ResumeTiming();
    std::unique_ptr<eng::Node3D> model = GrenadeModel::build();
    benchmark::DoNotOptimize(model.get());
  }
}
BENCHMARK(BM_GrenadeModelFirstBuild)->Unit(benchmark::kMillisecond);

void BM_GrenadeModelCachedBuild(benchmark::State& state) {
  GrenadeModel::build();
  for (auto _ : state) {
    std::unique_ptr<eng::Node3D> model = GrenadeModel::build();
    benchmark::DoNotOptimize(model.get());
  }
}
BENCHMARK(BM_GrenadeModelCachedBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
