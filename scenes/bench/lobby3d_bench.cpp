// The lobby's 3D pieces under their real loads: the flight planner's worst case on tarven
// (every lift blocked, as late along the curve as the map allows, the fighter shown, so each
// candidate casts nearly all of its rays and tests its segments against the fighter), and one
// frame of the camera's parallax, the fighter's turntable and the stand's turn and lights (the
// fighter's pose, a skeleton pass of its own, left out), beside the same tree's frame without
// them.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/physics/collision_object_3d.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/lobby_camera.h"
#include "scripts/lobby_fighter.h"
#include "scripts/tests/lobby_weapons.h"
#include "scripts/tests/lobby_world.h"
#include "scripts/weapon_stand.h"

namespace {

using eng::Vector3;

// Tarven with the fighter shown on its spot and a lobby camera.
struct Tarven {
  eng::LogCapture quiet;
  lobby_test::LobbyWorld world;
  Arena* arena = nullptr;
  LobbyCamera* camera = nullptr;
  LobbyFighter* fighter = nullptr;

  Tarven() {
    register_scenes(eng::SceneRegistry::global());
    arena = static_cast<Arena*>(
        world.scene->add_child(eng::SceneRegistry::global().instantiate("scenes/arenas/tarven")));
    arena->set_active(true);
    camera = world.add(std::make_unique<LobbyCamera>());
    fighter = static_cast<LobbyFighter*>(
        world.scene->add_child(eng::SceneRegistry::global().instantiate("scenes/lobby_fighter")));
    camera->lobby_fighter = fighter;
    world.step();
    fighter->place_at(arena->get_fighter_spot(), arena->get_lobby_view("home"));
    fighter->set_shown(true);
    world.run(0.5);
  }
};

// Of the 12 m flights between points 1.6 m above a 1 m grid over the map that are blocked at
// every lift, the one whose plan takes longest (its blocks come latest along the curve).
bool find_worst_flight(const Tarven& t, Vector3* a, Vector3* b) {
  double slowest = -1.0;
  for (float x = -40.0f; x <= 40.0f; x += 1.0f)
    for (float z = -40.0f; z <= 40.0f; z += 1.0f) {
      const Vector3 end(x, 1.6f, z);
      for (const Vector3& step :
           {Vector3(12, 0, 0), Vector3(-12, 0, 0), Vector3(0, 0, 12), Vector3(0, 0, -12)}) {
        const Vector3 start = end + step;
        const auto begin = std::chrono::steady_clock::now();
        const Vector3 c = t.camera->plan_control_point(start, end, 0.0f);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (c.y - 1.6f < t.camera->arc_max_lift - 1e-3f || t.camera->is_path_clear(start, c, end))
          continue;
        if (took > slowest) {
          slowest = took;
          *a = start;
          *b = end;
        }
      }
    }
  return slowest >= 0.0;
}

void BM_WorstFlightPlanOnTarven(benchmark::State& state) {
  Tarven t;
  Vector3 a, b;
  if (!find_worst_flight(t, &a, &b)) {
    state.SkipWithError("no flight on tarven is blocked at every lift");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(t.camera->plan_control_point(a, b, 0.0f));
  state.SetLabel("from (" + std::to_string(a.x) + ", " + std::to_string(a.z) + ") to (" +
                 std::to_string(b.x) + ", " + std::to_string(b.z) + ")");
}
BENCHMARK(BM_WorstFlightPlanOnTarven)->Unit(benchmark::kMicrosecond);

// The three pieces resting in the lobby: the camera leaning toward the pointer and swaying,
// the fighter turning back from a fling (no model: its pose is a skeleton pass of its own),
// the stand turning with its four models and lights.
struct Lobby {
  eng::LogCapture quiet;
  lobby_test::LobbyWorld world;
  lobby_test::LobbyLoadout loadout;
  LobbyCamera* camera = nullptr;
  LobbyFighter* fighter = nullptr;
  WeaponStand* stand = nullptr;

  explicit Lobby(bool pieces) {
    register_scenes(eng::SceneRegistry::global());
    if (!pieces) {
      world.run(0.5);
      return;
    }
    camera = world.add(std::make_unique<LobbyCamera>());
    auto figure = std::make_unique<LobbyFighter>();
    figure->add_child(std::make_unique<eng::Node3D>("Turntable"));
    fighter = world.add(std::move(figure));
    stand = static_cast<WeaponStand*>(
        world.scene->add_child(eng::SceneRegistry::global().instantiate("scenes/weapon_stand")));
    camera->lobby_fighter = fighter;
    camera->weapon_stand = stand;
    world.step();
    stand->setup(loadout.list());
    stand->show_weapon(0, /*animate=*/false);
    stand->set_shown(true);
    fighter->set_shown(true);
    fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, true));
    fighter->handle_input(eng::InputEventMouseMotion({0, 0}, {400.0f, 0.0f}));
    world.step();
    fighter->handle_input(eng::InputEventMouseButton(eng::MouseButton::Left, false));
    world.mouse_to({900.0f, 300.0f});
    world.run(0.5);
  }
};

void BM_LobbyPiecesFrame(benchmark::State& state) {
  Lobby lobby(/*pieces=*/true);
  for (auto _ : state) lobby.world.step();
}
BENCHMARK(BM_LobbyPiecesFrame)->Unit(benchmark::kMicrosecond);

void BM_EmptyTreeFrame(benchmark::State& state) {
  Lobby lobby(/*pieces=*/false);
  for (auto _ : state) lobby.world.step();
}
BENCHMARK(BM_EmptyTreeFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
