/*
 * Checks mesh geometry from its generation to its storage. The parameterised suite runs one set of
 * geometric rules over the primitive generators, and the remaining tests feed arrays into Mesh or
 * ImmediateMesh and read back surfaces, bounds and faces. Winding is the rule they share:
 * counter-clockwise triangles face the way their normals point. Surfaces are validated when added,
 * so a rejected one leaves the mesh as it was.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/scene3d/immediate_mesh.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/primitive_meshes.h"

namespace eng {
namespace {

// One row of the suite. The generator is stored as a callable, so it runs inside the test and not
// while the table is being built.
struct GeneratorCase {
  const char* name;
  std::function<SurfaceArrays()> make;
  Vector3 size;  // expected bounding box size
};

class GeneratorTest : public testing::TestWithParam<GeneratorCase> {};

TEST_P(GeneratorTest, ConsistentClosedWindingAndBounds) {
  const SurfaceArrays a = GetParam().make();
  // An empty string means valid. This and the size checks are assertions because the loops below
  // index the arrays without further checks.
  ASSERT_EQ(a.validate(PrimitiveType::Triangles), "");
  ASSERT_FALSE(a.indices.empty());
  ASSERT_EQ(a.normals.size(), a.positions.size());
  ASSERT_EQ(a.tangents.size(), a.positions.size());
  for (size_t i = 0; i < a.normals.size(); ++i) {
    EXPECT_NEAR(glm::length(a.normals[i]), 1.0f, 1e-4f);
    EXPECT_NEAR(glm::dot(Vector3(a.tangents[i]), a.normals[i]), 0.0f, 1e-3f);
  }
  // Front faces are counter-clockwise seen from the side the normals point to.
  for (size_t t = 0; t < a.indices.size(); t += 3) {
    const Vector3 &p0 = a.positions[a.indices[t]], &p1 = a.positions[a.indices[t + 1]],
                  &p2 = a.positions[a.indices[t + 2]];
    // For corners (0,0,0), (1,0,0), (0,1,0) the cross product is (0,0,1), towards a viewer who
    // sees them counter-clockwise. A triangle without area gives zero and fails the strict
    // comparison, which covers collapsed triangles at poles and cone tips.
    const Vector3 face = glm::cross(p1 - p0, p2 - p0);
    const Vector3 n =
        a.normals[a.indices[t]] + a.normals[a.indices[t + 1]] + a.normals[a.indices[t + 2]];
    ASSERT_GT(glm::dot(face, n), 0.0f) << GetParam().name << " triangle " << t / 3;
  }
  const AABB box = a.compute_aabb();
  EXPECT_TRUE(is_equal_approx(box.size, GetParam().size, 1e-3)) << GetParam().name;
  EXPECT_TRUE(is_equal_approx(box.get_center(), Vector3(0.0f), 1e-3)) << GetParam().name;
}

// Sizes follow from the arguments: a torus with radii 0.5 and 1.0 is 2 wide, and its tube is 1.0 -
// 0.5 = 0.5 high. The segment counts around the axis are multiples of four, so a ring with a
// vertex on x also has one on z; with six segments it would reach only 0.866 of the radius there.
INSTANTIATE_TEST_SUITE_P(
    Primitives, GeneratorTest,
    testing::Values(
        GeneratorCase{"box",
                      [] {
                        return box_arrays({1, 2, 3});
                      },
                      {1, 2, 3}},
        GeneratorCase{"plane",
                      [] {
                        return plane_arrays({2, 2}, 3, 1);
                      },
                      {2, 0, 2}},
        GeneratorCase{"quad",
                      [] {
                        return quad_arrays({0.035f, 0.34f});
                      },
                      {0.035f, 0.34f, 0}},
        GeneratorCase{"sphere", [] { return sphere_arrays(0.5f, 1.0f, 32, 16); }, {1, 1, 1}},
        GeneratorCase{
            "capsule", [] { return capsule_arrays(0.3f, 1.8f, 16, 4); }, {0.6f, 1.8f, 0.6f}},
        GeneratorCase{
            "cylinder", [] { return cylinder_arrays(0.2f, 0.2f, 1.0f, 24, 1); }, {0.4f, 1, 0.4f}},
        GeneratorCase{"cone", [] { return cylinder_arrays(0.0f, 0.5f, 2.0f, 24, 1); }, {1, 2, 1}},
        GeneratorCase{"torus", [] { return torus_arrays(0.5f, 1.0f, 40, 12); }, {2, 0.5f, 2}}),
    [](const testing::TestParamInfo<GeneratorCase>& info) { return std::string(info.param.name); });

TEST(MeshTest, QuadFacesPlusZAndPlaneFacesUp) {
  EXPECT_EQ(quad_arrays().normals[0], Vector3(0, 0, 1));
  EXPECT_EQ(plane_arrays().normals[0], Vector3(0, 1, 0));
}

TEST(MeshTest, RejectsInconsistentArrays) {
  struct Case {
    const char* what;
    std::function<void(SurfaceArrays&)> spoil;
  };
  // Each entry breaks one rule: one normal too few, one uv too many, an index past the last
  // vertex, an index count not divisible by three, and bones without matching weights.
  const Case cases[] = {
      {"normals", [](SurfaceArrays& a) { a.normals.pop_back(); }},
      {"uvs", [](SurfaceArrays& a) { a.uvs.push_back({}); }},
      {"index", [](SurfaceArrays& a) { a.indices[0] = 9999; }},
      {"triangle count", [](SurfaceArrays& a) { a.indices.pop_back(); }},
      {"weights", [](SurfaceArrays& a) { a.bones.assign(a.positions.size() * 4, 0); }},
  };
  for (const Case& c : cases) {
    // A fresh box per case keeps one defect from hiding another.
    SurfaceArrays a = box_arrays();
    c.spoil(a);
    Mesh mesh;
    EXPECT_EQ(mesh.add_surface(PrimitiveType::Triangles, a), -1) << c.what;
    EXPECT_EQ(mesh.get_surface_count(), 0);
  }
}

TEST(MeshTest, SurfacesAabbFacesAndMaterials) {
  auto material = std::make_shared<StandardMaterial3D>();
  Mesh mesh;
  SurfaceArrays moved = box_arrays({1, 1, 1});
  for (Vector3& p : moved.positions) p += Vector3(3, 0, 0);
  ASSERT_EQ(mesh.add_surface(PrimitiveType::Triangles, box_arrays({1, 1, 1}), material, "a"), 0);
  ASSERT_EQ(mesh.add_surface(PrimitiveType::Triangles, moved, nullptr, "b"), 1);
  EXPECT_EQ(mesh.get_aabb().position, Vector3(-0.5f, -0.5f, -0.5f));
  // The first box spans -0.5 to 0.5 on x and the moved one 2.5 to 3.5, so the union is 3.5 + 0.5 =
  // 4 wide.
  EXPECT_EQ(mesh.get_aabb().size, Vector3(4.0f, 1.0f, 1.0f));
  // A box has 6 sides of 2 triangles, which makes 36 corners once the indices are expanded.
  EXPECT_EQ(mesh.get_faces().size(), 2u * 36u);
  EXPECT_EQ(mesh.surface_get_material(0), material);
  // An index past the last surface yields null.
  EXPECT_EQ(mesh.surface_get_material(7), nullptr);
  EXPECT_EQ(mesh.surface_get_name(1), "b");

  // A custom box replaces the computed one, even though the surfaces haven't changed.
  mesh.set_custom_aabb(AABB({-9, -9, -9}, {18, 18, 18}));
  EXPECT_EQ(mesh.get_aabb().size.x, 18.0f);

  const uint64_t version = mesh.get_version();
  Ref<Mesh> copy = mesh.duplicate();
  EXPECT_NE(copy->get_instance_id(), mesh.get_instance_id());
  EXPECT_EQ(copy->get_surface_count(), 2);
  mesh.clear_surfaces();
  EXPECT_GT(mesh.get_version(), version);
  // The copy keeps its own surface list, so clearing the source doesn't empty it.
  EXPECT_EQ(copy->get_surface_count(), 2);
}

TEST(MeshTest, TriangleStripFacesKeepWinding) {
  SurfaceArrays a;
  // Taken in plain order, the second triangle (1,0), (0,1), (1,1) has a cross product of z = -1.
  // Strips alternate their winding, so get_faces has to swap two corners of every other triangle.
  a.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  Mesh mesh;
  ASSERT_EQ(mesh.add_surface(PrimitiveType::TriangleStrip, a), 0);
  const std::vector<Vector3> faces = mesh.get_faces();
  ASSERT_EQ(faces.size(), 6u);
  for (size_t t = 0; t < faces.size(); t += 3)
    EXPECT_GT(glm::cross(faces[t + 1] - faces[t], faces[t + 2] - faces[t]).z, 0.0f);
}

TEST(MeshTest, ImmediateMeshBackFillsAttributesAndDropsEmptySurfaces) {
  ImmediateMesh mesh;
  mesh.surface_begin(PrimitiveType::TriangleStrip);
  // Added before a colour or uv is set. Once later vertices bring them, the first must be filled
  // in too, or the arrays would differ in length from the positions.
  mesh.surface_add_vertex({0, 0, 0});
  mesh.surface_set_color(Color(1, 0, 0, 0.5f));
  mesh.surface_set_uv({1, 0});
  mesh.surface_add_vertex({1, 0, 0});
  mesh.surface_add_vertex({0, 1, 0});
  mesh.surface_end();
  mesh.surface_begin(PrimitiveType::Triangles);
  mesh.surface_end();
  ASSERT_EQ(mesh.get_surface_count(), 1);
  const SurfaceArrays& a = mesh.surface_get_arrays(0);
  EXPECT_EQ(a.positions.size(), 3u);
  ASSERT_EQ(a.colors.size(), 3u);
  EXPECT_EQ(a.colors[0], Color(1, 0, 0, 0.5f));
  EXPECT_EQ(a.uvs.size(), 3u);
  // An attribute that was never set stays absent and isn't filled with defaults.
  EXPECT_TRUE(a.normals.empty());

  mesh.clear_surfaces();
  EXPECT_EQ(mesh.get_surface_count(), 0);
}

TEST(MeshTest, GeneratedNormalsFollowWinding) {
  SurfaceArrays a;
  // The edges (1,0,0) and (0,0,-1) have the cross product (0,1,0), so this triangle faces up.
  a.positions = {{0, 0, 0}, {1, 0, 0}, {0, 0, -1}};
  a.indices = {0, 1, 2};
  const std::vector<Vector3> normals = generate_normals(a);
  for (const Vector3& n : normals) EXPECT_TRUE(is_equal_approx(n, Vector3(0, 1, 0)));
}

}  // namespace
}  // namespace eng
