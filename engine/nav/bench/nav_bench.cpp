// Navigation figures on an arena the size of the game's maps (60 m across): collecting its
// colliders, baking it (alone and four at once, as a server opening its match rooms), and
// the queries the bots and robots make: paths, closest points and random points.
#include "engine/nav/tests/nav_test_util.h"

#include "engine/physics/collision_object_3d.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace eng {
namespace {

constexpr float HALF = 30.0f;  // the arena runs from -30 to 30 m on x and z

void add_box(Node* body, const Vector3& centre, const Vector3& size) {
  auto* shape = body->add_child(std::make_unique<CollisionShape3D>("Box"));
  shape->set_shape(make_ref<BoxShape3D>(size));
  shape->set_position(centre);
}

// A map: a bumpy floor mesh of 1 m cells, perimeter walls, 60 crates and walls, pillars, a
// second storey reached by a ramp and by a flight of 0.3 m steps, and a roof nobody reaches.
std::unique_ptr<StaticBody3D> make_map() {
  auto body = std::make_unique<StaticBody3D>("Map");
  std::vector<Vector3> t;
  auto height = [](float x, float z) { return 0.1f * std::sin(x * 0.4f) * std::cos(z * 0.3f); };
  for (float x = -HALF; x < HALF; x += 1) {
    for (float z = -HALF; z < HALF; z += 1) {
      const Vector3 a{x, height(x, z), z}, b{x, height(x, z + 1), z + 1},
          c{x + 1, height(x + 1, z + 1), z + 1}, d{x + 1, height(x + 1, z), z};
      t.insert(t.end(), {a, b, c, a, c, d});
    }
  }
  // A 20° ramp along +x up to the storey at 3 m.
  const float run = 3.0f / std::tan(static_cast<float>(deg_to_rad(20.0)));
  const Vector3 r0{-20, 0, 10}, r1{-20 + run, 3, 10}, r2{-20 + run, 3, 14}, r3{-20, 0, 14};
  t.insert(t.end(), {r0, r1, r2, r0, r2, r3});
  auto* floor = body->add_child(std::make_unique<CollisionShape3D>("Floor"));
  floor->set_shape(make_ref<ConcavePolygonShape3D>(t));

  for (float side : {-1.0f, 1.0f}) {
    add_box(body.get(), {side * HALF, 2, 0}, {0.5f, 4, 2 * HALF});
    add_box(body.get(), {0, 2, side * HALF}, {2 * HALF, 4, 0.5f});
  }
  add_box(body.get(), {-20 + run + 6, 2.75f, 12}, {12, 0.5f, 10});  // the storey
  for (int k = 0; k < 10; ++k)  // steps up to it from the far side
    add_box(body.get(), {-20 + run + 12.5f + 0.45f * static_cast<float>(9 - k), 0.15f * (k + 1), 8},
            {0.45f, 0.3f * (k + 1), 2});
  add_box(body.get(), {15, 5, -15}, {6, 0.4f, 6});  // the roof on four pillars
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> place(-HALF + 3, HALF - 3), size(0.6f, 3.0f);
  for (int k = 0; k < 60; ++k) {
    const Vector3 s{size(rng), size(rng), size(rng)};
    add_box(body.get(), {place(rng), s.y * 0.5f, place(rng)}, s);
  }
  for (int k = 0; k < 4; ++k) {
    auto* pillar = body->add_child(std::make_unique<CollisionShape3D>("Pillar"));
    pillar->set_shape(make_ref<CylinderShape3D>(0.4f, 4.8f));
    pillar->set_position({12.0f + 6.0f * static_cast<float>(k % 2), 2.4f,
                          -18.0f + 6.0f * static_cast<float>(k / 2)});
  }
  return body;
}

const NavigationMesh& game_settings() {
  static const Ref<NavigationMesh> settings = [] {
    auto s = make_ref<NavigationMesh>();
    s->geometry_collision_mask = 1;
    return s;
  }();
  return *settings;
}

void BM_ParseArena(benchmark::State& state) {
  const std::unique_ptr<StaticBody3D> map = make_map();
  for (auto _ : state) {
    NavigationMeshSourceGeometryData geometry;
    parse_source_geometry(game_settings(), map.get(), geometry);
    benchmark::DoNotOptimize(geometry.get_triangle_count());
  }
}
BENCHMARK(BM_ParseArena)->Unit(benchmark::kMicrosecond);

void BM_BakeArena(benchmark::State& state) {
  const std::unique_ptr<StaticBody3D> map = make_map();
  NavigationMeshSourceGeometryData geometry;
  parse_source_geometry(game_settings(), map.get(), geometry);
  int polygons = 0;
  for (auto _ : state)
    polygons = bake_navigation_mesh(game_settings(), geometry)->get_polygon_count();
  state.counters["polygons"] = polygons;
  state.counters["triangles"] = geometry.get_triangle_count();
}
BENCHMARK(BM_BakeArena)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A server opening four match rooms: four bakes on the shared workers, polled until done.
void BM_BakeFourArenasAtOnce(benchmark::State& state) {
  const std::unique_ptr<StaticBody3D> map = make_map();
  NavigationMeshSourceGeometryData geometry;
  parse_source_geometry(game_settings(), map.get(), geometry);
  for (auto _ : state) {
    std::vector<NavigationBake> bakes;
    for (int i = 0; i < 4; ++i)
      bakes.push_back(bake_navigation_mesh_async(game_settings(), geometry));
    for (const NavigationBake& b : bakes) b.wait();
  }
  state.counters["workers"] = static_cast<double>(WorkerPool::shared().thread_count());
}
BENCHMARK(BM_BakeFourArenasAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

struct BakedArena {
  BakedArena() : scene(nav_test::bake_node(*make_map(), game_settings())) {
    RandomNumberGenerator rng(3);
    for (int i = 0; i < 512; ++i) points.push_back(scene.map().get_random_point(1, rng));
  }
  nav_test::MapScene scene;
  std::vector<Vector3> points;  // on the mesh
};

BakedArena& baked() {
  static BakedArena arena;
  return arena;
}

void BM_Path(benchmark::State& state) {
  BakedArena& a = baked();
  size_t i = 0, corners = 0, paths = 0;
  for (auto _ : state) {
    const Vector3& from = a.points[i % a.points.size()];
    const Vector3& to = a.points[(i * 7 + 3) % a.points.size()];
    const std::vector<Vector3> path = a.scene.map().get_path(from, to);
    corners += path.size();
    ++paths;
    ++i;
  }
  state.counters["corners"] = static_cast<double>(corners) / static_cast<double>(paths);
}
BENCHMARK(BM_Path)->Unit(benchmark::kMicrosecond);

// Points up to 1.5 m off the mesh, as pawns, markers and strafe goals are.
void BM_ClosestPoint(benchmark::State& state) {
  BakedArena& a = baked();
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> off(-1.5f, 1.5f);
  std::vector<Vector3> near;
  for (const Vector3& p : a.points) near.push_back(p + Vector3(off(rng), off(rng), off(rng)));
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(a.scene.map().get_closest_point(near[i++ % near.size()]));
}
BENCHMARK(BM_ClosestPoint)->Unit(benchmark::kNanosecond);

// A point 8 m above the floor (a flee point thrown over a wall): the widening searches.
void BM_ClosestPointFarAbove(benchmark::State& state) {
  BakedArena& a = baked();
  size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        a.scene.map().get_closest_point(a.points[i++ % a.points.size()] + Vector3(0, 8, 0)));
}
BENCHMARK(BM_ClosestPointFarAbove)->Unit(benchmark::kNanosecond);

// The robot's ground probe every step: 1 m above to 1.2 m below.
void BM_ClosestPointToSegment(benchmark::State& state) {
  BakedArena& a = baked();
  size_t i = 0;
  for (auto _ : state) {
    const Vector3& p = a.points[i++ % a.points.size()];
    benchmark::DoNotOptimize(
        a.scene.map().get_closest_point_to_segment(p + Vector3(0, 1, 0), p - Vector3(0, 1.2f, 0)));
  }
}
BENCHMARK(BM_ClosestPointToSegment)->Unit(benchmark::kNanosecond);

void BM_RandomPoint(benchmark::State& state) {
  BakedArena& a = baked();
  RandomNumberGenerator rng(9);
  for (auto _ : state) benchmark::DoNotOptimize(a.scene.map().get_random_point(1, rng));
}
BENCHMARK(BM_RandomPoint)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace eng
