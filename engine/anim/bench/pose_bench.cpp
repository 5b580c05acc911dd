// The pose pass of a crowd: 10 humanoids of 65 bones, each with one modifier that turns 20
// bones in skeleton space per frame (as the procedural body poses do), measured per frame.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/anim/skin.h"
#include "engine/core/scene_tree.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {
namespace {

constexpr int kFighters = 10;

// A Mixamo-like humanoid: spine, head, arms with five four-joint fingers, legs with toes.
void build_humanoid(Skeleton3D& s) {
  // Positions are relative to the parent bone. The returned index serves as the parent of later
  // bones, so parents get lower indices than their children.
  auto bone = [&](const std::string& name, int parent, Vector3 at) {
    return s.add_bone(name, parent, Transform3D(at));
  };
  // Seven bones on the middle line plus 29 on each side (4 from shoulder to hand, 20 in the
  // fingers, 5 in the leg) make 65. run() repeats that number in its counter, so change both
  // together.
  const int hips = bone("Hips", -1, {0, 0.98f, 0});
  const int spine = bone("Spine", hips, {0, 0.09f, 0});
  const int spine1 = bone("Spine1", spine, {0, 0.11f, 0});
  const int spine2 = bone("Spine2", spine1, {0, 0.12f, 0});
  const int neck = bone("Neck", spine2, {0, 0.17f, 0});
  const int head = bone("Head", neck, {0, 0.05f, 0.01f});
  bone("HeadTop_End", head, {0, 0.22f, 0});
  for (const char* side : {"Left", "Right"}) {
    const float x = std::string(side) == "Left" ? 1.0f : -1.0f;
    const std::string s_(side);
    const int shoulder = bone(s_ + "Shoulder", spine2, {x * 0.05f, 0.12f, 0});
    const int arm = bone(s_ + "Arm", shoulder, {x * 0.12f, 0, 0});
    const int fore = bone(s_ + "ForeArm", arm, {x * 0.29f, 0, 0});
    const int hand = bone(s_ + "Hand", fore, {x * 0.27f, 0, 0});
    const char* fingers[] = {"Thumb", "Index", "Middle", "Ring", "Pinky"};
    for (int f = 0; f < 5; ++f) {
      // Each finger is a chain in which the bone just added becomes the next parent. The z offset
      // applies at all four joints, so the fingers spread: for f = 0 it is -0.04 per joint and
      // -0.16 at the last, while x reaches 0.09 + 3 * 0.03 = 0.18 from the hand.
      int parent = hand;
      for (int j = 1; j <= 4; ++j)
        parent = bone(s_ + "Hand" + fingers[f] + std::to_string(j), parent,
                      {x * (j == 1 ? 0.09f : 0.03f), 0, (f - 2) * 0.02f});
    }
    const int up = bone(s_ + "UpLeg", hips, {x * 0.09f, -0.05f, 0});
    const int leg = bone(s_ + "Leg", up, {0, -0.43f, 0.01f});
    const int foot = bone(s_ + "Foot", leg, {0, -0.42f, -0.03f});
    const int toe = bone(s_ + "ToeBase", foot, {0, -0.06f, 0.14f});
    bone(s_ + "Toe_End", toe, {0, 0, 0.06f});
  }
}

// Turns 20 bones (spine, both arm chains, legs, a few finger joints), reading each bone's
// current global pose first, as the body poses and the arm IK do.
class TurnModifier : public SkeletonModifier3D {
 public:
  TurnModifier(std::vector<int> bones) : bones_(std::move(bones)) {}

 protected:
  void _process_modification(double delta) override {
    Skeleton3D* s = get_skeleton();
    time_ += delta;
    const float angle = 0.1f * static_cast<float>(std::sin(time_));
    for (int b : bones_) {
      const Transform3D g = s->get_bone_global_pose(b);
      // Multiplying on the left turns the bone about the skeleton's x axis, not its own, and
      // keeping g.origin leaves the joint in place. The pose is read inside the loop because a
      // bone earlier in the list may be an ancestor.
      s->set_bone_global_pose(b, {basis_from_axis_angle({1, 0, 0}, angle) * g.basis, g.origin});
    }
  }

 private:
  std::vector<int> bones_;
  double time_ = 0.0;
};

// Takes 5 bones of the spine and head, 7 per side and 3 more, 22 in all, with ancestors ahead of
// their descendants. The names must match those given by build_humanoid(), such as
// "LeftHandIndex1".
std::vector<int> turned_bones(const Skeleton3D& s) {
  std::vector<int> out;
  for (const char* name : {"Spine", "Spine1", "Spine2", "Neck", "Head"})
    out.push_back(s.find_bone(name));
  for (const char* side : {"Left", "Right"})
    for (const char* part : {"Arm", "ForeArm", "Hand", "HandIndex1", "HandThumb1", "UpLeg", "Leg"})
      out.push_back(s.find_bone(std::string(side) + part));
  out.push_back(s.find_bone("LeftFoot"));
  out.push_back(s.find_bone("RightFoot"));
  out.push_back(s.find_bone("LeftHandMiddle1"));
  return out;  // 20 bones
}

// Idle-like rotation tracks on every bone.
Ref<Animation> make_idle(const Skeleton3D& s) {
  auto clip = make_ref<Animation>();
  clip->set_length(2.0);
  clip->set_loop_mode(Animation::LoopMode::LINEAR);
  for (int b = 0; b < s.get_bone_count(); ++b) {
    const int t =
        clip->add_track(Animation::TrackType::ROTATION, "Skeleton3D:" + s.get_bone_name(b));
    // Nine keys from 0 to 2 s cover the whole length. The last angle, 0.05 * sin(6.4), is about
    // 0.006 rad against 0 at the start, so the loop closes almost without a jump.
    for (int k = 0; k <= 8; ++k)
      clip->rotation_track_insert_key(t, k * 0.25,
                                      quat_from_axis_angle({0, 0, 1}, 0.05f * std::sin(k * 0.8f)));
  }
  return clip;
}

void run(benchmark::State& state, bool animated) {
  SceneTree tree;
  tree.set_current_scene(std::make_unique<Node3D>("Scene"));
  std::vector<MeshInstance3D*> meshes;
  for (int i = 0; i < kFighters; ++i) {
    auto* model = tree.get_current_scene()->add_child(
        std::make_unique<Node3D>("Fighter" + std::to_string(i)));
    auto* skel = model->add_child(std::make_unique<Skeleton3D>());
    build_humanoid(*skel);
    skel->add_child(std::make_unique<TurnModifier>(turned_bones(*skel)));
    // Without clips, meshes stays empty and the timed loop only steps the tree.
    if (!animated) continue;
    auto* player = model->add_child(std::make_unique<AnimationPlayer>());
    player->add_animation("Idle", make_idle(*skel));
    player->play("Idle");
    auto skin = make_ref<Skin>();
    // Each bind is the inverse of the bone's global rest, so a bone at rest moves no vertex.
    for (int b = 0; b < skel->get_bone_count(); ++b)
      skin->add_bind(b, skel->get_bone_global_rest(b).affine_inverse());
    auto* mesh = skel->add_child(std::make_unique<MeshInstance3D>("Body"));
    mesh->set_mesh(make_mesh(box_arrays()));
    mesh->skin = skin;
    attach_skin_pose(*mesh);
    meshes.push_back(mesh);
  }
  Transform3D world;
  std::span<const Transform3D> bones;
  // The setup above is not timed. The first step still includes the path lookups, as a player
  // binds its tracks when it first poses.
  for (auto _ : state) {
    tree.step(1.0 / 60.0);
    for (MeshInstance3D* m : meshes) m->skin_pose->skin_pose(world, bones);  // what drawing asks
    benchmark::DoNotOptimize(bones.data());
  }
  state.counters["bones"] = 65.0 * kFighters;
}

// Uses the same skeletons and modifiers as BM_AnimatedFrame but no clips or skins, so the
// difference between the two is the cost of those.
void BM_ModifierPass(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ModifierPass)->Unit(benchmark::kMicrosecond);

// The whole pose frame: clip on every bone, modifier, skinning matrices.
void BM_AnimatedFrame(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_AnimatedFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace eng
