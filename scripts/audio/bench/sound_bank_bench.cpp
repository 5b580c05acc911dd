// The sound bank's start-up work on one core: every variant of every id made and packed.
#include <benchmark/benchmark.h>

#include "scripts/audio/sound_bank.h"

namespace {

void BM_GenerateEverySound(benchmark::State& state) {
  for (auto _ : state) {
    for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
      for (int v = 0; v < sound.variants; ++v) {
        benchmark::DoNotOptimize(SoundBank::make(sound.id, v).to_stream());
      }
    }
  }
}
BENCHMARK(BM_GenerateEverySound)->Unit(benchmark::kMillisecond);

// The whole background job as the game runs it: warm_up until the cache is complete.
void BM_WarmUpUntilDone(benchmark::State& state) {
  for (auto _ : state) {
    SoundBank::reset_for_tests();
    SoundBank::warm_up();
    SoundBank::wait();
  }
  SoundBank::reset_for_tests();
}
BENCHMARK(BM_WarmUpUntilDone)->Unit(benchmark::kMillisecond)->UseRealTime();

// One id's variants, to find the costly recipes.
void BM_MakeOneId(benchmark::State& state) {
  const SoundBank::Sound& sound = SoundBank::SOUNDS[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(sound.id));
  for (auto _ : state) {
    for (int v = 0; v < sound.variants; ++v) benchmark::DoNotOptimize(SoundBank::make(sound.id, v));
  }
}
BENCHMARK(BM_MakeOneId)->DenseRange(0, 44)->Unit(benchmark::kMicrosecond);

}  // namespace
