// A whole offline battle on tarven in a frame, sixty times a second, with the null renderer:
// the player with his full body and real guns firing at the nearest enemy, ten mercenaries of
// the spawner (then ten robots) hunting and shooting him, their tracers, bolts and sparks, the
// loot they drop, the sound node on the null device and the HUD. Each frame's CPU time is
// taken on the thread's clock; the counters give the mean and the 99th percentile in µs. The
// "full rebuild" variants reorder two nodes every frame, which makes the scene tree walk and
// sort itself whole as it did at every node that entered: their difference is that share.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "scenes/tests/battle_fixture.h"
#include "scripts/enemy.h"
#include "scripts/hud.h"

namespace {

double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void BM_OfflineBattleFrame(benchmark::State& state) {
  const bool robots = state.range(0) != 0;
  const bool full_rebuild = state.range(1) != 0;
  eng::LogCapture quiet;
  BattleFixture battle("tarven", 1e9f);
  battle.player->invulnerable = true;
  battle.listening = false;  // the frame alone: the game mixes its sound on the audio thread
  battle.spawner->enemy_count = 10;
  auto hud_node = eng::SceneRegistry::global().instantiate("scenes/hud");
  const bool with_hud = dynamic_cast<Hud*>(hud_node.get()) != nullptr;
  if (auto* hud = dynamic_cast<Hud*>(hud_node.get())) {
    hud->slots = battle.slots;
    hud->player = battle.player;
    hud->streak = battle.streak;
    hud->ranks = battle.ranks;
    hud->enemies = battle.spawner;
    hud->loot = battle.loot;
    battle.world.scene->add_child(std::move(hud_node));
    hud->fade_in(0.1);
  }
  auto* pair = battle.world.scene->add_child(std::make_unique<eng::Node>("Reorder"));
  pair->add_child(std::make_unique<eng::Node>("A"));
  pair->add_child(std::make_unique<eng::Node>("B"));
  battle.start(BattleMode::ENDLESS, robots ? EnemySpawner::ROBOTS : EnemySpawner::MERCS);
  // Tough enemies, so that ten stay in the fight while the player's hits, their deaths, the
  // drops and the replacements still come now and then.
  battle.spawner->enemy_spawned.connect(battle.spawner, [](Enemy* e) {
    e->max_health *= 8.0f;
    e->health = e->max_health;
  });
  Gunner gunner(battle);
  gunner.play_until([] { return false; }, 20.0);  // the enemies arrive and the fight is on

  std::vector<double> frames;
  frames.reserve(4096);
  const int kills_before = battle.spawner->kills;
  double alive = 0.0, pickups = 0.0;
  for (auto _ : state) {
    if (full_rebuild) pair->move_child(pair->get_child(0), 1);
    const double t0 = thread_seconds();
    gunner.step();
    frames.push_back(thread_seconds() - t0);
    alive += battle.spawner->alive_count();
    pickups += static_cast<double>(battle.loot->get_pickups().size());
  }
  std::sort(frames.begin(), frames.end());
  double sum = 0.0;
  for (double f : frames) sum += f;
  state.counters["mean_us"] =
      1e6 * sum / static_cast<double>(std::max<std::size_t>(frames.size(), 1));
  state.counters["p99_us"] =
      frames.empty() ? 0.0 : 1e6 * frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
  state.counters["nodes"] = battle.world.tree.get_node_count();
  const double n = static_cast<double>(std::max<std::size_t>(frames.size(), 1));
  state.counters["alive"] = alive / n;  // on average over the measured frames
  state.counters["pickups"] = pickups / n;
  state.counters["kills"] = battle.spawner->kills - kills_before;
  state.counters["hud"] = with_hud ? 1.0 : 0.0;
}
BENCHMARK(BM_OfflineBattleFrame)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"robots", "full_rebuild"})
    ->Iterations(1800)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
