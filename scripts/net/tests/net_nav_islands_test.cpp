/*
 * Asks small hand-built meshes which island lies under a point and whether two points can reach
 * each other. A test lists its faces through MeshBuilder, build() hands them to NetNavIslands, and
 * island_at or connected is queried from there. Expected ids follow from the order of the faces,
 * since an island is named by its smallest welded vertex index. A point without an island gives
 * -1, and connected then answers true, so -1 means unknown rather than unreachable.
 */
#include "scripts/net/net_nav_islands.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using eng::Vector3;

// Builds vertex and face lists from quads and triangles given by their corners.
struct MeshBuilder {
  // Corners are stored once per face, even where two faces share a position, so joining faces into
  // islands is left to the welding.
  std::vector<Vector3> vertices;
  std::vector<std::vector<int>> faces;

  MeshBuilder& face(std::initializer_list<Vector3> corners) {
    std::vector<int> f;
    for (const Vector3& c : corners) {
      // The index is taken before the push, so it names the slot the corner is about to fill: a
      // second square gets 4 to 7.
      f.push_back(static_cast<int>(vertices.size()));
      vertices.push_back(c);
    }
    faces.push_back(std::move(f));
    return *this;
  }
  // A flat square from (x0, z0) to (x1, z1) at height y, wound either way.
  MeshBuilder& square(float x0, float z0, float x1, float z1, float y) {
    return face({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}});
  }
  NetNavIslands build() { return NetNavIslands(vertices, faces); }
};

TEST(NetNavIslands, StackedFloorsInOneCellKeepTheirOwnIslands) {
  const NetNavIslands islands = MeshBuilder()
                                    .square(0.5f, 0.5f, 3.5f, 3.5f, 0.0f)
                                    .square(0.5f, 0.5f, 3.5f, 3.5f, 2.0f)
                                    .build();
  const Vector3 lower(1.0f, 0.5f, 1.0f);
  const Vector3 upper(1.0f, 3.0f, 1.0f);  // 1 m above the upper floor
  // Vertices 0 to 3 belong to the lower floor and 4 to 7 to the upper one, hence the ids 0 and 4.
  EXPECT_EQ(islands.island_at(lower), 0) << "the smallest welded vertex of the island";
  EXPECT_EQ(islands.island_at(upper), 4);
  EXPECT_FALSE(islands.connected(lower, upper));
  const Vector3 high(1.0f, 5.0f, 1.0f);  // 3 m above every floor
  EXPECT_EQ(islands.island_at(high), -1);
  EXPECT_TRUE(islands.connected(high, lower));
  EXPECT_TRUE(islands.connected(high, upper));
}

TEST(NetNavIslands, APointOffTheGridHasNoIslandAndReachesEverything) {
  const NetNavIslands islands = MeshBuilder()
                                    .square(0.0f, 0.0f, 2.0f, 2.0f, 0.0f)
                                    .square(10.0f, 10.0f, 12.0f, 12.0f, 0.0f)
                                    .build();
  const Vector3 a(1.0f, 0.0f, 1.0f), b(11.0f, 0.0f, 11.0f);
  EXPECT_FALSE(islands.connected(a, b));
  const Vector3 outside(100.0f, 0.0f, -100.0f);
  EXPECT_EQ(islands.island_at(outside), -1);
  EXPECT_EQ(islands.island_at({5.0f, 0.0f, 5.0f}), -1) << "a cell with faces, but none under it";
  EXPECT_TRUE(islands.connected(outside, a));
  EXPECT_TRUE(islands.connected(b, outside));
}

struct CornerCase {
  const char* name;
  Vector3 corner;  // the second square's corner meant to touch the first at (1, 0, 1)
  bool joined;
};

TEST(NetNavIslands, AreasTouchingAtOneCornerAreOneWhenItWeldsToTheSameStep) {
  // Offsets of at most 5 mm on each axis still weld; 15 mm along x does not.
  const CornerCase cases[] = {
      {"exact", {1.0f, 0.0f, 1.0f}, true},
      {"within the step", {1.005f, 0.004f, 0.996f}, true},
      {"a step apart", {1.015f, 0.0f, 1.0f}, false},
  };
  for (const CornerCase& c : cases) {
    const NetNavIslands islands =
        MeshBuilder()
            .square(0.0f, 0.0f, 1.0f, 1.0f, 0.0f)
            .face({c.corner, {2.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 2.0f}, {1.0f, 0.0f, 2.0f}})
            .build();
    EXPECT_EQ(islands.connected({0.5f, 0.0f, 0.5f}, {1.5f, 0.0f, 1.5f}), c.joined) << c.name;
  }
}

TEST(NetNavIslands, APointOnASharedEdgeIsInBothFacesAndTheNearerPlaneDecides) {
  // Two faces meeting along x = 2 in plan, a metre apart in height, so never welded.
  const NetNavIslands islands =
      MeshBuilder()
          .square(0.0f, 0.0f, 2.0f, 2.0f, 0.0f)
          .face({{2.0f, 1.0f, 0.0f}, {2.0f, 1.0f, 2.0f}, {4.0f, 1.0f, 1.0f}})
          .build();
  const int low = islands.island_at({1.0f, 0.0f, 1.0f});
  const int high = islands.island_at({3.0f, 1.0f, 1.0f});
  ASSERT_NE(low, high);
  ASSERT_GE(low, 0);
  ASSERT_GE(high, 0);
  // The height differences decide: 0.2 against 0.8 m, then 0.9 against 0.1 m, and 0.5 m to both
  // faces for the tie.
  EXPECT_EQ(islands.island_at({2.0f, 0.2f, 1.0f}), low);
  EXPECT_EQ(islands.island_at({2.0f, 0.9f, 1.0f}), high);
  EXPECT_EQ(islands.island_at({2.0f, 0.5f, 0.0f}), low)
      << "a shared corner: the tie keeps the first";
}

TEST(NetNavIslands, FacesOfASlopeTakeThePlaneHeightAndAFaceWithoutCornersIsNoIsland) {
  MeshBuilder mesh;
  // This plane's height is x / 2, so a lookup has to use 2.5 m at x = 5 although the corners lie
  // at 0 and 3 m.
  mesh.face({{0.0f, 0.0f, 0.0f}, {6.0f, 3.0f, 0.0f}, {6.0f, 3.0f, 6.0f}, {0.0f, 0.0f, 6.0f}});
  // The empty face still takes index 1, so face numbers stay in step with the input.
  mesh.faces.push_back({});
  const NetNavIslands islands = mesh.build();
  EXPECT_EQ(islands.face_island(1), -1);
  EXPECT_EQ(islands.island_at({5.0f, 2.5f, 3.0f}), 0) << "on the slope, 2.5 m up at x = 5";
  EXPECT_EQ(islands.island_at({5.0f, 4.8f, 3.0f}), 0) << "2.3 m above it";
  EXPECT_EQ(islands.island_at({5.0f, -0.1f, 3.0f}), -1) << "2.6 m below it";
}

}  // namespace
