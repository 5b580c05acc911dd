#pragma once
// Private to engine/physics: direct contacts of round shapes.
//
// A sphere or a capsule is a point or a segment grown by a radius, so its closest points
// to a triangle, a box or another round shape have direct solutions. Bullet runs GJK (and
// its per-pair set-up) for these pairs, a microsecond or more each, while the character,
// the grenade and the camera test the arena's meshes and boxes with exactly these shapes
// every step. Other pairs go through Bullet.

#include <LinearMath/btVector3.h>

namespace eng::physics_detail {

struct RoundContact {
  btScalar distance;  // between the surfaces; negative when overlapping
  btVector3 normal;   // from the other shape toward the round one
  btVector3 point;    // on the other shape's surface
};

// The round shape is the segment p-q (p == q for a sphere) grown by radius. Both faces of
// the triangle collide.
RoundContact round_triangle_contact(const btVector3& p, const btVector3& q, btScalar radius,
                                    const btVector3& a, const btVector3& b, const btVector3& c);
// Against the box centred at the origin with the given half extents (box space).
RoundContact round_box_contact(const btVector3& p, const btVector3& q, btScalar radius,
                               const btVector3& half);
// Against another round shape, the segment p2-q2 grown by radius2.
RoundContact round_round_contact(const btVector3& p, const btVector3& q, btScalar radius,
                                 const btVector3& p2, const btVector3& q2, btScalar radius2);

// The first fraction (0..limit) of a straight motion at which a round shape touches a
// convex one, given contact(offset) for the round shape moved by offset; above limit when
// it never does. The distance of two convex shapes along a straight motion is convex, so
// Newton steps from the start never pass the first contact.
template <class ContactAt>
btScalar first_hit(const ContactAt& contact_at, const btVector3& motion, btScalar limit) {
  constexpr btScalar touching = btScalar(1e-5);
  constexpr int iterations = 24;
  btScalar t = 0;
  for (int i = 0; i < iterations; ++i) {
    const RoundContact contact = contact_at(motion * t);
    const btScalar approach = -motion.dot(contact.normal);
    if (approach <= btScalar(1e-12)) return limit + 1;  // moving away: it never comes closer
    if (contact.distance <= touching) return t;
    t += contact.distance / approach;
    if (t > limit) return limit + 1;
  }
  return t;
}

}  // namespace eng::physics_detail
