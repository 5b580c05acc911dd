#pragma once
// Skin: how a skinned mesh's vertices hang on a skeleton's bones.
//
//   Ref<Skin> first_person = full->duplicate();
//   first_person->set_bind_pose(i, scale_0_001 * first_person->get_bind_pose(i));
//   mesh->skin = first_person;               // swapped at run time: drawn so next frame
//
//   eng::attach_skin_pose(*mesh);            // once per mesh instance (imports do it)
//
// Each bind is one matrix slot of the mesh's bone indices: a bone (by index, or by name when
// the index is -1) and its bind pose (skeleton space → the bone's space, the inverse of the
// bone's global pose at binding time). Several mesh instances may share one skeleton with
// different skins.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class MeshInstance3D;

class Skin : public Resource {
 public:
  struct Bind {
    int bone = -1;
    std::string name;
    Transform3D pose;
  };

  int add_bind(int bone, const Transform3D& pose);
  int add_named_bind(std::string name, const Transform3D& pose);
  void clear_binds();

  int get_bind_count() const { return static_cast<int>(binds_.size()); }
  const std::vector<Bind>& get_binds() const { return binds_; }
  int get_bind_bone(int bind) const;
  void set_bind_bone(int bind, int bone);
  const std::string& get_bind_name(int bind) const;
  void set_bind_name(int bind, std::string name);
  Transform3D get_bind_pose(int bind) const;
  void set_bind_pose(int bind, const Transform3D& pose);

  // A copy to edit; meshes using this one keep it.
  Ref<Skin> duplicate() const;

  // Grows on every change, so posed copies know when to look again.
  std::uint64_t get_version() const { return version_; }

 private:
  bool valid(int bind) const { return bind >= 0 && bind < get_bind_count(); }
  std::vector<Bind> binds_;
  std::uint64_t version_ = 1;
};

// Makes `mesh` draw posed: every frame its `skin` (a Skin) and the skeleton at its
// `skeleton_path` (relative to the mesh) are read again, so swapping either takes effect at
// once. Without a skeleton or a skin the mesh draws in its bind pose.
void attach_skin_pose(MeshInstance3D& mesh);
// Whether the mesh's pose source is one made by attach_skin_pose.
bool has_attached_skin_pose(const MeshInstance3D& mesh);

}  // namespace eng
