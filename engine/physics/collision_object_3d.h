#pragma once
// Physics body nodes and their collision shapes.
//
//   auto* pawn = room->add_child(std::make_unique<eng::StaticBody3D>("Pawn0"));
//   auto* body = pawn->add_child(std::make_unique<eng::CollisionShape3D>("Body"));
//   body->set_shape(eng::make_ref<eng::CapsuleShape3D>(0.34f, 1.5f));
//   body->set_position({0, 0.75f, 0});
//   pawn->set_collision_layer(8);
//   auto hit = eng::get_physics_space(pawn)->intersect_ray(query);
//   if (hit && hit->collider == pawn) head = pawn->get_shape_owner(hit->shape)->get_meta("head");
//
// A body node is a body of the physics space of its world (the World3D of the viewport it is
// in): several viewports with worlds of their own (the server's match rooms) never meet. It
// enters the space when it enters the tree and leaves it when it leaves. While its effective
// process mode is DISABLED (an arena switched off) nothing in the space meets it, unless its
// disable mode keeps it in; pausing the tree changes nothing. Its shapes are the
// CollisionShape3D nodes among its direct children, numbered in the order they entered (the
// shape index that rays and contacts report). Moving a body or a shape node, changing a
// shape or the layer and mask bits takes effect in the space at once, so queries in the same
// physics step see it. Scale is ignored. Bodies moved in the physics step are drawn
// interpolated by the Node3D machinery (reset_physics_interpolation after a teleport).

#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/physics/character_mover.h"
#include "engine/physics/physics_space.h"

#include <memory>
#include <string>
#include <vector>

namespace eng {

class CollisionShape3D;

// The physics space of the world `node` is in, made on first use; null for a node that is
// not under a viewport.
PhysicsSpace* get_physics_space(const Node* node);

class CollisionObject3D : public Node3D {
 public:
  // What a DISABLED process mode does to the body.
  enum class DisableMode : uint8_t {
    REMOVE,       // out of the space: no query or moving body meets it
    KEEP_ACTIVE,  // collides as before
  };

  ~CollisionObject3D() override;

  DisableMode get_disable_mode() const { return disable_mode_; }
  void set_disable_mode(DisableMode mode);
  // Whether queries and moving bodies of its space meet it now.
  bool is_in_space() const;

  uint32_t get_collision_layer() const { return layer_; }
  void set_collision_layer(uint32_t layer);
  uint32_t get_collision_mask() const { return mask_; }
  void set_collision_mask(uint32_t mask);

  // The body in its space while in the tree; invalid otherwise.
  PhysicsBodyId get_rid() const { return rid_; }
  PhysicsSpace* get_space() const { return space_.get(); }

  // Shapes over all shape nodes (a shape node without a shape has none).
  int get_shape_count_total() const { return static_cast<int>(owners_.size()); }
  // The shape node that owns shape `index`; null when out of range.
  CollisionShape3D* get_shape_owner(int index) const;

 protected:
  explicit CollisionObject3D(std::string name);

  void notify_enter_tree() override;
  void notify_exit_tree() override;
  void notify_transform_changed() override;
  void notify_process_mode_changed() override;

 private:
  friend class CollisionShape3D;

  void update_enabled();

  void shape_entered(CollisionShape3D* owner);
  void shape_exited(CollisionShape3D* owner);
  void shape_replaced(CollisionShape3D* owner);
  void shape_moved(CollisionShape3D* owner);

  std::shared_ptr<PhysicsSpace> space_;
  PhysicsBodyId rid_;
  Transform3D pushed_;
  std::vector<CollisionShape3D*> owners_;  // the shape nodes holding a shape, by index
  uint32_t layer_ = 1;
  uint32_t mask_ = 1;
  DisableMode disable_mode_ = DisableMode::REMOVE;
};

// A collision shape of its parent body: the parent must be a body node.
class CollisionShape3D : public Node3D {
 public:
  explicit CollisionShape3D(std::string name = "CollisionShape3D");
  ~CollisionShape3D() override;

  const Ref<Shape3D>& get_shape() const { return shape_; }
  // Swapping the shape keeps its index; a node that had none takes the next one.
  void set_shape(Ref<Shape3D> shape);
  // The body it is a shape of, while in the tree.
  CollisionObject3D* get_body() const { return body_; }

 protected:
  void notify_enter_tree() override;
  void notify_exit_tree() override;
  void notify_transform_changed() override;

 private:
  friend class CollisionObject3D;

  Ref<Shape3D> shape_;
  CollisionObject3D* body_ = nullptr;
  Transform3D pushed_;
};

// A body that physics never moves.
class StaticBody3D : public CollisionObject3D {
 public:
  explicit StaticBody3D(std::string name = "StaticBody3D") : CollisionObject3D(std::move(name)) {}
};

// A body moved by code that other bodies collide with. A new transform takes effect in the
// space at once (it is not held back to the next physics step).
class AnimatableBody3D : public StaticBody3D {
 public:
  explicit AnimatableBody3D(std::string name = "AnimatableBody3D")
      : StaticBody3D(std::move(name)) {}
};

// A body moved by its velocity with the character mover (character_mover.h).
class CharacterBody3D : public CollisionObject3D, public CharacterMover {
 public:
  explicit CharacterBody3D(std::string name = "CharacterBody3D")
      : CollisionObject3D(std::move(name)) {}

  // Moves by velocity over the physics step (over the frame outside a physics step).
  void move_and_slide();
};

}  // namespace eng
