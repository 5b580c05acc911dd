// The fighters' bodies in a frame, sixty times a second: the body's own frame (placement and
// pose inputs from the player, the slots and the view model), the skeleton pass with the
// procedural pose (gait, torso, head, legs, the rifle's hold with both arms and ten fingers)
// and the skin matrices the renderer asks for, on the generated fighter, for one body and for
// ten. The player running in third person drives them all; its own cost is the zero-body
// case. And the first-person arms rig playing its idle clip with the arms IK holding the
// pistol, against the clip alone.

#include <benchmark/benchmark.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/anim/animation.h"
#include "engine/anim/animation_player.h"
#include "engine/anim/gltf.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/assets.h"
#include "engine/core/log.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/skin_pose.h"
#include "engine/scene3d/viewport.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/arms_ik.h"
#include "scripts/player_body.h"
#include "scripts/tests/player_world.h"
#include "scripts/tests/test_weapon.h"

namespace {

std::unique_ptr<eng::Node3D> load_model(const std::string& relative) {
  return eng::load_gltf(eng::asset_path(relative));
}

struct Bodies {
  eng::LogCapture quiet;
  PlayerWorld world;
  Player* player = nullptr;
  std::vector<PlayerBody*> bodies;
  std::vector<eng::MeshInstance3D*> meshes;

  explicit Bodies(int count) {
    player = world.spawn({-3, 0, 8}, 0.0f, [](Player& p) {
      p.weapons->add_child(make_test_gun("Rifle", "rifle"));
      p.weapons->add_child(make_test_gun("Pistol", "pistol"));
    });
    player->weapons->reset(0);
    player->set_third_person(true, /*instant=*/true);
    auto* own = static_cast<PlayerBody*>(player->player_body.get());
    if (count > 0) bodies.push_back(own);
    for (int i = 1; i < count; ++i) {
      auto body = std::make_unique<PlayerBody>("Body" + std::to_string(i));
      body->model_scene = own->model_scene;
      PlayerBody* b = world.scene->add_child(std::move(body));
      b->setup(*player, player->weapons.get());
      bodies.push_back(b);
    }
    for (PlayerBody* b : bodies) {
      b->set_shown(true);
      for (eng::MeshInstance3D* m : b->get_model()->find_children_of_type<eng::MeshInstance3D>())
        if (m->skin_pose && m->is_visible_in_tree()) meshes.push_back(m);
    }
    world.hold(eng::Key::W);
    world.run(0.5);
  }
  void frame(int i) {
    if (i % 6 == 0) world.mouse_motion({24.0f, 0.0f});  // running in circles
    world.step();
    // What drawing asks of every skinned mesh.
    for (eng::MeshInstance3D* m : meshes) {
      eng::Transform3D at;
      std::span<const eng::Transform3D> bones;
      benchmark::DoNotOptimize(m->skin_pose->skin_pose(at, bones));
      benchmark::DoNotOptimize(bones.data());
    }
  }
};

void BM_BodiesFrame(benchmark::State& state) {
  Bodies b(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) b.frame(++i);
  state.counters["bodies"] = static_cast<double>(b.bodies.size());
}
BENCHMARK(BM_BodiesFrame)->Arg(0)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

struct ArmsRig {
  eng::SceneTree tree{std::make_unique<eng::Viewport>()};
  explicit ArmsRig(bool with_ik) {
    auto* camera = tree.get_root()->add_child(std::make_unique<eng::Camera3D>("Camera"));
    camera->make_current();
    eng::Node3D* rig = camera->add_child(load_model("models/arms.glb"));
    auto* clips = rig->find_child_of_type<eng::AnimationPlayer>();
    clips->get_animation("Rig|AK_Idle")->set_loop_mode(eng::Animation::LoopMode::LINEAR);
    clips->play("Rig|AK_Idle");
    eng::Node3D* pistol = camera->add_child(load_model("models/weapons/pistol.glb"));
    pistol->set_position({0.1f, -0.16f, -0.36f});
    if (!with_ik) return;
    auto* ik = rig->find_child_of_type<eng::Skeleton3D>()->add_child(std::make_unique<ArmsIK>());
    ik->right_target = pistol->get_node_as<eng::Node3D>("right_hand");
    ik->left_target = pistol->get_node_as<eng::Node3D>("left_hand");
    ik->right_pole = pistol->get_node_as<eng::Node3D>("right_pole");
    ik->left_pole = pistol->get_node_as<eng::Node3D>("left_pole");
    ik->finger_pose = {{"Bone_R.005_039", 40.0f}, {"Bone_R.006_040", 30.0f}};
    ik->finger_weight = 1.0f;
  }
};

void BM_ArmsRigFrame(benchmark::State& state) {
  ArmsRig rig(state.range(0) != 0);
  for (auto _ : state) rig.tree.step(1.0 / 60.0);
  state.SetLabel(state.range(0) != 0 ? "clip and arms IK" : "clip alone");
}
BENCHMARK(BM_ArmsRigFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
