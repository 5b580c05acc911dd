/*
 * Animates a death as a function of the time since it began, and simulates the released weapon
 * step by step. start picks a side and sets the clock running; each update recomputes the topple
 * angle from that clock, writes the model's transform, releases the holder when due and then moves
 * it. The released holder flies under gravity until a ray finds ground, then blends into a
 * computed rest pose. A negative death time means alive, so update does nothing before start, and
 * reset is needed before another death can begin.
 */
#include "scripts/death_fall.h"

#include <algorithm>
#include <cmath>

#include "engine/core/node3d.h"
#include "engine/core/random.h"
#include "engine/physics/collision_object_3d.h"
#include "scripts/player_body_pose.h"

using eng::Basis;
using eng::Transform3D;
using eng::Vector3;

namespace {

constexpr float kPi = static_cast<float>(eng::PI);
constexpr float kLyingAngle = static_cast<float>(88.0 * eng::PI / 180.0);
constexpr uint32_t kWorldLayer = 1;

// The fallback covers vectors that are zero or almost vertical, whose flattened length is too
// small to normalize.
Vector3 horizontal_unit(const Vector3& v, const Vector3& fallback) {
  const Vector3 h(v.x, 0.0f, v.z);
  return glm::length(h) > 0.01f ? glm::normalize(h) : fallback;
}

bool finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// The generator is held by plain pointer and not owned, so one passed in must outlive this object.
DeathFall::DeathFall(eng::RandomNumberGenerator* rng) : _rng(rng ? rng : &eng::global_rng()) {}

bool DeathFall::_has_room(const eng::Node3D& body, const Vector3& direction) const {
  if (!body.is_inside_tree()) return true;
  const eng::PhysicsSpace* space = eng::get_physics_space(&body);
  if (!space) return true;
  const Vector3 origin = body.get_global_position();
  // Both a low and a higher ray must be clear: the low one catches obstacles that the higher one
  // would pass over.
  for (float height : {0.35f, 0.9f}) {
    const Vector3 from = origin + Vector3(0.0f, height, 0.0f);
    eng::RayQuery ray{
        .from = from, .to = from + direction * fall_room, .collision_mask = kWorldLayer};
    ray.exclude = exclude;
    if (space->intersect_ray(ray)) return false;
  }
  return true;
}

int DeathFall::choose_side(const eng::Node3D& body, std::optional<Vector3> from) const {
  const Vector3 forward =
      horizontal_unit(body.get_global_transform().basis[2], Vector3(0.0f, 0.0f, -1.0f));
  int preferred = -1;
  if (from && finite(*from)) {
    const Vector3 to = *from - body.get_global_position();
    const Vector3 flat(to.x, 0.0f, to.z);
    // The -0.2 threshold asks for a hit more than about 101 degrees off the facing direction. For
    // a body facing +Z, a shot from 5 m along -Z gives -1 and a forward fall; one from straight
    // beside gives 0 and a backward fall.
    if (glm::length(flat) > 0.01f && glm::dot(glm::normalize(flat), forward) < -0.2f)
      preferred = 1;  // hit from behind: face down, away from the shooter
  }
  if (_has_room(body, forward * static_cast<float>(preferred))) return preferred;
  if (_has_room(body, forward * static_cast<float>(-preferred))) return -preferred;
  return 0;
}

void DeathFall::start(const eng::Node3D& body, std::optional<Vector3> from, PlayerBodyPose* pose) {
  if (is_dying()) return;
  _death_time = 0.0f;
  _side = choose_side(body, from);
  _angle = _lie = 0.0f;
  if (pose) {
    pose->death_time = 0.0f;
    pose->death_fall = static_cast<float>(_side);
  }
}

void DeathFall::update(double delta, const Parts& parts) {
  if (!is_dying()) return;
  _death_time += static_cast<float>(delta);
  if (parts.pose) parts.pose->death_time = _death_time;

  _angle = 0.0f;
  if (_side != 0) {
    const float t = _death_time - fall_delay;
    const float k = std::clamp(t / std::max(fall_time, 0.05f), 0.0f, 1.0f);
    // Squaring k makes the topple gather speed like a real fall: halfway through fall_time the
    // angle is 22 degrees, a quarter of the full 88.
    _angle = kLyingAngle * k * k;
    if (t > fall_time) {
      const float b = std::clamp((t - fall_time) / 0.3f, 0.0f, 1.0f);
      // The rebound lasts 0.3 s and comes back to 88 degrees, as the sine is zero at both ends. At
      // its middle the body is at 88 - 7 * 0.8 = 82.4 degrees, and _lie dips with it to about
      // 0.94.
      _angle = kLyingAngle -
               static_cast<float>(eng::deg_to_rad(7.0)) * std::sin(kPi * b) * (1.0f - 0.4f * b);
    }
  }
  _lie = std::clamp(_angle / kLyingAngle, 0.0f, 1.0f);
  if (parts.pose) parts.pose->death_lie = _lie;

  // Turn about a horizontal line behind the heels (backward) or ahead of the toes (forward).
  const bool backward = _side < 0;
  const Vector3 pivot = backward ? Vector3(0.0f, 0.0f, -0.1f) : Vector3(0.0f, 0.0f, 0.14f);
  const float lift = backward ? 0.1f * _lie : 0.0f;
  // A positive turn about +X carries +Y toward +Z, which is face down; the backward fall needs the
  // opposite sign.
  const Basis R =
      eng::basis_from_axis_angle(Vector3(1.0f, 0.0f, 0.0f), _side > 0 ? _angle : -_angle);
  // Read from right to left: scale the model, move the pivot to the origin, turn, then move back
  // with the lift added. Scale comes first, so the pivot stays in the body's units whatever the
  // fighter's size.
  parts.model.set_transform(
      Transform3D(Basis(1.0f), pivot + Vector3(0.0f, lift, 0.0f)) * Transform3D(R, Vector3(0.0f)) *
      Transform3D(Basis(1.0f), -pivot) *
      Transform3D(eng::basis_from_scale(Vector3(parts.scale)), Vector3(0.0f)));

  // This runs after the model is posed, so the holder leaves from where this frame's topple has
  // carried it. The _dropped test keeps a released holder from being launched again each frame.
  if (_death_time >= weapon_drop_at && !_dropped && parts.holder &&
      (drop_rule == DropRule::ANY_HOLDER || parts.holder->is_visible()))
    _drop(parts);
  if (_dropped) _advance_dropped(delta);
}

void DeathFall::_drop(const Parts& parts) {
  eng::Node3D& holder = *parts.holder;
  _dropped = &holder;
  if (parts.pose) {
    parts.pose->weapon = nullptr;
    parts.pose->grenade_node = nullptr;
    parts.pose->weapon_dropped = true;
  }
  holder.set_as_top_level(true);  // keeps its world transform, scale included
  const Basis& body = parts.body.get_global_transform().basis;
  const Vector3 base = drop_base == DropBase::BEHIND
                           ? horizontal_unit(-body[2], Vector3(0.0f, 0.0f, -1.0f))
                           : horizontal_unit(body[2], Vector3(0.0f, 0.0f, -1.0f));
  // With BEHIND and a backward fall (side -1) away is 1, so the weapon moves at 0.9 m/s along -Z,
  // with the body. A forward fall flips the sign and sends it along +Z.
  const float away = _side != 0 ? static_cast<float>(-_side) : 1.0f;
  _velocity = base * (0.9f * away) +
              eng::safe_normalized(body[0]) * _rng->randf_range(-0.5f, 0.5f) +
              Vector3(0.0f, 0.6f, 0.0f);
  // Drawn in the order x, y, z.
  const float sx = _rng->randf_range(-4.0f, 4.0f);
  const float sy = _rng->randf_range(-2.0f, 2.0f);
  const float sz = _rng->randf_range(-4.0f, 4.0f);
  _spin = {sx, sy, sz};
  _settled = false;
  _blend = 0.0f;
}

void DeathFall::_advance_dropped(double delta) {
  eng::Node3D* node = _dropped.get();
  if (!node) return;
  const float dt = static_cast<float>(delta);
  const Transform3D now = node->get_global_transform();
  // Scale is taken out here because the turning and blending below need a pure rotation; it is
  // multiplied back in whenever the transform is written.
  const Vector3 scale = eng::get_scale(now.basis);
  Basis rotation = eng::orthonormalized(now.basis);
  Vector3 position = now.origin;
  if (_settled) {
    // Each step blends from the current pose, not from the landing pose, so the motion closes in
    // faster than linearly. Two steps of 0.09 s cover half the way, then all the rest.
    _blend = std::min(_blend + dt / 0.18f, 1.0f);
    rotation = eng::basis_slerp(rotation, _rest.basis, _blend);
    position = eng::lerp(position, _rest.origin, _blend);
    node->set_global_transform(Transform3D(rotation * eng::basis_from_scale(scale), position));
    return;
  }
  _velocity.y -= 9.8f * dt;
  const Vector3 previous = position;
  position += _velocity * dt;
  const float spin = glm::length(_spin);
  // Multiplying on the left turns the weapon about the world axes, which is how _spin is
  // expressed.
  if (spin > 0.001f) rotation = eng::basis_from_axis_angle(_spin / spin, spin * dt) * rotation;

  // The ray spans the whole step, so one long frame cannot carry the weapon through a floor.
  if (node->is_inside_tree())
    if (const eng::PhysicsSpace* space = eng::get_physics_space(node)) {
      eng::RayQuery ray{.from = previous + Vector3(0.0f, 0.4f, 0.0f),
                        .to = position - Vector3(0.0f, 0.3f, 0.0f),
                        .collision_mask = kWorldLayer};
      ray.exclude = exclude;
      const std::optional<eng::RayHit> hit = space->intersect_ray(ray);
      // Landing needs downward motion, so the initial upward toss cannot settle the weapon at
      // once, and a hit more than 5 cm below its origin leaves it falling.
      if (hit && position.y <= hit->position.y + 0.05f && _velocity.y < 0.0f) {
        const Vector3 n = eng::safe_normalized(hit->normal, Vector3(0.0f, 1.0f, 0.0f));
        // Projecting the weapon's Z axis onto the surface keeps its heading on landing. If it
        // points almost straight along the normal, a cross product supplies a direction in the
        // surface instead; the second one serves a normal parallel to X.
        Vector3 along = rotation[2] - n * glm::dot(rotation[2], n);
        if (glm::length(along) > 0.05f) {
          along = glm::normalize(along);
        } else {
          along = eng::safe_normalized(glm::cross(n, Vector3(1.0f, 0.0f, 0.0f)));
          if (along == eng::VECTOR3_ZERO)
            along = glm::normalize(glm::cross(n, Vector3(0.0f, 0.0f, 1.0f)));
        }
        // The weapon's X axis ends up along the normal, so it lies on its side. Taking the sign it
        // already leans to avoids rolling it over while it settles.
        const Vector3 side = glm::dot(rotation[0], n) >= 0.0f ? n : -n;
        const Vector3 up = eng::safe_normalized(glm::cross(along, side));
        _rest =
            Transform3D(eng::orthonormalized(Basis(side, up, along)), hit->position + n * 0.035f);
        // From the next update the flight is skipped and the blend toward _rest takes over; this
        // frame still writes the flight pose.
        _settled = true;
      }
    }
  node->set_global_transform(Transform3D(rotation * eng::basis_from_scale(scale), position));
}

void DeathFall::reset(const Parts& parts) {
  _death_time = -1.0f;
  _angle = _lie = 0.0f;
  _side = 0;
  if (eng::Node3D* dropped = _dropped.get()) {
    // Top level is switched off before the identity is written, so that the identity counts
    // relative to the parent and not to the world.
    dropped->set_as_top_level(false);
    dropped->set_transform(Transform3D());
  }
  _dropped = nullptr;
  _settled = false;
  _blend = 0.0f;
  if (PlayerBodyPose* pose = parts.pose) {
    pose->death_time = -1.0f;
    pose->death_lie = 0.0f;
    pose->weapon_dropped = false;
    pose->reset_motion();
  }
  parts.model.set_transform(
      Transform3D(eng::basis_from_scale(Vector3(parts.scale)), Vector3(0.0f)));
}
