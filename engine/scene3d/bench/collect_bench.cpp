// Gathering a frame from the node tree: 2,000 mesh instances in 40 groups, three lights.

#include <benchmark/benchmark.h>

#include "engine/core/scene_tree.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {
namespace {

// The tree is built and settled outside the timed loop, so an iteration measures build_frame()
// alone on a scene that stays still. One RenderFrame is passed to each iteration.
void BM_BuildFrame(benchmark::State& state) {
  SceneTree tree(std::make_unique<Viewport>());
  auto* viewport = static_cast<Viewport*>(tree.get_root());
  viewport->add_child(std::make_unique<Camera3D>("Camera"))->set_position({0, 10, 30});
  Ref<Mesh> box = make_mesh(box_arrays());
  for (int g = 0; g < 40; ++g) {
    auto* group = viewport->add_child(std::make_unique<Node3D>("Group" + std::to_string(g)));
    // Eight groups to a row, 10 units apart: g = 10 is column 2, row 1, at (20, 0, -10).
    group->set_position(
        {static_cast<float>(g % 8) * 10.0f, 0.0f, static_cast<float>(g / 8) * -10.0f});
    for (int i = 0; i < 50; ++i) {
      auto* mi = group->add_child(std::make_unique<MeshInstance3D>("Box" + std::to_string(i)));
      // The boxes share one mesh, ten to a row: i = 23 stands at (3, 0.5, 2) within its group.
      mi->set_mesh(box);
      mi->set_position({static_cast<float>(i % 10), 0.5f, static_cast<float>(i / 10)});
    }
  }
  viewport->add_child(std::make_unique<DirectionalLight3D>("Sun"))->shadow_enabled = true;
  viewport->add_child(std::make_unique<OmniLight3D>("Lamp"))->shadow_enabled = true;
  viewport->add_child(std::make_unique<SpotLight3D>("Spot"))->shadow_enabled = true;
  for (int i = 0; i < 3; ++i) tree.step(1.0 / 60.0);  // settled: nothing moves any more
  RenderFrame frame;
  for (auto _ : state) {
    viewport->build_frame(frame);
    // Makes the result count as used, so the compiler can't drop the work being timed.
    benchmark::DoNotOptimize(frame.instances.data());
  }
  // Read from the last iteration's frame; timings compare only between runs with equal counts.
  state.counters["instances"] = static_cast<double>(frame.instances.size());
}
BENCHMARK(BM_BuildFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace eng
