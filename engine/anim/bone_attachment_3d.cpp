/*
 * Keeps a node on one bone of its parent skeleton. The setters and entering the tree lead to
 * follow(), which settles the index from the name and copies the bone's global pose; Skeleton3D,
 * as a friend, can call it too.
 */
#include "engine/anim/bone_attachment_3d.h"

#include "engine/anim/skeleton_3d.h"

namespace eng {

BoneAttachment3D::BoneAttachment3D(std::string name) : Node3D(std::move(name)) {
  // Placed by the skeleton every frame.
  set_physics_interpolation_mode(InterpolationMode::OFF);
}

void BoneAttachment3D::set_bone_name(std::string name) {
  bone_name_ = std::move(name);
  bone_idx_ = -1;
  if (const Skeleton3D* skeleton = get_skeleton()) follow(*skeleton);
}

void BoneAttachment3D::set_bone_idx(int bone) {
  bone_idx_ = bone;
  if (const Skeleton3D* skeleton = get_skeleton()) {
    if (bone >= 0 && bone < skeleton->get_bone_count()) bone_name_ = skeleton->get_bone_name(bone);
    follow(*skeleton);
  }
}

Skeleton3D* BoneAttachment3D::get_skeleton() const {
  return dynamic_cast<Skeleton3D*>(get_parent());
}

void BoneAttachment3D::notify_enter_tree() {
  Node3D::notify_enter_tree();
  if (const Skeleton3D* skeleton = get_skeleton()) follow(*skeleton);
}

// A set name outranks an index that no longer matches it. If the name is not found either, the
// node keeps its last transform.
void BoneAttachment3D::follow(const Skeleton3D& skeleton) {
  if (bone_idx_ >= skeleton.get_bone_count() ||
      (bone_idx_ >= 0 && !bone_name_.empty() && skeleton.get_bone_name(bone_idx_) != bone_name_))
    bone_idx_ = -1;  // the bones changed under us: look the name up again
  if (bone_idx_ < 0 && !bone_name_.empty()) bone_idx_ = skeleton.find_bone(bone_name_);
  if (bone_idx_ < 0) return;
  set_transform(skeleton.get_bone_global_pose(bone_idx_));
}

}  // namespace eng
