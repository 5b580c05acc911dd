/*
 * Keeps the local transform as the source and derives the world transform on demand. Setters such
 * as set_position() end in moved(), which marks the node and the subtree following it stale and,
 * inside a tree, puts them on the SceneTree's list. get_global_transform() later recomputes what
 * is stale. After a physics step snapshot_interpolation() shifts the previous/current pair of each
 * listed node, and the interpolated getters blend that pair. Reading the transform is also what
 * lets moved() act again.
 */
#include "engine/core/node3d.h"

#include "engine/core/scene_tree.h"

namespace eng {

Node3D::Node3D(std::string name) : Node(std::move(name)) { is_node3d_ = true; }

// By the time ~Node runs, virtual calls no longer reach Node3D's overrides, so the list entry is
// dropped here. With the slot already at -1 this does nothing.
Node3D::~Node3D() { untrack(); }

// ---------------------------------------------------------------------------------------
// Transforms

Node3D* Node3D::get_parent_node_3d() const {
  if (top_level_) return nullptr;
  Node* parent = get_parent();
  return parent && parent->is_node3d_ ? static_cast<Node3D*>(parent) : nullptr;
}

// Reading a node also refreshes the ancestors it follows, so a clean node never follows a stale
// one; moved() relies on this to stop early.
const Transform3D& Node3D::get_global_transform() const {
  if (global_dirty_) {
    const Node3D* parent = get_parent_node_3d();
    global_ = parent ? parent->get_global_transform() * local_ : local_;
    global_dirty_ = false;
  }
  return global_;
}

// The node's global transform is stale, and so is that of every Node3D following it. A node
// already stale has a stale subtree, so the walk stops there.
void Node3D::moved() {
  if (global_dirty_) return;
  global_dirty_ = true;
  // Lists the node once: a slot of 0 or more means it is already on the list.
  if (tracked_slot_ < 0 && get_tree()) get_tree()->interpolation_moved(this);
  notify_transform_changed();
  for (int i = 0, n = get_child_count(); i < n; ++i) {
    Node* child = get_child(i);
    if (child->is_node3d_) {
      auto* c = static_cast<Node3D*>(child);
      if (!c->top_level_) c->moved();
    }
  }
}

void Node3D::set_transform(const Transform3D& transform) {
  local_ = transform;
  moved();
}

void Node3D::set_position(const Vector3& position) {
  local_.origin = position;
  moved();
}

void Node3D::set_basis(const Basis& basis) {
  local_.basis = basis;
  moved();
}

Vector3 Node3D::get_rotation() const { return get_euler(orthonormalized(local_.basis)); }

void Node3D::set_rotation(const Vector3& euler) {
  set_basis(scaled_local(basis_from_euler(euler), get_scale()));
}

Quaternion Node3D::get_quaternion() const { return quat_from_basis(orthonormalized(local_.basis)); }

void Node3D::set_quaternion(const Quaternion& rotation) {
  set_basis(scaled_local(basis_from_quat(rotation), get_scale()));
}

Vector3 Node3D::get_scale() const { return eng::get_scale(local_.basis); }

void Node3D::set_scale(const Vector3& scale) {
  // Orthonormalizing drops the old scale first, so scale 2 followed by 3 gives 3, not 6.
  set_basis(scaled_local(orthonormalized(local_.basis), scale));
}

void Node3D::set_global_transform(const Transform3D& transform) {
  const Node3D* parent = get_parent_node_3d();
  // Solves global = parent * local for local: under an unrotated, unscaled parent at x = 10, a
  // global x of 13 is stored as 3. The parent's basis must be invertible.
  set_transform(parent ? parent->get_global_transform().affine_inverse() * transform : transform);
}

void Node3D::set_global_position(const Vector3& position) {
  Transform3D t = get_global_transform();
  t.origin = position;
  set_global_transform(t);
}

void Node3D::set_global_basis(const Basis& basis) {
  Transform3D t = get_global_transform();
  t.basis = basis;
  set_global_transform(t);
}

Vector3 Node3D::get_global_rotation() const {
  return get_euler(orthonormalized(get_global_transform().basis));
}

void Node3D::set_global_rotation(const Vector3& euler) {
  const Basis& b = get_global_transform().basis;
  set_global_basis(scaled_local(basis_from_euler(euler), eng::get_scale(b)));
}

void Node3D::rotate(const Vector3& unit_axis, float angle) {
  set_basis(eng::rotated(local_.basis, unit_axis, angle));
}

void Node3D::rotate_object_local(const Vector3& unit_axis, float angle) {
  set_basis(rotated_local(local_.basis, unit_axis, angle));
}

void Node3D::translate_object_local(const Vector3& offset) {
  set_transform(local_.translated_local(offset));
}

void Node3D::translate(const Vector3& offset) { set_transform(local_.translated(offset)); }

void Node3D::look_at(const Vector3& target, const Vector3& up) {
  const Transform3D& g = get_global_transform();
  const Vector3 scale = eng::get_scale(g.basis);
  Transform3D t = g.looking_at(target, up);
  t.basis = scaled_local(t.basis, scale);
  set_global_transform(t);
}

void Node3D::look_at_from_position(const Vector3& position, const Vector3& target,
                                   const Vector3& up) {
  // The move comes first because look_at() aims from the current global transform.
  set_global_position(position);
  look_at(target, up);
}

Vector3 Node3D::to_local(const Vector3& global_point) const {
  return get_global_transform().affine_inverse().xform(global_point);
}

Vector3 Node3D::to_global(const Vector3& local_point) const {
  return get_global_transform().xform(local_point);
}

void Node3D::set_as_top_level(bool enable) {
  if (enable == top_level_) return;
  // Copied before the flag flips, since get_parent_node_3d() answers differently afterwards.
  const Transform3D global = get_global_transform();
  top_level_ = enable;
  const Node3D* parent = get_parent_node_3d();
  local_ = parent ? parent->get_global_transform().affine_inverse() * global : global;
  global_dirty_ = false;  // unchanged in the world; the subtree does not move either
  global_ = global;
}

// ---------------------------------------------------------------------------------------
// Visibility

void Node3D::set_visible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  visibility_changed.emit();
}

bool Node3D::is_visible_in_tree_up_to(const Node* stop) const {
  for (const Node3D* n = this; n && n != stop;) {
    if (!n->visible_) return false;
    const Node* parent = n->get_parent();
    // Uses get_parent() rather than get_parent_node_3d(), so a top-level node is still hidden by
    // its Node3D parent.
    n = parent && parent->is_node3d_ ? static_cast<const Node3D*>(parent) : nullptr;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Physics interpolation

void Node3D::set_physics_interpolation_mode(InterpolationMode mode) {
  if (mode == interpolation_mode_) return;
  interpolation_mode_ = mode;
  reset_physics_interpolation();
}

bool Node3D::is_physics_interpolated() const {
  for (const Node* n = this; n; n = n->get_parent()) {
    // Plain nodes are stepped over here, whereas they end the transform and visibility chains.
    if (!n->is_node3d_) continue;
    const InterpolationMode mode = static_cast<const Node3D*>(n)->interpolation_mode_;
    if (mode != InterpolationMode::INHERIT) return mode == InterpolationMode::ON;
  }
  const SceneTree* tree = get_tree();
  return tree && tree->is_physics_interpolation_enabled();
}

void Node3D::reset_physics_interpolation() {
  previous_ = current_ = get_global_transform();
  for (int i = 0, n = get_child_count(); i < n; ++i) {
    Node* child = get_child(i);
    if (child->is_node3d_) static_cast<Node3D*>(child)->reset_physics_interpolation();
  }
}

Transform3D Node3D::get_global_transform_interpolated(double fraction) const {
  // An unlisted node has no motion to blend, so its plain transform serves. For a listed one with
  // snapshots at x = 2 and x = 4, a fraction of 0.25 draws x = 2.5.
  if (tracked_slot_ < 0 || !is_physics_interpolated()) return get_global_transform();
  return previous_.interpolate_with(current_, float(fraction));
}

Transform3D Node3D::get_global_transform_interpolated() const {
  const SceneTree* tree = get_tree();
  return get_global_transform_interpolated(tree ? tree->get_physics_interpolation_fraction() : 1.0);
}

void Node3D::take_snapshot() {
  previous_ = current_;
  current_ = get_global_transform();
}

void Node3D::untrack() {
  if (tracked_slot_ >= 0 && get_tree()) get_tree()->interpolation_exited(this);
}

void Node3D::notify_enter_tree() {
  Node::notify_enter_tree();
  // Equal snapshots keep a node from gliding in from old values, and the read clears the stale
  // flag so the next moved() can list it.
  previous_ = current_ = get_global_transform();
}

void Node3D::notify_exit_tree() {
  untrack();
  Node::notify_exit_tree();
}

void Node3D::notify_parent_changed() {
  Node::notify_parent_changed();
  moved();
}

// ---------------------------------------------------------------------------------------
// The tree's side

void SceneTree::interpolation_moved(Node3D* node) {
  node->tracked_slot_ = std::int32_t(interpolated_.size());
  interpolated_.push_back(node);
}

void SceneTree::interpolation_exited(Node3D* node) {
  const auto slot = std::size_t(node->tracked_slot_);
  // Fills the gap with the last entry: taking A from [A, B, C] gives [C, B]. The node's own slot
  // is reset at the end because, when it is itself the last entry, the next line writes its old
  // slot back.
  interpolated_[slot] = interpolated_.back();
  interpolated_[slot]->tracked_slot_ = std::int32_t(slot);
  interpolated_.pop_back();
  node->tracked_slot_ = -1;
}

// After each physics step: a moved node takes a snapshot; one that has come to rest (both
// snapshots equal) leaves the list until it moves again.
void SceneTree::snapshot_interpolation() {
  // A single move from x = 0 to 1 gives the pair (0, 1) at the first step and (1, 1) at the
  // second, when the node leaves. The index advances only when nothing was removed, so the entry
  // swapped in is visited too.
  for (std::size_t i = 0; i < interpolated_.size();) {
    Node3D* node = interpolated_[i];
    node->take_snapshot();
    if (node->previous_ == node->current_)
      interpolation_exited(node);  // the last one takes slot i
    else
      ++i;
  }
}

}  // namespace eng
