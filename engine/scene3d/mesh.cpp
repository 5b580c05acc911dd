/*
 * Stores surfaces, each with a box computed when its arrays come in, and derives bounds,
 * triangles, normals and tangents. Arrays enter through add_surface or surface_update_arrays,
 * which both run validate first; get_faces relies on that and does not check indices itself. The
 * two generators take loose arrays and do no such check. Tangents build on normals, so normals
 * have to be filled in first.
 */
#include "engine/scene3d/mesh.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/scene3d/material.h"

namespace eng {

std::string SurfaceArrays::validate(PrimitiveType primitive) const {
  const size_t n = positions.size();
  // An empty array means the attribute is absent, which is valid.
  auto sized = [n](size_t count) { return count == 0 || count == n; };
  if (!sized(normals.size())) return "normals do not match the vertex count";
  if (!sized(tangents.size())) return "tangents do not match the vertex count";
  if (!sized(colors.size())) return "colours do not match the vertex count";
  if (!sized(uvs.size())) return "uvs do not match the vertex count";
  if (!sized(uv2s.size())) return "uv2s do not match the vertex count";
  if (bones_per_vertex != 4 && bones_per_vertex != 8) return "bones per vertex must be 4 or 8";
  if (bones.size() != weights.size()) return "bone and weight arrays differ in length";
  // With 3 vertices and 4 bones per vertex, bones and weights need 12 entries each.
  if (!bones.empty() && bones.size() != n * static_cast<size_t>(bones_per_vertex))
    return "bone arrays do not match the vertex count";
  for (int32_t index : indices)
    if (index < 0 || static_cast<size_t>(index) >= n) return "index out of range";
  // Counts indices when there are any, so 4 vertices with 6 indices pass as a triangle list.
  // Points and strips have no count rule.
  const size_t count = element_count();
  if (primitive == PrimitiveType::Triangles && count % 3 != 0)
    return "triangle list not a multiple of 3";
  if (primitive == PrimitiveType::Lines && count % 2 != 0) return "line list not a multiple of 2";
  return {};
}

// Covers every position, including those no index refers to.
AABB SurfaceArrays::compute_aabb() const {
  if (positions.empty()) return {};
  Vector3 lo = positions[0], hi = positions[0];
  for (const Vector3& p : positions) {
    lo = glm::min(lo, p);
    hi = glm::max(hi, p);
  }
  return AABB(lo, hi - lo);
}

int Mesh::add_surface(PrimitiveType primitive, SurfaceArrays arrays, Ref<Material> material,
                      std::string name) {
  const std::string problem = arrays.validate(primitive);
  if (!problem.empty()) {
    log_error("Mesh '" + resource_name + "': surface rejected: " + problem);
    return -1;
  }
  MeshSurface surface;
  surface.primitive = primitive;
  // The box has to be computed before the arrays are moved away.
  surface.aabb = arrays.compute_aabb();
  surface.arrays = std::move(arrays);
  surface.material = std::move(material);
  surface.name = std::move(name);
  surfaces_.push_back(std::move(surface));
  ++version_;
  return get_surface_count() - 1;
}

// Materials and names go with the surfaces; a custom box stays in force.
void Mesh::clear_surfaces() {
  surfaces_.clear();
  ++version_;
}

// Primitive, material and name are kept. A rejected update leaves the old arrays, box and version
// untouched.
bool Mesh::surface_update_arrays(int surface, SurfaceArrays arrays) {
  if (surface < 0 || surface >= get_surface_count()) return false;
  MeshSurface& s = surfaces_[surface];
  const std::string problem = arrays.validate(s.primitive);
  if (!problem.empty()) {
    log_error("Mesh '" + resource_name + "': surface update rejected: " + problem);
    return false;
  }
  s.aabb = arrays.compute_aabb();
  s.arrays = std::move(arrays);
  ++version_;
  return true;
}

Ref<Material> Mesh::surface_get_material(int surface) const {
  // A bad index gives null here, while the getters built on at() throw.
  if (surface < 0 || surface >= get_surface_count()) return nullptr;
  return surfaces_[surface].material;
}

void Mesh::surface_set_material(int surface, Ref<Material> material) {
  if (surface < 0 || surface >= get_surface_count()) return;
  // No version bump: the version follows the arrays, so a new material does not make an uploaded
  // copy stale.
  surfaces_[surface].material = std::move(material);
}

void Mesh::surface_set_name(int surface, std::string name) {
  if (surface < 0 || surface >= get_surface_count()) return;
  surfaces_[surface].name = std::move(name);
}

bool Mesh::is_skinned() const {
  for (const MeshSurface& s : surfaces_)
    if (!s.arrays.bones.empty()) return true;
  return false;
}

AABB Mesh::get_aabb() const {
  // One non-zero size component is enough for the custom box to win; a box of zero size counts as
  // not set.
  if (custom_aabb_.size != Vector3(0.0f)) return custom_aabb_;
  bool first = true;
  AABB box;
  for (const MeshSurface& s : surfaces_) {
    if (s.arrays.positions.empty()) continue;
    // The first filled surface replaces the default box instead of merging with it, so the default
    // adds nothing to the union.
    box = first ? s.aabb : box.merge(s.aabb);
    first = false;
  }
  return box;
}

std::vector<Vector3> Mesh::get_faces() const {
  std::vector<Vector3> faces;
  for (const MeshSurface& s : surfaces_) {
    const SurfaceArrays& a = s.arrays;
    auto vertex = [&a](size_t i) {
      return a.positions[a.indices.empty() ? i : static_cast<size_t>(a.indices[i])];
    };
    const size_t count = a.element_count();
    if (s.primitive == PrimitiveType::Triangles) {
      // Written as i + 2 < count because count - 2 would wrap around for an unsigned count below
      // 2.
      for (size_t i = 0; i + 2 < count; i += 3) {
        faces.push_back(vertex(i));
        faces.push_back(vertex(i + 1));
        faces.push_back(vertex(i + 2));
      }
    } else if (s.primitive == PrimitiveType::TriangleStrip) {
      // Each element after the second closes a triangle: 0 1 2 3 gives (0, 1, 2) and (1, 3, 2).
      for (size_t i = 0; i + 2 < count; ++i) {
        const bool odd = i % 2 == 1;  // every other strip triangle flips to keep the winding
        faces.push_back(vertex(i));
        faces.push_back(vertex(odd ? i + 2 : i + 1));
        faces.push_back(vertex(odd ? i + 1 : i + 2));
      }
    }
  }
  return faces;
}

Ref<Mesh> Mesh::duplicate() const {
  // The copy is a plain Mesh even when this is a derived type, and its version starts again at 1,
  // so versions cannot be compared between meshes.
  auto copy = std::make_shared<Mesh>();
  copy->resource_name = resource_name;
  copy->surfaces_ = surfaces_;
  copy->custom_aabb_ = custom_aabb_;
  return copy;
}

namespace {

// Reads the elements as a triangle list, since no primitive is passed in; a strip would be split
// into wrong triples. fn receives indices into the vertex arrays.
template <class Fn>
void for_each_triangle(const SurfaceArrays& a, Fn&& fn) {
  const size_t count = a.element_count();
  auto at = [&a](size_t i) { return a.indices.empty() ? i : static_cast<size_t>(a.indices[i]); };
  for (size_t i = 0; i + 2 < count; i += 3) fn(at(i), at(i + 1), at(i + 2));
}

}  // namespace

std::vector<Vector3> generate_normals(const SurfaceArrays& a) {
  std::vector<Vector3> normals(a.positions.size(), Vector3(0.0f));
  for_each_triangle(a, [&](size_t i0, size_t i1, size_t i2) {
    // The cross product's length is twice the triangle's area, so summing it unnormalised gives
    // larger triangles more weight. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), toward the
    // side that sees them counter-clockwise.
    const Vector3 n =
        glm::cross(a.positions[i1] - a.positions[i0], a.positions[i2] - a.positions[i0]);
    normals[i0] += n;
    normals[i1] += n;
    normals[i2] += n;
  });
  for (Vector3& n : normals) {
    const float len = glm::length(n);
    // Vertices with no triangle, or only zero-area ones, get an up vector; dividing by their zero
    // length would give NaN.
    n = len > 1e-12f ? n / len : Vector3(0.0f, 1.0f, 0.0f);
  }
  return normals;
}

std::vector<Vector4> generate_tangents(const SurfaceArrays& a) {
  const size_t n = a.positions.size();
  std::vector<Vector3> tan(n, Vector3(0.0f)), bit(n, Vector3(0.0f));
  // Without matching uvs the sums stay zero, and each vertex takes the perpendicular fallback
  // below with sign +1.
  if (a.uvs.size() == n) {
    for_each_triangle(a, [&](size_t i0, size_t i1, size_t i2) {
      const Vector3 e1 = a.positions[i1] - a.positions[i0], e2 = a.positions[i2] - a.positions[i0];
      const Vector2 d1 = a.uvs[i1] - a.uvs[i0], d2 = a.uvs[i2] - a.uvs[i0];
      // Solves e1 = d1.x * t + d1.y * b and e2 = d2.x * t + d2.y * b for t and b. A determinant
      // near zero means the uvs span no area, so the triangle is skipped.
      const float det = d1.x * d2.y - d2.x * d1.y;
      if (std::abs(det) < 1e-12f) return;
      const float r = 1.0f / det;
      const Vector3 t = (e1 * d2.y - e2 * d1.y) * r;
      const Vector3 b = (e2 * d1.x - e1 * d2.x) * r;
      for (size_t i : {i0, i1, i2}) {
        tan[i] += t;
        bit[i] += b;
      }
    });
  }
  std::vector<Vector4> out(n);
  for (size_t i = 0; i < n; ++i) {
    const Vector3 normal = a.normals.size() == n ? a.normals[i] : Vector3(0.0f, 1.0f, 0.0f);
    // Removes the part along the normal so the tangent lies in the surface; this holds only for
    // unit-length normals.
    Vector3 t = tan[i] - normal * glm::dot(normal, tan[i]);
    // The fallback switches axis near vertical normals, where a cross product with the y axis
    // would shrink to zero and break the normalize.
    if (glm::dot(t, t) < 1e-12f) {
      // No usable uv gradient: any vector perpendicular to the normal will do.
      t = glm::cross(normal, std::abs(normal.y) < 0.99f ? Vector3(0, 1, 0) : Vector3(1, 0, 0));
    }
    t = glm::normalize(t);
    // Mirrored uvs give -1: with normal (0,0,1), tangent (-1,0,0) and bitangent (0,1,0), the cross
    // product is (0,-1,0) and the dot product -1.
    const float sign = glm::dot(glm::cross(normal, t), bit[i]) < 0.0f ? -1.0f : 1.0f;
    out[i] = Vector4(t, sign);
  }
  return out;
}

}  // namespace eng
