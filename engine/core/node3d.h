// Node3D: a node with a place in 3D space.
//
//   head->set_as_top_level(true);                  // placed in world space by code
//   head->set_global_position(eye);
//   auto* gun = weapons->add_child(std::make_unique<eng::Node3D>("Rifle"));
//   gun->set_position({0.2f, -0.1f, -0.4f});
//   if (mesh->is_visible_in_tree_up_to(loader)) ...    // ignores the loader's own ancestors
//   body->reset_physics_interpolation();              // after a teleport: no glide
//   Transform3D drawn = node->get_global_transform_interpolated();   // the renderer
//
// The global transform follows the parent when the parent is a Node3D (a plain Node between
// breaks the chain) and the node is not top-level. It is cached and recomputed on demand once
// the node or an ancestor moves. Visibility is inherited the same way.
// Physics interpolation: at the end of every fixed step the tree takes the global transform of
// each Node3D that moved; a node that is interpolated is drawn between the last two such
// snapshots by the frame's fraction. A node's mode INHERIT takes its Node3D parent's, and at the
// top the tree's setting (on by default); nodes placed by code every frame turn it OFF.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/signal.h"

namespace eng {

class Node3D : public Node {
 public:
  enum class InterpolationMode : std::uint8_t { INHERIT, ON, OFF };

  explicit Node3D(std::string name = "Node3D");
  ~Node3D() override;

  Signal<> visibility_changed;

  // ---- local transform (relative to the Node3D parent)
  const Transform3D& get_transform() const { return local_; }
  void set_transform(const Transform3D& transform);
  const Vector3& get_position() const { return local_.origin; }
  void set_position(const Vector3& position);
  const Basis& get_basis() const { return local_.basis; }
  void set_basis(const Basis& basis);
  // Euler angles (pitch, yaw, roll), YXZ; setting them keeps the scale.
  Vector3 get_rotation() const;
  void set_rotation(const Vector3& euler);
  Quaternion get_quaternion() const;
  void set_quaternion(const Quaternion& rotation);
  Vector3 get_scale() const;
  void set_scale(const Vector3& scale);

  // ---- global transform
  const Transform3D& get_global_transform() const;
  void set_global_transform(const Transform3D& transform);
  Vector3 get_global_position() const { return get_global_transform().origin; }
  void set_global_position(const Vector3& position);
  const Basis& get_global_basis() const { return get_global_transform().basis; }
  void set_global_basis(const Basis& basis);
  Vector3 get_global_rotation() const;
  void set_global_rotation(const Vector3& euler);

  // Turns in the parent frame (about the node's own origin) or about its own axes.
  void rotate(const Vector3& unit_axis, float angle);
  void rotate_x(float angle) { rotate(VECTOR3_RIGHT, angle); }
  void rotate_y(float angle) { rotate(VECTOR3_UP, angle); }
  void rotate_z(float angle) { rotate(VECTOR3_BACK, angle); }
  void rotate_object_local(const Vector3& unit_axis, float angle);
  // Moves along its own axes / in the parent frame.
  void translate_object_local(const Vector3& offset);
  void translate(const Vector3& offset);
  // Turns so that -z points at `target` (world space); degenerate input keeps the basis usable.
  void look_at(const Vector3& target, const Vector3& up = VECTOR3_UP);
  void look_at_from_position(const Vector3& position, const Vector3& target,
                             const Vector3& up = VECTOR3_UP);
  Vector3 to_local(const Vector3& global_point) const;
  Vector3 to_global(const Vector3& local_point) const;

  // The Node3D parent whose transform this node follows (null for a top-level node).
  Node3D* get_parent_node_3d() const;

  // ---- top level: the transform is global and ignores the parent. Switching keeps the node
  // where it is in the world.
  void set_as_top_level(bool enable);
  bool is_set_as_top_level() const { return top_level_; }

  // ---- visibility
  bool is_visible() const { return visible_; }
  void set_visible(bool visible);
  void show() { set_visible(true); }
  void hide() { set_visible(false); }
  // Visible together with every Node3D ancestor.
  bool is_visible_in_tree() const { return is_visible_in_tree_up_to(nullptr); }
  // The same, looking no higher than below `stop` (whose own visibility does not count).
  bool is_visible_in_tree_up_to(const Node* stop) const;

  // ---- physics interpolation
  void set_physics_interpolation_mode(InterpolationMode mode);
  InterpolationMode get_physics_interpolation_mode() const { return interpolation_mode_; }
  // Whether the renderer draws this node between physics steps.
  bool is_physics_interpolated() const;
  // Both snapshots jump to the present transform, for this node and the Node3Ds below it.
  void reset_physics_interpolation();
  // The transform snapshots of the last two physics steps (world space).
  const Transform3D& get_physics_previous_transform() const { return previous_; }
  const Transform3D& get_physics_current_transform() const { return current_; }
  // The global transform to draw this frame, `fraction` of the way from the previous snapshot
  // to the current one; the plain global transform for a node that is not interpolated.
  Transform3D get_global_transform_interpolated(double fraction) const;
  // The same with the tree's fraction for this frame.
  Transform3D get_global_transform_interpolated() const;

 protected:
  // For engine classes: the global transform went stale (the node or an ancestor moved).
  // Called once until the global transform is read again.
  virtual void notify_transform_changed() {}

  void notify_enter_tree() override;
  void notify_exit_tree() override;
  void notify_parent_changed() override;

 private:
  friend class SceneTree;

  void moved();
  void take_snapshot();
  void untrack();

  Transform3D local_;
  mutable Transform3D global_;
  Transform3D previous_;
  Transform3D current_;
  std::int32_t tracked_slot_ = -1;  // place in the tree's list of moved nodes
  InterpolationMode interpolation_mode_ = InterpolationMode::INHERIT;
  mutable bool global_dirty_ = true;
  bool top_level_ = false;
  bool visible_ = true;
};

}  // namespace eng
