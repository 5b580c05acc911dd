#pragma once
// BoneAttachment3D: a child of a skeleton that follows one bone's final pose.
//
//   auto* muzzle = skel->add_child(std::make_unique<eng::BoneAttachment3D>("MuzzleAttachment"));
//   muzzle->set_bone_name("PBody_058");
//   flash->reparent(muzzle);
//
// Its transform (relative to the skeleton) is the bone's global pose: set when it enters the
// tree and after each of the skeleton's pose passes, so it shows the modifiers' edits. The bone
// is the index when one is set, else the skeleton's bone of that name.

#include <string>

#include "engine/core/node3d.h"

namespace eng {

class Skeleton3D;

class BoneAttachment3D : public Node3D {
 public:
  explicit BoneAttachment3D(std::string name = "BoneAttachment3D");

  // Also forgets the index, which the next placement finds again by name.
  void set_bone_name(std::string name);
  const std::string& get_bone_name() const { return bone_name_; }
  // Also takes the bone's name from the parent skeleton, when there is one.
  void set_bone_idx(int bone);
  // -1 until a placement found the named bone (or none was set).
  int get_bone_idx() const { return bone_idx_; }

  // The parent skeleton, or null.
  Skeleton3D* get_skeleton() const;

 protected:
  void notify_enter_tree() override;

 private:
  friend class Skeleton3D;
  void follow(const Skeleton3D& skeleton);

  std::string bone_name_;
  int bone_idx_ = -1;
};

}  // namespace eng
