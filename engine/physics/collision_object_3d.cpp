#include "engine/physics/collision_object_3d.h"

#include "engine/core/scene_tree.h"
#include "engine/scene3d/viewport.h"

#include <algorithm>

namespace eng {

namespace {

// What a World3D holds for physics: its space, shared with the bodies in it so that a world
// replaced under living bodies leaves them a space to leave.
struct WorldPhysics {
  std::shared_ptr<PhysicsSpace> space = std::make_shared<PhysicsSpace>();
};

std::shared_ptr<PhysicsSpace> space_of(const Node* node) {
  Viewport* viewport = Viewport::find_for(node);
  if (viewport == nullptr) return nullptr;
  World3D& world = viewport->world_3d();
  WorldPhysics* physics = world.get<WorldPhysics>();
  if (physics == nullptr) {
    auto made = std::make_shared<WorldPhysics>();
    physics = made.get();
    world.attach(std::move(made));
  }
  return physics->space;
}

}  // namespace

PhysicsSpace* get_physics_space(const Node* node) { return space_of(node).get(); }

// --- CollisionObject3D ------------------------------------------------------------------------

CollisionObject3D::CollisionObject3D(std::string name) : Node3D(std::move(name)) {}

CollisionObject3D::~CollisionObject3D() = default;

void CollisionObject3D::set_collision_layer(uint32_t layer) {
  layer_ = layer;
  if (space_) space_->body_set_collision_layer(rid_, layer);
}

void CollisionObject3D::set_collision_mask(uint32_t mask) {
  mask_ = mask;
  if (space_) space_->body_set_collision_mask(rid_, mask);
}

void CollisionObject3D::set_disable_mode(DisableMode mode) {
  disable_mode_ = mode;
  update_enabled();
}

bool CollisionObject3D::is_in_space() const { return space_ && space_->body_is_enabled(rid_); }

void CollisionObject3D::update_enabled() {
  if (!space_) return;
  const bool off =
      get_effective_process_mode() == ProcessMode::DISABLED && disable_mode_ == DisableMode::REMOVE;
  space_->body_set_enabled(rid_, !off);
}

void CollisionObject3D::notify_process_mode_changed() {
  Node3D::notify_process_mode_changed();
  update_enabled();
}

CollisionShape3D* CollisionObject3D::get_shape_owner(int index) const {
  if (index < 0 || index >= get_shape_count_total()) return nullptr;
  return owners_[static_cast<size_t>(index)];
}

void CollisionObject3D::notify_enter_tree() {
  Node3D::notify_enter_tree();
  space_ = space_of(this);
  if (!space_) return;
  rid_ = space_->create_body(this);
  space_->body_set_collision_layer(rid_, layer_);
  space_->body_set_collision_mask(rid_, mask_);
  pushed_ = get_global_transform();
  space_->body_set_transform(rid_, pushed_);
  update_enabled();
  // The shape nodes enter after the body and add themselves.
}

void CollisionObject3D::notify_exit_tree() {
  // The shape nodes have left already (children leave first).
  if (space_) space_->free_body(rid_);
  space_.reset();
  rid_ = {};
  owners_.clear();
  Node3D::notify_exit_tree();
}

void CollisionObject3D::notify_transform_changed() {
  Node3D::notify_transform_changed();
  // Reading the transform re-arms the notification for the next move.
  const Transform3D& transform = get_global_transform();
  if (!space_ || transform == pushed_) return;
  pushed_ = transform;
  space_->body_set_transform(rid_, transform);
}

void CollisionObject3D::shape_entered(CollisionShape3D* owner) {
  if (!owner->shape_) return;
  owners_.push_back(owner);
  owner->pushed_ = owner->get_transform();
  if (space_) space_->body_add_shape(rid_, owner->shape_, owner->pushed_);
}

void CollisionObject3D::shape_exited(CollisionShape3D* owner) {
  const auto it = std::find(owners_.begin(), owners_.end(), owner);
  if (it == owners_.end()) return;
  if (space_) space_->body_remove_shape(rid_, static_cast<int>(it - owners_.begin()));
  owners_.erase(it);
}

void CollisionObject3D::shape_replaced(CollisionShape3D* owner) {
  const auto it = std::find(owners_.begin(), owners_.end(), owner);
  if (it == owners_.end()) {
    shape_entered(owner);
  } else if (!owner->shape_) {
    shape_exited(owner);
  } else if (space_) {
    space_->body_set_shape(rid_, static_cast<int>(it - owners_.begin()), owner->shape_);
  }
}

void CollisionObject3D::shape_moved(CollisionShape3D* owner) {
  const Transform3D& local = owner->get_transform();
  if (local == owner->pushed_) return;
  owner->pushed_ = local;
  const auto it = std::find(owners_.begin(), owners_.end(), owner);
  if (it != owners_.end() && space_)
    space_->body_set_shape_transform(rid_, static_cast<int>(it - owners_.begin()), local);
}

// --- CollisionShape3D -------------------------------------------------------------------------

CollisionShape3D::CollisionShape3D(std::string name) : Node3D(std::move(name)) {}

CollisionShape3D::~CollisionShape3D() = default;

void CollisionShape3D::set_shape(Ref<Shape3D> shape) {
  if (shape == shape_) return;
  shape_ = std::move(shape);
  if (body_) body_->shape_replaced(this);
}

void CollisionShape3D::notify_enter_tree() {
  Node3D::notify_enter_tree();
  body_ = dynamic_cast<CollisionObject3D*>(get_parent());
  if (body_) body_->shape_entered(this);
}

void CollisionShape3D::notify_exit_tree() {
  if (body_) body_->shape_exited(this);
  body_ = nullptr;
  Node3D::notify_exit_tree();
}

void CollisionShape3D::notify_transform_changed() {
  Node3D::notify_transform_changed();
  get_global_transform();  // re-arms the notification
  if (body_) body_->shape_moved(this);
}

// --- CharacterBody3D --------------------------------------------------------------------------

void CharacterBody3D::move_and_slide() {
  PhysicsSpace* space = get_space();
  if (space == nullptr) return;
  const SceneTree* tree = get_tree();
  const double delta =
      tree->is_in_physics_step() ? tree->get_physics_step() : tree->get_process_delta();
  Transform3D transform = get_global_transform();
  move(*space, get_rid(), transform, static_cast<float>(delta));
  set_global_transform(transform);
}

}  // namespace eng
