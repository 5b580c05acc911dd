// Physics figures: rays against an arena-sized map mesh, the character mover per body and
// step, and a server's ten match rooms of ten pawns each stepping at 60 Hz.
#include "engine/physics/character_mover.h"
#include "engine/physics/physics_space.h"
#include "engine/physics/tests/fixture_arena.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace eng {
namespace {

constexpr float DT = 1.0f / 60.0f;

// A 120 m square map: a floor of 1 m cells with gentle bumps and 300 crates and walls, all
// one triangle mesh, as a loaded map is (about 32,000 triangles).
std::vector<Vector3> map_triangles() {
  std::vector<Vector3> t;
  constexpr int CELLS = 120;
  auto height = [](float x, float z) { return 0.15f * std::sin(x * 0.3f) * std::cos(z * 0.23f); };
  for (int i = 0; i < CELLS; ++i) {
    for (int j = 0; j < CELLS; ++j) {
      const float x = i - CELLS / 2.0f, z = j - CELLS / 2.0f;
      const Vector3 a{x, height(x, z), z}, b{x, height(x, z + 1), z + 1},
          c{x + 1, height(x + 1, z + 1), z + 1}, d{x + 1, height(x + 1, z), z};
      t.insert(t.end(), {a, b, c, a, c, d});
    }
  }
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> place(-55, 55), size(0.5f, 4.0f);
  for (int k = 0; k < 300; ++k) {
    const Vector3 lo{place(rng), 0, place(rng)};
    const Vector3 hi = lo + Vector3(size(rng), size(rng), size(rng));
    const Vector3 p[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z},
                          {lo.x, hi.y, lo.z}, {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z},
                          {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
    const int faces[6][4] = {{0, 1, 2, 3}, {5, 4, 7, 6}, {4, 0, 3, 7},
                             {1, 5, 6, 2}, {3, 2, 6, 7}, {4, 5, 1, 0}};
    for (const auto& f : faces)
      t.insert(t.end(), {p[f[0]], p[f[1]], p[f[2]], p[f[0]], p[f[2]], p[f[3]]});
  }
  return t;
}

PhysicsBodyId add_map(PhysicsSpace& space, const std::shared_ptr<ConcavePolygonShape3D>& mesh) {
  const PhysicsBodyId map = space.create_body();
  space.body_add_shape(map, mesh);
  return map;
}

std::shared_ptr<ConcavePolygonShape3D> shared_map() {
  static const auto mesh = std::make_shared<ConcavePolygonShape3D>(map_triangles());
  return mesh;
}

std::vector<RayQuery> random_rays(int count, float length) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> place(-50, 50), angle(0, 6.2832f), pitch(-0.4f, 0.1f);
  std::vector<RayQuery> rays(static_cast<size_t>(count));
  for (RayQuery& q : rays) {
    q.from = {place(rng), 1.6f, place(rng)};
    const float yaw = angle(rng), p = pitch(rng);
    q.to = q.from +
           Vector3(std::cos(yaw) * std::cos(p), std::sin(p), std::sin(yaw) * std::cos(p)) * length;
    q.collision_mask = 1;
  }
  return rays;
}

void BM_RayAgainstArenaMesh(benchmark::State& state) {
  PhysicsSpace space;
  add_map(space, shared_map());
  const std::vector<RayQuery> rays = random_rays(1024, static_cast<float>(state.range(0)));
  size_t i = 0;
  int hits = 0;
  for (auto _ : state) {
    const auto hit = space.intersect_ray(rays[i++ & 1023]);
    hits += hit.has_value();
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  state.counters["triangles"] = shared_map()->get_triangle_count();
}
BENCHMARK(BM_RayAgainstArenaMesh)->Arg(20)->Arg(200);

// A player-like body running laps in the fixture arena: along the wall, up the 0.3 m step
// and over the floor mesh, one move per iteration.
struct Runner {
  PhysicsSpace& space;
  PhysicsBodyId body;
  CharacterMover mover;
  Transform3D transform;
  float heading;

  Runner(PhysicsSpace& s, const Vector3& start, float initial_heading)
      : space(s), transform(start), heading(initial_heading) {
    body = space.create_body();
    space.body_set_collision_layer(body, 2);
    space.body_set_collision_mask(body, 1);
    space.body_add_shape(body, std::make_shared<CapsuleShape3D>(0.4f, 1.8f),
                         Transform3D(Vector3(0, 0.9f, 0)));
    space.body_set_transform(body, transform);
    mover.floor_max_angle = 0.8727f;
    mover.floor_snap_length = 0.5f;
    mover.floor_constant_speed = true;
  }

  void step() {
    heading += 0.6f * DT;  // a wide circle, radius about 9 m at 5.5 m/s
    if (!mover.is_on_floor()) mover.velocity.y -= 18.0f * DT;
    mover.velocity.x = std::sin(heading) * 5.5f;
    mover.velocity.z = -std::cos(heading) * 5.5f;
    mover.move(space, body, transform, DT);
    if (transform.origin.y < -5.0f) {  // fell in the pit: back to the start
      transform.origin = {-2, 0, 0};
      mover.velocity = Vector3();
      space.body_set_transform(body, transform);
    }
  }
};

void BM_MoveAndSlide(benchmark::State& state) {
  PhysicsSpace space;
  fixture::add_arena(space);
  Runner runner(space, {-2, 0, 0}, 0);
  for (auto _ : state) runner.step();
}
BENCHMARK(BM_MoveAndSlide);

void BM_MoveAndSlideOnMapMesh(benchmark::State& state) {
  PhysicsSpace space;
  add_map(space, shared_map());
  Runner runner(space, {0, 0.5f, 0}, 0);
  for (auto _ : state) runner.step();
}
BENCHMARK(BM_MoveAndSlideOnMapMesh);

// One server match room: its own space with the map, ten pawns (capsule and head sphere)
// moved by code every step, and per step the rays of combat (about 600 per second) and one
// grenade's sphere casts.
struct Room {
  PhysicsSpace space;
  std::vector<PhysicsBodyId> pawns;
  std::vector<RayQuery> rays = random_rays(64, 160);
  ShapeQuery grenade;
  std::mt19937 rng{3};
  int tick = 0;

  Room() {
    add_map(space, shared_map());
    auto capsule = std::make_shared<CapsuleShape3D>(0.34f, 1.5f);
    auto head = std::make_shared<SphereShape3D>(0.17f);
    for (int i = 0; i < 10; ++i) {
      const PhysicsBodyId pawn = space.create_body();
      space.body_set_collision_layer(pawn, 8);
      space.body_set_collision_mask(pawn, 0);
      space.body_add_shape(pawn, capsule, Transform3D(Vector3(0, 0.75f, 0)));
      space.body_add_shape(pawn, head, Transform3D(Vector3(0, 1.66f, 0)));
      pawns.push_back(pawn);
    }
    for (RayQuery& q : rays) q.collision_mask = 1 | 8;
    grenade.shape = std::make_shared<SphereShape3D>(0.032f);
    grenade.collision_mask = 1;
  }

  void step() {
    ++tick;
    for (size_t i = 0; i < pawns.size(); ++i) {
      const float a = tick * 0.02f + static_cast<float>(i);
      space.body_set_transform(pawns[i],
                               Transform3D(Vector3(std::cos(a) * 20, 0, std::sin(a) * 20)));
    }
    for (int k = 0; k < 10; ++k) {
      RayQuery& q = rays[static_cast<size_t>((tick * 10 + k) & 63)];
      q.exclude = {pawns[static_cast<size_t>(k)]};
      benchmark::DoNotOptimize(space.intersect_ray(q));
    }
    for (int pass = 0; pass < 4; ++pass) {
      grenade.transform = Transform3D(Vector3(static_cast<float>(pass), 0.5f, 3));
      grenade.motion = Vector3(0.2f, -0.15f, 0.1f);
      benchmark::DoNotOptimize(space.cast_motion(grenade));
    }
  }
};

void BM_TenRoomsOfTenPawnsPerTick(benchmark::State& state) {
  std::vector<std::unique_ptr<Room>> rooms;
  for (int i = 0; i < 10; ++i) rooms.push_back(std::make_unique<Room>());
  for (auto _ : state)
    for (auto& room : rooms) room->step();
}
BENCHMARK(BM_TenRoomsOfTenPawnsPerTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace eng
