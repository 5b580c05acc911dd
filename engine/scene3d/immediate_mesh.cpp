/*
 * Collects one surface at a time into pending arrays and, when it is closed, hands them to
 * add_surface, which checks them before the mesh takes them in.
 */
#include "engine/scene3d/immediate_mesh.h"

#include "engine/core/log.h"

namespace eng {

void ImmediateMesh::surface_begin(PrimitiveType primitive, Ref<Material> material) {
  if (building_) log_error("ImmediateMesh: surface_begin without surface_end");
  building_ = true;
  primitive_ = primitive;
  material_ = std::move(material);
  pending_ = {};
  // Only the flags reset; the values carry over but stay unused until set again, so an attribute
  // set before surface_begin does not reach the surface.
  has_normal_ = has_tangent_ = has_color_ = has_uv_ = false;
}

void ImmediateMesh::surface_set_normal(const Vector3& normal) {
  normal_ = normal;
  has_normal_ = true;
}

void ImmediateMesh::surface_set_tangent(const Vector4& tangent) {
  tangent_ = tangent;
  has_tangent_ = true;
}

void ImmediateMesh::surface_set_color(const Color& color) {
  color_ = color;
  has_color_ = true;
}

void ImmediateMesh::surface_set_uv(const Vector2& uv) {
  uv_ = uv;
  has_uv_ = true;
}

void ImmediateMesh::surface_add_vertex(const Vector3& position) {
  if (!building_) {
    log_error("ImmediateMesh: surface_add_vertex outside surface_begin/surface_end");
    return;
  }
  // An attribute first set after some vertices back-fills them with its current value.
  const size_t n = pending_.positions.size();
  // n counts the vertices before this one, so positions must grow last. With two vertices stored
  // and a colour first set now, colors fills to 2 entries, then gains the third.
  auto put = [n](auto& array, bool used, const auto& value) {
    if (!used) return;
    if (array.size() < n) array.resize(n, value);
    array.push_back(value);
  };
  put(pending_.normals, has_normal_, normal_);
  put(pending_.tangents, has_tangent_, tangent_);
  put(pending_.colors, has_color_, color_);
  put(pending_.uvs, has_uv_, uv_);
  pending_.positions.push_back(position);
}

void ImmediateMesh::surface_end() {
  if (!building_) return;
  building_ = false;
  if (pending_.positions.empty()) return;
  // The checks can still reject the surface, such as 4 vertices for Triangles; that is logged and
  // the vertices are dropped.
  add_surface(primitive_, std::move(pending_), std::move(material_));
  pending_ = {};
}

}  // namespace eng
