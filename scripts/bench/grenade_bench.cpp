// The grenades' costs where the game pays them: the first grenade model of a run (every mesh
// built, the body's 15,842 vertices the heaviest) and a cached one; a blast among ten enemies in
// reach on tarven (thirty exposure rays and ten hit reports); one fixed step of a grenade flying
// over tarven's square and of one rolling on its cobbles; one frame of an explosion on the
// ground (its layers' timelines and particles, and what it adds to the drawn frame); one frame of
// a smoke trail of 200 points (ageing them and rebuilding the ribbon).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/core/scene_registry.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/render_frame.h"
#include "engine/scene3d/viewport.h"
#include "scenes/scenes.h"
#include "scripts/arena.h"
#include "scripts/explosion.h"
#include "scripts/grenade.h"
#include "scripts/grenade_model.h"
#include "scripts/grenade_trail.h"
#include "scripts/grenade_weapon.h"
#include "scripts/tests/blast_target.h"

namespace {

using eng::Vector3;

constexpr double FRAME = 1.0 / 60.0;

void BM_GrenadeModelFirstBuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    GrenadeModel::reset_for_tests();
    state.ResumeTiming();
    std::unique_ptr<eng::Node3D> model = GrenadeModel::build();
    benchmark::DoNotOptimize(model.get());
  }
}
BENCHMARK(BM_GrenadeModelFirstBuild)->Unit(benchmark::kMillisecond);

void BM_GrenadeModelCachedBuild(benchmark::State& state) {
  GrenadeModel::build();
  for (auto _ : state) {
    std::unique_ptr<eng::Node3D> model = GrenadeModel::build();
    benchmark::DoNotOptimize(model.get());
  }
}
BENCHMARK(BM_GrenadeModelCachedBuild)->Unit(benchmark::kMicrosecond);

// Tarven's arena, active, in a tree of its own, with a camera at the player's start.
struct Tarven {
  eng::LogCapture quiet;
  eng::SceneTree tree{std::make_unique<eng::Viewport>()};
  eng::Node* scene = tree.set_current_scene(std::make_unique<eng::Node3D>("World"));
  eng::Camera3D* camera = nullptr;
  Vector3 start{0.0f};

  Tarven() {
    register_scenes(eng::SceneRegistry::global());
    auto* arena = static_cast<Arena*>(
        scene->add_child(eng::SceneRegistry::global().instantiate("scenes/arenas/tarven")));
    arena->set_active(true);
    start = arena->get_player_start().origin;
    camera = scene->add_child(std::make_unique<eng::Camera3D>("Camera"));
    camera->set_position(start + Vector3(0.0f, 1.65f, 0.0f));
    tree.step(FRAME);
  }
};

void BM_BlastOnTenTargetsInReach(benchmark::State& state) {
  Tarven t;
  auto weapon = std::make_unique<GrenadeWeapon>();
  weapon->camera = t.camera;
  GrenadeWeapon* grenade = t.scene->add_child(std::move(weapon));
  const Vector3 at = t.start + Vector3(8.0f, 0.05f, 0.0f);
  for (int i = 0; i < 10; ++i) {
    std::string name = "Target";
    name += std::to_string(i);
    auto* target = t.scene->add_child(std::make_unique<BlastTarget>(name));
    const float a = static_cast<float>(eng::TAU) * static_cast<float>(i) / 10.0f;
    target->set_position(at + Vector3(std::cos(a), -0.05f, std::sin(a)) * (1.0f + 0.5f * i));
    target->health = 1e30f;
  }
  int hits = 0;
  grenade->exploded.connect(grenade, [&](Vector3, int n) { hits = n; });
  for (auto _ : state) grenade->explode_at(at);
  if (hits != 10) state.SkipWithError("not every target was in reach");
}
BENCHMARK(BM_BlastOnTenTargetsInReach)->Unit(benchmark::kMicrosecond);

void grenade_step(benchmark::State& state, bool rolling) {
  Tarven t;
  auto g = std::make_unique<Grenade>();
  g->fuse = 1e9f;
  Grenade* grenade = t.scene->add_child(std::move(g));
  const Vector3 from = t.start + Vector3(4.0f, rolling ? Grenade::RADIUS + 0.002f : 1.5f, 0.0f);
  const Vector3 velocity = rolling ? Vector3(3.0f, 0.0f, 1.0f) : Vector3(12.0f, 3.0f, 1.0f);
  grenade->velocity = velocity;
  grenade->launch(from);
  int i = 0;
  for (auto _ : state) {
    if (++i % 20 == 0) {  // back to where it began, before it lands or stops
      state.PauseTiming();
      grenade->velocity = velocity;
      grenade->launch(from);
      state.ResumeTiming();
    }
    grenade->_physics_process(FRAME);
  }
  benchmark::DoNotOptimize(grenade->get_global_position());
}

void BM_GrenadeStepFlying(benchmark::State& state) { grenade_step(state, /*rolling=*/false); }
BENCHMARK(BM_GrenadeStepFlying)->Unit(benchmark::kMicrosecond);

void BM_GrenadeStepRolling(benchmark::State& state) { grenade_step(state, /*rolling=*/true); }
BENCHMARK(BM_GrenadeStepRolling)->Unit(benchmark::kMicrosecond);

// Frames of tarven with an explosion on the ground (its timelines and its particles, and what
// it adds to the drawn frame), a new one every three seconds; without one, the same frames of
// the rest, whose cost is subtracted.
void explosion_frames(benchmark::State& state, bool with_explosion) {
  Tarven t;
  eng::Ref<eng::PackedScene> scene = eng::SceneRegistry::global().get("scenes/effects/explosion");
  auto make = [&]() -> Explosion* {
    if (!with_explosion) return nullptr;
    std::unique_ptr<eng::Node> node = scene->instantiate();
    auto* e = static_cast<Explosion*>(node.get());
    e->set_as_top_level(true);
    e->set_position(t.start + Vector3(6.0f, 0.05f, 0.0f));
    return static_cast<Explosion*>(t.scene->add_child(std::move(node)));
  };
  Explosion* e = make();
  eng::RenderFrame frame;
  auto* viewport = static_cast<eng::Viewport*>(t.tree.get_root());
  double age = 0.0;
  for (auto _ : state) {
    if (age > 3.0) {
      state.PauseTiming();
      if (e != nullptr) e->free();
      e = make();
      age = 0.0;
      state.ResumeTiming();
    }
    t.tree.step(FRAME);
    age += FRAME;
    benchmark::DoNotOptimize(viewport->build_frame(frame));
  }
}

void BM_ExplosionFrame(benchmark::State& state) { explosion_frames(state, true); }
BENCHMARK(BM_ExplosionFrame)->Unit(benchmark::kMicrosecond);

void BM_ArenaFrameWithoutExplosion(benchmark::State& state) { explosion_frames(state, false); }
BENCHMARK(BM_ArenaFrameWithoutExplosion)->Unit(benchmark::kMicrosecond);

// One frame of a trail holding 200 points: the source keeps moving, so a point comes and the
// oldest goes every frame.
void BM_TrailFrameOf200Points(benchmark::State& state) {
  eng::SceneTree tree{std::make_unique<eng::Viewport>()};
  eng::Node* scene = tree.set_current_scene(std::make_unique<eng::Node3D>("World"));
  scene->add_child(std::make_unique<eng::Camera3D>("Camera"))->set_position({0.0f, 1.6f, 6.0f});
  struct Source : eng::Node3D, SmokeSource {
    using eng::Node3D::Node3D;
    Vector3 point{0.0f};
    Vector3 get_smoke_point() const override { return point; }
  };
  auto* source = scene->add_child(std::make_unique<Source>("Grenade"));
  auto trail = std::make_unique<GrenadeTrail>();
  trail->source = source;
  trail->life = 1e6f;  // nothing expires: the cap keeps 200
  GrenadeTrail* t = scene->add_child(std::move(trail));
  for (int i = 0; i < 250; ++i) {
    source->point += Vector3(0.05f, 0.0f, 0.0f);
    tree.step(FRAME);
  }
  if (t->get_point_count() != 200) state.SkipWithError("the trail does not hold 200 points");
  for (auto _ : state) {
    source->point += Vector3(0.05f, 0.0f, 0.0f);
    tree.step(FRAME);
  }
}
BENCHMARK(BM_TrailFrameOf200Points)->Unit(benchmark::kMicrosecond);

}  // namespace
