/*
 * Turns shape resources into Bullet collision shapes on first use and swaps them when a parameter
 * changes. A setter stores its new value and calls changed(), which rebuilds the Bullet shape if
 * one was built; otherwise the next get() builds it from the current values. During a rebuild the
 * old Bullet objects outlive the calls to shape_rebuilt(), so registered users can let go of them.
 * The backend owns the Bullet shape, and a pointer from get() is good until the next rebuild.
 */
#include "engine/physics/shape_3d.h"

#include "engine/physics/bullet_glue.h"

#include <BulletCollision/CollisionShapes/btConvexHullShape.h>

#include <algorithm>

namespace eng {

namespace {

// Bullet rounds convex shapes by a margin (0.04 m by default, more than a grenade's
// radius). Boxes and cylinders keep their outer size and only get rounded edges; hulls
// grow by it. Spheres and capsules are exact (their margin is their radius).
constexpr float INNER_MARGIN = 0.004f;
constexpr float HULL_MARGIN = 0.001f;
constexpr float MIN_SIZE = 0.001f;

using physics_detail::to_bt;

std::unique_ptr<btCollisionShape> build_convex_hull(const std::vector<Vector3>& points) {
  if (points.empty()) return nullptr;
  auto hull = std::make_unique<btConvexHullShape>();
  // Passing false puts off the bounds update, which would otherwise run again for each point of
  // the growing cloud; recalcLocalAabb() then does it once.
  for (const Vector3& p : points) hull->addPoint(to_bt(p), false);
  hull->recalcLocalAabb();
  hull->setMargin(HULL_MARGIN);
  return hull;
}

}  // namespace

namespace physics_detail {

btCollisionShape* ShapeBackend::get(const Shape3D& shape) {
  ShapeBackend& self = *shape.backend_;
  if (self.built) return self.bt.get();
  // Set before the outcome is known, so a shape that yields null (no hull points, fewer than three
  // face points) counts as built: get() does not try again, and a later change still goes through
  // rebuild() and reaches the users.
  self.built = true;
  switch (shape.get_type()) {
    case Shape3D::Type::BOX: {
      const Vector3 half =
          glm::max(static_cast<const BoxShape3D&>(shape).get_size(), Vector3(MIN_SIZE)) * 0.5f;
      auto box = std::make_unique<btBoxShape>(to_bt(half));
      // The margin has to stay inside the box. A plate 0.004 thick has a half extent of 0.002
      // there and gets a margin of 0.001 instead of 0.004.
      box->setMargin(std::min(INNER_MARGIN, std::min({half.x, half.y, half.z}) * 0.5f));
      self.bt = std::move(box);
      break;
    }
    case Shape3D::Type::SPHERE:
      self.bt = std::make_unique<btSphereShape>(
          std::max(static_cast<const SphereShape3D&>(shape).get_radius(), MIN_SIZE));
      break;
    case Shape3D::Type::CAPSULE: {
      const auto& capsule = static_cast<const CapsuleShape3D&>(shape);
      const float radius = std::max(capsule.get_radius(), MIN_SIZE);
      // Bullet's capsule height leaves out the caps. Radius 0.34 and height 1.5 give a cylinder of
      // 0.82; radius 0.5 and height 0.8 would give -0.2, which is clamped to 0 and leaves a
      // sphere.
      const float cylinder = std::max(capsule.get_height() - 2.0f * radius, 0.0f);
      self.bt = std::make_unique<btCapsuleShape>(radius, cylinder);
      break;
    }
    case Shape3D::Type::CYLINDER: {
      const auto& cylinder = static_cast<const CylinderShape3D&>(shape);
      const float radius = std::max(cylinder.get_radius(), MIN_SIZE);
      const float half_height = std::max(cylinder.get_height(), MIN_SIZE) * 0.5f;
      auto bt = std::make_unique<btCylinderShape>(btVector3(radius, half_height, radius));
      bt->setMargin(std::min(INNER_MARGIN, std::min(radius, half_height) * 0.5f));
      self.bt = std::move(bt);
      break;
    }
    case Shape3D::Type::CONVEX:
      self.bt = build_convex_hull(static_cast<const ConvexPolygonShape3D&>(shape).get_points());
      break;
    case Shape3D::Type::CONCAVE: {
      const auto& faces = static_cast<const ConcavePolygonShape3D&>(shape).get_faces();
      if (faces.size() < 3) break;
      const int triangles = static_cast<int>(faces.size() / 3);
      self.indices.resize(static_cast<size_t>(triangles) * 3);
      for (size_t i = 0; i < self.indices.size(); ++i) self.indices[i] = static_cast<int>(i);
      btIndexedMesh part;
      part.m_numTriangles = triangles;
      part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(self.indices.data());
      part.m_triangleIndexStride = 3 * sizeof(int);
      part.m_numVertices = triangles * 3;
      // Bullet reads points and indices in place through these pointers and takes no copy. Both
      // buffers have to stay put while the mesh shape is in use, so a change of faces needs a
      // rebuild.
      part.m_vertexBase = reinterpret_cast<const unsigned char*>(faces.data());
      part.m_vertexStride = sizeof(Vector3);
      part.m_vertexType = PHY_FLOAT;
      part.m_indexType = PHY_INTEGER;
      self.mesh = std::make_unique<btTriangleIndexVertexArray>();
      self.mesh->addIndexedMesh(part, PHY_INTEGER);
      self.bt = std::make_unique<btBvhTriangleMeshShape>(self.mesh.get(), true, true);
      break;
    }
  }
  return self.bt.get();
}

void ShapeBackend::add_user(const Shape3D& shape, ShapeUser* user) {
  shape.backend_->users.push_back(user);
}

void ShapeBackend::remove_user(const Shape3D& shape, ShapeUser* user) {
  auto& users = shape.backend_->users;
  users.erase(std::remove(users.begin(), users.end(), user), users.end());
}

void ShapeBackend::rebuild(Shape3D& shape) {
  ShapeBackend& self = *shape.backend_;
  // Users still point at the old Bullet shape until told: keep it alive meanwhile.
  std::vector<int> old_indices = std::move(self.indices);
  std::unique_ptr<btTriangleIndexVertexArray> old_mesh = std::move(self.mesh);
  // Declared last, so destroyed first: the mesh shape goes before the vertex array it reads, and
  // that before the index buffer.
  std::unique_ptr<btCollisionShape> old_shape = std::move(self.bt);
  self.built = false;
  self.indices.clear();
  get(shape);
  // Runs after get(), so users find the new shape. It walks a copy because a callback may add or
  // remove users, which would invalidate iterators into the list.
  for (ShapeUser* user : std::vector<ShapeUser*>(self.users)) user->shape_rebuilt();
}

}  // namespace physics_detail

Shape3D::Shape3D(Type type)
    : type_(type), backend_(std::make_unique<physics_detail::ShapeBackend>()) {}

// Defined here, where ShapeBackend is complete: unique_ptr needs the full type to delete it, and
// the header only declares it.
Shape3D::~Shape3D() = default;

void Shape3D::changed() {
  if (backend_->built) physics_detail::ShapeBackend::rebuild(*this);
}

BoxShape3D::BoxShape3D(const Vector3& size) : Shape3D(Type::BOX), size_(size) {}

void BoxShape3D::set_size(const Vector3& size) {
  size_ = size;
  changed();
}

SphereShape3D::SphereShape3D(float radius) : Shape3D(Type::SPHERE), radius_(radius) {}

void SphereShape3D::set_radius(float radius) {
  radius_ = radius;
  changed();
}

CapsuleShape3D::CapsuleShape3D(float radius, float height)
    : Shape3D(Type::CAPSULE), radius_(radius), height_(height) {}

void CapsuleShape3D::set_radius(float radius) {
  radius_ = radius;
  changed();
}

void CapsuleShape3D::set_height(float height) {
  height_ = height;
  changed();
}

CylinderShape3D::CylinderShape3D(float radius, float height)
    : Shape3D(Type::CYLINDER), radius_(radius), height_(height) {}

void CylinderShape3D::set_radius(float radius) {
  radius_ = radius;
  changed();
}

void CylinderShape3D::set_height(float height) {
  height_ = height;
  changed();
}

ConvexPolygonShape3D::ConvexPolygonShape3D(std::vector<Vector3> points)
    : Shape3D(Type::CONVEX), points_(std::move(points)) {}

void ConvexPolygonShape3D::set_points(std::vector<Vector3> points) {
  points_ = std::move(points);
  changed();
}

ConcavePolygonShape3D::ConcavePolygonShape3D(std::vector<Vector3> faces)
    : Shape3D(Type::CONCAVE), faces_(std::move(faces)) {
  faces_.resize(faces_.size() / 3 * 3);
}

void ConcavePolygonShape3D::set_faces(std::vector<Vector3> faces) {
  faces_ = std::move(faces);
  faces_.resize(faces_.size() / 3 * 3);
  changed();
}

}  // namespace eng
