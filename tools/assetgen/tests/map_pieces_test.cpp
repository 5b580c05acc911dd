// The maps' solids: none shares a plane with another where they meet (the two would draw at
// one depth and flicker), and the check that says so finds such faces.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tools/assetgen/map_geometry.h"
#include "tools/assetgen/maps.h"

namespace {

using assetgen::box_solid;
using assetgen::MapPiece;
using assetgen::Vector3;

MapPiece box(const Vector3& min, const Vector3& max) { return box_solid(min, max).build("Part"); }

struct PairCase {
  const char* what;
  MapPiece first, second;
  bool shares_a_plane;
};

TEST(CoplanarCheck, FindsOverlappingFacesInOnePlaneWhicheverWayTheyFace) {
  const PairCase cases[] = {
      // A roof slab laid on its walls with the same outer faces and top: the old warehouse.
      {"roof flush with its wall", box({-28, 9, -18}, {28, 9.5f, 18}),
       box({-28, 0, -18}, {-27, 9.5f, 18}), true},
      {"a crate standing on the floor", box({0, 0, 0}, {1, 1, 1}), box({-5, -0.5f, -5}, {5, 0, 5}),
       true},
      {"two slabs side by side, one face against the other", box({0, 0, 0}, {1, 1, 1}),
       box({1, 0.2f, 0.2f}, {2, 0.8f, 0.8f}), true},
      {"a face 3 mm off the other", box({0, 0, 0}, {1, 1, 1}), box({1.003f, 0, 0}, {2, 1, 1}),
       true},
      {"the roof overhanging its wall, the wall's top inside it",
       box({-28.4f, 9, -18.4f}, {28.4f, 9.5f, 18.4f}), box({-28, 0, -18}, {-27, 9.3f, 18}), false},
      {"a crate sunk into the floor", box({0, -0.05f, 0}, {1, 1, 1}),
       box({-5, -0.5f, -5}, {5, 0, 5}), false},
      {"touching along an edge only", box({0, 0, 0}, {1, 1, 1}), box({1, 1, 0}, {2, 2, 1}), false},
      {"a centimetre apart", box({0, 0, 0}, {1, 1, 1}), box({1.01f, 0, 0}, {2, 1, 1}), false},
      {"one plane, not overlapping", box({0, 0, 0}, {1, 1, 1}), box({2, 0, 0}, {3, 1, 1}), false},
  };
  for (const PairCase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto found = assetgen::coplanar_overlaps({c.first, c.second});
    EXPECT_EQ(!found.empty(), c.shares_a_plane);
    for (const auto& f : found) {
      EXPECT_EQ(f.first, 0);
      EXPECT_EQ(f.second, 1);
      EXPECT_GT(f.area, 1e-4f);
    }
  }
  // Faces of one solid are its own business: a box never conflicts with itself.
  EXPECT_TRUE(assetgen::coplanar_overlaps({box({0, 0, 0}, {1, 1, 1})}).empty());
}

class ArenaPieces : public testing::TestWithParam<assetgen::Arena> {};

TEST_P(ArenaPieces, NoTwoSolidsShareAPlaneWhereTheyMeet) {
  const std::vector<MapPiece> pieces = assetgen::arena_pieces(GetParam());
  ASSERT_GT(pieces.size(), 50u);
  const auto found = assetgen::coplanar_overlaps(pieces);
  for (const auto& f : found) {
    const eng::AABB a = pieces[f.first].arrays.compute_aabb(),
                    b = pieces[f.second].arrays.compute_aabb();
    ADD_FAILURE() << pieces[f.first].part << " at " << a.position.x << ", " << a.position.y << ", "
                  << a.position.z << " and " << pieces[f.second].part << " at " << b.position.x
                  << ", " << b.position.y << ", " << b.position.z << " share the plane n = ("
                  << f.normal.x << ", " << f.normal.y << ", " << f.normal.z << "), d = " << f.offset
                  << " over " << f.area << " m²";
  }
}

TEST_P(ArenaPieces, EveryPartBecomesOneMeshOfTheModel) {
  std::set<std::string> parts, meshes;
  for (const MapPiece& p : assetgen::arena_pieces(GetParam())) parts.insert(p.part);
  const assetgen::ModelNode model = assetgen::build_arena_map(GetParam());
  for (const assetgen::ModelNode& child : model.children) {
    if (!child.mesh) continue;
    EXPECT_TRUE(meshes.insert(child.name).second) << child.name << " twice";
    EXPECT_EQ(child.mesh->get_surface_count(), 1) << child.name;
  }
  EXPECT_EQ(meshes, parts);
}

INSTANTIATE_TEST_SUITE_P(Maps, ArenaPieces, testing::ValuesIn(assetgen::kArenas),
                         [](const auto& info) {
                           return std::string(assetgen::arena_name(info.param));
                         });

}  // namespace
