/*
 * Builds the geometry of a physics test arena and hands it out in two forms, as one body in a
 * PhysicsSpace or as a node with a child for each shape. build() gathers floor squares and wedges
 * into one triangle list and puts the steps, ledge, ceiling, platform and wall in a list of boxes.
 * arena() keeps the single result that both forms read, so they have the same shapes in the same
 * order: the mesh is shape 0 and boxes[i] is shape i + 1. slope_height() repeats the run lengths
 * that build() gives its wedges, so the two must change together.
 */
#include "engine/physics/tests/fixture_arena.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace eng::fixture {

namespace {

// The floor and pit bounds are whole multiples of this, so the grid ends exactly at its edges and
// the pit removes whole squares: 4 of the 30 x 21.
constexpr float CELL = 2.0f;
constexpr float FLOOR_MIN_X = -12, FLOOR_MAX_X = 48, FLOOR_MIN_Z = -32, FLOOR_MAX_Z = 10;
constexpr float PIT_MIN_X = 34, PIT_MAX_X = 38, PIT_MIN_Z = -6, PIT_MAX_Z = -2;

// Drops a triangle without area (the cross product is twice the area). A wedge with low = 0 relies
// on this: two corners of its side quad coincide, and only the other triangle is kept.
void triangle(std::vector<Vector3>& out, const Vector3& a, const Vector3& b, const Vector3& c) {
  if (glm::length(glm::cross(b - a, c - a)) > 1e-6f) out.insert(out.end(), {a, b, c});
}

// Two triangles (one when two corners meet), front faces toward the side from which a, b,
// c, d run counter-clockwise.
void quad(std::vector<Vector3>& out, const Vector3& a, const Vector3& b, const Vector3& c,
          const Vector3& d) {
  triangle(out, a, b, c);
  triangle(out, a, c, d);
}

void floor_grid(std::vector<Vector3>& out) {
  for (float x = FLOOR_MIN_X; x < FLOOR_MAX_X; x += CELL) {
    for (float z = FLOOR_MIN_Z; z < FLOOR_MAX_Z; z += CELL) {
      const bool in_pit = x >= PIT_MIN_X && x < PIT_MAX_X && z >= PIT_MIN_Z && z < PIT_MAX_Z;
      if (in_pit) continue;
      quad(out, {x, 0, z}, {x, 0, z + CELL}, {x + CELL, 0, z + CELL}, {x + CELL, 0, z});
    }
  }
}

// A closed wedge across the lane at x: its slope rises from height `low` at z0 to `high`
// at z1, then a flat top runs on to z2.
void wedge(std::vector<Vector3>& out, float x, float z0, float z1, float z2, float low,
           float high) {
  const float l = x - LANE_WIDTH / 2, r = x + LANE_WIDTH / 2;
  const bool has_top = z1 != z2;
  quad(out, {l, low, z0}, {r, low, z0}, {r, high, z1}, {l, high, z1});  // slope
  if (has_top) quad(out, {l, high, z1}, {r, high, z1}, {r, high, z2}, {l, high, z2});
  quad(out, {l, 0, z2}, {l, high, z2}, {r, high, z2}, {r, 0, z2});  // back
  for (float side : {l, r}) {
    quad(out, {side, 0, z0}, {side, low, z0}, {side, high, z1}, {side, 0, z1});
    if (has_top) quad(out, {side, 0, z1}, {side, high, z1}, {side, high, z2}, {side, 0, z2});
  }
}

// Horizontal length needed to climb `rise` at this angle: 15 degrees and 1 m give about 3.73 m.
float run_for(float degrees, float rise) {
  return rise / std::tan(static_cast<float>(deg_to_rad(degrees)));
}

Arena build() {
  Arena a;
  floor_grid(a.triangles);
  // The run is fixed at 4 m and the height follows from the angle, about 3.36 m here.
  wedge(a.triangles, SLOPE_40_START.x, FEATURE_Z, FEATURE_Z - 4, FEATURE_Z - 7, 0,
        4 * std::tan(static_cast<float>(deg_to_rad(40.0))));
  wedge(a.triangles, SLOPE_55_START.x, FEATURE_Z, FEATURE_Z - 2, FEATURE_Z - 4, 0,
        2 * std::tan(static_cast<float>(deg_to_rad(55.0))));
  // The ramp down from the platform: a wedge seen from its low end.
  const float ramp = run_for(RAMP_DOWN_DEGREES, 1.0f);
  // z0 lies in front of z1 here, so the slope climbs toward +z from the floor at z = -3.73 to
  // height 1 at z = 0, where the platform box begins.
  wedge(a.triangles, RAMP_DOWN_START.x, -ramp, 0, 0, 0, 1);

  auto box = [&](const Vector3& center, const Vector3& size) { a.boxes.push_back({center, size}); };
  box({STEP_30_START.x, 0.15f, FEATURE_Z - 2}, {LANE_WIDTH, 0.3f, 4});
  box({STEP_40_START.x, 0.2f, FEATURE_Z - 2}, {LANE_WIDTH, 0.4f, 4});
  box({LEDGE_60_START.x, 0.3f, FEATURE_Z - 2}, {LANE_WIDTH, 0.6f, 4});
  // Centred half a thickness above CEILING_HEIGHT, so that the underside, not the middle, is at
  // 1.3 m.
  box({CEILING_START.x, CEILING_HEIGHT + 0.15f, FEATURE_Z - CEILING_DEPTH / 2},
      {LANE_WIDTH, 0.3f, CEILING_DEPTH});
  box({RAMP_DOWN_START.x, 0.5f, 2}, {LANE_WIDTH, 1, 4});
  box({WALL_X - 0.25f, 1.5f, -10}, {0.5f, 3, 40});
  return a;
}

}  // namespace

const Arena& arena() {
  // Built on the first call and kept until the program ends, so references to it stay valid.
  static const Arena built = build();
  return built;
}

PhysicsBodyId add_arena(PhysicsSpace& space) {
  const Arena& a = arena();
  const PhysicsBodyId body = space.create_body();
  space.body_set_collision_layer(body, 1);
  space.body_set_collision_mask(body, 0);
  space.body_add_shape(body, std::make_shared<ConcavePolygonShape3D>(a.triangles));
  for (const Arena::Box& b : a.boxes)
    space.body_add_shape(body, std::make_shared<BoxShape3D>(b.size), Transform3D(b.center));
  return body;
}

std::unique_ptr<StaticBody3D> make_arena_node() {
  const Arena& a = arena();
  auto body = std::make_unique<StaticBody3D>("Arena");
  auto* mesh = body->add_child(std::make_unique<CollisionShape3D>("Mesh"));
  mesh->set_shape(make_ref<ConcavePolygonShape3D>(a.triangles));
  for (size_t i = 0; i < a.boxes.size(); ++i) {
    auto* box = body->add_child(std::make_unique<CollisionShape3D>("Box" + std::to_string(i + 1)));
    box->set_shape(make_ref<BoxShape3D>(a.boxes[i].size));
    box->set_position(a.boxes[i].center);
  }
  return body;
}

float slope_height(float degrees, float z) {
  // An angle below 50 selects the 4 m run of the 40 degree wedge, others the 2 m run of the 55
  // degree one.
  const float run = degrees < 50 ? 4.0f : 2.0f;
  // Beyond the run the height stays at that of the flat top. For 40 degrees at z = -4, 2 m into
  // the slope, the result is about 1.68.
  const float into = std::clamp(FEATURE_Z - z, 0.0f, run);
  return into * std::tan(static_cast<float>(deg_to_rad(degrees)));
}

}  // namespace eng::fixture
