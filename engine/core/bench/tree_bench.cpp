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

// The same with a node spawned and one freed every frame (a tracer or a spark under the scene).
void BM_ProcessTree10kChanging(benchmark::State& state) {
  eng::SceneTree tree;
  eng::Node* scene = build_tree(tree);
  for (auto _ : state) {
    scene->add_child(std::make_unique<Worker>())->queue_free();
    tree.step(1.0 / 60.0);
  }
}
BENCHMARK(BM_ProcessTree10kChanging)->Unit(benchmark::kMicrosecond);

// Battle churn in the middle of the tree: every frame a node enters under a group half-way
// down (an effect under an enemy), lives 30 frames, and an old node of the tree is freed.
void BM_ProcessTree10kChangingInside(benchmark::State& state) {
  eng::SceneTree tree;
  eng::Node* scene = build_tree(tree);
  std::vector<eng::Weak<eng::Node>> living;
  int group = 0;
  for (auto _ : state) {
    eng::Node* parent = scene->get_child(40 + group++ % 20);
    living.emplace_back(parent->add_child(std::make_unique<Worker>()));
    if (living.size() > 30) {
      if (eng::Node* old = living.front().get()) old->queue_free();
      living.erase(living.begin());
    }
    tree.step(1.0 / 60.0);
  }
}
BENCHMARK(BM_ProcessTree10kChangingInside)->Unit(benchmark::kMicrosecond);

// An enemy of 150 nodes enters and another leaves every 30 frames; the frames between are still.
void BM_ProcessTree10kSubtrees(benchmark::State& state) {
  eng::SceneTree tree;
  eng::Node* scene = build_tree(tree);
  eng::Node* spawner = scene->get_child(50);
  std::vector<eng::Weak<eng::Node>> enemies;
  int frame = 0;
  for (auto _ : state) {
    if (frame++ % 30 == 0) {
      auto enemy = std::make_unique<eng::Node3D>("Enemy");
      for (int limb = 0; limb < 10; ++limb) {
        auto* part = enemy->add_child(std::make_unique<eng::Node3D>("Part"));
        for (int i = 0; i < 14; ++i) part->add_child(std::make_unique<Worker>());
      }
      enemies.emplace_back(spawner->add_child(std::move(enemy)));
      if (enemies.size() > 4) {
        if (eng::Node* old = enemies.front().get()) old->queue_free();
        enemies.erase(enemies.begin());
      }
    }
    tree.step(1.0 / 60.0);
  }
}
BENCHMARK(BM_ProcessTree10kSubtrees)->Unit(benchmark::kMicrosecond);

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
