// Queries against a physics space: rays, overlaps, casts and rest info, with layers, masks,
// exclusions and shape indices.
#include "engine/physics/physics_space.h"

#include <gtest/gtest.h>

#include <memory>

namespace eng {
namespace {

constexpr float GRENADE_RADIUS = 0.032f;

Transform3D at(const Vector3& origin) { return Transform3D(origin); }

// A pawn-like body: a capsule (index 0) and a head sphere (index 1) above it.
PhysicsBodyId add_pawn(PhysicsSpace& space, const Vector3& feet, uint32_t layer = 8) {
  // Layers are bit masks, so the default 8 is a single bit. The body's origin is at the feet, and
  // the order of the two add calls fixes the shape indices that the tests expect.
  const PhysicsBodyId pawn = space.create_body();
  space.body_set_collision_layer(pawn, layer);
  space.body_set_transform(pawn, at(feet));
  // The height includes the caps, so the capsule spans y = 0 to 1.5 and the head sphere 1.49 to
  // 1.83.
  space.body_add_shape(pawn, std::make_shared<CapsuleShape3D>(0.34f, 1.5f), at({0, 0.75f, 0}));
  space.body_add_shape(pawn, std::make_shared<SphereShape3D>(0.17f), at({0, 1.66f, 0}));
  return pawn;
}

// `size` is the full extent, so a box 1 deep centred at z = -5 has its front face at z = -4.5.
PhysicsBodyId add_box(PhysicsSpace& space, const Vector3& center, const Vector3& size,
                      uint32_t layer = 1) {
  const PhysicsBodyId box = space.create_body();
  space.body_set_collision_layer(box, layer);
  space.body_set_transform(box, at(center));
  space.body_add_shape(box, std::make_shared<BoxShape3D>(size));
  return box;
}

// One big quad on the plane y = 0, wound so that its front faces up.
std::shared_ptr<ConcavePolygonShape3D> floor_quad(float half) {
  return std::make_shared<ConcavePolygonShape3D>(std::vector<Vector3>{{-half, 0, -half},
                                                                      {-half, 0, half},
                                                                      {half, 0, half},
                                                                      {-half, 0, -half},
                                                                      {half, 0, half},
                                                                      {half, 0, -half}});
}

RayQuery ray(const Vector3& from, const Vector3& to, uint32_t mask = ALL_LAYERS) {
  RayQuery q;
  q.from = from;
  q.to = to;
  q.collision_mask = mask;
  return q;
}

// Without a motion this serves the overlap and rest queries; casts pass one. The mask is left at
// the default of ShapeQuery.
ShapeQuery sphere_query(float radius, const Vector3& center, const Vector3& motion = {}) {
  ShapeQuery q;
  q.shape = std::make_shared<SphereShape3D>(radius);
  q.transform = at(center);
  q.motion = motion;
  return q;
}

TEST(SpaceRay, ReportsTheShapeIndexOfTheStruckShape) {
  PhysicsSpace space;
  const PhysicsBodyId pawn = add_pawn(space, {0, 0, 0});
  struct Case {
    const char* name;
    float height;
    int shape;
  };
  // Heights 0.5 and 1.2 cross only the capsule, and 1.66 is the centre of the head, above the
  // capsule's top.
  for (const Case& c : {Case{"chest", 1.2f, 0}, Case{"head", 1.66f, 1}, Case{"shin", 0.5f, 0}}) {
    SCOPED_TRACE(c.name);
    const auto hit = space.intersect_ray(ray({-5, c.height, 0}, {5, c.height, 0}, 8));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->body, pawn);
    EXPECT_EQ(hit->shape, c.shape);
    // The ray travels along +x and strikes at the middle of a round side, so the normal points
    // straight back at its start.
    EXPECT_NEAR(hit->normal.x, -1.0f, 1e-3f);
  }
  EXPECT_FALSE(space.intersect_ray(ray({-5, 2.0f, 0}, {5, 2.0f, 0}, 8)).has_value())
      << "over the head";
}

TEST(SpaceRay, EveryShapeTypeCollidesAtItsSize) {
  struct Case {
    const char* name;
    std::shared_ptr<Shape3D> shape;
    float height;  // of a ray along -x
    float side;    // where it meets the shape
    float top;     // where a ray down the axis meets it
  };
  // Each size is checked across and along the axis. A capsule's height counts its caps, so 2 tall
  // gives a top at 1.0, and a height of 0.2 below the diameter of 0.6 leaves a sphere of radius
  // 0.3. The pyramid is struck halfway up, where its half width has shrunk from 1 to 0.5.
  const Case cases[] = {
      {"box 2 x 1 x 4", std::make_shared<BoxShape3D>(Vector3(2, 1, 4)), 0, 1.0f, 0.5f},
      {"sphere r 0.5", std::make_shared<SphereShape3D>(0.5f), 0, 0.5f, 0.5f},
      {"capsule r 0.3, 2 tall", std::make_shared<CapsuleShape3D>(0.3f, 2.0f), 0, 0.3f, 1.0f},
      {"short capsule is a sphere", std::make_shared<CapsuleShape3D>(0.3f, 0.2f), 0, 0.3f, 0.3f},
      {"cylinder r 0.4, 1 tall", std::make_shared<CylinderShape3D>(0.4f, 1.0f), 0, 0.4f, 0.5f},
      {"convex pyramid",
       std::make_shared<ConvexPolygonShape3D>(
           std::vector<Vector3>{{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}, {0, 2, 0}}),
       1, 0.5f, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new space for each case, so that earlier shapes at the origin cannot be struck.
    PhysicsSpace space;
    const PhysicsBodyId body = space.create_body();
    space.body_add_shape(body, c.shape);
    const auto side = space.intersect_ray(ray({5, c.height, 0}, {-5, c.height, 0}));
    const auto top = space.intersect_ray(ray({0, 5, 0}, {0, -5, 0}));
    ASSERT_TRUE(side.has_value());
    ASSERT_TRUE(top.has_value());
    EXPECT_NEAR(side->position.x, c.side, 2e-3f);
    EXPECT_NEAR(top->position.y, c.top, 2e-3f);
  }
}

TEST(SpaceRay, ShapeIndicesFollowReplacedAndRemovedShapes) {
  PhysicsSpace space;
  const PhysicsBodyId pawn = add_pawn(space, {0, 0, 0});
  // Crouch: a shorter capsule and a lower head, re-placed at run time.
  space.body_set_shape(pawn, 0, std::make_shared<CapsuleShape3D>(0.34f, 1.05f));
  // Half the new height keeps the feet at y = 0. The capsule now ends at 1.05 and the head spans
  // 1.01 to 1.35, so a ray at 1.18 meets only the head and one at 1.5 passes over it.
  space.body_set_shape_transform(pawn, 0, at({0, 0.525f, 0}));
  space.body_set_shape_transform(pawn, 1, at({0, 1.18f, 0}));
  EXPECT_EQ(space.intersect_ray(ray({-5, 1.18f, 0}, {5, 1.18f, 0}))->shape, 1);
  EXPECT_FALSE(space.intersect_ray(ray({-5, 1.5f, 0}, {5, 1.5f, 0})).has_value());

  // Removing a shape moves the later ones down by one: the head becomes index 0, and an index kept
  // from before no longer fits.
  space.body_remove_shape(pawn, 0);
  EXPECT_EQ(space.body_get_shape_count(pawn), 1);
  EXPECT_EQ(space.intersect_ray(ray({-5, 1.18f, 0}, {5, 1.18f, 0}))->shape, 0);
  EXPECT_FALSE(space.intersect_ray(ray({-5, 0.5f, 0}, {5, 0.5f, 0})).has_value());

  // Index 0 is the head by now, the last shape left, so disabling it leaves nothing for the ray to
  // strike.
  space.body_set_shape_disabled(pawn, 0, true);
  EXPECT_FALSE(space.intersect_ray(ray({-5, 1.18f, 0}, {5, 1.18f, 0})).has_value());
}

TEST(SpaceRay, HitsBothFacesOfAConcaveMesh) {
  PhysicsSpace space;
  const PhysicsBodyId map = space.create_body();
  space.body_add_shape(map, floor_quad(10));
  for (float side : {1.0f, -1.0f}) {
    // x = 1, z = 2 is off the diagonal that the two triangles share, so each ray clearly meets one
    // triangle.
    const auto hit = space.intersect_ray(ray({1, 3 * side, 2}, {1, -3 * side, 2}));
    ASSERT_TRUE(hit.has_value()) << "from " << (side > 0 ? "above" : "below");
    EXPECT_NEAR(hit->position.y, 0.0f, 1e-4f);
    EXPECT_NEAR(hit->normal.y, side, 1e-4f) << "the normal faces the ray's start";
    EXPECT_EQ(hit->shape, 0);
  }
  // The same approach from below that hit in the loop above; only the flag differs.
  RayQuery front_only = ray({1, -3, 2}, {1, 3, 2});
  front_only.hit_back_faces = false;
  EXPECT_FALSE(space.intersect_ray(front_only).has_value());
}

TEST(SpaceRay, MasksAndExclusionsFilter) {
  PhysicsSpace space;
  // The three boxes stand in line along the ray, so the expected body is the nearest one that
  // passes both the mask and the exclusions.
  const PhysicsBodyId near_wall = add_box(space, {0, 0, -2}, {4, 4, 0.2f}, 1);
  const PhysicsBodyId enemy = add_box(space, {0, 0, -4}, {1, 2, 1}, 4);
  const PhysicsBodyId far_wall = add_box(space, {0, 0, -8}, {4, 4, 0.2f}, 1 | 2);
  struct Case {
    const char* name;
    uint32_t mask;
    std::vector<PhysicsBodyId> exclude;
    PhysicsBodyId expected;  // invalid: no hit
  };
  // A body is found when its layer and the mask share at least one bit. Mask 5 (1 | 4) meets the
  // far wall's layer 3 (1 | 2) in bit 1, so that wall is struck once the two nearer bodies are
  // excluded.
  const Case cases[] = {
      {"all layers", ALL_LAYERS, {}, near_wall},
      {"world and hit zones", 5, {}, near_wall},
      {"hit zones only", 4, {}, enemy},
      {"near wall excluded", 5, {near_wall}, enemy},
      {"both excluded", 5, {near_wall, enemy}, far_wall},
      {"layer 2 only", 2, {}, far_wall},
      {"nothing on layer 8", 8, {}, {}},
      {"empty mask", 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RayQuery q = ray({0, 0, 0}, {0, 0, -20}, c.mask);
    q.exclude = c.exclude;
    const auto hit = space.intersect_ray(q);
    // Stops on a mismatch, so that the body is compared only when there is a hit.
    ASSERT_EQ(hit.has_value(), c.expected.is_valid());
    if (hit) {
      EXPECT_EQ(hit->body, c.expected);
    }
  }
}

TEST(SpaceRay, LayerChangesAndFreedBodiesTakeEffectAtOnce) {
  PhysicsSpace space;
  const PhysicsBodyId pawn = add_pawn(space, {0, 0, 0}, 0);  // dead pawn: no layer
  // The mask covers both layers used here, so the first miss comes from the pawn having no layer
  // and not from a narrow mask.
  const RayQuery q = ray({-5, 1.2f, 0}, {5, 1.2f, 0}, 1 | 8);
  EXPECT_FALSE(space.intersect_ray(q).has_value());
  space.body_set_collision_layer(pawn, 8);
  EXPECT_TRUE(space.intersect_ray(q).has_value());
  space.body_set_transform(pawn, at({0, 0, 3}));
  EXPECT_FALSE(space.intersect_ray(q).has_value()) << "moved away";
  // Back on the ray's line but 1 m along it, so the capsule is struck at x = 1 - 0.34 = 0.66.
  space.body_set_transform(pawn, at({1, 0, 0}));
  EXPECT_NEAR(space.intersect_ray(q)->position.x, 1 - 0.34f, 1e-3f);

  space.free_body(pawn);
  EXPECT_FALSE(space.intersect_ray(q).has_value());
  EXPECT_FALSE(space.is_body(pawn));
  // Created straight after the free, to check that a new body gets a different handle from the one
  // just released.
  const PhysicsBodyId reused = space.create_body();
  EXPECT_NE(reused, pawn) << "a stale handle never names the new body in its slot";
  space.body_set_collision_layer(pawn, 8);  // stale: ignored
  // 1 is the layer a new body starts with, so the write through the old handle has changed
  // nothing.
  EXPECT_EQ(space.body_get_collision_layer(reused), 1u);
}

TEST(SpaceRay, ChangedShapeParametersApplyToBodiesUsingTheShape) {
  PhysicsSpace space;
  auto box = std::make_shared<BoxShape3D>(Vector3(1, 1, 1));
  const PhysicsBodyId a = space.create_body();
  space.body_add_shape(a, box);
  const PhysicsBodyId b = space.create_body();
  space.body_set_transform(b, at({0, 0, -10}));
  space.body_add_shape(b, box);
  // Both bodies hold this same shape object and are not told of the change. Their faces must move
  // from x = -0.5 to x = -2, for the second body as well as the first.
  box->set_size({4, 1, 1});
  const auto hit = space.intersect_ray(ray({-5, 0, 0}, {5, 0, 0}));
  ASSERT_TRUE(hit.has_value());
  EXPECT_NEAR(hit->position.x, -2.0f, 1e-3f);
  EXPECT_EQ(hit->body, a);
  EXPECT_NEAR(space.intersect_ray(ray({-5, 0, -10}, {5, 0, -10}))->position.x, -2.0f, 1e-3f);
}

TEST(SpaceRay, AMeterCountsAndTimesEveryRayWhileItIsSet) {
  PhysicsSpace space;
  add_box(space, {0, 0, -5}, {2, 2, 2});
  QueryMeter meter;
  // Cast before the meter is set, so it must not be counted: the total below is 3, not 4.
  EXPECT_TRUE(space.intersect_ray(ray({0, 0, 0}, {0, 0, -10})));
  space.set_ray_meter(&meter);
  EXPECT_TRUE(space.intersect_ray(ray({0, 0, 0}, {0, 0, -10})));
  EXPECT_FALSE(space.intersect_ray(ray({0, 0, 0}, {0, 0, 10})));
  // The box is on layer 1, so mask 2 filters it out although the ray passes through it.
  EXPECT_FALSE(space.intersect_ray(ray({0, 0, 0}, {0, 0, -10}, 2)));
  EXPECT_EQ(meter.calls, 3u) << "hits, misses and filtered rays alike";
  EXPECT_GT(meter.time.count(), 0);
  // After this the meter must stay as it is, which the copy taken next is there to show.
  space.set_ray_meter(nullptr);
  const QueryMeter before = meter;
  space.intersect_ray(ray({0, 0, 0}, {0, 0, -10}));
  EXPECT_EQ(meter.calls, before.calls);
  EXPECT_EQ(meter.time, before.time);
}

TEST(SpaceCast, SphereIntoAWallStopsJustBeforeIt) {
  PhysicsSpace space;
  add_box(space, {0, 1, -5}, {4, 4, 1});  // front face at z = -4.5
  const ShapeQuery q = sphere_query(GRENADE_RADIUS, {0, 1, 0}, {0, 0, -10});
  const CastResult r = space.cast_motion(q);
  // The sphere touches when its centre is one radius before the face, after 4.468 of the 10 m.
  // Cast results are fractions of the motion, so this is 0.4468.
  const float contact = (4.5f - GRENADE_RADIUS) / 10.0f;
  EXPECT_LT(r.safe, r.unsafe);
  EXPECT_LE(r.safe, contact);
  EXPECT_GE(r.unsafe, contact);
  // Multiplying by the motion's length turns the fractions into metres.
  EXPECT_LT((r.unsafe - r.safe) * 10.0f, 1e-3f) << "bracketed within a millimetre";

  // The safe point is free, the unsafe point overlaps.
  EXPECT_TRUE(space.intersect_shape(sphere_query(GRENADE_RADIUS, {0, 1, -10 * r.safe})).empty());
  // Places the sphere at the end of the bracket without a motion, so that the cast is checked by
  // the overlap query instead of by itself.
  EXPECT_FALSE(space.intersect_shape(sphere_query(GRENADE_RADIUS, {0, 1, -10 * r.unsafe})).empty());
}

TEST(SpaceCast, CasesAgainstAFloorMesh) {
  PhysicsSpace space;
  const PhysicsBodyId map = space.create_body();
  space.body_add_shape(map, floor_quad(20));
  struct Case {
    const char* name;
    Vector3 start;
    Vector3 motion;
    float contact;  // expected fraction; 1 clear, 0 starting inside
  };
  // The contact fraction comes from the vertical part alone: the slanting case falls 1 m and
  // touches after 0.5 - 0.032 = 0.468. A centre at 0.01 is less than a radius from the floor, so
  // the cast gives 0 although it moves away, while a centre exactly one radius up only touches and
  // is free to leave.
  const Case cases[] = {
      {"straight down", {0, 1, 0}, {0, -2, 0}, (1 - GRENADE_RADIUS) / 2},
      {"slanting down", {0, 0.5f, 0}, {3, -1, 0}, (0.5f - GRENADE_RADIUS) / 1},
      {"from below, through the back face", {2, -1, 0}, {0, 2, 0}, (1 - GRENADE_RADIUS) / 2},
      {"rolling along just above", {0, GRENADE_RADIUS + 0.0015f, 0}, {2, 0, 0}, 1},
      {"clear above", {0, 2, 0}, {1, 0.5f, 1}, 1},
      {"starting inside", {0, 0.01f, 0}, {0, 1, 0}, 0},
      {"resting exactly on it, moving away", {0, GRENADE_RADIUS, 0}, {0, 1, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CastResult r = space.cast_motion(sphere_query(GRENADE_RADIUS, c.start, c.motion));
    // One millimetre as a fraction of this case's motion.
    const float tolerance = 1e-3f / glm::length(c.motion);
    // A clear motion must give exactly 1 for both fractions, with no rounding allowance, so
    // callers can test for it by equality.
    if (c.contact >= 1.0f) {
      EXPECT_EQ(r.safe, 1.0f);
      EXPECT_EQ(r.unsafe, 1.0f);
    } else if (c.contact <= 0.0f) {
      EXPECT_EQ(r.safe, 0.0f);
      EXPECT_EQ(r.unsafe, 0.0f);
    } else {
      EXPECT_NEAR(r.safe, c.contact, tolerance);
      EXPECT_LT(r.safe, r.unsafe);
    }
  }
}

TEST(SpaceCast, MasksAndExclusionsFilter) {
  PhysicsSpace space;
  const PhysicsBodyId wall = add_box(space, {0, 0, -2}, {4, 4, 0.2f}, 1);
  add_box(space, {0, 0, -6}, {4, 4, 0.2f}, 2);
  ShapeQuery q = sphere_query(0.2f, {0, 0, 0}, {0, 0, -10});
  q.collision_mask = 1;
  // The near wall's face is at z = -1.9, so the sphere stops after 1.7 of 10 m.
  EXPECT_NEAR(space.cast_motion(q).safe, (1.9f - 0.2f) / 10, 1e-3f);
  q.exclude = {wall};
  // With the near wall excluded the way is clear, because the second wall's layer 2 is not in mask
  // 1.
  EXPECT_EQ(space.cast_motion(q).safe, 1.0f);
  q.collision_mask = 3;
  // The exclusion still holds and mask 3 now includes layer 2, so the cast passes the near wall
  // and stops at the face at z = -5.9, after 5.7 m.
  EXPECT_NEAR(space.cast_motion(q).safe, (5.9f - 0.2f) / 10, 1e-3f);
}

TEST(SpaceOverlap, RestingContactIsNoOverlap) {
  PhysicsSpace space;
  add_box(space, {0, -0.5f, 0}, {10, 1, 10});    // floor, top at 0
  add_box(space, {0, 2.5f, 0}, {10, 1, 10}, 2);  // ceiling, bottom at 2
  ShapeQuery q;
  // Kept under its own type, so that its height can be changed between cases while the query goes
  // on using the same shape.
  auto capsule = std::make_shared<CapsuleShape3D>(0.37f, 1.8f);
  q.shape = capsule;
  struct Case {
    const char* name;
    float height;
    float center;
    uint32_t mask;
    int hits;
  };
  // The capsule spans center - height / 2 to center + height / 2. Height 2.0 at 1.0 fills 0 to 2
  // exactly and touches both boxes without a hit, while 2.2 at 1.0 reaches 0.1 into each of them.
  const Case cases[] = {
      {"standing on the floor", 1.8f, 0.9f, 3, 0},
      {"touching floor and ceiling", 2.0f, 1.0f, 3, 0},
      {"into the ceiling", 1.8f, 1.3f, 3, 1},
      {"into the ceiling, ceiling not in the mask", 1.8f, 1.3f, 1, 0},
      {"into the floor", 1.8f, 0.8f, 3, 1},
      {"through both", 2.2f, 1.0f, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capsule->set_height(c.height);
    q.transform = at({0, c.center, 0});
    q.collision_mask = c.mask;
    EXPECT_EQ(static_cast<int>(space.intersect_shape(q).size()), c.hits);
  }
  // The shape overlaps both boxes as in the last case, whose mask is still set, so a single result
  // shows that the limit cut the list.
  capsule->set_height(2.2f);
  q.transform = at({0, 1.0f, 0});
  EXPECT_EQ(space.intersect_shape(q, 1).size(), 1u) << "max results";
}

TEST(SpaceRestInfo, NearestContactWithItsColliderLayer) {
  PhysicsSpace space;
  const PhysicsBodyId floor = add_box(space, {0, -0.5f, 0}, {10, 1, 10}, 1);
  const PhysicsBodyId enemy = add_box(space, {3, 1, 0}, {1, 2, 1}, 2);
  // The sphere hovers 5 mm above the floor, inside the 10 mm margin set next, so a contact is
  // expected without any overlap.
  ShapeQuery q = sphere_query(GRENADE_RADIUS, {0, GRENADE_RADIUS + 0.005f, 0});
  q.margin = 0.01f;
  auto info = space.get_rest_info(q);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->body, floor);
  EXPECT_EQ(info->collider_layer, 1u);
  // The point is on the surface of the struck body, not on the sphere 5 mm above it.
  EXPECT_NEAR(info->point.y, 0.0f, 1e-3f);
  EXPECT_NEAR(info->normal.y, 1.0f, 1e-3f);

  // The box's face is at x = 3 - 0.5 = 2.5, and the sphere ends 4 mm before it. The floor is about
  // 1 m below, so only the enemy is within the margin.
  q.transform = at({2.5f - GRENADE_RADIUS - 0.004f, 1, 0});  // beside the enemy box
  info = space.get_rest_info(q);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->body, enemy);
  EXPECT_EQ(info->collider_layer, 2u);
  EXPECT_NEAR(info->normal.x, -1.0f, 1e-3f);
  EXPECT_NEAR(info->point.x, 2.5f, 1e-3f);

  q.transform = at({0, 1, 0});
  EXPECT_FALSE(space.get_rest_info(q).has_value()) << "nothing within the margin";
}

TEST(Spaces, TwoSpacesNeverSeeEachOthersBodies) {
  PhysicsSpace a;
  PhysicsSpace b;
  // The pawns stand at different depths, z = 0 here and z = 5 in the other space, so the position
  // of a hit tells which one was struck.
  const PhysicsBodyId in_a = add_pawn(a, {0, 0, 0}, 1);
  add_box(b, {0, -0.5f, 0}, {10, 1, 10});
  const PhysicsBodyId in_b = add_pawn(b, {0, 0, 5}, 1);

  const RayQuery across = ray({0, 1.2f, -10}, {0, 1.2f, 10});
  EXPECT_EQ(a.intersect_ray(across)->body, in_a);
  EXPECT_NEAR(a.intersect_ray(across)->position.z, -0.34f, 1e-3f);
  // If the spaces shared their bodies, this ray would stop at the nearer pawn at z = -0.34.
  EXPECT_NEAR(b.intersect_ray(across)->position.z, 5 - 0.34f, 1e-3f);
  // x = 3, z = 3 is clear of both pawns, so only the floor, which exists in b alone, can be
  // struck.
  EXPECT_FALSE(a.intersect_ray(ray({3, 1, 3}, {3, -1, 3})).has_value()) << "a has no floor";
  EXPECT_TRUE(b.intersect_ray(ray({3, 1, 3}, {3, -1, 3})).has_value());
  // The place where b's pawn stands is empty in a.
  EXPECT_TRUE(a.intersect_shape(sphere_query(0.5f, {0, 0, 5})).empty());
  EXPECT_FALSE(b.intersect_shape(sphere_query(0.5f, {0, 0, 5})).empty());

  a.free_body(in_a);
  EXPECT_TRUE(b.is_body(in_b));
  EXPECT_EQ(a.get_body_count(), 0);
  // The floor and the pawn: freeing a body in one space leaves the other's count alone.
  EXPECT_EQ(b.get_body_count(), 2);
}

}  // namespace
}  // namespace eng
