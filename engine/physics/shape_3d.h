#pragma once
// Collision shape resources. A shape is shared (Ref<Shape3D>): several collision shape
// nodes, bodies in different spaces and queries may use one at the same time. Changing a
// parameter takes effect at once everywhere the shape is used.
//
// Sizes are full sizes, as the scenes give them: a box's size is its full extent, a
// capsule's height runs from the bottom of one cap to the top of the other.

#include "engine/core/math.h"
#include "engine/core/object.h"

#include <memory>
#include <vector>

namespace eng {

namespace physics_detail {
struct ShapeBackend;
}

class Shape3D : public Resource {
 public:
  enum class Type { BOX, SPHERE, CAPSULE, CYLINDER, CONVEX, CONCAVE };

  ~Shape3D() override;

  Type get_type() const { return type_; }

 protected:
  explicit Shape3D(Type type);
  // Parameters changed: every body and query using the shape sees the new one.
  void changed();

 private:
  friend struct physics_detail::ShapeBackend;
  const Type type_;
  std::unique_ptr<physics_detail::ShapeBackend> backend_;
};

class BoxShape3D final : public Shape3D {
 public:
  explicit BoxShape3D(const Vector3& size = {1.0f, 1.0f, 1.0f});
  const Vector3& get_size() const { return size_; }
  void set_size(const Vector3& size);

 private:
  Vector3 size_;
};

class SphereShape3D final : public Shape3D {
 public:
  explicit SphereShape3D(float radius = 0.5f);
  float get_radius() const { return radius_; }
  void set_radius(float radius);

 private:
  float radius_;
};

// Upright along y. A height below twice the radius collides as a sphere.
class CapsuleShape3D final : public Shape3D {
 public:
  explicit CapsuleShape3D(float radius = 0.5f, float height = 2.0f);
  float get_radius() const { return radius_; }
  float get_height() const { return height_; }
  void set_radius(float radius);
  void set_height(float height);

 private:
  float radius_;
  float height_;
};

// Upright along y.
class CylinderShape3D final : public Shape3D {
 public:
  explicit CylinderShape3D(float radius = 0.5f, float height = 2.0f);
  float get_radius() const { return radius_; }
  float get_height() const { return height_; }
  void set_radius(float radius);
  void set_height(float height);

 private:
  float radius_;
  float height_;
};

// The convex hull of a point cloud; an empty cloud collides with nothing.
class ConvexPolygonShape3D final : public Shape3D {
 public:
  explicit ConvexPolygonShape3D(std::vector<Vector3> points = {});
  const std::vector<Vector3>& get_points() const { return points_; }
  void set_points(std::vector<Vector3> points);

 private:
  std::vector<Vector3> points_;
};

// A triangle soup, three points per triangle. Both faces of every triangle collide and
// rays hit them from either side (map geometry is not closed or consistently wound).
// Usable on static and code-moved bodies; queries cannot use it as their own shape.
class ConcavePolygonShape3D final : public Shape3D {
 public:
  explicit ConcavePolygonShape3D(std::vector<Vector3> faces = {});
  const std::vector<Vector3>& get_faces() const { return faces_; }
  int get_triangle_count() const { return static_cast<int>(faces_.size() / 3); }
  // A trailing partial triangle is dropped.
  void set_faces(std::vector<Vector3> faces);

 private:
  std::vector<Vector3> faces_;
};

}  // namespace eng
