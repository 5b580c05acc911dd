// Server bots at work: one five-against-five room on each map, nine bots and one seated player
// (so the room is live), fighting after the bake. The aim: under 0.15 ms per 60 Hz step on
// average, so one core runs a hundred such rooms.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "scenes/scenes.h"
#include "scripts/net/net_room.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double STEP = 1.0 / 60.0;

void BM_BotRoomStep(benchmark::State& state) {
  const eng::LogCapture quiet;
  register_scenes(eng::SceneRegistry::global());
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
  room->add_human(1000, "Игрок", "field", {}, 0);
  for (int i = 0; i < 600; ++i) tree.step(STEP);  // into the fight
  double slowest = 0.0;
  for (auto _ : state) {
    const auto started = Clock::now();
    tree.step(STEP);
    slowest = std::max(slowest,
                       std::chrono::duration<double, std::micro>(Clock::now() - started).count());
  }
  state.counters["slowest_us"] = slowest;
  state.SetLabel(std::string(map.id));
}
BENCHMARK(BM_BotRoomStep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
