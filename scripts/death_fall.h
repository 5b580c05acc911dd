#pragma once
// DeathFall: how a fighter's body goes down. It picks the side to fall to from where the
// killing hit came and the free room around the body, topples the model over its toes or heels
// onto the floor with a small rebound, lets the held weapon go as a loose object that tumbles,
// lands and settles flat on the floor, and tells the body's pose how far the body lies.
// The player's body and the mercenary's body each own one, with their own timings.
//
//   DeathFall fall;                                   // the player's timings and drop
//   fall.exclude = {player->get_rid()};               // the rays never see the fighter
//   fall.start(*body, hit_origin);                    // death
//   fall.update(delta, {*body, *model, scale, pose, holder});   // every frame while dying
//   fall.reset({*body, *model, scale, pose, nullptr});          // respawn: standing, armed
//
// Frames: the body node stands at the fighter's feet, +Y up, facing its +Z; the model is its
// child, scaled uniformly by the fighter's scale. Room and landing tests cast rays against
// collision layer 1 of the body's physics space; outside a tree there is always room and
// nothing to land on. Main thread only.

#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics/physics_space.h"

namespace eng {
class Node3D;
class RandomNumberGenerator;
}  // namespace eng
class PlayerBodyPose;

class DeathFall {
 public:
  // The direction a dropped weapon flies along: times -(fall side) under a topple, as it is
  // without one.
  enum class DropBase {
    BEHIND,  // the body's -Z: the weapon follows the fall, and flies back without a topple
    FACING,  // the body's +Z: the weapon flies away from the fall, forward without a topple
  };
  enum class DropRule {
    SHOWN_HOLDER,  // only a holder that is visible (an empty grenade hand drops nothing)
    ANY_HOLDER,
  };

  // Гибель
  float fall_delay = 0.22f;     // seconds from death until the topple starts
  float fall_time = 0.78f;      // seconds the topple takes to reach the floor
  float fall_room = 1.9f;       // metres of free space needed on the side of the fall
  float weapon_drop_at = 0.2f;  // seconds from death until the held weapon is let go
  DropBase drop_base = DropBase::BEHIND;
  DropRule drop_rule = DropRule::SHOWN_HOLDER;
  // Colliders the room and landing rays never see (the fighter's own).
  std::vector<eng::PhysicsBodyId> exclude;

  // What one frame of the fall moves. The holder is the held weapon's node (a child of the
  // model), or null when nothing is held.
  struct Parts {
    eng::Node3D& body;
    eng::Node3D& model;
    float scale = 1.0f;
    PlayerBodyPose* pose = nullptr;
    eng::Node3D* holder = nullptr;
  };

  explicit DeathFall(eng::RandomNumberGenerator* rng = nullptr);

  bool is_dying() const { return _death_time >= 0.0f; }
  float get_death_time() const { return _death_time; }
  // +1 forward (face down along the body's +Z), -1 backward, 0 no topple.
  int get_fall_side() const { return _side; }
  float get_lie() const { return _lie; }
  // The topple angle, radians (0 upright .. 88 degrees lying).
  float get_angle() const { return _angle; }
  // The weapon that fell from the hands, while it lies apart from the model.
  eng::Node3D* get_dropped() const { return _dropped.get(); }
  bool is_settled() const { return _settled; }

  // The side a body falls to when hit from `from` (none: unknown): face down when shot from
  // behind, else onto the back; the other side when that one has no room; 0 with no room on
  // either side.
  int choose_side(const eng::Node3D& body, std::optional<eng::Vector3> from) const;
  // Death begins (ignored while already dying): the side is chosen and the pose told.
  void start(const eng::Node3D& body, std::optional<eng::Vector3> from,
             PlayerBodyPose* pose = nullptr);
  // One frame of the fall: death time, topple, the drop when due, the dropped weapon.
  void update(double delta, const Parts& parts);
  // Alive again: the weapon back under the model, the model upright at its plain scale, the
  // pose at rest.
  void reset(const Parts& parts);

 private:
  bool _has_room(const eng::Node3D& body, const eng::Vector3& direction) const;
  void _drop(const Parts& parts);
  void _advance_dropped(double delta);

  eng::RandomNumberGenerator* _rng;
  float _death_time = -1.0f;
  int _side = 0;
  float _angle = 0.0f;
  float _lie = 0.0f;
  eng::Weak<eng::Node3D> _dropped;
  eng::Vector3 _velocity{0.0f};
  eng::Vector3 _spin{0.0f};  // radians per second about the world axes
  bool _settled = false;
  eng::Transform3D _rest;
  float _blend = 0.0f;
};
