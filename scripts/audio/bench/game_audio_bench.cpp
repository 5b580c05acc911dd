// Plays in the middle of a fire fight: every voice of both pools busy, so each play searches
// the whole ring and cuts a voice. A shotgun volley with hits, a grenade and footsteps asks for
// a dozen plays in one frame. Each play should allocate nothing: the heap allocations made
// inside the timed loop are counted and reported per play.

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/viewport.h"
#include "scripts/audio/bench/allocation_counter.h"
#include "scripts/audio/game_audio.h"

namespace {

// The server outlives the tree; the mix is never rendered, so no voice ever finishes.
struct FullPools {
  FullPools() : tree(std::make_unique<eng::Viewport>()) {
    server.set_device(std::make_unique<eng::NullAudioDevice>());
    tree.get_root()->add_child(std::make_unique<eng::Camera3D>("Camera"));
    audio = tree.get_root()->add_child(std::make_unique<GameAudio>());
    SoundBank::wait();
    for (int i = 0; i < audio->voices; ++i) audio->play("victory");
    for (int i = 0; i < audio->world_voices; ++i) audio->play_at("victory", {0, 0, -5});
    tree.step(1.0 / 60.0);
  }
  eng::AudioServer server;
  eng::SceneTree tree;
  GameAudio* audio = nullptr;
};

void report_allocations(benchmark::State& state, long before) {
  state.counters["allocs_per_play"] = benchmark::Counter(
      static_cast<double>(allocation_count() - before), benchmark::Counter::kAvgIterations);
}

void BM_Play(benchmark::State& state) {
  FullPools fight;
  const long before = allocation_count();
  for (auto _ : state) benchmark::DoNotOptimize(fight.audio->play("ak_shot"));
  report_allocations(state, before);
}
BENCHMARK(BM_Play);

void BM_PlayAt(benchmark::State& state) {
  FullPools fight;
  const eng::Vector3 at{3.0f, 1.0f, -12.0f};
  const long before = allocation_count();
  for (auto _ : state) benchmark::DoNotOptimize(fight.audio->play_at("merc_shot", at, 0, 9, 170));
  report_allocations(state, before);
}
BENCHMARK(BM_PlayAt);

// The class-level entry point as enemies and grenades use it.
void BM_PlayWorld(benchmark::State& state) {
  FullPools fight;
  const eng::Vector3 at{-6.0f, 0.5f, 4.0f};
  const long before = allocation_count();
  for (auto _ : state) GameAudio::play_world("bullet_whiz", at, 0, 1.5f, 12);
  report_allocations(state, before);
}
BENCHMARK(BM_PlayWorld);

}  // namespace
