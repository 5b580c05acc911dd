#pragma once
// Meshes keep their vertex arrays on the CPU: gameplay code reads triangles back
// (collision faces, muzzle points, splitting surfaces), and a backend uploads them lazily.
//
// Winding: a triangle's front face is the one seen counter-clockwise; normals point out
// of the front face. The generators follow this rule.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace eng {

class Material;

enum class PrimitiveType { Points, Lines, LineStrip, Triangles, TriangleStrip };

/// One surface's vertex data. Every non-empty per-vertex array has as many entries as
/// `positions` (bones and weights: `bones_per_vertex` entries per vertex).
struct SurfaceArrays {
  std::vector<Vector3> positions;
  std::vector<Vector3> normals;
  std::vector<Vector4> tangents;  // xyz tangent, w = bitangent sign
  std::vector<Color> colors;
  std::vector<Vector2> uvs;
  std::vector<Vector2> uv2s;
  std::vector<int32_t> bones;
  std::vector<float> weights;
  std::vector<int32_t> indices;  // empty: draw the vertices in order
  int bones_per_vertex = 4;      // 4, or 8 for the eight-weights format

  size_t vertex_count() const { return positions.size(); }
  /// Index count when indexed, else vertex count.
  size_t element_count() const { return indices.empty() ? positions.size() : indices.size(); }
  /// Empty when the arrays are consistent, else why they are not.
  std::string validate(PrimitiveType primitive) const;
  AABB compute_aabb() const;
};

struct MeshSurface {
  PrimitiveType primitive = PrimitiveType::Triangles;
  SurfaceArrays arrays;
  Ref<Material> material;
  std::string name;
  AABB aabb;
};

class Mesh : public Resource {
 public:
  /// Adds a surface; returns its index, or -1 (with an error logged) when the arrays are
  /// inconsistent.
  int add_surface(PrimitiveType primitive, SurfaceArrays arrays, Ref<Material> material = nullptr,
                  std::string name = {});
  void clear_surfaces();
  /// Replaces the arrays of an existing surface (same checks as add_surface).
  bool surface_update_arrays(int surface, SurfaceArrays arrays);

  int get_surface_count() const { return static_cast<int>(surfaces_.size()); }
  const MeshSurface& get_surface(int surface) const { return surfaces_.at(surface); }
  const SurfaceArrays& surface_get_arrays(int surface) const {
    return surfaces_.at(surface).arrays;
  }
  PrimitiveType surface_get_primitive_type(int surface) const {
    return surfaces_.at(surface).primitive;
  }
  Ref<Material> surface_get_material(int surface) const;
  void surface_set_material(int surface, Ref<Material> material);
  const std::string& surface_get_name(int surface) const { return surfaces_.at(surface).name; }
  void surface_set_name(int surface, std::string name);
  int get_blend_shape_count() const { return 0; }
  bool is_skinned() const;

  /// Union of the surfaces' boxes, or the custom box when one is set.
  AABB get_aabb() const;
  void set_custom_aabb(const AABB& aabb) { custom_aabb_ = aabb; }
  const AABB& get_custom_aabb() const { return custom_aabb_; }

  /// Triangle corners (three per triangle) of every triangle surface, in mesh space.
  std::vector<Vector3> get_faces() const;

  /// Grows on every change of the arrays, so an uploaded copy knows when it is stale.
  uint64_t get_version() const { return version_; }

  /// Shallow copy: same arrays and materials, a new identity.
  Ref<Mesh> duplicate() const;

 private:
  std::vector<MeshSurface> surfaces_;
  AABB custom_aabb_;
  uint64_t version_ = 1;
};

/// Smooth per-vertex normals from the triangles (area weighted).
std::vector<Vector3> generate_normals(const SurfaceArrays& arrays);
/// Tangents from positions, normals and uvs (needed by normal maps).
std::vector<Vector4> generate_tangents(const SurfaceArrays& arrays);

}  // namespace eng
