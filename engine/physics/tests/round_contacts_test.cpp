// The direct contacts of spheres and capsules against Bullet's general GJK solution, on
// random placements, and the first hit of a motion against a brute-force march.
#include "engine/physics/round_contacts.h"

#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <random>

namespace eng::physics_detail {
namespace {

// The seed is fixed, so each test that creates its own Random repeats the same placements on every
// run, and the iteration number in a failure trace leads back to the same case.
struct Random {
  std::mt19937 rng{1234};
  btScalar uniform(btScalar lo, btScalar hi) {
    return std::uniform_real_distribution<btScalar>(lo, hi)(rng);
  }
  btVector3 point(btScalar extent) {
    return {uniform(-extent, extent), uniform(-extent, extent), uniform(-extent, extent)};
  }
  btQuaternion rotation() {
    btQuaternion q(uniform(-1, 1), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
    // Four draws near zero have no usable direction, and normalizing them would divide by almost
    // nothing.
    return q.length2() > 1e-6 ? q.normalized() : btQuaternion::getIdentity();
  }
};

// A random capsule (or sphere, one time in four) as Bullet's shape and as a segment.
struct Round {
  btScalar radius;
  // Half the length of the axis between the cap centres, without the caps; 0 makes a sphere, with
  // p() and q() at the same point.
  btScalar half_height;
  btTransform transform;
  // The axis lies along local y, as in btCapsuleShape, so one transform serves both descriptions.
  btVector3 p() const { return transform(btVector3(0, -half_height, 0)); }
  btVector3 q() const { return transform(btVector3(0, half_height, 0)); }
};

Round random_round(Random& r, btScalar extent) {
  Round round;
  round.radius = r.uniform(0.05f, 0.5f);
  // The first draw chooses the kind and a capsule takes a second draw for its length, so the
  // number of values consumed differs between rounds.
  round.half_height = r.uniform(0, 1) < 0.25f ? 0 : r.uniform(0.05f, 0.8f);
  round.transform = btTransform(r.rotation(), r.point(extent));
  return round;
}

// Bullet's distance between the surfaces (positive only: GJK without EPA).
btScalar gjk_distance(const btConvexShape& a, const btTransform& ta, const btConvexShape& b,
                      const btTransform& tb, btVector3& normal_on_b, btVector3& point_on_b) {
  btVoronoiSimplexSolver simplex;
  btGjkEpaPenetrationDepthSolver epa;
  btGjkPairDetector gjk(&a, &b, &simplex, &epa);
  btGjkPairDetector::ClosestPointInput input;
  input.m_transformA = ta;
  input.m_transformB = tb;
  btPointCollector out;
  gjk.getClosestPoints(input, out, nullptr);
  normal_on_b = out.m_normalOnBInWorld;
  point_on_b = out.m_pointInWorld;
  // Without a result the distance is huge, so the caller's comparison fails instead of using unset
  // values.
  return out.m_hasResult ? out.m_distance : BT_LARGE_FLOAT;
}

void expect_same_separated_contact(const RoundContact& direct, const Round& round,
                                   const btConvexShape& other, const btTransform& other_t) {
  // Bullet takes the full distance between the cap centres, hence twice the half height. The
  // capsule is passed as shape A, so GJK's normal and point are on the other shape, with the
  // normal toward the capsule, as in the direct contact.
  btCapsuleShape capsule(round.radius, 2 * round.half_height);
  btVector3 normal, point;
  const btScalar distance = gjk_distance(capsule, round.transform, other, other_t, normal, point);
  // A wrong distance ends this helper, since the normal and point would mean little then; the
  // calling loop still goes on to its next placement.
  ASSERT_NEAR(direct.distance, distance, 2e-4f);
  // A dot product of 0.999 allows the normals to differ by about 2.5 degrees.
  EXPECT_GT(direct.normal.dot(normal), 0.999f);
  EXPECT_LT((direct.point - point).length(), 2e-3f);
}

TEST(RoundContacts, BoxAgreesWithGjkWhenSeparated) {
  Random r;
  int separated = 0;
  for (int i = 0; i < 500; ++i) {
    SCOPED_TRACE(i);
    const btVector3 half(r.uniform(0.05f, 1.5f), r.uniform(0.05f, 1.5f), r.uniform(0.05f, 1.5f));
    btBoxShape box(half);
    // With a margin, GJK would see a box with rounded corners, while the direct solution has sharp
    // ones.
    box.setMargin(0);
    const btTransform box_t(r.rotation(), r.point(0.5f));
    const Round round = random_round(r, 2.5f);
    // round_box_contact works in the box's own frame, with the box centred on the origin, so the
    // axis ends are brought into it first.
    const btTransform to_box = box_t.inverse();
    const RoundContact local =
        round_box_contact(to_box(round.p()), to_box(round.q()), round.radius, half);
    if (local.distance <= 1e-3f) continue;  // GJK alone measures no overlap
    ++separated;
    // Back to world space: the normal is only rotated, while the point is moved as well.
    const RoundContact world{local.distance, box_t.getBasis() * local.normal, box_t(local.point)};
    expect_same_separated_contact(world, round, box, box_t);
  }
  // Guards against a test that passes because nearly every placement was skipped.
  EXPECT_GT(separated, 300);
}

TEST(RoundContacts, TriangleAgreesWithGjkWhenSeparated) {
  Random r;
  int separated = 0;
  for (int i = 0; i < 500; ++i) {
    SCOPED_TRACE(i);
    const btVector3 a = r.point(1.5f), b = r.point(1.5f), c = r.point(1.5f);
    // Skips slivers with an area under 0.025, whose normal is poorly defined.
    if ((b - a).cross(c - a).length() < 0.05f) continue;
    btTriangleShape triangle(a, b, c);
    // The default margin would thicken the triangle and shorten GJK's distance.
    triangle.setMargin(0);
    const Round round = random_round(r, 2.0f);
    const RoundContact contact =
        round_triangle_contact(round.p(), round.q(), round.radius, a, b, c);
    if (contact.distance <= 1e-3f) continue;
    ++separated;
    // The corners are already in world space, so the triangle needs no transform.
    expect_same_separated_contact(contact, round, triangle, btTransform::getIdentity());
  }
  EXPECT_GT(separated, 300);
}

TEST(RoundContacts, OverlapsAreReportedWithAnOutwardPush) {
  struct Case {
    const char* name;
    btVector3 p, q;
    btScalar radius;
    btScalar distance;
    btVector3 normal;
  };
  const btVector3 half(1, 0.5f, 1);
  // The distance is minus the push that frees the shape. In the second case the lower axis end is
  // 0.2 below the top at 0.5, and with the radius of 0.4 that gives -0.6. In the third the centre
  // is 0.1 inside the +x face, so the push is 0.1 + 0.3.
  const Case cases[] = {
      {"sphere sunk 0.1 into the top", {0.2f, 0.6f, 0}, {0.2f, 0.6f, 0}, 0.2f, -0.1f, {0, 1, 0}},
      {"capsule axis through the top", {0, 0.3f, 0}, {0, 1.5f, 0}, 0.4f, -0.6f, {0, 1, 0}},
      {"sphere centre inside near +x", {0.9f, 0, 0}, {0.9f, 0, 0}, 0.3f, -0.4f, {1, 0, 0}},
      {"lying capsule in the side", {1.2f, 0, -0.5f}, {1.2f, 0, 0.5f}, 0.3f, -0.1f, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RoundContact contact = round_box_contact(c.p, c.q, c.radius, half);
    EXPECT_NEAR(contact.distance, c.distance, 1e-5f);
    EXPECT_NEAR(contact.normal.dot(c.normal), 1.0f, 1e-5f);
  }

  // A triangle crossed by the axis pushes toward the side the farther end is on.
  const btVector3 a(-1, 0, -1), b(-1, 0, 1), c(1, 0, 0);
  // The short end reaches 0.2 below the plane, so the way out is up by 0.2 + 0.3 = 0.5. The
  // mirrored call below must push down.
  RoundContact t = round_triangle_contact({0, -0.2f, 0}, {0, 1, 0}, 0.3f, a, b, c);
  EXPECT_NEAR(t.normal.y(), 1.0f, 1e-5f);
  EXPECT_NEAR(t.distance, -0.5f, 1e-5f);
  t = round_triangle_contact({0, 0.2f, 0}, {0, -1, 0}, 0.3f, a, b, c);
  EXPECT_NEAR(t.normal.y(), -1.0f, 1e-5f);

  // The axes cross at right angles 0.5 apart, so the gap is 0.5 - 0.3 - 0.1 = 0.1. The normal
  // points from the second shape to the first, and the point is on the second one's surface at x =
  // 0.5 - 0.1.
  const RoundContact rr =
      round_round_contact({0, 0, 0}, {0, 1, 0}, 0.3f, {0.5f, 0.5f, -1}, {0.5f, 0.5f, 1}, 0.1f);
  EXPECT_NEAR(rr.distance, 0.1f, 1e-5f);
  EXPECT_NEAR(rr.normal.x(), -1.0f, 1e-5f);
  EXPECT_NEAR(rr.point.x(), 0.4f, 1e-5f);
}

// The first contact found by first_hit against a fine march along the motion.
TEST(RoundContacts, FirstHitNeverPassesTheFirstContact) {
  Random r;
  int hits = 0;
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const btVector3 half(r.uniform(0.1f, 1), r.uniform(0.1f, 1), r.uniform(0.1f, 1));
    const btVector3 a = r.point(1), b = r.point(1), c = r.point(1);
    const Round round = random_round(r, 3.0f);
    // Aims roughly at the origin, where the targets are, and stops short of it or runs past it, so
    // that both hits and misses occur.
    const btVector3 motion = -round.transform.getOrigin() * r.uniform(0.5f, 1.5f) + r.point(0.5f);
    const bool against_box = i % 2 == 0;
    // The contact after moving by an offset without turning. first_hit and the march both use it,
    // so they differ only in how they search.
    auto contact_at = [&](const btVector3& offset) {
      return against_box
                 ? round_box_contact(round.p() + offset, round.q() + offset, round.radius, half)
                 : round_triangle_contact(round.p() + offset, round.q() + offset, round.radius, a,
                                          b, c);
    };
    // A start that already touches has no first contact to find.
    if (contact_at(btVector3(0, 0, 0)).distance <= 0) continue;
    const btScalar hit = first_hit(contact_at, motion, 1);
    // Any value above 1 means no contact within the motion, as it does for first_hit.
    btScalar marched = 2;
    for (int k = 0; k <= 4000; ++k) {
      const btScalar t = k / btScalar(4000);
      if (contact_at(motion * t).distance <= 1e-5f) {
        marched = t;
        break;
      }
    }
    // The march saw nothing even at the end of the motion, so first_hit must report a miss too.
    if (marched > 1) {
      EXPECT_GT(hit, 1.0f);
      continue;
    }
    ++hits;
    // The march accepts a gap of 1e-5, so it may stop slightly before the real contact; dividing
    // by the length turns that gap into a fraction of the motion.
    ASSERT_LE(hit, marched + 1e-5f / motion.length()) << "never past the first contact";
    // The bound above would also accept a hit that is far too early; this check rules that out.
    EXPECT_LT(std::abs(contact_at(motion * hit).distance), 1e-4f) << "touching at the hit";
  }
  EXPECT_GT(hits, 50);
}

}  // namespace
}  // namespace eng::physics_detail
