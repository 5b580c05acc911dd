#pragma once
// Skeleton3D: bones with rests and poses; SkeletonModifier3D: the per-frame pose pass.
//
//   auto* skel = model->find_child_of_type<eng::Skeleton3D>();
//   int hand = skel->find_bone("RightHand");                  // -1 when missing
//   Transform3D t = skel->get_bone_global_pose(hand);        // skeleton space
//   skel->set_bone_global_pose(hand, t.translated({0, 0.1f, 0}));  // children follow
//
//   class ArmsIK : public eng::SkeletonModifier3D {
//     void _process_modification(double delta) override { ... get_skeleton() ... }
//   };
//   skel->add_child(std::make_unique<ArmsIK>());
//
// Bones are listed parent first: a bone's parent always has a lower index.
//
// Two poses are kept per bone. The animated pose is the lasting one: animation players and
// any code outside the modifier pass write it, and it starts as the rest. The final pose is
// what skinning, bone attachments and every read see. Once per frame, after the animation
// players (frame step 4), the skeleton restarts its final pose from the animated one and runs
// its modifier children in child order; what they write lasts for that frame only. A write
// outside the pass changes the animated pose and restarts the final pose from it at once, so a
// read after a write always sees it. Global (skeleton-space) poses are cached and recomputed
// lazily after a change.
//
// The pass runs while the skeleton can process (pause, process mode, set_process); a modifier
// runs while it is active and can process too. A skeleton that does not run keeps its last
// final pose (a frozen body stays as it was drawn). Main thread only.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/scene_tree.h"
#include "engine/core/signal.h"

namespace eng {

class SkeletonModifier3D;

// A bone's local pose split into its parts (relative to the parent bone).
struct BonePose {
  Vector3 position{0.0f};
  Quaternion rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vector3 scale{1.0f};

  Transform3D to_transform() const;
  // Rotation and scale of a basis (a mirrored basis gets negative scales); shear is lost.
  static BonePose from_transform(const Transform3D& t);
};

class Skeleton3D : public Node3D {
 public:
  explicit Skeleton3D(std::string name = "Skeleton3D");
  ~Skeleton3D() override;

  // After each pose pass (modifiers done, attachments placed).
  Signal<> skeleton_updated;

  // ---- bones
  // Appends a bone; `parent` must be an existing bone or -1. Returns its index, or -1 (with an
  // error logged) for a bad parent. Its pose starts at the rest.
  int add_bone(std::string name, int parent = -1, const Transform3D& rest = {});
  void clear_bones();
  int get_bone_count() const { return static_cast<int>(bones_.size()); }
  // First bone with exactly this name, or -1.
  int find_bone(std::string_view name) const;
  const std::string& get_bone_name(int bone) const;
  void set_bone_name(int bone, std::string name);
  int get_bone_parent(int bone) const;
  std::span<const int> get_bone_children(int bone) const;
  // Grows whenever bones are added, removed or renamed.
  std::uint64_t get_bones_version() const { return bones_version_; }

  // ---- rest (local)
  const Transform3D& get_bone_rest(int bone) const;
  void set_bone_rest(int bone, const Transform3D& rest);
  Transform3D get_bone_global_rest(int bone) const;

  // ---- pose, local to the parent bone (final pose)
  Transform3D get_bone_pose(int bone) const;
  Vector3 get_bone_pose_position(int bone) const;
  Quaternion get_bone_pose_rotation(int bone) const;
  Vector3 get_bone_pose_scale(int bone) const;
  void set_bone_pose(int bone, const Transform3D& pose);
  void set_bone_pose_position(int bone, const Vector3& position);
  void set_bone_pose_rotation(int bone, const Quaternion& rotation);
  void set_bone_pose_scale(int bone, const Vector3& scale);
  // Back to the rest pose.
  void reset_bone_pose(int bone);
  void reset_bone_poses();

  // ---- pose in skeleton space (final pose)
  Transform3D get_bone_global_pose(int bone) const;
  // Recomputes the bone's local pose from its parent's current global pose; its children
  // keep their local poses and move with it.
  void set_bone_global_pose(int bone, const Transform3D& pose);
  // Every bone's global pose, brought up to date; valid until the bones change.
  std::span<const Transform3D> get_bone_global_poses() const;

  // The lasting pose that each frame's final pose starts from.
  const BonePose& get_bone_animated_pose(int bone) const;

  // Grows on every change of the final pose, so skins know when to recompute.
  std::uint64_t get_pose_version() const { return pose_version_; }
  // True while the modifiers run.
  bool is_in_modifier_pass() const { return in_pass_; }

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;

 private:
  struct Bone {
    std::string name;
    int parent = -1;
    Transform3D rest;
  };
  enum : std::uint8_t { GLOBAL_DIRTY = 1, LOCAL_FROM_ANIMATED = 2 };

  bool valid(int bone) const { return bone >= 0 && bone < get_bone_count(); }
  void rebuild_children();
  void run_pass(double delta);
  // Before a lasting write: the final pose restarts from the animated pose when a pass left
  // it different.
  void begin_lasting_write();
  void restart_final_pose();
  void mark_dirty(int bone) const;
  const Transform3D& local_pose(int bone) const;
  const Transform3D& global_pose(int bone) const;
  void write_local(int bone, const Transform3D& pose);
  void animated_changed(int bone);

  std::vector<Bone> bones_;
  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>{}(name);
    }
  };
  std::unordered_map<std::string, int, NameHash, std::equal_to<>>
      by_name_;                   // first bone of each name
  std::vector<int> child_start_;  // bone i's children: child_list_[start[i]..start[i+1])
  std::vector<int> child_list_;
  std::vector<BonePose> animated_;
  mutable std::vector<Transform3D> local_;   // final local poses
  mutable std::vector<Transform3D> global_;  // final global poses (cache)
  mutable std::vector<std::uint8_t> flags_;
  std::uint64_t bones_version_ = 1;
  std::uint64_t pose_version_ = 1;
  HookId hook_ = 0;
  bool in_pass_ = false;
  bool diverged_ = false;  // the pass wrote the final pose: it differs from the animated one
};

// A node that edits its parent skeleton's pose once per frame, after the animation.
class SkeletonModifier3D : public Node3D {
 public:
  explicit SkeletonModifier3D(std::string name = "SkeletonModifier3D");

  // The parent skeleton, or null.
  Skeleton3D* get_skeleton() const;

  void set_active(bool active) { active_ = active; }
  bool is_active() const { return active_; }

 protected:
  // Called by the skeleton in its pose pass with the frame's delta.
  virtual void _process_modification(double /*delta*/) {}

 private:
  friend class Skeleton3D;
  bool active_ = true;
};

}  // namespace eng
