/*
 * Stores a skeleton's bones in parallel arrays, all indexed by bone, and turns animated poses into
 * the final local and global ones on demand. Setters change a pose, flag the bone and its
 * descendants dirty and raise the pose version; getters do the matrix work for flagged bones and
 * clear the flags. A frame hook runs the modifier pass, in which the same setters write only the
 * final pose. A pass that wrote something sets `diverged_`, and the next pass or lasting write
 * then restarts from the animated pose.
 */
#include "engine/anim/skeleton_3d.h"

#include "engine/anim/bone_attachment_3d.h"
#include "engine/core/log.h"
#include "engine/core/text.h"

namespace eng {

// Scale acts first, along the bone's own axes, then rotation; the position is not scaled.
Transform3D BonePose::to_transform() const {
  return {basis_from_quat(rotation) * basis_from_scale(scale), position};
}

BonePose BonePose::from_transform(const Transform3D& t) {
  BonePose p;
  p.position = t.origin;
  p.scale = get_scale(t.basis);
  Basis rotation = t.basis;
  // Negating a 3x3 basis flips the sign of its determinant, so the quaternion gets a proper
  // rotation. diag(-1, 1, 1) becomes diag(1, -1, -1), a half turn about x, with scale (-1, -1,
  // -1); their product is the mirrored basis again.
  if (glm::determinant(t.basis) < 0.0f) {  // mirrored: a proper rotation times negative scales
    p.scale = -p.scale;
    rotation = -rotation;
  }
  p.rotation = quat_from_basis(rotation);
  return p;
}

namespace {
// Scratch for the iterative tree walks (main thread only).
thread_local std::vector<int> t_walk;
}  // namespace

Skeleton3D::Skeleton3D(std::string name) : Node3D(std::move(name)) {}

Skeleton3D::~Skeleton3D() = default;

// ---------------------------------------------------------------------------------------
// Bones

int Skeleton3D::add_bone(std::string name, int parent, const Transform3D& rest) {
  // Since a parent must already exist, it gets a lower index than its child; get_bone_global_poses
  // relies on that order.
  if (parent < -1 || parent >= get_bone_count()) {
    log_error(sprintf("Skeleton3D: bone \"%s\" cannot have parent %d (%d bones so far).", name,
                      parent, get_bone_count()));
    return -1;
  }
  // Runs before the arrays grow, so edits left by the last pass are dropped from the existing
  // bones first.
  begin_lasting_write();
  const int index = get_bone_count();
  // The map copies the name before the next line moves it, and a duplicate name leaves the earlier
  // bone's entry in place.
  by_name_.try_emplace(name, index);
  bones_.push_back({std::move(name), parent, rest});
  animated_.push_back(BonePose::from_transform(rest));
  local_.push_back(rest);
  global_.emplace_back();
  // The local matrix already holds the rest, so just the global one is still to be computed.
  flags_.push_back(GLOBAL_DIRTY);
  rebuild_children();
  ++bones_version_;
  ++pose_version_;
  return index;
}

void Skeleton3D::clear_bones() {
  bones_.clear();
  by_name_.clear();
  animated_.clear();
  local_.clear();
  global_.clear();
  flags_.clear();
  rebuild_children();
  diverged_ = false;
  // Both versions go on counting instead of restarting, so a cache that remembers an old number
  // sees a difference.
  ++bones_version_;
  ++pose_version_;
}

int Skeleton3D::find_bone(std::string_view name) const {
  const auto it = by_name_.find(name);
  return it == by_name_.end() ? -1 : it->second;
}

const std::string& Skeleton3D::get_bone_name(int bone) const {
  static const std::string none;
  return valid(bone) ? bones_[bone].name : none;
}

void Skeleton3D::set_bone_name(int bone, std::string name) {
  if (!valid(bone)) return;
  bones_[bone].name = std::move(name);
  // The whole map is rebuilt because names may repeat: if bones 1 and 2 are both "Arm" and 1 is
  // renamed, "Arm" must now find 2.
  by_name_.clear();
  for (int i = 0; i < get_bone_count(); ++i) by_name_.try_emplace(bones_[i].name, i);
  ++bones_version_;
}

int Skeleton3D::get_bone_parent(int bone) const { return valid(bone) ? bones_[bone].parent : -1; }

std::span<const int> Skeleton3D::get_bone_children(int bone) const {
  if (!valid(bone)) return {};
  return std::span<const int>(child_list_)
      .subspan(child_start_[bone], child_start_[bone + 1] - child_start_[bone]);
}

// Packs the child lists into one array by counting. Parents {-1, 0, 0, 1} give starts {0, 2, 3, 3,
// 3} and list {1, 2, 3}: bone 0 owns the first two entries, bone 1 the third. The extra last start
// lets bone i + 1 be read for the last bone, and with no bones it is the only entry.
void Skeleton3D::rebuild_children() {
  const int n = get_bone_count();
  child_start_.assign(n + 1, 0);
  for (const Bone& b : bones_)
    if (b.parent >= 0) ++child_start_[b.parent + 1];
  for (int i = 0; i < n; ++i) child_start_[i + 1] += child_start_[i];
  child_list_.resize(child_start_[n]);
  std::vector<int> fill(child_start_.begin(), child_start_.end() - 1);
  for (int i = 0; i < n; ++i)
    if (bones_[i].parent >= 0) child_list_[fill[bones_[i].parent]++] = i;
}

// ---------------------------------------------------------------------------------------
// Rest

const Transform3D& Skeleton3D::get_bone_rest(int bone) const {
  static const Transform3D identity;
  return valid(bone) ? bones_[bone].rest : identity;
}

void Skeleton3D::set_bone_rest(int bone, const Transform3D& rest) {
  // The poses stay as they are; reset_bone_pose brings the new rest into them.
  if (valid(bone)) bones_[bone].rest = rest;
}

Transform3D Skeleton3D::get_bone_global_rest(int bone) const {
  Transform3D t;
  // Climbs to the root, multiplying each ancestor on the left; a bad index skips the loop and
  // gives the identity.
  for (int b = valid(bone) ? bone : -1; b >= 0; b = bones_[b].parent) t = bones_[b].rest * t;
  return t;
}

// ---------------------------------------------------------------------------------------
// Poses

const BonePose& Skeleton3D::get_bone_animated_pose(int bone) const {
  static const BonePose none;
  return valid(bone) ? animated_[bone] : none;
}

// Expects a valid index. Converts the animated parts to a matrix at the first read after a change,
// so several part writes in a row cost one conversion.
const Transform3D& Skeleton3D::local_pose(int bone) const {
  if (flags_[bone] & LOCAL_FROM_ANIMATED) {
    local_[bone] = animated_[bone].to_transform();
    flags_[bone] &= ~LOCAL_FROM_ANIMATED;
  }
  return local_[bone];
}

const Transform3D& Skeleton3D::global_pose(int bone) const {
  if (!(flags_[bone] & GLOBAL_DIRTY)) return global_[bone];
  // Clean ancestors never have dirty ones above them: climb to the first clean one.
  std::vector<int>& chain = t_walk;
  // The scratch vector is shared with mark_dirty, so nothing called while the chain is in use may
  // mark bones; local_pose does not.
  chain.clear();
  for (int b = bone; b >= 0 && (flags_[b] & GLOBAL_DIRTY); b = bones_[b].parent) chain.push_back(b);
  // The chain was collected from the bone upwards, so it is walked backwards: each parent's global
  // pose is ready before its child uses it.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const int b = *it, p = bones_[b].parent;
    global_[b] = p >= 0 ? global_[p] * local_pose(b) : local_pose(b);
    flags_[b] &= ~GLOBAL_DIRTY;
  }
  return global_[bone];
}

// A dirty bone's descendants are all dirty, so the walk stops at the first dirty one.
void Skeleton3D::mark_dirty(int bone) const {
  // Stopping here is right only while no clean bone sits below a dirty one. Code that clears
  // GLOBAL_DIRTY must therefore have a clean parent first.
  if (flags_[bone] & GLOBAL_DIRTY) return;
  std::vector<int>& stack = t_walk;
  stack.clear();
  stack.push_back(bone);
  while (!stack.empty()) {
    const int b = stack.back();
    stack.pop_back();
    flags_[b] |= GLOBAL_DIRTY;
    for (int c = child_start_[b]; c < child_start_[b + 1]; ++c)
      if (!(flags_[child_list_[c]] & GLOBAL_DIRTY)) stack.push_back(child_list_[c]);
  }
}

void Skeleton3D::restart_final_pose() {
  // Flagging every bone keeps the dirty rule without a tree walk; the matrices are rebuilt when
  // read.
  for (std::uint8_t& f : flags_) f = GLOBAL_DIRTY | LOCAL_FROM_ANIMATED;
  diverged_ = false;
  ++pose_version_;
}

void Skeleton3D::begin_lasting_write() {
  // Without this, a lasting write to one bone would leave last frame's modifier edits on the
  // others, and later reads would mix the two poses.
  if (!in_pass_ && diverged_) restart_final_pose();
}

void Skeleton3D::write_local(int bone, const Transform3D& pose) {
  local_[bone] = pose;
  // With the flag left set, the next local_pose would overwrite this matrix with the animated
  // pose.
  flags_[bone] &= ~LOCAL_FROM_ANIMATED;
  mark_dirty(bone);
  ++pose_version_;
  if (in_pass_) diverged_ = true;
}

void Skeleton3D::animated_changed(int bone) {
  flags_[bone] |= LOCAL_FROM_ANIMATED;
  mark_dirty(bone);
  ++pose_version_;
}

Transform3D Skeleton3D::get_bone_pose(int bone) const {
  return valid(bone) ? local_pose(bone) : Transform3D();
}

Vector3 Skeleton3D::get_bone_pose_position(int bone) const {
  if (!valid(bone)) return {};
  // While the flag is set the local matrix is stale, so the animated part is returned directly,
  // with no conversion.
  return (flags_[bone] & LOCAL_FROM_ANIMATED) ? animated_[bone].position : local_[bone].origin;
}

Quaternion Skeleton3D::get_bone_pose_rotation(int bone) const {
  if (!valid(bone)) return {};
  return (flags_[bone] & LOCAL_FROM_ANIMATED) ? animated_[bone].rotation
                                              : BonePose::from_transform(local_[bone]).rotation;
}

Vector3 Skeleton3D::get_bone_pose_scale(int bone) const {
  if (!valid(bone)) return VECTOR3_ONE;
  return (flags_[bone] & LOCAL_FROM_ANIMATED) ? animated_[bone].scale
                                              : BonePose::from_transform(local_[bone]).scale;
}

void Skeleton3D::set_bone_pose(int bone, const Transform3D& pose) {
  if (!valid(bone)) return;
  if (!in_pass_) {
    begin_lasting_write();
    // The animated pose keeps only position, rotation and scale, while the final pose below gets
    // the matrix as given, shear included, until it is next rebuilt from the animated one.
    animated_[bone] = BonePose::from_transform(pose);
  }
  write_local(bone, pose);
}

void Skeleton3D::set_bone_pose_position(int bone, const Vector3& position) {
  if (!valid(bone)) return;
  if (in_pass_) {
    // Inside the pass only the origin is replaced, so the basis keeps its exact values.
    Transform3D t = local_pose(bone);
    t.origin = position;
    write_local(bone, t);
    return;
  }
  begin_lasting_write();
  animated_[bone].position = position;
  animated_changed(bone);
}

void Skeleton3D::set_bone_pose_rotation(int bone, const Quaternion& rotation) {
  if (!valid(bone)) return;
  if (in_pass_) {
    BonePose p = BonePose::from_transform(local_pose(bone));
    p.rotation = rotation;
    // local_pose above has refreshed the local matrix, so its origin can be read straight from the
    // array.
    write_local(bone, {p.to_transform().basis, local_[bone].origin});
    return;
  }
  begin_lasting_write();
  animated_[bone].rotation = rotation;
  animated_changed(bone);
}

void Skeleton3D::set_bone_pose_scale(int bone, const Vector3& scale) {
  if (!valid(bone)) return;
  if (in_pass_) {
    BonePose p = BonePose::from_transform(local_pose(bone));
    p.scale = scale;
    write_local(bone, {p.to_transform().basis, local_[bone].origin});
    return;
  }
  begin_lasting_write();
  animated_[bone].scale = scale;
  animated_changed(bone);
}

void Skeleton3D::reset_bone_pose(int bone) {
  if (valid(bone)) set_bone_pose(bone, bones_[bone].rest);
}

void Skeleton3D::reset_bone_poses() {
  for (int i = 0; i < get_bone_count(); ++i) reset_bone_pose(i);
}

Transform3D Skeleton3D::get_bone_global_pose(int bone) const {
  return valid(bone) ? global_pose(bone) : Transform3D();
}

void Skeleton3D::set_bone_global_pose(int bone, const Transform3D& pose) {
  if (!valid(bone)) return;
  begin_lasting_write();  // outside the pass the parent's pose is then the animated one
  const int parent = bones_[bone].parent;
  // Solves parent * local = pose for the local pose. With an unrotated parent at y = 1 and a
  // target at y = 3, the local y is 2.
  set_bone_pose(bone, parent >= 0 ? global_pose(parent).affine_inverse() * pose : pose);
  // The parent is clean now, so the bone may be too: reads give back exactly what was set.
  global_[bone] = pose;
  // Only this bone is marked clean; its descendants stay dirty and recompute from the new global
  // pose.
  flags_[bone] &= ~GLOBAL_DIRTY;
}

std::span<const Transform3D> Skeleton3D::get_bone_global_poses() const {
  const int n = get_bone_count();
  // One pass in index order is enough and needs no chain, unlike global_pose.
  for (int b = 0; b < n; ++b) {
    if (!(flags_[b] & GLOBAL_DIRTY)) continue;
    const int p = bones_[b].parent;  // lower index: already clean
    global_[b] = p >= 0 ? global_[p] * local_pose(b) : local_pose(b);
    flags_[b] &= ~GLOBAL_DIRTY;
  }
  return global_;
}

// ---------------------------------------------------------------------------------------
// The pose pass

void Skeleton3D::notify_enter_tree() {
  Node3D::notify_enter_tree();
  // The hook captures `this`, so it must be removed when the skeleton leaves the tree.
  hook_ = get_tree()->add_hook(
      FrameHook::POST_PROCESS, HOOK_ORDER_SKELETON_MODIFIERS,
      [this](double delta) { run_pass(delta); }, this);
}

void Skeleton3D::notify_exit_tree() {
  get_tree()->remove_hook(hook_);
  hook_ = 0;
  Node3D::notify_exit_tree();
}

void Skeleton3D::run_pass(double delta) {
  if (!is_processing() || !can_process()) return;
  // Done only after a pass that wrote something: with no modifier edits the pose version stays put
  // and skins keep their matrices.
  if (diverged_) restart_final_pose();
  in_pass_ = true;
  for (int i = 0; i < get_child_count(); ++i) {
    auto* modifier = dynamic_cast<SkeletonModifier3D*>(get_child(i));
    if (modifier && modifier->is_active() && modifier->is_processing() && modifier->can_process())
      modifier->_process_modification(delta);
  }
  in_pass_ = false;
  // A second loop, after all modifiers, so an attachment placed before a modifier in child order
  // still follows the finished pose.
  for (int i = 0; i < get_child_count(); ++i)
    if (auto* attachment = dynamic_cast<BoneAttachment3D*>(get_child(i))) attachment->follow(*this);
  skeleton_updated.emit();
}

// ---------------------------------------------------------------------------------------

SkeletonModifier3D::SkeletonModifier3D(std::string name) : Node3D(std::move(name)) {}

Skeleton3D* SkeletonModifier3D::get_skeleton() const {
  return dynamic_cast<Skeleton3D*>(get_parent());
}

}  // namespace eng
