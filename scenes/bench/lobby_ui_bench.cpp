// The lobby's interface under its real loads: the cold start of the game (assets, both arenas,
// the lobby 3D pieces, the lobby layer set up with the player's weapons and opened) up to the
// first frame in which the lobby takes input, while the sound bank still generates in the
// background; building scenes/lobby with setup and open; one refresh of an open lobby; and an
// idle lobby frame's layout and batching (the canvas frame the renderer would draw).

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/os.h"
#include "engine/core/scene_registry.h"
#include "engine/ui/canvas_batcher.h"
#include "scenes/scenes.h"
#include "scenes/tests/lobby_controller.h"
#include "scripts/arena.h"
#include "scripts/lobby.h"
#include "scripts/player_profile.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/tests/lobby_world.h"

namespace {

using Clock = std::chrono::steady_clock;

// Two arenas as the lobby reads them (id, title, description), outside any tree.
std::vector<std::unique_ptr<Arena>> plain_arenas() {
  std::vector<std::unique_ptr<Arena>> out;
  for (auto [id, title] : {std::pair{"tarven", "Тарвен"}, std::pair{"warehouse", "Склады"}}) {
    auto a = std::make_unique<Arena>();
    a->arena_id = id;
    a->title = title;
    a->description = "Площадь и склады: дома, ящики и низкие стены для укрытия.";
    out.push_back(std::move(a));
  }
  return out;
}

// From nothing to the first frame in which the lobby is shown and takes input. One run per
// process: what is loaded stays cached for the run.
void BM_ColdStartToLobby(benchmark::State& state) {
  eng::LogCapture quiet;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    lobby_test::LobbyWorld world;
    register_scenes(eng::SceneRegistry::global());
    eng::Node* main =
        world.tree.set_current_scene(lobby_test::main_scene_without_game());
    lobby_test::LobbyLoadout loadout;
    auto profile = eng::make_ref<PlayerProfile>();
    profile->load_from_disk();
    lobby_test::LobbyController game(*main, profile, loadout.list());
    game.lobby->open();
    world.step();  // the first frame: input reaches the lobby's controls
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    benchmark::DoNotOptimize(game.lobby->is_shown());
  }
}
BENCHMARK(BM_ColdStartToLobby)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The lobby layer built from its scene, set up and opened, in a tree with an interface.
void BM_LobbyBuildSetupOpen(benchmark::State& state) {
  eng::LogCapture quiet;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  lobby_test::LobbyWorld world;
  register_scenes(eng::SceneRegistry::global());
  lobby_test::LobbyLoadout loadout;
  const auto arenas = plain_arenas();
  std::vector<eng::Node*> nodes;
  for (const auto& a : arenas) nodes.push_back(a.get());
  auto profile = eng::make_ref<PlayerProfile>();
  profile->map_id = "tarven";
  for (auto _ : state) {
    auto* lobby = static_cast<Lobby*>(
        world.tree.get_root()->add_child(eng::SceneRegistry::global().instantiate("scenes/lobby")));
    lobby->setup(profile, loadout.list(), 2.0f, nodes);
    lobby->open();
    world.ui.update_layout();
    benchmark::DoNotOptimize(lobby->get_shown_xp());
    state.PauseTiming();
    lobby->free();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LobbyBuildSetupOpen)->Unit(benchmark::kMillisecond);

// A lobby opened on the home section, with the weapons, both arenas and records.
struct OpenLobby {
  eng::LogCapture quiet;
  eng::FakeOS os;
  eng::OSOverride use_os{os};
  lobby_test::LobbyWorld world;
  lobby_test::LobbyLoadout loadout;
  std::vector<std::unique_ptr<Arena>> arenas = plain_arenas();
  eng::Ref<PlayerProfile> profile = eng::make_ref<PlayerProfile>();
  Lobby* lobby = nullptr;

  OpenLobby() {
    register_scenes(eng::SceneRegistry::global());
    std::vector<eng::Node*> nodes;
    for (const auto& a : arenas) nodes.push_back(a.get());
    profile->map_id = "tarven";
    profile->xp = 850;
    profile->submit_kills("tarven", 41);
    lobby = static_cast<Lobby*>(
        world.tree.get_root()->add_child(eng::SceneRegistry::global().instantiate("scenes/lobby")));
    lobby->setup(profile, loadout.list(), 2.0f, nodes);
    lobby->open();
    world.run(1.0);
  }
};

void BM_LobbyRefresh(benchmark::State& state) {
  OpenLobby open;
  for (auto _ : state) {
    open.lobby->refresh();
    benchmark::DoNotOptimize(open.lobby->get_shown_xp());
  }
}
BENCHMARK(BM_LobbyRefresh)->Unit(benchmark::kMicrosecond);

// An idle frame: the tree's step with nothing changing, the layout and the canvas batches.
void BM_LobbyIdleFrame(benchmark::State& state) {
  OpenLobby open;
  eng::CanvasFrame frame;
  for (auto _ : state) {
    open.world.step();
    open.world.ui.build_frame(frame);
    benchmark::DoNotOptimize(frame.vertices.data());
  }
  state.counters["vertices"] = static_cast<double>(frame.vertices.size());
  state.counters["batches"] = static_cast<double>(frame.batches.size());
}
BENCHMARK(BM_LobbyIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
