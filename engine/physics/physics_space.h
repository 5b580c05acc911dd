#pragma once
// A physics space: the collision world of one World3D. Spaces are fully independent (each
// server match has its own); nothing in one space ever meets a body of another.
//
// Bodies are created by the body nodes; a body is a transform, collision layer and mask
// bits and a list of shapes. A shape's index is its place in that list, and rays and
// contacts report it, so a body with a capsule and a head sphere can tell which was hit.
// Every change takes effect at once: a body moved by code is where queries see it in the
// same step. Queries may be made at any time. Main thread only.
//
// Layer and mask: a query (or a moving body) meets a body when the body's layer shares a
// bit with the query's mask (or the moving body's mask).

#include "engine/core/math.h"
#include "engine/core/query_meter.h"
#include "engine/physics/shape_3d.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace eng {

class CollisionObject3D;

// A body of one space. The generation keeps a stale handle from reaching a body created
// later in the same slot.
struct PhysicsBodyId {
  uint32_t index = 0;
  uint32_t generation = 0;  // 0: no body

  bool is_valid() const { return generation != 0; }
  bool operator==(const PhysicsBodyId&) const = default;
};

inline constexpr uint32_t ALL_LAYERS = 0xFFFFFFFFu;

struct RayQuery {
  Vector3 from;
  Vector3 to;
  uint32_t collision_mask = ALL_LAYERS;
  std::vector<PhysicsBodyId> exclude;
  // Concave triangles are hit from behind too (map geometry is open).
  bool hit_back_faces = true;
};

struct RayHit {
  Vector3 position;
  Vector3 normal;                         // facing the ray's start
  CollisionObject3D* collider = nullptr;  // the body's node, when it has one
  PhysicsBodyId body;
  int shape = -1;  // index of the struck shape among the body's shapes
};

// A convex shape placed in the space. The margin grows the shape for the contact tests
// (rest info and overlap); casts move the shape as it is.
struct ShapeQuery {
  std::shared_ptr<const Shape3D> shape;
  Transform3D transform;
  Vector3 motion;  // for cast_motion
  float margin = 0.0f;
  uint32_t collision_mask = ALL_LAYERS;
  std::vector<PhysicsBodyId> exclude;
};

struct ShapeHit {
  CollisionObject3D* collider = nullptr;
  PhysicsBodyId body;
  int shape = -1;
};

// Fractions of the motion: safe is the largest known free of contact, unsafe the smallest
// known in contact (both 1 when the way is clear, both 0 when the shape starts inside).
struct CastResult {
  float safe = 1.0f;
  float unsafe = 1.0f;
};

// The deepest contact of a shape (within its margin).
struct RestInfo {
  Vector3 point;   // on the collider's surface
  Vector3 normal;  // the collider's surface normal, pointing toward the query shape
  CollisionObject3D* collider = nullptr;
  PhysicsBodyId body;
  int shape = -1;
  uint32_t collider_layer = 0;
};

struct MotionCollision {
  Vector3 position;    // on the collider's surface
  Vector3 normal;      // pointing toward the moving body
  float depth = 0.0f;  // how far the margin-grown body reaches into the collider
  CollisionObject3D* collider = nullptr;
  PhysicsBodyId body;
  int shape = -1;
};

struct MotionResult {
  static constexpr int MAX_COLLISIONS = 6;

  Vector3 travel;     // what the body may move: recovery plus the safe part of the motion
  Vector3 recovery;   // the part of travel that pushed the body out of overlaps
  Vector3 remainder;  // the motion left after the contact
  float safe_fraction = 1.0f;
  float unsafe_fraction = 1.0f;
  // Contacts where the motion stopped, deepest first.
  std::array<MotionCollision, MAX_COLLISIONS> collisions;
  int collision_count = 0;
};

class PhysicsSpace {
 public:
  PhysicsSpace();
  ~PhysicsSpace();
  PhysicsSpace(const PhysicsSpace&) = delete;
  PhysicsSpace& operator=(const PhysicsSpace&) = delete;

  // Bodies. Calls with a handle that is not (or no longer) a body of this space do nothing.
  PhysicsBodyId create_body(CollisionObject3D* owner = nullptr);
  void free_body(PhysicsBodyId body);
  bool is_body(PhysicsBodyId body) const;
  int get_body_count() const;
  CollisionObject3D* body_get_owner(PhysicsBodyId body) const;

  // The body's scale is ignored: collision uses the rotation and the origin.
  void body_set_transform(PhysicsBodyId body, const Transform3D& transform);
  Transform3D body_get_transform(PhysicsBodyId body) const;
  void body_set_collision_layer(PhysicsBodyId body, uint32_t layer);
  uint32_t body_get_collision_layer(PhysicsBodyId body) const;
  void body_set_collision_mask(PhysicsBodyId body, uint32_t mask);
  uint32_t body_get_collision_mask(PhysicsBodyId body) const;
  // A disabled body keeps its id, shapes and settings, but no query or moving body meets it
  // until it is enabled again. Bodies start enabled.
  void body_set_enabled(PhysicsBodyId body, bool enabled);
  bool body_is_enabled(PhysicsBodyId body) const;

  // Shapes are placed relative to the body. A shape added at the end takes the next index;
  // removing one renumbers those after it.
  int body_add_shape(PhysicsBodyId body, std::shared_ptr<const Shape3D> shape,
                     const Transform3D& local = {}, bool disabled = false);
  void body_set_shape(PhysicsBodyId body, int index, std::shared_ptr<const Shape3D> shape);
  void body_set_shape_transform(PhysicsBodyId body, int index, const Transform3D& local);
  void body_set_shape_disabled(PhysicsBodyId body, int index, bool disabled);
  void body_remove_shape(PhysicsBodyId body, int index);
  void body_clear_shapes(PhysicsBodyId body);
  int body_get_shape_count(PhysicsBodyId body) const;
  // World bounds of the body's enabled shapes; empty for a body without any.
  AABB body_get_aabb(PhysicsBodyId body) const;

  // Queries.
  std::optional<RayHit> intersect_ray(const RayQuery& query) const;
  // Every ray query is counted and timed into `meter` while one is set (profiling); null stops.
  void set_ray_meter(QueryMeter* meter) { ray_meter_ = meter; }
  // Bodies whose shapes overlap the query shape. Resting contact and near contacts do not
  // count; only a real overlap (deeper than the margin allows) does.
  std::vector<ShapeHit> intersect_shape(const ShapeQuery& query, int max_results = 32) const;
  CastResult cast_motion(const ShapeQuery& query) const;
  std::optional<RestInfo> get_rest_info(const ShapeQuery& query) const;

  // Moves the body's shapes from `from` along `motion` without moving the body: first
  // pushes them out of whatever they overlap within the margin (depenetration, unless
  // `depenetrate` is false), then casts them along the motion against the bodies its mask
  // meets. Returns whether the motion was stopped; result (optional) tells how far and
  // against what.
  bool body_test_motion(PhysicsBodyId body, const Transform3D& from, const Vector3& motion,
                        float margin, MotionResult* result = nullptr,
                        bool depenetrate = true) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  QueryMeter* ray_meter_ = nullptr;
};

}  // namespace eng
