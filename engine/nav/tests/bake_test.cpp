// Baking the physics fixture arena at the game's settings and querying the result: paths
// around the wall and up the steps but never up the 55° slope, closest points, random
// points, the polygons' islands, and the shapes and settings that shape the mesh.
#include "engine/nav/tests/nav_test_util.h"

#include "engine/core/log.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/tests/fixture_arena.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

namespace eng {
namespace {

using nav_test::bake_node;
using nav_test::MapScene;

// Height is left out on purpose, so callers check y separately with a tolerance of its own.
float horizontal_distance(const Vector3& a, const Vector3& b) {
  return glm::length(Vector2(a.x - b.x, a.z - b.z));
}

// Sums the straight segments between consecutive points. Starting at 1 makes an empty path or a
// single point come out as 0.
float path_length(const std::vector<Vector3>& path) {
  float length = 0;
  for (size_t i = 1; i < path.size(); ++i) length += glm::length(path[i] - path[i - 1]);
  return length;
}

// Walks the outline and checks that `p` lies on the same side of each edge, which is right for
// convex polygons only. Either winding works, because the first clear side sets the sign to match.
// For corners (0,0), (2,0), (2,2) in x and z, the point (1.5, 0.5) gives crosses 1, 1 and 2 and is
// inside, while (-1, 1) gives 2, 6 and -4 and is outside.
bool inside_xz(const Vector3& p, const NavigationMesh& mesh, int polygon) {
  const std::span<const int> corners = mesh.get_polygon(polygon);
  const std::vector<Vector3>& v = mesh.get_vertices();
  int sign = 0;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Vector3& a = v[static_cast<size_t>(corners[i])];
    const Vector3& b = v[static_cast<size_t>(corners[(i + 1) % corners.size()])];
    const float cross = (b.x - a.x) * (p.z - a.z) - (b.z - a.z) * (p.x - a.x);
    // A point on an edge's line, within rounding, belongs to neither side. Skipping it lets points
    // on a border shared by two polygons count as inside both.
    if (std::abs(cross) < 1e-4f) continue;
    const int s = cross > 0 ? 1 : -1;
    if (sign != 0 && s != sign) return false;
    sign = s;
  }
  return true;
}

// The plain mean of the corners, not weighted by area. It needs a polygon with at least one
// corner, as the sum is divided by their number.
Vector3 centroid(const NavigationMesh& mesh, int polygon) {
  Vector3 sum{0.0f};
  const std::span<const int> corners = mesh.get_polygon(polygon);
  for (int c : corners) sum += mesh.get_vertices()[static_cast<size_t>(c)];
  return sum / static_cast<float>(corners.size());
}

// Islands as the match room finds them: vertices welded on a 2 cm grid, each polygon's
// corners joined; a polygon's island is its first corner's root.
std::vector<int> islands(const NavigationMesh& mesh) {
  // Maps each grid cell to an id, while `welded` maps each mesh vertex index to the id of its
  // cell.
  std::map<std::tuple<long, long, long>, int> keys;
  std::vector<int> welded;
  for (const Vector3& v : mesh.get_vertices()) {
    // Welding goes by rounded cell, not by distance. x = 0.995 and x = 1.005 both round to 50 and
    // weld, while 1.009 and 1.011 round to 50 and 51 and stay apart.
    const auto key = std::make_tuple(std::lround(v.x / 0.02f), std::lround(v.y / 0.02f),
                                     std::lround(v.z / 0.02f));
    // Ids run 0, 1, 2 and so on in order of first appearance. For a cell already seen, emplace
    // inserts nothing and returns the existing entry, so the vertex gets the earlier id.
    welded.push_back(keys.emplace(key, static_cast<int>(keys.size())).first->second);
  }
  // A union-find over welded vertices: each starts as its own root.
  std::vector<int> parent(keys.size());
  std::iota(parent.begin(), parent.end(), 0);
  // Follows parents up to the root, the element that is its own parent. The walk ends because
  // links are only ever made from a larger root to a smaller one, so no cycle can form.
  auto find = [&](int x) {
    while (parent[static_cast<size_t>(x)] != x) x = parent[static_cast<size_t>(x)];
    return x;
  };
  for (int p = 0; p < mesh.get_polygon_count(); ++p) {
    const std::span<const int> c = mesh.get_polygon(p);
    // Joining each corner to corner 0 is enough to put the whole polygon in one set. Polygons that
    // share a welded vertex then fall into the same set too.
    for (size_t k = 1; k < c.size(); ++k) {
      const int a = find(welded[static_cast<size_t>(c[0])]);
      const int b = find(welded[static_cast<size_t>(c[k])]);
      // The smaller root wins, which keeps parents from ever exceeding their children. When both
      // corners already share a root, this writes the root to itself and changes nothing.
      parent[static_cast<size_t>(std::max(a, b))] = std::min(a, b);
    }
  }
  std::vector<int> island;
  // Roots are read in a second pass, because a later polygon may still merge two sets and change
  // the root of an earlier one.
  for (int p = 0; p < mesh.get_polygon_count(); ++p)
    island.push_back(find(welded[static_cast<size_t>(mesh.get_polygon(p)[0])]));
  return island;
}

// The arena is baked once for the whole suite, and every test reads that one mesh. The map scene
// and the physics space are members, so each test gets fresh ones and may change its region
// without affecting the others.
class FixtureArena : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Ownership passes to the static pointer here and ends with the delete in TearDownTestSuite.
    arena_ = fixture::make_arena_node().release();
    NavigationMesh settings;
    settings.geometry_collision_mask = 1;
    mesh_ = new Ref<NavigationMesh>(bake_node(*arena_, settings));
  }
  static void TearDownTestSuite() {
    delete mesh_;
    delete arena_;
  }

  // The physics space gets the same arena as colliders, so tests can compare the baked surface
  // with ray hits on the real geometry.
  FixtureArena() : scene_(*mesh_) {
    space_.create_body();
    fixture::add_arena(space_);
  }

  // The first star follows the static pointer, the second the reference it holds. Valid only
  // between the suite's set-up and tear-down.
  const NavigationMesh& mesh() const { return **mesh_; }
  NavigationMap& map() { return scene_.map(); }

  // The first polygon whose horizontal outline holds `p` and whose corners' heights, give or
  // take 0.5 m, span its height. (A polygon may cover a step and the floor around it with
  // its corners on the floor; the detail surface inside it climbs the step.)
  std::optional<int> polygon_at(const Vector3& p) const {
    for (int i = 0; i < mesh().get_polygon_count(); ++i) {
      if (!inside_xz(p, mesh(), i)) continue;
      // Sentinels beyond any arena height, so the first corner replaces both.
      float low = 1e9f, high = -1e9f;
      for (int c : mesh().get_polygon(i)) {
        low = std::min(low, mesh().get_vertices()[static_cast<size_t>(c)].y);
        high = std::max(high, mesh().get_vertices()[static_cast<size_t>(c)].y);
      }
      // For a flat polygon on the floor, low and high are both 0, so heights between -0.5 and 0.5
      // match. That takes in the 0.3 m and 0.4 m step tops but not the 0.6 m ledge or the roof at
      // 1.6 m, which must find polygons of their own.
      if (p.y > low - 0.5f && p.y < high + 0.5f) return i;
    }
    return std::nullopt;
  }

  // Static because googletest builds a new fixture object for each test, while these two must last
  // for the whole suite.
  static StaticBody3D* arena_;
  static Ref<NavigationMesh>* mesh_;
  MapScene scene_;
  PhysicsSpace space_;
};

StaticBody3D* FixtureArena::arena_ = nullptr;
Ref<NavigationMesh>* FixtureArena::mesh_ = nullptr;

TEST_F(FixtureArena, BakesPolygonsOverTheFloor) {
  EXPECT_GT(mesh().get_polygon_count(), 20);
  // An index outside the range, on either side, gives an empty span. The count itself is the first
  // index past the end.
  EXPECT_EQ(mesh().get_polygon(-1).size(), 0u);
  EXPECT_EQ(mesh().get_polygon(mesh().get_polygon_count()).size(), 0u);
  for (int i = 0; i < mesh().get_polygon_count(); ++i) {
    const std::span<const int> corners = mesh().get_polygon(i);
    ASSERT_GE(corners.size(), 3u);
    ASSERT_LE(corners.size(), 6u);
    // Every corner must index the vertex array, since the helpers above use corners as indices
    // without checking them.
    for (int c : corners) ASSERT_LT(static_cast<size_t>(c), mesh().get_vertices().size());
  }
  // The agent keeps its radius from the arena's outer edge and from the wall.
  for (const Vector3& v : mesh().get_vertices()) {
    // The margin is 0.3 m, less than the 0.45 m that the closest-point cases use for the agent's
    // radius, which leaves room for rounding to cells.
    EXPECT_GE(v.x, -12 + 0.3f);
    EXPECT_LE(v.x, 48 - 0.3f);
    // Describes a box around the wall that no vertex may enter. Its limits in z and y leave
    // vertices past the wall's far end, or 3 m up and higher, unaffected.
    EXPECT_FALSE(v.x > fixture::WALL_X - 0.5f - 0.3f && v.x < fixture::WALL_X + 0.3f &&
                 v.z > -30 + 0.3f && v.y < 3)
        << v.x << " " << v.y << " " << v.z;
  }
}

// An unreachable target still gives a path: it leads to some reachable spot short of the goal.
// Reachability is therefore judged by how far the last point lies from the target, not by whether
// the path is empty.
TEST_F(FixtureArena, PathsClimbStepsAndWalkableSlopesOnly) {
  struct Case {
    const char* what;
    Vector3 from, to;
    bool reachable;
    float longest;  // the path is no longer than this
  };
  const float slope_40_top = fixture::slope_height(40, -7.5f);
  const float slope_55_top = fixture::slope_height(55, -5.0f);
  // The length limits sit just above the direct route, so a detour fails. Up the 0.3 m step, the
  // straight line is about 4.01 m against 4.5, and down the ramp it is about 9.06 m against 10.
  // The 100 m limit of the unreachable cases is only a loose cap.
  const Case cases[] = {
      {"up the 0.3 m step", {0, 0, 0}, {0, 0.3f, -4}, true, 4.5f},
      {"up the 0.4 m step", {6, 0, 0}, {6, 0.4f, -4}, true, 4.5f},
      {"not up the 0.6 m ledge", {12, 0, 0}, {12, 0.6f, -4}, false, 100},
      {"up the 40° slope", {18, 0, 0}, {18, slope_40_top, -7.5f}, true, 10},
      {"not up the 55° slope", {24, 0, 0}, {24, slope_55_top, -5}, false, 100},
      {"down the ramp from the platform", {42, 1, 3}, {42, 0, -6}, true, 10},
      {"not under the low ceiling", {30, 0, 0}, {30, 0, -4}, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Vector3> path = map().get_path(c.from, c.to);
    // The checks below use front() and back(), which need a path that isn't empty.
    ASSERT_GE(path.size(), 2u);
    // The start is compared only horizontally and loosely, as the path begins on the mesh and not
    // exactly at the requested point.
    EXPECT_LT(horizontal_distance(path.front(), c.from), 0.5f);
    EXPECT_LE(path_length(path), c.longest);
    if (c.reachable) {
      EXPECT_LT(glm::length(path.back() - c.to), 0.3f);
    } else {
      EXPECT_GT(glm::length(path.back() - c.to), 1.0f);
      EXPECT_LT(path.back().y, 0.2f);  // stays on the floor
    }
  }
}

TEST_F(FixtureArena, PathGoesAroundTheWall) {
  const Vector3 from{-9, 0, 0}, to{-3, 0, 0};
  const std::vector<Vector3> path = map().get_path(from, to);
  // Two points would be a straight line through the wall, so a real detour has at least one corner
  // between its ends.
  ASSERT_GE(path.size(), 3u);
  EXPECT_LT(glm::length(path.back() - to), 0.2f);
  // The wall runs to z = -30 and the floor to z = -32: the only way is the gap between.
  EXPECT_GT(path_length(path), 60);
  // The route goes about 30 m out and 30 m back. The upper limit catches a path that wanders after
  // rounding the wall's end.
  EXPECT_LT(path_length(path), 75);
  for (size_t i = 1; i < path.size(); ++i) {
    const Vector3 &a = path[i - 1], &b = path[i];
    // The product of the two offsets is negative only when the ends lie on opposite sides of
    // WALL_X. Segments on one side, or just touching the plane, are skipped, so a.x and b.x differ
    // below and the division is defined.
    if ((a.x - fixture::WALL_X) * (b.x - fixture::WALL_X) >= 0) continue;
    // The fraction of the segment at which it meets the plane. With `a` 1 m before it and `b` 3 m
    // past it, t is 0.25; if z runs from -30.4 to -31.2, the crossing is at -30.6, beyond the
    // wall's end.
    const float t = (fixture::WALL_X - a.x) / (b.x - a.x);
    EXPECT_LT(a.z + (b.z - a.z) * t, -30.3f) << "crosses the wall at segment " << i;
  }
}

TEST_F(FixtureArena, ClosestPoints) {
  struct Case {
    const char* what;
    Vector3 point, expected;
  };
  const Case cases[] = {
      {"in the air over the floor", {3, 5, 5}, {3, 0, 5}},
      {"under the floor", {3, -0.6f, 5}, {3, 0, 5}},
      {"on the 0.3 m step", {0, 0.5f, -4}, {0, 0.3f, -4}},
      // Off the arena's edge: pulled back inside by the agent's radius (and the cell at the
      // brink, which is a ledge).
      {"beyond the edge", {-20, 0, 0}, {-12 + 0.45f + 0.1f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The points lie off the surface, so the answer must move them onto it: down from the air, up
    // from under the floor, or sideways from beyond the edge, where x is expected near -11.45.
    const Vector3 p = map().get_closest_point(c.point);
    EXPECT_LT(horizontal_distance(p, c.expected), 0.1f);
    // Height has a tighter tolerance than the horizontal position, which depends on the cell size
    // at the borders.
    EXPECT_NEAR(p.y, c.expected.y, 0.05f);
  }
}

TEST_F(FixtureArena, ClosestPointToSegment) {
  struct Case {
    const char* what;
    Vector3 from, to, expected;
  };
  const Case cases[] = {
      // The robot's ground probe: 1 m above to 1.2 m below its feet.
      {"through the floor", {3, 1, 5}, {3, -1.2f, 5}, {3, 0, 5}},
      {"through the step top", {0, 1.3f, -4}, {0, -0.9f, -4}, {0, 0.3f, -4}},
      {"above the floor", {3, 3, 5}, {3, 1, 5}, {3, 0, 5}},
      {"down the slope", {18, 4, -4}, {18, 1, -4}, {18, fixture::slope_height(40, -4), -4}},
      // Off the arena: the nearest point is its edge, pulled in by the agent's radius.
      {"beyond the edge", {-20, 1, 0}, {-20, -1.2f, 0}, {-12 + 0.45f + 0.1f, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A segment that pierces the surface must give the crossing, even though neither of its ends
    // is there. One that stays above, such as from y = 3 to y = 1, must give the point under its
    // lower end.
    const Vector3 p = map().get_closest_point_to_segment(c.from, c.to);
    EXPECT_LT(glm::length(p - c.expected), 0.1f) << p.x << " " << p.y << " " << p.z;
  }
}

TEST_F(FixtureArena, RandomPointsLieOnWalkableGround) {
  // The fixed seed makes the same 400 points come up on each run, so a failure can be repeated by
  // its point number.
  RandomNumberGenerator rng(913);
  // cos 46° is about 0.69. The 40° slope, at about 0.77, passes this limit, and the 55° slope, at
  // about 0.57, doesn't.
  const float min_normal_y = std::cos(static_cast<float>(deg_to_rad(46.0)));
  constexpr int POINTS = 400;
  float height_error = 0;
  for (int i = 0; i < POINTS; ++i) {
    const Vector3 p = map().get_random_point(1, rng);
    SCOPED_TRACE(testing::Message() << "point " << i << ": " << p.x << " " << p.y << " " << p.z);
    ASSERT_TRUE(polygon_at(p).has_value());
    RayQuery down;
    // The probe reaches 0.45 m each way, a little more than the 0.4 m error allowed below, so an
    // error within the limit still finds its ground.
    down.from = p + Vector3(0, 0.45f, 0);
    down.to = p - Vector3(0, 0.45f, 0);
    const auto ground = space_.intersect_ray(down);
    // Must stop the test on a miss, because `ground` is dereferenced from here on.
    ASSERT_TRUE(ground.has_value());
    // The detail surface bridges a step's brink between its samples, so right at a step a
    // point may sit up to a climb off the ground; elsewhere it follows the ground closely.
    EXPECT_NEAR(ground->position.y, p.y, 0.4f);
    // The sum feeds a stricter check on the average after the loop. An average of 0.03 m over 400
    // points allows 12 m in all, so fewer than 30 points could be a full 0.4 m off.
    height_error += std::abs(ground->position.y - p.y);
    // The absolute value makes the check about tilt alone, whichever way the hit normal points.
    EXPECT_GT(std::abs(ground->normal.y), min_normal_y);
    RayQuery up;
    // Starts 5 cm up so that the ray doesn't hit the ground it stands on.
    up.from = ground->position + Vector3(0, 0.05f, 0);
    up.to = ground->position + Vector3(0, 1.9f, 0);
    EXPECT_FALSE(space_.intersect_ray(up).has_value()) << "no headroom";
  }
  EXPECT_LT(height_error / POINTS, 0.03f);
}

TEST_F(FixtureArena, RandomPointsFollowTheSeedAndTheLayers) {
  RandomNumberGenerator a(5), b(5), c(6);
  std::vector<Vector3> first, second, other;
  for (int i = 0; i < 8; ++i) {
    // Generators `a` and `b` share a seed and are drawn from in step, so their sequences must
    // match point for point. `c` has another seed and must differ.
    first.push_back(map().get_random_point(1, a));
    second.push_back(map().get_random_point(1, b));
    other.push_back(map().get_random_point(1, c));
  }
  EXPECT_EQ(first, second);
  EXPECT_NE(first, other);
  // The region is on layer 1 only.
  EXPECT_EQ(map().get_random_point(2, a), Vector3(0.0f));
  // Layers are a bit mask: 3 sets bits 1 and 2, so a query for mask 2, which found nothing and
  // returned the zero vector, now matches the region.
  scene_.region->set_navigation_layers(3);
  // The map takes over region changes only at a physics step, so without this the next query would
  // still see the old layers.
  scene_.tree.step(nav_test::FRAME);
  EXPECT_NE(map().get_random_point(2, a), Vector3(0.0f));
}

TEST_F(FixtureArena, UnreachableRoofsAreIslandsOfTheirOwn) {
  const std::vector<int> island = islands(mesh());
  // Returns -1 where no polygon holds the point. Real islands are vertex ids from 0 up, so the two
  // can't be confused.
  auto island_at = [&](const Vector3& p) {
    const std::optional<int> polygon = polygon_at(p);
    return polygon ? island[static_cast<size_t>(*polygon)] : -1;
  };
  const int floor = island_at({3, 0, 5});
  // Without this, a missing floor would compare equal to any other missing spot and the checks
  // below would pass for nothing.
  ASSERT_NE(floor, -1);
  // What the agent can walk onto is one piece with the floor.
  for (const Vector3& reachable : {Vector3(0, 0.3f, -4), Vector3(6, 0.4f, -4),
                                   Vector3(18, fixture::slope_height(40, -7.5f), -7.5f),
                                   Vector3(42, 1, 3), Vector3(-9, 0, 0)}) {
    EXPECT_EQ(island_at(reachable), floor) << reachable.x << " " << reachable.z;
  }
  struct Roof {
    const char* what;
    Vector3 centre;
    Vector3 half;  // of the walkable top
  };
  const Roof roofs[] = {
      {"top of the low ceiling", {30, 1.6f, -4}, {1.5f, 0, 2}},
      {"top of the 55° slope", {24, fixture::slope_height(55, -5), -5}, {1.5f, 0, 1}},
      {"top of the 0.6 m ledge", {12, 0.6f, -4}, {1.5f, 0, 2}},
  };
  // Collects the islands of the roofs already handled, so that each roof is told apart from the
  // others and not only from the floor.
  std::vector<int> seen;
  for (const Roof& roof : roofs) {
    SCOPED_TRACE(roof.what);
    const int own = island_at(roof.centre);
    ASSERT_NE(own, -1);
    EXPECT_NE(own, floor);
    for (int s : seen) EXPECT_NE(own, s);
    seen.push_back(own);
    // Every polygon of that island lies on that roof.
    for (int p = 0; p < mesh().get_polygon_count(); ++p) {
      // Filters by island, so a polygon joined to the roof from anywhere else in the arena would
      // show up here as a centre outside the roof.
      if (island[static_cast<size_t>(p)] != own) continue;
      const Vector3 c = centroid(mesh(), p);
      EXPECT_NEAR(c.y, roof.centre.y, 0.2f);
      // For the low ceiling this allows x from 28.5 to 31.5 and, with the next line, z from -6 to
      // -2.
      EXPECT_LE(std::abs(c.x - roof.centre.x), roof.half.x);
      EXPECT_LE(std::abs(c.z - roof.centre.z), roof.half.z);
    }
  }
}

// ---- source geometry ----------------------------------------------------------------------

TEST(SourceGeometry, TakesStaticBodiesOnTheMaskInWorldSpace) {
  Node3D root("Map");
  auto* floor = root.add_child(std::make_unique<StaticBody3D>("Floor"));
  floor->add_child(std::make_unique<CollisionShape3D>("Shape"))
      ->set_shape(make_ref<BoxShape3D>(Vector3(2, 2, 2)));
  // The transform is on the body, not the shape, so the parser must combine the two to get world
  // positions.
  floor->set_position({100, 0, 0});
  floor->rotate_y(static_cast<float>(PI / 4));
  // The crate hangs below a plain node, so it is found only if the parser descends through nodes
  // that aren't bodies.
  auto* props = root.add_child(std::make_unique<Node3D>("Props"));
  auto* crate = props->add_child(std::make_unique<StaticBody3D>("Crate"));
  crate->set_collision_layer(2);
  auto* crate_shape = crate->add_child(std::make_unique<CollisionShape3D>("Shape"));
  crate_shape->set_shape(make_ref<BoxShape3D>());
  crate_shape->set_position({0, 5, 0});
  // A moving body isn't part of the static world: it must add no triangles under any of the masks
  // below.
  auto* mover = root.add_child(std::make_unique<CharacterBody3D>("Mover"));
  mover->add_child(std::make_unique<CollisionShape3D>("Shape"))->set_shape(make_ref<BoxShape3D>());

  struct Case {
    uint32_t mask;
    int triangles;
  };
  // A box is 6 faces of 2 triangles, so 12. Mask 3 takes the floor and the crate, giving 24 and
  // not 36, since the mover is left out; mask 4 matches no body.
  for (const Case c : {Case{1, 12}, Case{2, 12}, Case{3, 24}, Case{4, 0}}) {
    NavigationMesh settings;
    settings.geometry_collision_mask = c.mask;
    NavigationMeshSourceGeometryData geometry;
    parse_source_geometry(settings, &root, geometry);
    EXPECT_EQ(geometry.get_triangle_count(), c.triangles) << "mask " << c.mask;
    // Only with mask 1 is the floor the sole source of vertices, so only then do the extremes
    // belong to it.
    if (c.mask != 1) continue;
    // The box turned 45° about y at x = 100: its corners reach √2 out along x.
    float max_x = -1e9f, min_x = 1e9f;
    for (const Vector3& v : geometry.get_faces()) {
      max_x = std::max(max_x, v.x);
      min_x = std::min(min_x, v.x);
    }
    // The half side is 1 m, so the corner is √2 from the centre and the range runs from about
    // 98.586 to 101.414.
    EXPECT_NEAR(max_x, 100 + std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(min_x, 100 - std::sqrt(2.0f), 1e-4f);
  }
}

// An obstacle on a floor leaves a hole as wide as itself plus the agent's radius.
TEST(SourceGeometry, RoundShapesBlockTheirFootprint) {
  struct Case {
    const char* what;
    Ref<Shape3D> shape;
    float centre_height;
    float radius;  // of the footprint
  };
  const Case cases[] = {
      {"box", make_ref<BoxShape3D>(Vector3(2, 2, 2)), 1, 1},
      {"sphere", make_ref<SphereShape3D>(1.0f), 1, 1},
      {"capsule", make_ref<CapsuleShape3D>(0.8f, 3.0f), 1.5f, 0.8f},
      {"cylinder", make_ref<CylinderShape3D>(1.0f, 2.0f), 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Node3D root("Map");
    auto* floor = root.add_child(std::make_unique<StaticBody3D>("Floor"));
    auto* slab = floor->add_child(std::make_unique<CollisionShape3D>("Slab"));
    slab->set_shape(make_ref<BoxShape3D>(Vector3(12, 1, 12)));
    // The slab is 1 m thick, so lowering its centre by half a metre puts its top at y = 0.
    slab->set_position({0, -0.5f, 0});
    auto* obstacle = floor->add_child(std::make_unique<CollisionShape3D>("Obstacle"));
    obstacle->set_shape(c.shape);
    // The centre height is half the obstacle's height, which makes it stand on the floor.
    obstacle->set_position({0, c.centre_height, 0});
    MapScene scene(bake_node(root));
    // The query point is under the obstacle, so the nearest mesh is the rim of the hole. The
    // obstacle's top can't win: for the box the rim is about 1.45 m away and the top 2 m up.
    const Vector3 p = scene.map().get_closest_point({0, 0, 0});
    EXPECT_NEAR(p.y, 0, 0.05f);
    // For the capsule, 0.8 + 0.45 gives 1.25 m, and the accepted distance runs from 0.95 to 1.6 m.
    // The slack covers the cells and the straight edges that stand in for a round outline.
    const float hole = c.radius + 0.45f;
    EXPECT_GT(horizontal_distance(p, {0, 0, 0}), hole - 0.3f);
    EXPECT_LT(horizontal_distance(p, {0, 0, 0}), hole + 0.35f);
  }
}

TEST(SourceGeometry, ConvexShapesAreLeftOutWithAWarning) {
  Node3D root("Map");
  auto* body = root.add_child(std::make_unique<StaticBody3D>("Rock"));
  body->add_child(std::make_unique<CollisionShape3D>("Shape"))
      ->set_shape(make_ref<ConvexPolygonShape3D>(
          std::vector<Vector3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  // Must exist before the parse, since it is the parse that logs the warning.
  LogCapture logs;
  NavigationMeshSourceGeometryData geometry;
  parse_source_geometry(NavigationMesh(), &root, geometry);
  // The rock is the only body and has a single shape, so leaving that shape out leaves no geometry
  // at all.
  EXPECT_FALSE(geometry.has_data());
  EXPECT_TRUE(
      logs.contains(LogLevel::WARNING, "NavigationMesh: выпуклые формы в запекание не входят."));
}

// ---- settings -----------------------------------------------------------------------------

TEST(BakeSettings, AgentSettingsDecideWhatIsReachable) {
  const std::unique_ptr<StaticBody3D> arena = fixture::make_arena_node();
  struct Case {
    const char* what;
    float max_climb, max_slope, height;
    Vector3 from, to;
    bool reachable;
  };
  // Each case changes one setting from 0.4 m climb, 46° and 1.9 m height, and turns round the
  // result of the same route in PathsClimbStepsAndWalkableSlopesOnly.
  const Case cases[] = {
      {"a 0.1 m climb stops at the 0.3 m step", 0.1f, 46, 1.9f, {0, 0, 0}, {0, 0.3f, -4}, false},
      {"a 0.7 m climb takes the 0.6 m ledge", 0.7f, 46, 1.9f, {12, 0, 0}, {12, 0.6f, -4}, true},
      {"a 35° slope limit stops at the 40° slope",
       0.4f,
       35,
       1.9f,
       {18, 0, 0},
       {18, fixture::slope_height(40, -7.5f), -7.5f},
       false},
      {"a 1 m agent walks under the low ceiling", 0.4f, 46, 1.0f, {30, 0, 0}, {30, 0, -4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NavigationMesh settings;
    settings.agent_max_climb = c.max_climb;
    settings.agent_max_slope = c.max_slope;
    settings.agent_height = c.height;
    const Ref<NavigationMesh> mesh = bake_node(*arena, settings);
    // The baked mesh carries the settings it was made with. They are copied, not computed, so
    // exact comparison of floats is fine.
    EXPECT_EQ(mesh->agent_max_climb, c.max_climb);
    EXPECT_EQ(mesh->agent_max_slope, c.max_slope);
    MapScene scene(mesh);
    const std::vector<Vector3> path = scene.map().get_path(c.from, c.to);
    ASSERT_FALSE(path.empty());
    // Compares two booleans, so one line covers both outcomes: the path must end within 0.3 m of
    // the target exactly when the case says so.
    EXPECT_EQ(glm::length(path.back() - c.to) < 0.3f, c.reachable);
  }
}

TEST(BakeSettings, NothingToBakeGivesNoPolygons) {
  Node3D empty("Map");
  // With no geometry the result is still a mesh, only an empty one, so callers needn't treat a
  // null pointer as the sign of an empty scene.
  const Ref<NavigationMesh> mesh = bake_node(empty);
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->get_polygon_count(), 0);
  EXPECT_TRUE(mesh->get_vertices().empty());

  LogCapture logs;
  const std::unique_ptr<StaticBody3D> arena = fixture::make_arena_node();
  NavigationMesh broken;
  // The arena has plenty of geometry, so an empty result here can come only from the cell size.
  broken.cell_size = 0;
  EXPECT_EQ(bake_node(*arena, broken)->get_polygon_count(), 0);
  EXPECT_TRUE(
      logs.contains(LogLevel::ERROR, "NavigationMesh: размер ячейки должен быть больше нуля."));
}

}  // namespace
}  // namespace eng
