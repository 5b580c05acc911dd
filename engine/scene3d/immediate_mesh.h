#pragma once
// A mesh built vertex by vertex, typically cleared and rebuilt every frame (trails).

#include "engine/scene3d/mesh.h"

namespace eng {

class ImmediateMesh : public Mesh {
 public:
  void surface_begin(PrimitiveType primitive, Ref<Material> material = nullptr);
  // Attributes for the next vertex; each applies to every following vertex until changed.
  void surface_set_normal(const Vector3& normal);
  void surface_set_tangent(const Vector4& tangent);
  void surface_set_color(const Color& color);
  void surface_set_uv(const Vector2& uv);
  void surface_add_vertex(const Vector3& position);
  /// Closes the surface; an empty surface is dropped.
  void surface_end();

 private:
  bool building_ = false;
  PrimitiveType primitive_ = PrimitiveType::Triangles;
  Ref<Material> material_;
  SurfaceArrays pending_;
  // Which attributes were set at least once; unset ones stay out of the arrays.
  bool has_normal_ = false, has_tangent_ = false, has_color_ = false, has_uv_ = false;
  Vector3 normal_{0, 1, 0};
  Vector4 tangent_{1, 0, 0, 1};
  Color color_{1, 1, 1, 1};
  Vector2 uv_{0, 0};
};

}  // namespace eng
