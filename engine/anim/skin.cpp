/*
 * Holds a skin's binds and turns them, with a skeleton's current pose, into the matrices a mesh is
 * drawn with. Each edit of a skin raises its version. The pose source attached to a mesh finds the
 * skeleton and skin on every call, maps binds to bones when either has changed, and recomputes
 * matrices when the pose version has moved.
 */
#include "engine/anim/skin.h"

#include "engine/anim/skeleton_3d.h"
#include "engine/scene3d/visual_instance_3d.h"

namespace eng {

// The index returned is the matrix slot that the mesh's bone indices refer to. The bone number is
// not checked here; map_binds checks it against the skeleton.
int Skin::add_bind(int bone, const Transform3D& pose) {
  binds_.push_back({bone, {}, pose});
  ++version_;
  return get_bind_count() - 1;
}

int Skin::add_named_bind(std::string name, const Transform3D& pose) {
  binds_.push_back({-1, std::move(name), pose});
  ++version_;
  return get_bind_count() - 1;
}

void Skin::clear_binds() {
  binds_.clear();
  ++version_;
}

int Skin::get_bind_bone(int bind) const { return valid(bind) ? binds_[bind].bone : -1; }

void Skin::set_bind_bone(int bind, int bone) {
  if (!valid(bind)) return;
  binds_[bind].bone = bone;
  ++version_;
}

const std::string& Skin::get_bind_name(int bind) const {
  static const std::string none;
  return valid(bind) ? binds_[bind].name : none;
}

void Skin::set_bind_name(int bind, std::string name) {
  if (!valid(bind)) return;
  binds_[bind].name = std::move(name);
  ++version_;
}

Transform3D Skin::get_bind_pose(int bind) const {
  return valid(bind) ? binds_[bind].pose : Transform3D();
}

void Skin::set_bind_pose(int bind, const Transform3D& pose) {
  if (!valid(bind)) return;
  binds_[bind].pose = pose;
  ++version_;
}

Ref<Skin> Skin::duplicate() const {
  auto copy = make_ref<Skin>();
  copy->resource_name = resource_name;
  // Only name and binds are copied. The copy counts versions from 1 again, so users tell two skins
  // apart by instance id as well as version.
  copy->binds_ = binds_;
  return copy;
}

// ---------------------------------------------------------------------------------------

namespace {

// The mesh's skin posed by its skeleton; recomputed only when the pose, the skin or the
// skeleton changed.
class SkinPose final : public SkinPoseProvider {
 public:
  explicit SkinPose(MeshInstance3D& mesh) : mesh_(&mesh) {}

  bool skin_pose(Transform3D& world, std::span<const Transform3D>& bones) override {
    MeshInstance3D* mesh = mesh_.get();
    if (!mesh) return false;
    const Skeleton3D* skeleton = find_skeleton(*mesh);
    const Skin* skin = dynamic_cast<const Skin*>(mesh->skin.get());
    if (!skeleton || !skin) return false;
    // Ids are compared too, because a swapped-in skin or skeleton may happen to have the same
    // version number as the old one.
    if (skin->get_instance_id() != skin_id_ || skin->get_version() != skin_version_ ||
        skeleton->get_instance_id() != skeleton_id_ ||
        skeleton->get_bones_version() != bones_version_)
      map_binds(*skeleton, *skin);
    if (skeleton->get_pose_version() != pose_version_ || matrices_.size() != bind_bones_.size()) {
      const std::span<const Transform3D> globals = skeleton->get_bone_global_poses();
      matrices_.resize(bind_bones_.size());
      for (std::size_t i = 0; i < bind_bones_.size(); ++i) {
        const int bone = bind_bones_[i];
        // The bind pose takes a vertex into the bone's space, the global pose takes it back out.
        // For a bone bound at y = 1 and now at y = 3, a vertex at 1.5 goes to 0.5, then 3.5. A
        // slot without a bone gets the identity and leaves its vertices unposed.
        matrices_[i] = bone >= 0 ? globals[bone] * skin->get_binds()[i].pose : Transform3D();
      }
      pose_version_ = skeleton->get_pose_version();
    }
    // Read on every call, since the skeleton node can move without its pose version changing.
    world = skeleton->get_global_transform_interpolated();
    // The span points into this object's own array, so a later call may change or move what it
    // shows.
    bones = matrices_;
    return true;
  }

 private:
  const Skeleton3D* find_skeleton(const MeshInstance3D& mesh) {
    Skeleton3D* cached = skeleton_.get();
    // The path is relative to the mesh, so a new parent can make the same path lead elsewhere. A
    // failed lookup is not cached and is tried again on the next call.
    if (!cached || path_ != mesh.skeleton_path || parent_ != mesh.get_parent()) {
      path_ = mesh.skeleton_path;
      parent_ = mesh.get_parent();
      skeleton_ = cached =
          path_.empty() ? nullptr : dynamic_cast<Skeleton3D*>(mesh.get_node(path_));
    }
    return cached;
  }

  void map_binds(const Skeleton3D& skeleton, const Skin& skin) {
    bind_bones_.clear();
    for (const Skin::Bind& b : skin.get_binds()) {
      int bone = b.bone;
      if (bone < 0) bone = skeleton.find_bone(b.name);
      // An unknown name stays -1, and an index past the end becomes -1: bind bone 5 on a
      // three-bone skeleton counts as unmapped.
      bind_bones_.push_back(bone < skeleton.get_bone_count() ? bone : -1);
    }
    skin_id_ = skin.get_instance_id();
    skin_version_ = skin.get_version();
    skeleton_id_ = skeleton.get_instance_id();
    bones_version_ = skeleton.get_bones_version();
    // Skeleton pose versions start at 1 and grow, so 0 forces the matrices to be rebuilt.
    pose_version_ = 0;
  }

  Weak<MeshInstance3D> mesh_;
  Weak<Skeleton3D> skeleton_;
  std::string path_;
  // Only compared, never dereferenced, so it may outlive the node it points to.
  const Node* parent_ = nullptr;
  ObjectId skin_id_ = 0;
  ObjectId skeleton_id_ = 0;
  std::uint64_t skin_version_ = 0;
  std::uint64_t bones_version_ = 0;
  std::uint64_t pose_version_ = 0;
  std::vector<int> bind_bones_;
  std::vector<Transform3D> matrices_;
};

}  // namespace

void attach_skin_pose(MeshInstance3D& mesh) { mesh.skin_pose = std::make_shared<SkinPose>(mesh); }

// The pose source's class is local to this source file, so other code has to ask here.
bool has_attached_skin_pose(const MeshInstance3D& mesh) {
  return dynamic_cast<const SkinPose*>(mesh.skin_pose.get()) != nullptr;
}

}  // namespace eng
