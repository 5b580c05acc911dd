#include "engine/physics/character_mover.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Normals this close past the floor angle still count as floor (rounding).
constexpr float FLOOR_ANGLE_SLACK = 0.01f;
// A round bottom resting on an edge meets it at a steep normal. Such a contact supports the
// body when a ray just inside the edge finds a floor there.
constexpr float EDGE_PROBE_INSET = 0.02f;
constexpr float EDGE_PROBE_HEIGHT = 0.05f;
constexpr float EDGE_MIN_UP = 0.05f;  // the contact lies below the body's widest part

Vector3 flatten(const Vector3& v, const Vector3& up) { return v - up * glm::dot(v, up); }

// The direction on a floor plane under a flat motion, keeping its heading: the plane's
// intersection with the upright plane through the motion.
Vector3 along_floor(const Vector3& flat_motion, const Vector3& floor_normal, const Vector3& up) {
  return safe_normalized(glm::cross(glm::cross(up, flat_motion), floor_normal));
}

bool is_zero(const Vector3& v) { return glm::dot(v, v) < 1e-14f; }

}  // namespace

void CharacterMover::reset_contacts() {
  on_floor_ = on_wall_ = on_ceiling_ = false;
  floor_normal_ = wall_normal_ = ceiling_normal_ = Vector3();
  real_velocity_ = Vector3();
}

CharacterMover::Kind CharacterMover::kind_of(const Vector3& normal, const Vector3& up) const {
  if (angle_between(normal, up) <= floor_max_angle + FLOOR_ANGLE_SLACK) return Kind::FLOOR;
  if (angle_between(normal, -up) <= floor_max_angle + FLOOR_ANGLE_SLACK) return Kind::CEILING;
  return Kind::WALL;
}

void CharacterMover::note_contact(const MotionCollision& c, const Vector3& up) {
  switch (kind_of(c.normal, up)) {
    case Kind::FLOOR:
      // Of several floors the flattest one carries the body.
      if (!on_floor_ || glm::dot(c.normal, up) > glm::dot(floor_normal_, up))
        floor_normal_ = c.normal;
      on_floor_ = true;
      break;
    case Kind::CEILING:
      on_ceiling_ = true;
      ceiling_normal_ = c.normal;
      break;
    case Kind::WALL:
      on_wall_ = true;
      wall_normal_ = c.normal;
      break;
  }
}

void CharacterMover::move(PhysicsSpace& space, PhysicsBodyId body, Transform3D& transform,
                          float delta) {
  const Vector3 up = safe_normalized(up_direction, VECTOR3_UP);
  const Vector3 start = transform.origin;
  const bool rising = glm::dot(velocity, up) > 0.0f;
  const bool grounded = on_floor_ && !rising;  // on the floor after the previous move
  const Vector3 previous_floor = floor_normal_;
  on_floor_ = on_wall_ = on_ceiling_ = false;
  floor_normal_ = wall_normal_ = ceiling_normal_ = Vector3();

  // Height of the body's lowest point at the start (the step-up measures steps from it).
  const AABB bounds = space.body_get_aabb(body);
  const float feet = glm::dot(start, up) + glm::dot(bounds.get_support(-up), up) -
                     glm::dot(space.body_get_transform(body).origin, up);

  Vector3 motion = velocity * delta;
  const float flat_length = glm::length(flatten(motion, up));
  if (grounded && floor_constant_speed) {
    // Walk along the floor the body stands on, as far as on the flat.
    motion = along_floor(flatten(motion, up), previous_floor, up) * flat_length;
  }
  float travelled = 0.0f;  // along the surfaces, for the constant speed

  for (int pass = 0; pass < std::max(max_slides, 1); ++pass) {
    MotionResult r;
    const bool hit = space.body_test_motion(body, transform, motion, safe_margin, &r);
    Vector3 travel = r.travel;
    if (pass == 0 && grounded && floor_stop_on_slope) {
      // A body resting on a slope is pushed out along the slope's normal, which would creep
      // it downhill: keep only the part along the motion unless it was really stuck.
      const Vector3 direction = safe_normalized(motion);
      const Vector3 sideways = r.recovery - direction * glm::dot(r.recovery, direction);
      if (glm::length(sideways) < safe_margin * 2.0f) travel -= sideways;
    }
    transform.origin += travel;
    travelled += glm::length(motion) * r.safe_fraction;
    if (!hit || r.collision_count == 0) break;

    const bool had_wall = on_wall_;
    const Vector3 previous_wall = wall_normal_;
    for (int i = 0; i < r.collision_count; ++i) note_contact(r.collisions[i], up);
    const Vector3 normal = r.collisions[0].normal;
    const Vector3 rest = r.remainder;
    if (is_zero(rest)) break;

    switch (kind_of(normal, up)) {
      case Kind::FLOOR: {
        // Gravity does not slide a body down a walkable slope.
        const Vector3 carried = floor_stop_on_slope && !rising ? flatten(rest, up) : rest;
        if (grounded && floor_constant_speed) {
          motion = along_floor(flatten(carried, up), normal, up) *
                   std::max(flat_length - travelled, 0.0f);
        } else {
          motion = slide(carried, normal);
        }
        if (rising && glm::dot(velocity, normal) < 0.0f) velocity = slide(velocity, normal);
        break;
      }
      case Kind::WALL: {
        Vector3 left;
        if (grounded && max_step_height > 0.0f &&
            step_up(space, body, transform, rest, up, feet, left)) {
          // The body went over it: a step is no wall.
          on_wall_ = had_wall;
          wall_normal_ = previous_wall;
          motion = left;
          break;
        }
        const Vector3 across = safe_normalized(flatten(normal, up));
        if (floor_block_on_wall && across != Vector3() &&
            glm::dot(flatten(rest, up), across) < 0.0f) {
          // Only the motion along the wall goes on: the wall never lifts the body.
          motion = slide(rest, across);
          if (glm::dot(velocity, across) < 0.0f) velocity = slide(velocity, across);
        } else {
          motion = slide(rest, normal);
          if (glm::dot(velocity, normal) < 0.0f) velocity = slide(velocity, normal);
        }
        break;
      }
      case Kind::CEILING:
        motion = slide(rest, normal);
        if (glm::dot(velocity, normal) < 0.0f) velocity = slide(velocity, normal);
        break;
    }
    if (is_zero(motion)) break;
  }

  if (grounded && !on_floor_) snap_to_floor(space, body, transform, up);
  if (on_floor_ && !rising) velocity = flatten(velocity, up);
  space.body_set_transform(body, transform);
  real_velocity_ = delta > 0.0f ? (transform.origin - start) / delta : Vector3();
}

bool CharacterMover::step_up(const PhysicsSpace& space, PhysicsBodyId body, Transform3D& transform,
                             const Vector3& rest, const Vector3& up, float feet, Vector3& left) {
  const Vector3 forward = flatten(rest, up);
  if (glm::length(forward) <= safe_margin) return false;

  MotionResult r;
  Transform3D probe = transform;
  space.body_test_motion(body, probe, up * (max_step_height + safe_margin), safe_margin, &r);
  const float raised = glm::dot(r.travel, up);
  if (raised <= safe_margin) return false;  // no headroom
  probe.origin += r.travel;

  space.body_test_motion(body, probe, forward, safe_margin, &r);
  if (glm::length(flatten(r.travel - r.recovery, up)) <= safe_margin) return false;  // a wall
  probe.origin += r.travel;
  const Vector3 remainder = r.remainder;

  if (!space.body_test_motion(body, probe, -up * (raised + safe_margin), safe_margin, &r) ||
      r.collision_count == 0)
    return false;  // nothing to stand on up there
  probe.origin += r.travel;
  if (glm::dot(probe.origin - transform.origin, up) <= safe_margin) return false;  // no climb

  // The landing must be walkable and no higher than a step.
  Vector3 floor;
  for (int i = 0; i < r.collision_count && floor == Vector3(); ++i) {
    const MotionCollision& c = r.collisions[i];
    if (glm::dot(c.position, up) - feet <= max_step_height + safe_margin)
      floor = support_normal(space, body, c, up);
  }
  if (floor == Vector3()) return false;

  transform = probe;
  on_floor_ = true;
  floor_normal_ = floor;
  left = remainder;
  return true;
}

void CharacterMover::snap_to_floor(const PhysicsSpace& space, PhysicsBodyId body,
                                   Transform3D& transform, const Vector3& up) {
  if (floor_snap_length <= 0.0f) return;
  // From where the body is: a push out of the contact first would let it sink a little
  // further each step where it rests on an edge.
  MotionResult r;
  if (!space.body_test_motion(body, transform, -up * floor_snap_length, safe_margin, &r, false))
    return;
  for (int i = 0; i < r.collision_count; ++i) {
    const Vector3 floor = support_normal(space, body, r.collisions[i], up);
    if (floor == Vector3()) continue;
    // Straight down only, so that snapping never slides the body along a slope.
    transform.origin += floor_stop_on_slope ? up * glm::dot(r.travel, up) : r.travel;
    on_floor_ = true;
    floor_normal_ = floor;
    return;
  }
}

Vector3 CharacterMover::support_normal(const PhysicsSpace& space, PhysicsBodyId body,
                                       const MotionCollision& c, const Vector3& up) const {
  if (kind_of(c.normal, up) == Kind::FLOOR) return c.normal;
  // Only a contact below the body can be the edge it stands on.
  const Vector3 inward = safe_normalized(-flatten(c.normal, up));
  if (glm::dot(c.normal, up) < EDGE_MIN_UP || inward == Vector3()) return {};
  RayQuery ray;
  const Vector3 inside = c.position + inward * EDGE_PROBE_INSET;
  ray.from = inside + up * EDGE_PROBE_HEIGHT;
  ray.to = inside - up * EDGE_PROBE_HEIGHT;
  ray.collision_mask = space.body_get_collision_mask(body);
  ray.exclude = {body};
  const auto top = space.intersect_ray(ray);
  if (!top || kind_of(top->normal, up) != Kind::FLOOR) return {};
  return top->normal;
}

}  // namespace eng
