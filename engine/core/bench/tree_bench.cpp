// Speed of the frame loop's hot paths: processing a large tree, emitting to several receivers,
// stepping many tweens.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/signal.h"
#include "engine/core/tween.h"

namespace {

class Worker : public eng::Node3D {
 public:
  Worker() : eng::Node3D("Worker") {}
  double sum = 0.0;

 protected:
  void _process(double delta) override { sum += delta; }
  void _physics_process(double delta) override { sum -= delta; }
};

// 10,000 nodes: 100 groups of 99 workers under the scene, with the game's mixed priorities.
eng::Node* build_tree(eng::SceneTree& tree) {
  eng::Node* scene = tree.set_current_scene(std::make_unique<eng::Node3D>("Main"));
  const int priorities[] = {-1, 0, 10, 20};
  int k = 0;
  while (tree.get_node_count() < 10000) {
    auto* group = scene->add_child(std::make_unique<eng::Node3D>("Group"));
    for (int i = 0; i < 99 && tree.get_node_count() < 10000; ++i) {
      auto* w = group->add_child(std::make_unique<Worker>());
      w->set_process_priority(priorities[k++ % 4]);
    }
  }
  tree.step(1.0 / 60.0);  // builds the cached lists
  return scene;
}

void BM_ProcessTree10k(benchmark::State& state) {
  eng::SceneTree tree;
  build_tree(tree);
  for (auto _ : state) tree.step(1.0 / 60.0);  // one physics step and one process pass each
  state.counters["nodes"] = tree.get_node_count();
}
BENCHMARK(BM_ProcessTree10k)->Unit(benchmark::kMicrosecond);

// The same with a node spawned and one freed every frame: the cached lists are rebuilt each time.
void BM_ProcessTree10kChanging(benchmark::State& state) {
  eng::SceneTree tree;
  eng::Node* scene = build_tree(tree);
  for (auto _ : state) {
    scene->add_child(std::make_unique<Worker>())->queue_free();
    tree.step(1.0 / 60.0);
  }
}
BENCHMARK(BM_ProcessTree10kChanging)->Unit(benchmark::kMicrosecond);

class Receiver : public eng::Node {
 public:
  int hits = 0;
  void on_hit(int damage, bool head) { hits += damage + head; }
};

void BM_EmitTo8Receivers(benchmark::State& state) {
  eng::Signal<int, bool> hit;
  std::vector<std::unique_ptr<Receiver>> receivers;
  for (int i = 0; i < 8; ++i) {
    receivers.push_back(std::make_unique<Receiver>());
    hit.connect(receivers.back().get(), &Receiver::on_hit);
  }
  for (auto _ : state) hit.emit(10, true);
  benchmark::DoNotOptimize(receivers[0]->hits);
}
BENCHMARK(BM_EmitTo8Receivers);

void BM_Step1000Tweens(benchmark::State& state) {
  eng::SceneTree tree;
  eng::Node* scene = tree.set_current_scene(std::make_unique<eng::Node>("Main"));
  std::vector<float> values(1000, 0.0f);
  std::vector<eng::Ref<eng::Tween>> tweens;
  for (std::size_t i = 0; i < values.size(); ++i) {
    eng::Ref<eng::Tween> t = scene->create_tween();
    float* v = &values[i];
    t->tween_property(
         scene, [v] { return *v; }, [v](float x) { *v = x; }, 1.0f, 1e9)
        .set_trans(eng::Tween::Trans::SINE)
        .set_ease(eng::Tween::Ease::OUT);
    tweens.push_back(t);
  }
  for (auto _ : state) tree.step(0.0);  // frames of no time: only the tweens' own work
  benchmark::DoNotOptimize(values[0]);
}
BENCHMARK(BM_Step1000Tweens)->Unit(benchmark::kMicrosecond);

}  // namespace
