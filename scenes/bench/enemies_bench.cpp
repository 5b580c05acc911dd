// The enemies' share of a frame on tarven (navigation baked, the player standing at the start
// taking hits unharmed, no renderer): ten robots hunting and fighting him, ten mercenary
// brains driving test bodies, and a hundred tracers in flight. Each frame is one physics step;
// the baseline frame without enemies tells their share.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "scenes/tests/arena_fight.h"
#include "scripts/enemy_tracer.h"
#include "scripts/tests/test_soldier.h"

namespace {

// Time spent in the fixed steps alone: from before the first physics callback of a step to
// after the last hook (navigation and avoidance included, so the moves they make are counted).
class PhysicsClock {
 public:
  explicit PhysicsClock(eng::SceneTree& tree) {
    tree.add_hook(eng::FrameHook::BEFORE_PHYSICS_STEP, -1000000,
                  [this](double) { _start = std::chrono::steady_clock::now(); });
    tree.add_hook(eng::FrameHook::AFTER_PHYSICS_STEP, 1000000, [this](double) {
      if (!counting) return;
      _total += std::chrono::steady_clock::now() - _start;
      ++_steps;
    });
  }
  bool counting = true;
  void reset() {
    _total = {};
    _steps = 0;
  }
  double microseconds_per_step() const {
    return _steps ? std::chrono::duration<double, std::micro>(_total).count() / _steps : 0.0;
  }

 private:
  std::chrono::steady_clock::time_point _start;
  std::chrono::steady_clock::duration _total{};
  long _steps = 0;
};

struct Battle {
  eng::LogCapture quiet;
  ArenaFight fight{"tarven"};
  Battle() {
    register_test_mercenaries();
    fight.spawn_player(fight.arena->get_player_start());
    fight.player->invulnerable = true;
  }
  // `count` enemies of `path` at the spawn markers, the first ten, in turn.
  void add(const char* path, int count) {
    std::vector<eng::Vector3> markers =
        fight.markers_by_distance(fight.player->get_global_position(), /*farthest_first=*/true);
    for (int i = 0; i < count; ++i) fight.add_enemy(path, markers[i % markers.size()]);
    fight.run(3.0);  // awake and on their way
  }
};

void BM_FrameOnTarvenWithoutEnemies(benchmark::State& state) {
  Battle battle;
  PhysicsClock clock(battle.fight.world.tree);
  for (auto _ : state) battle.fight.world.step();
  state.counters["physics_us"] = clock.microseconds_per_step();
}
BENCHMARK(BM_FrameOnTarvenWithoutEnemies)->Unit(benchmark::kMicrosecond);

void BM_FrameOnTarvenWithTenRobots(benchmark::State& state) {
  Battle battle;
  battle.add("scenes/enemies/robot", 10);
  PhysicsClock clock(battle.fight.world.tree);
  for (auto _ : state) battle.fight.world.step();
  state.counters["physics_us"] = clock.microseconds_per_step();
  state.counters["robots"] = static_cast<double>(battle.fight.enemies->get_child_count());
}
BENCHMARK(BM_FrameOnTarvenWithTenRobots)->Unit(benchmark::kMicrosecond);

void BM_FrameOnTarvenWithTenMercenaryBrains(benchmark::State& state) {
  Battle battle;
  battle.add("test/mercenary", 10);
  PhysicsClock clock(battle.fight.world.tree);
  for (auto _ : state) battle.fight.world.step();
  state.counters["physics_us"] = clock.microseconds_per_step();
}
BENCHMARK(BM_FrameOnTarvenWithTenMercenaryBrains)->Unit(benchmark::kMicrosecond);

// A hundred tracers in flight across the square at head height from around the player start
// (shots fanned over 70° along the square), each step a ray against the arena. They are launched
// (and the previous ones freed) outside the timing, with one step for the tree to take them in; the
// next four steps, in which nearly all still fly, are timed.
void BM_FrameOnTarvenWithAHundredTracers(benchmark::State& state) {
  Battle battle;
  eng::RandomNumberGenerator rng(7);
  std::vector<eng::Weak<EnemyTracer>> tracers;
  PhysicsClock clock(battle.fight.world.tree);
  int flying = 0, samples = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clock.counting = false;
    for (const eng::Weak<EnemyTracer>& tracer : tracers)
      if (EnemyTracer* t = tracer.get()) t->queue_free();
    tracers.clear();
    const eng::Transform3D start = battle.fight.arena->get_player_start();
    for (int i = 0; i < 100; ++i) {
      auto* tracer = battle.fight.enemies->add_child(std::make_unique<EnemyTracer>());
      const float turn = rng.randf_range(-0.6f, 0.6f);
      const eng::Vector3 along = eng::rotated(-start.basis[2], eng::VECTOR3_UP, turn);
      const eng::Vector3 from = start.origin + eng::Vector3(rng.randf_range(-2.0f, 2.0f), 1.5f,
                                                            rng.randf_range(-2.0f, 2.0f));
      tracer->launch(from, along + eng::Vector3(0.0f, rng.randf_range(0.0f, 0.04f), 0.0f),
                     battle.fight.player);
      tracers.emplace_back(tracer);
    }
    battle.fight.world.step();
    clock.counting = true;
    state.ResumeTiming();
    for (int i = 0; i < 4; ++i) battle.fight.world.step();
    state.PauseTiming();
    for (const eng::Weak<EnemyTracer>& tracer : tracers) flying += tracer && !tracer->is_stopped();
    ++samples;
    state.ResumeTiming();
  }
  state.counters["physics_us"] = clock.microseconds_per_step();
  state.counters["still_flying"] = samples ? static_cast<double>(flying) / samples : 0.0;
}
BENCHMARK(BM_FrameOnTarvenWithAHundredTracers)->Unit(benchmark::kMicrosecond);

}  // namespace

namespace {

// For comparison: the engine's own cost of a hundred 1.25 m rays (one tracer step each) over
// the square.
void BM_HundredShortRaysOnTarven(benchmark::State& state) {
  Battle battle;
  eng::RandomNumberGenerator rng(7);
  std::vector<eng::RayQuery> rays(100);
  for (eng::RayQuery& ray : rays) {
    const float turn = rng.randf_range(0.0f, static_cast<float>(eng::TAU));
    ray.from = {rng.randf_range(-20.0f, 20.0f), 1.5f, rng.randf_range(-20.0f, 20.0f)};
    ray.to = ray.from + eng::Vector3(std::cos(turn), 0.0f, std::sin(turn)) * 1.25f;
    ray.collision_mask = 3;
  }
  const eng::PhysicsSpace* space = eng::get_physics_space(battle.fight.player);
  for (auto _ : state)
    for (const eng::RayQuery& ray : rays) benchmark::DoNotOptimize(space->intersect_ray(ray));
}
BENCHMARK(BM_HundredShortRaysOnTarven)->Unit(benchmark::kMicrosecond);

}  // namespace
