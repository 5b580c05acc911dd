// Server bots at work: one five-against-five room on each map, nine bots and one seated player
// (so the room is live), two minutes of fighting after the bake and ten seconds of warming up.
// The aim: under 0.15 ms per 60 Hz step on average, so one core runs a hundred such rooms.
// Reported beside the mean: the slowest step (and the 99th percentile, which a busy machine's
// preemptions leave alone), and the shares of the step spent in rays, paths
// and closest-point queries (the navigation's point and segment queries together), with their
// counts per step.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/nav/navigation_map.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "scenes/scenes.h"
#include "scripts/net/net_room.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double STEP = 1.0 / 60.0;
constexpr int FIGHT_STEPS = 120 * 60;

void BM_BotRoomStep(benchmark::State& state) {
  const eng::LogCapture quiet;
  register_scenes(eng::SceneRegistry::global());  // and the bots, from the server scene
  const NetProtocol::Room& map = NetProtocol::ROOMS[static_cast<std::size_t>(state.range(0))];
  eng::SceneTree tree;
  auto made = std::make_unique<NetRoom>();
  made->rng.set_seed(21);
  made->code = std::string(map.code_prefix) + "-2345";
  made->setup(std::string(map.id), std::string(map.scene));
  NetRoom* room = tree.get_root()->add_child(std::move(made));
  while (!room->nav_ready) {
    tree.step(STEP);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  room->add_human(1000, "Игрок", "field", {}, 0);  // never connected: it stands and is shot at
  for (int i = 0; i < 600; ++i) tree.step(STEP);   // into the fight

  eng::QueryMeter rays;
  eng::NavigationMap::QueryMeters nav;
  eng::PhysicsSpace* space = eng::get_physics_space(room);
  space->set_ray_meter(&rays);
  room->get_nav_map()->set_query_meters(&nav);
  std::vector<double> took_us;
  took_us.reserve(FIGHT_STEPS);
  Clock::duration total{};
  int live = 0;
  for (auto _ : state) {
    const auto started = Clock::now();
    tree.step(STEP);
    const Clock::duration took = Clock::now() - started;
    total += took;
    took_us.push_back(std::chrono::duration<double, std::micro>(took).count());
    live += room->phase == NetProtocol::PHASE_LIVE;
  }
  space->set_ray_meter(nullptr);
  room->get_nav_map()->set_query_meters(nullptr);

  const double steps = static_cast<double>(state.iterations());
  const auto share = [&](std::chrono::nanoseconds spent) {
    return 100.0 * static_cast<double>(spent.count()) /
           static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(total).count());
  };
  std::sort(took_us.begin(), took_us.end());
  state.counters["slowest_us"] = took_us.back();
  state.counters["p99_us"] = took_us[took_us.size() * 99 / 100];
  state.counters["rays_pct"] = share(rays.time);
  state.counters["paths_pct"] = share(nav.paths.time);
  state.counters["closest_pct"] = share(nav.closest_points.time + nav.segment_points.time);
  state.counters["rays_per_step"] = static_cast<double>(rays.calls) / steps;
  state.counters["paths_per_step"] = static_cast<double>(nav.paths.calls) / steps;
  state.counters["closest_per_step"] =
      static_cast<double>(nav.closest_points.calls + nav.segment_points.calls) / steps;
  state.counters["live_pct"] = 100.0 * live / steps;
  state.counters["kills"] = room->team_score[0] + room->team_score[1];
  state.SetLabel(std::string(map.id));
}
BENCHMARK(BM_BotRoomStep)->Arg(0)->Arg(1)->Iterations(FIGHT_STEPS)->Unit(benchmark::kMicrosecond);

}  // namespace
