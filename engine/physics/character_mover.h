#pragma once
// The character mover: moves a body by its velocity and slides it along what it meets,
// keeping track of floor, wall and ceiling contacts. CharacterBody3D is built on it; it
// works on any body of a space, so it can be driven without a scene tree.
//
// One move (move):
// - the motion is velocity x delta; with floor_constant_speed a body standing on the floor
//   and not moving up follows the floor's plane, covering the same distance along a slope
//   as on the flat;
// - up to max_slides times: depenetrate, cast the body, stop at the contact and slide the
//   rest along the contact's plane. Floors take the rest along themselves (with
//   floor_stop_on_slope, only the part across the slope: gravity never slides a body down a
//   walkable slope); walls take only the motion along them, never lifting the body
//   (floor_block_on_wall); ceilings stop the upward part;
// - a body that walked from the floor into a wall tries to step up onto it (step-up pass,
//   below);
// - a body that was on the floor, did not move up and has lost the floor is snapped down
//   onto a floor at most floor_snap_length below. The floor may be the edge of one: a round
//   bottom rolling over a step's edge meets it at a steep normal, and still stands on it
//   while a ray just inside the edge finds the floor (so walking down steps stays on the
//   floor, as does standing half over an edge);
// - on the floor (and not moving up) the velocity loses its vertical part.
//
// Step-up pass, for steps up to max_step_height: from where the wall stopped the body, cast
// it up by that height (less under a ceiling), then along the rest of the horizontal
// motion, then down by what it rose. The step is taken when the body lands higher than it
// was and the surface it lands on is walkable: a floor, or the edge of one (a capsule's
// round bottom first meets a step's edge, whose contact normal is steep; a ray just inside
// the edge then finds the step's top), and the point it lands on lies no higher than
// max_step_height above the body's feet. Otherwise (a tall wall, a ledge, a steep slope)
// the body slides along the wall as usual.

#include "engine/core/math.h"
#include "engine/physics/physics_space.h"

namespace eng {

class CharacterMover {
 public:
  Vector3 velocity;
  Vector3 up_direction = VECTOR3_UP;
  float floor_max_angle = static_cast<float>(deg_to_rad(45.0));  // steepest floor, radians
  float floor_snap_length = 0.1f;
  bool floor_stop_on_slope = true;
  bool floor_constant_speed = false;
  bool floor_block_on_wall = true;
  float max_step_height = 0.4f;  // 0: no stepping
  int max_slides = 6;
  float safe_margin = 0.001f;

  // Moves the body from `transform` by velocity x delta; the new origin goes to `transform`
  // and to the body in the space.
  void move(PhysicsSpace& space, PhysicsBodyId body, Transform3D& transform, float delta);

  bool is_on_floor() const { return on_floor_; }
  bool is_on_wall() const { return on_wall_; }
  bool is_on_ceiling() const { return on_ceiling_; }
  const Vector3& get_floor_normal() const { return floor_normal_; }
  const Vector3& get_wall_normal() const { return wall_normal_; }
  // What the body actually moved in the last move, per second.
  const Vector3& get_real_velocity() const { return real_velocity_; }
  // Forgets the contacts (after a teleport).
  void reset_contacts();

 private:
  enum class Kind { FLOOR, WALL, CEILING };

  Kind kind_of(const Vector3& normal, const Vector3& up) const;
  void note_contact(const MotionCollision& collision, const Vector3& up);
  bool step_up(const PhysicsSpace& space, PhysicsBodyId body, Transform3D& transform,
               const Vector3& rest, const Vector3& up, float feet, Vector3& left);
  void snap_to_floor(const PhysicsSpace& space, PhysicsBodyId body, Transform3D& transform,
                     const Vector3& up);
  // The normal of the floor a contact stands the body on (a floor, or the edge of one), or
  // zero when it does not.
  Vector3 support_normal(const PhysicsSpace& space, PhysicsBodyId body,
                         const MotionCollision& contact, const Vector3& up) const;

  bool on_floor_ = false;
  bool on_wall_ = false;
  bool on_ceiling_ = false;
  Vector3 floor_normal_;
  Vector3 wall_normal_;
  Vector3 ceiling_normal_;
  Vector3 real_velocity_;
};

}  // namespace eng
