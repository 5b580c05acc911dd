// The grenade model built in code: its node tree, shared meshes and materials, the ribbed body
// (counts, a closed outward surface with flat caps, grooves and paint), the lever clear of the
// body, and the rests of the pin and the ring.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/grenade_model.h"

namespace {

using eng::Vector3;

// Meshes and materials are shared between models through static state. Resetting before and after
// makes each test build its own and leaves none behind for the next.
class GrenadeModelTest : public ::testing::Test {
 protected:
  void SetUp() override { GrenadeModel::reset_for_tests(); }
  void TearDown() override { GrenadeModel::reset_for_tests(); }
};

// Lists direct children only, in tree order, so the comparisons below also fix the order of the
// parts.
std::vector<std::string> child_names(const eng::Node& node) {
  std::vector<std::string> names;
  for (const eng::Node* child : node.get_children()) names.push_back(child->get_name());
  return names;
}

// Gives null both for a path that doesn't lead to a mesh instance and for an instance without a
// mesh. The plain pointer doesn't keep the mesh alive, so the tree must outlive its use.
const eng::Mesh* mesh_of(const eng::Node& root, const char* path) {
  const auto* part = root.get_node_as<eng::MeshInstance3D>(path);
  return part ? part->get_mesh().get() : nullptr;
}

TEST_F(GrenadeModelTest, BuildsTheTreeWithOrWithoutTheSafetyParts) {
  const auto full = GrenadeModel::build();
  EXPECT_EQ(full->get_name(), "F1");
  EXPECT_EQ(child_names(*full), (std::vector<std::string>{"Body", "Fuse", "Lever", "Pin", "Ring"}));
  EXPECT_EQ(child_names(*full->get_node("Fuse")),
            (std::vector<std::string>{"Collar", "Tube", "Head"}));
  EXPECT_EQ(child_names(*full->get_node("Lever")), (std::vector<std::string>{"EarBack", "Ear"}));
  EXPECT_TRUE(full->get_node_as<eng::Node3D>("Pin")->get_transform().is_equal_approx(
      GrenadeModel::pin_rest()));
  EXPECT_TRUE(full->get_node_as<eng::Node3D>("Ring")->get_transform().is_equal_approx(
      GrenadeModel::ring_rest()));

  // Without the safety parts, the lever, pin and ring are missing altogether, while the fuse keeps
  // its three parts.
  const auto thrown = GrenadeModel::build(/*with_safety=*/false);
  EXPECT_EQ(child_names(*thrown), (std::vector<std::string>{"Body", "Fuse"}));
  EXPECT_EQ(child_names(*thrown->get_node("Fuse")),
            (std::vector<std::string>{"Collar", "Tube", "Head"}));
}

TEST_F(GrenadeModelTest, EveryModelSharesTheSameMeshesAndMaterials) {
  const auto a = GrenadeModel::build();
  const auto b = GrenadeModel::build();
  EXPECT_NE(a.get(), b.get());
  for (const char* path : {"Body", "Fuse/Collar", "Fuse/Tube", "Fuse/Head", "Lever", "Lever/Ear",
                           "Lever/EarBack", "Pin", "Ring"}) {
    SCOPED_TRACE(path);
    const eng::Mesh* mesh = mesh_of(*a, path);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh, mesh_of(*b, path));
    EXPECT_EQ(mesh->surface_get_material(0), mesh_of(*b, path)->surface_get_material(0));
  }
  // Both ears use one mesh and differ only by their nodes, so a change to its geometry shows on
  // both sides.
  EXPECT_EQ(mesh_of(*a, "Lever/Ear"), mesh_of(*a, "Lever/EarBack"));

  // Each entry holds albedo, metallic and roughness, in the order they are unpacked below. Every
  // name used in material_of needs an entry here, because at() throws for an unknown one.
  const std::map<std::string, std::tuple<eng::Color, float, float>> materials{
      {"grenade_steel", {{0.25f, 0.25f, 0.24f}, 0.85f, 0.42f}},
      {"grenade_zinc", {{0.62f, 0.62f, 0.58f}, 0.9f, 0.34f}},
      {"grenade_wire", {{0.74f, 0.73f, 0.7f}, 0.95f, 0.24f}},
      {"grenade_paint", {{1.0f, 1.0f, 1.0f}, 0.25f, 0.66f}}};
  const std::map<std::string, std::string> material_of{
      {"Body", "grenade_paint"},     {"Fuse/Collar", "grenade_steel"},
      {"Fuse/Tube", "grenade_zinc"}, {"Fuse/Head", "grenade_zinc"},
      {"Lever", "grenade_zinc"},     {"Lever/Ear", "grenade_zinc"},
      {"Pin", "grenade_wire"},       {"Ring", "grenade_wire"}};
  for (const auto& [path, name] : material_of) {
    SCOPED_TRACE(path);
    const auto m = std::dynamic_pointer_cast<eng::StandardMaterial3D>(
        mesh_of(*a, path.c_str())->surface_get_material(0));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->resource_name, name);
    const auto& [albedo, metallic, roughness] = materials.at(name);
    EXPECT_TRUE(m->albedo_color.is_equal_approx(albedo));
    EXPECT_FLOAT_EQ(m->metallic, metallic);
    EXPECT_FLOAT_EQ(m->roughness, roughness);
  }
  // Lookup uses the short name, while the resource name carries the "grenade_" prefix. The paint's
  // albedo is plain white so that the vertex colours, switched on here, give the body its colour.
  const auto paint =
      std::dynamic_pointer_cast<eng::StandardMaterial3D>(GrenadeModel::material("paint"));
  EXPECT_TRUE(paint->vertex_color_use_as_albedo);
  EXPECT_TRUE(paint->vertex_color_is_srgb);
  // An unknown mesh name gives null.
  EXPECT_EQ(GrenadeModel::mesh("spoon"), nullptr);
}

TEST_F(GrenadeModelTest, TheProfileRunsFromTheNeckToTheBase) {
  // The profile is addressed by distance along its curve, from 0 at the neck to this length at the
  // base. A profile point holds the radius in x and the height in y. The ends are only about
  // 0.0845 apart in height; the rest of the length comes from the bulge.
  EXPECT_NEAR(GrenadeModel::_profile_length(), 0.09482f, 0.00005f);
  const eng::Vector2 top = GrenadeModel::_profile_at(0.0f);
  const eng::Vector2 bottom = GrenadeModel::_profile_at(GrenadeModel::_profile_length());
  EXPECT_NEAR(top.x, GrenadeModel::NECK_RADIUS, 1e-6f);
  EXPECT_NEAR(top.y, 0.04136f, 0.00002f);
  EXPECT_NEAR(bottom.x, GrenadeModel::BASE_RADIUS, 1e-6f);
  EXPECT_NEAR(bottom.y, -0.04312f, 0.00002f);
  EXPECT_EQ(GrenadeModel::_profile_at(-1.0f), top) << "clamped";
  // The equator: the full radius at mid height.
  float widest = 0.0f;
  // About 190 samples. They may miss the widest point itself, but the radius hardly changes near
  // it, so the tolerance can stay small.
  for (float s = 0.0f; s < GrenadeModel::_profile_length(); s += 0.0005f)
    widest = std::max(widest, GrenadeModel::_profile_at(s).x);
  EXPECT_NEAR(widest, GrenadeModel::RADIUS, 2e-6f);

  const std::vector<float> e = GrenadeModel::_row_edges();
  // Seven edges bound six rows of segments. At about 0.0139 each, the rows take 0.0834 of the
  // 0.0948 length, which leaves about 0.0114 for the two bands together.
  ASSERT_EQ(e.size(), 7u);
  EXPECT_FLOAT_EQ(e.front(), GrenadeModel::TOP_BAND);
  EXPECT_NEAR(e.back(), GrenadeModel::_profile_length() - GrenadeModel::BOTTOM_BAND, 1e-6f);
  EXPECT_NEAR(e[1] - e[0], 0.0139f, 0.0001f);
}

TEST_F(GrenadeModelTest, GroovesRunAlongTheRowEdgesAndBetweenTheSectors) {
  const std::vector<float> e = GrenadeModel::_row_edges();
  // r is the body's radius at mid_row and is passed for every case, including those at another s.
  const float mid_row = (e[2] + e[3]) / 2.0f, r = GrenadeModel::_profile_at(mid_row).x;
  // Vertical grooves lie 45° apart, starting at 22.5°, so angle 0 is the middle of a segment.
  const float groove_theta = eng::deg_to_rad(22.5f), segment_theta = 0.0f;
  struct Case {
    const char* where;
    float theta, s, expected;
  };
  // 1 means the full depth of a groove and 0 the untouched surface. A horizontal groove is flat
  // near its centre line and has faded out at one half width. Vertical grooves don't run into the
  // bands: at e[0] - 0.003 the value is already 0.
  const Case cases[] = {
      {"on a horizontal groove", segment_theta, e[3], 1.0f},
      {"beside it, within 0.3 half widths", segment_theta, e[3] + 0.0005f, 1.0f},
      {"a half width away", segment_theta, e[3] + GrenadeModel::GROOVE_HALF_WIDTH, 0.0f},
      {"on a vertical groove", groove_theta, mid_row, 1.0f},
      {"in a segment's middle", segment_theta, mid_row, 0.0f},
      {"on the next vertical groove", groove_theta + eng::deg_to_rad(45.0f), mid_row, 1.0f},
      {"a vertical groove in the top band", groove_theta, e[0] - 0.003f, 0.0f},
      {"the first row", groove_theta, 0.0f, 0.0f},
      {"the last row", groove_theta, GrenadeModel::_profile_length(), 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(GrenadeModel::_groove(c.theta, c.s, r), c.expected, 1e-5f) << c.where;
}

// Positions rounded to a tenth of a micron, so that cap copies meet the body's rows.
using Key = std::tuple<long, long, long>;
// Positions are in metres, so a height of 0.04136 becomes 413600. Points on either side of a
// rounding limit still get different keys, so cap vertices must practically coincide with the rows
// they close.
Key key_of(const Vector3& p) {
  return {std::lround(p.x * 1e7f), std::lround(p.y * 1e7f), std::lround(p.z * 1e7f)};
}

TEST_F(GrenadeModelTest, TheBodyIsOneClosedOutwardSurfaceWithFlatCaps) {
  const eng::Ref<eng::Mesh> body = GrenadeModel::mesh("body");
  ASSERT_EQ(body->get_surface_count(), 1);
  const eng::SurfaceArrays& a = body->surface_get_arrays(0);
  // The grid has 97 rows of 160 vertices, 15520 in all. The remaining 322 are two caps of 161, a
  // rim of 160 and a centre each. The triangles add up the same way: 96 × 160 × 2 = 30720 for the
  // grid plus 160 for each cap. The columns wrap round without a duplicated seam.
  EXPECT_EQ(a.vertex_count(), 15842u);
  EXPECT_EQ(a.indices.size() / 3, 31040u);
  EXPECT_EQ(a.colors.size(), a.vertex_count());
  EXPECT_EQ(a.normals.size(), a.vertex_count());

  // Every edge is met once in each direction (closed and consistently wound), and the signed
  // volume is positive (wound outward) and about that of the egg.
  std::map<std::pair<Key, Key>, int> edges;
  double volume = 0.0;
  for (std::size_t t = 0; t < a.indices.size(); t += 3) {
    const Vector3 p[3] = {a.positions[a.indices[t]], a.positions[a.indices[t + 1]],
                          a.positions[a.indices[t + 2]]};
    // Adds the signed volume of the tetrahedron between the origin and the triangle. Over a closed
    // surface the parts outside cancel, and inward winding would make the sum negative.
    volume += glm::dot(p[0], glm::cross(p[1], p[2])) / 6.0;
    for (int k = 0; k < 3; ++k) {
      const Key from = key_of(p[k]), to = key_of(p[(k + 1) % 3]);
      // An edge whose ends round to the same key has no direction and would otherwise be reported
      // as open.
      if (from != to) ++edges[{from, to}];
    }
  }
  int open = 0;
  for (const auto& [edge, count] : edges) {
    const auto back = edges.find({edge.second, edge.first});
    if (count != 1 || back == edges.end() || back->second != 1) ++open;
  }
  EXPECT_EQ(open, 0);
  // The limits are 110 and 160 cubic centimetres.
  EXPECT_GT(volume, 1.1e-4);
  EXPECT_LT(volume, 1.6e-4);

  // The first and last grid rows lie on circles at one height: the caps are flat.
  constexpr int COLUMNS = 160, ROWS = 97;
  // A grid vertex has the index row × COLUMNS + column, and the height of column 0 serves as the
  // reference for its whole row.
  for (const auto& [row, radius] :
       {std::pair{0, GrenadeModel::NECK_RADIUS}, std::pair{ROWS - 1, GrenadeModel::BASE_RADIUS}}) {
    SCOPED_TRACE(row);
    const float y = a.positions[row * COLUMNS].y;
    for (int c = 0; c < COLUMNS; ++c) {
      const Vector3& p = a.positions[row * COLUMNS + c];
      EXPECT_NEAR(std::hypot(p.x, p.z), radius, 1e-6f);
      EXPECT_FLOAT_EQ(p.y, y);
    }
  }
  // The caps' normals point straight down (bottom, first) and up (top).
  EXPECT_EQ(a.normals[ROWS * COLUMNS], eng::VECTOR3_DOWN);
  // The top cap comes last in the arrays, so its normals are at the end.
  EXPECT_EQ(a.normals.back(), eng::VECTOR3_UP);
}

TEST_F(GrenadeModelTest, GroovesAreCutInAndPaintedDarkBetweenWornEdges) {
  const eng::SurfaceArrays& a = GrenadeModel::mesh("body")->surface_get_arrays(0);
  constexpr int COLUMNS = 160;
  // Grid row 6 + 3 × 14 + 7 lies in the middle of the fourth row of segments; column 0 of a
  // sector sits on a vertical groove, column 10 in the segment's middle.
  const int row = 6 + 3 * 14 + 7;
  const Vector3 groove = a.positions[row * COLUMNS + 0];
  const Vector3 segment = a.positions[row * COLUMNS + 10];
  // The distance from the y axis, taken on one grid row, so the difference is how far the groove
  // is cut in.
  const float depth = std::hypot(segment.x, segment.z) - std::hypot(groove.x, groove.z);
  EXPECT_NEAR(depth, GrenadeModel::GROOVE_DEPTH, 0.0003f);

  // Compares the colour channels one by one and ignores alpha.
  auto near = [](const eng::Color& c, const eng::Color& to, float tolerance) {
    return std::abs(c.r - to.r) < tolerance && std::abs(c.g - to.g) < tolerance &&
           std::abs(c.b - to.b) < tolerance;
  };
  EXPECT_TRUE(near(a.colors[row * COLUMNS + 0], GrenadeModel::PAINT_DARK, 0.005f));
  // Raised segments: olive within ±10 %, and not all the same shade.
  float lowest = 1.0f, highest = 0.0f;
  // Eight sectors of 20 columns make up the 160, so sector 3 is sampled at column 70.
  for (int sector = 0; sector < 8; ++sector) {
    const eng::Color c = a.colors[row * COLUMNS + sector * 20 + 10];
    EXPECT_NEAR(c.g / GrenadeModel::PAINT.g, 1.0f, 0.1001f);
    // A constant ratio of red to green means that segments vary in brightness but not in hue.
    EXPECT_NEAR(c.r / c.g, GrenadeModel::PAINT.r / GrenadeModel::PAINT.g, 0.001f);
    lowest = std::min(lowest, c.g);
    highest = std::max(highest, c.g);
  }
  EXPECT_GT(highest - lowest, 0.005f);
  // The shoulders of the horizontal groove above are lighter than its bottom and than the
  // segment's middle: worn metal.
  bool worn = false;
  const eng::Color middle = a.colors[row * COLUMNS + 10];
  // Covers rows 48 to 54, from the horizontal groove at 6 + 3 × 14 = 48 to just above the
  // segment's middle. One clearly lighter row is enough.
  for (int r = row - 7; r < row; ++r)
    worn = worn || a.colors[r * COLUMNS + 10].r > middle.r + 0.03f;
  EXPECT_TRUE(worn);
  EXPECT_LT(a.colors[(row - 7) * COLUMNS + 10].r, middle.r) << "the groove's bottom is dark";
}

TEST_F(GrenadeModelTest, TheLeverLiesOverTheFuseAndOutsideTheBody) {
  const eng::SurfaceArrays& a = GrenadeModel::mesh("lever")->surface_get_arrays(0);
  // Both start outside the lever's extent, so the first vertex replaces them.
  float top = -1.0f, bottom = 1.0f;
  for (const Vector3& p : a.positions) {
    top = std::max(top, p.y);
    bottom = std::min(bottom, p.y);
    // Below the collar every point stands off the body's surface at its height.
    if (p.y < 0.04f) {
      // Solves the body's outline for the radius at this height, using the same power for radius
      // and height. Without the limit of 1, a point beyond the half height would give pow a
      // negative base and the result NaN.
      const float k = std::min(std::abs(p.y) / GrenadeModel::HALF_HEIGHT, 1.0f);
      const float body = GrenadeModel::RADIUS * std::pow(1.0f - std::pow(k, GrenadeModel::POWER),
                                                         1.0f / GrenadeModel::POWER);
      // Compares x alone, which is stricter than the distance from the axis, since an offset in z
      // could only add to that.
      EXPECT_GT(p.x, body) << "y " << p.y;
    }
    EXPECT_LT(std::abs(p.z), 0.0055f);
  }
  // The lower end is below y = 0, so the lever reaches past the body's widest part.
  EXPECT_GT(bottom, -0.0186f);
  EXPECT_LT(bottom, -0.0170f);
  EXPECT_GT(top, 0.0684f);
  EXPECT_LT(top, 0.0692f) << "just over the fuse head's top at 0.0674";
}

TEST_F(GrenadeModelTest, ThePinAndTheRingRestOnEachOther) {
  const eng::Transform3D pin = GrenadeModel::pin_rest();
  // The pin's mesh runs along its own y axis, 0.0145 to each side. In the model the ends are at z
  // 0.0172 and -0.0118, which is the full 0.029, so the pin points along z.
  const Vector3 end = pin.xform({0.0f, 0.0145f, 0.0f});
  const Vector3 start = pin.xform({0.0f, -0.0145f, 0.0f});
  EXPECT_NEAR(glm::distance(end, Vector3(0.0012f, 0.0626f, 0.0172f)), 0.0f, 1e-6f);
  EXPECT_NEAR(start.z, -0.0118f, 1e-6f);

  const eng::Transform3D ring = GrenadeModel::ring_rest();
  // The ring's centre circle: its top on the pin's end, its grip point the lowest point.
  const Vector3 top = ring.xform({0.0f, 0.0f, -0.0102f});
  EXPECT_NEAR(glm::distance(top, end), 0.0f, 1e-6f);
  const Vector3 grip = ring.xform(GrenadeModel::ring_grip_point());
  // Checks the circle every 10°. The small allowance covers rounding where a sample falls on the
  // grip point itself.
  for (int k = 0; k < 36; ++k) {
    const float a = static_cast<float>(eng::TAU) * k / 36.0f;
    EXPECT_GE(ring.xform(Vector3(std::sin(a), 0.0f, std::cos(a)) * 0.0102f).y, grip.y - 1e-6f);
  }
  // The ring's axis runs along the pin, tilted 18° about x.
  const Vector3 axis = glm::normalize(ring.basis * eng::VECTOR3_UP);
  // The sign is dropped because an axis pointing the other way describes the same ring. With x at
  // zero, the tilt is about x alone.
  EXPECT_NEAR(std::abs(axis.z), std::cos(eng::deg_to_rad(18.0f)), 1e-5f);
  EXPECT_NEAR(axis.x, 0.0f, 1e-6f);
}

}  // namespace
