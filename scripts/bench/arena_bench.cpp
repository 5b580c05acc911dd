// What an arena costs when the game activates it: the map loader reading, repairing and
// colliding a map as it enters the tree (once per arena at start, and per match room on the
// server), the main-thread geometry collection of a navigation bake (a frame's hitch), and
// the bake itself as the worker runs it.
//
//   build/bench/arena_bench --benchmark_filter=tarven

#include <benchmark/benchmark.h>

#include <memory>

#include "engine/anim/scene_copy.h"
#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/nav/navigation_mesh_generator.h"
#include "engine/scene3d/viewport.h"
#include "scripts/arena_navigation.h"
#include "scripts/map_loader.h"

namespace {

const char* const MAPS[] = {"maps/tarven.glb", "maps/warehouse.glb"};

// The loader as an arena holds it, entering a world.
MapLoader* add_map(eng::SceneTree& tree, const char* path) {
  auto loader = std::make_unique<MapLoader>("Map");
  loader->set_map_path(path);
  loader->collision_exclude = {"foliage"};
  return tree.get_root()->add_child(std::move(loader));
}

// From the file: what the first arena of each map costs.
void BM_LoadMapFromFile(benchmark::State& state) {
  const char* path = MAPS[state.range(0)];
  state.SetLabel(path);
  eng::LogCapture quiet;
  eng::SceneTree tree(std::make_unique<eng::Viewport>());
  for (auto _ : state) {
    MapLoader* map = add_map(tree, path);
    benchmark::DoNotOptimize(map->map_root());
    state.PauseTiming();
    map->free();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_LoadMapFromFile)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

// From the registered model scene, read once: every later arena (the server's rooms).
void BM_LoadMapInstanced(benchmark::State& state) {
  const char* path = MAPS[state.range(0)];
  state.SetLabel(path);
  eng::LogCapture quiet;
  eng::register_model_scene(eng::SceneRegistry::global(), path);
  eng::SceneTree tree(std::make_unique<eng::Viewport>());
  add_map(tree, path)->free();  // the file is read here
  for (auto _ : state) {
    MapLoader* map = add_map(tree, path);
    benchmark::DoNotOptimize(map->map_root());
    state.PauseTiming();
    map->free();
    state.ResumeTiming();
  }
  eng::SceneRegistry::global().remove(path);
}
BENCHMARK(BM_LoadMapInstanced)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

void BM_CollectBakeGeometry(benchmark::State& state) {
  const char* path = MAPS[state.range(0)];
  state.SetLabel(path);
  eng::LogCapture quiet;
  eng::SceneTree tree(std::make_unique<eng::Viewport>());
  const MapLoader* map = add_map(tree, path);
  const eng::Ref<eng::NavigationMesh> settings = ArenaBakeSettings().make_bake_mesh();
  for (auto _ : state) {
    eng::NavigationMeshSourceGeometryData geometry;
    eng::parse_source_geometry(*settings, map, geometry);
    benchmark::DoNotOptimize(geometry.get_triangle_count());
  }
}
BENCHMARK(BM_CollectBakeGeometry)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

void BM_BakeOnTheWorker(benchmark::State& state) {
  const char* path = MAPS[state.range(0)];
  state.SetLabel(path);
  eng::LogCapture quiet;
  eng::SceneTree tree(std::make_unique<eng::Viewport>());
  const MapLoader* map = add_map(tree, path);
  const eng::Ref<eng::NavigationMesh> settings = ArenaBakeSettings().make_bake_mesh();
  eng::NavigationMeshSourceGeometryData geometry;
  eng::parse_source_geometry(*settings, map, geometry);
  for (auto _ : state) {
    const eng::Ref<eng::NavigationMesh> mesh = eng::bake_navigation_mesh(*settings, geometry);
    benchmark::DoNotOptimize(mesh->get_polygon_count());
  }
}
BENCHMARK(BM_BakeOnTheWorker)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);

}  // namespace
