#pragma once
// FighterTarget: what enemies, their bolts and their tracers may ask of the fighter they fight.
// A target is any 3D node; only the player offers the whole surface (taking damage, the eye
// and chest points, being dead, the velocity, the body's collision capsule). Every question
// here tests whether the node offers the member and falls back as its caller says, so a
// target without a member only loses that effect.
//
//   if (FighterTarget::offers_damage(target)) FighterTarget::take_damage(target, 20.0f, from);
//   eng::Vector3 ear = FighterTarget::eye_position(*target, /*fallback_height=*/1.6f);
//
// Main thread only.

#include <optional>

#include "engine/core/math.h"

namespace eng {
class CollisionObject3D;
class CollisionShape3D;
class Node;
class Node3D;
}  // namespace eng

class FighterTarget {
 public:
  FighterTarget() = delete;

  static bool offers_damage(const eng::Node* target);
  // A hit of `amount` from the world point `from`; nothing when the target takes no damage.
  static void take_damage(eng::Node* target, float amount, std::optional<eng::Vector3> from);
  // The target's own eye point, else its position + fallback_height up.
  static eng::Vector3 eye_position(const eng::Node3D& target, float fallback_height);
  // The target's own chest point, else its position + fallback_height up.
  static eng::Vector3 chest_position(const eng::Node3D& target, float fallback_height);
  // Whether it has an is_dead member that is true.
  static bool is_dead(const eng::Node* target);
  // Its velocity member, else zero.
  static eng::Vector3 velocity(const eng::Node* target);
  // The target as a collision object (rays leave it out), else null.
  static eng::CollisionObject3D* collision_object(eng::Node* target);
  // The body's collision shape node (the capsule in use), else null.
  static eng::CollisionShape3D* collision_shape(const eng::Node* target);
};
