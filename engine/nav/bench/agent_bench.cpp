// Navigation agent figures: one physics step of 20 walkers crossing a circle to the opposite
// side and back, so they keep meeting in the middle. With avoidance on and off (the difference
// is the avoidance), straight at the goal on an empty map, and following paths over a floor
// mesh while held on it (as the enemies walk).
#include "engine/nav/tests/nav_test_util.h"
#include "engine/nav/tests/walker.h"

#include "engine/physics/collision_object_3d.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace eng {
namespace {

constexpr int WALKERS = 20;
constexpr float CIRCLE = 8.0f;

// Turns back to the opposite point of the circle on arrival.
class Crosser : public nav_test::Walker {
 public:
  using Walker::Walker;

 protected:
  void _physics_process(double delta) override {
    const bool arrived =
        follow_path ? agent->is_navigation_finished() : glm::length(goal - get_position()) < 0.3f;
    if (arrived) walk_to(-goal);
    Walker::_physics_process(delta);
  }
};

struct Circle {
  Circle(bool avoidance, bool on_mesh) : tree(std::make_unique<Viewport>()) {
    if (on_mesh) {
      StaticBody3D floor("Floor");
      auto* shape = floor.add_child(std::make_unique<CollisionShape3D>("Shape"));
      shape->set_shape(make_ref<BoxShape3D>(Vector3(40, 1, 40)));
      shape->set_position({0, -0.5f, 0});
      tree.get_root()
          ->add_child(std::make_unique<NavigationRegion3D>("Navigation"))
          ->set_navigation_mesh(nav_test::bake_node(floor));
      tree.step(nav_test::FRAME);
    }
    for (int i = 0; i < WALKERS; ++i) {
      const float angle = static_cast<float>(2 * PI * i / WALKERS);
      const Vector3 at{CIRCLE * std::cos(angle), 0, CIRCLE * std::sin(angle)};
      auto* w = tree.get_root()->add_child(std::make_unique<Crosser>("Walker", at));
      w->agent->avoidance_enabled = avoidance;
      w->follow_path = w->hold_on_mesh = on_mesh;
      w->walk_to(-at);
    }
  }
  SceneTree tree;
};

void run_steps(benchmark::State& state, bool on_mesh) {
  Circle circle(state.range(0) != 0, on_mesh);
  for (auto _ : state) circle.tree.step(nav_test::FRAME);
  state.counters["walkers"] = WALKERS;
}

void BM_StepStraight(benchmark::State& state) { run_steps(state, false); }
BENCHMARK(BM_StepStraight)->ArgName("avoidance")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_StepOnMesh(benchmark::State& state) { run_steps(state, true); }
BENCHMARK(BM_StepOnMesh)->ArgName("avoidance")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace eng
