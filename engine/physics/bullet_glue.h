#pragma once
// Private to engine/physics: the Bullet side of shapes and the conversions.

#include "engine/core/math.h"
#include "engine/physics/shape_3d.h"

#include <btBulletCollisionCommon.h>

#include <memory>
#include <vector>

namespace eng::physics_detail {

static_assert(sizeof(Vector3) == 3 * sizeof(float), "Vector3 must be packed for the mesh arrays");

inline btVector3 to_bt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Vector3 from_bt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Scale is dropped: Bullet transforms are rigid.
inline btTransform to_bt(const Transform3D& t) {
  const Basis b = orthonormalized(t.basis);
  // glm is column-major (b[column][row]); btMatrix3x3 takes rows.
  const btMatrix3x3 m(b[0][0], b[1][0], b[2][0],  //
                      b[0][1], b[1][1], b[2][1],  //
                      b[0][2], b[1][2], b[2][2]);
  return btTransform(m, to_bt(t.origin));
}

inline Transform3D from_bt(const btTransform& t) {
  const btMatrix3x3& m = t.getBasis();
  Basis b;
  for (int column = 0; column < 3; ++column)
    for (int row = 0; row < 3; ++row) b[column][row] = m[row][column];
  return {b, from_bt(t.getOrigin())};
}

// A collision object that uses a shape; told when the shape is rebuilt.
class ShapeUser {
 public:
  virtual void shape_rebuilt() = 0;

 protected:
  ~ShapeUser() = default;
};

struct ShapeBackend {
  // The Bullet shape, built on first use; null for a shape that collides with nothing (an
  // empty hull or mesh).
  static btCollisionShape* get(const Shape3D& shape);
  static void add_user(const Shape3D& shape, ShapeUser* user);
  static void remove_user(const Shape3D& shape, ShapeUser* user);
  // Parameters changed: rebuild and tell the users.
  static void rebuild(Shape3D& shape);

  std::unique_ptr<btCollisionShape> bt;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;  // the triangles a concave BVH indexes
  std::vector<int> indices;
  bool built = false;
  std::vector<ShapeUser*> users;
};

}  // namespace eng::physics_detail
