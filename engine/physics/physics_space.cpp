#include "engine/physics/physics_space.h"

#include "engine/physics/bullet_glue.h"
#include "engine/physics/round_contacts.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <limits>
#include <span>

namespace eng {

using physics_detail::from_bt;
using physics_detail::ShapeBackend;
using physics_detail::to_bt;

namespace {

// Contacts shallower than this are touching, not overlapping.
constexpr float PENETRATION_TOLERANCE = 1e-4f;
// Distance between the safe and the unsafe point of a cast.
constexpr float CAST_PRECISION = 5e-4f;
// Depenetration passes per motion test; each removes the deepest overlap.
constexpr int RECOVERY_PASSES = 4;
// Recovery leaves this share of the margin overlapping, so a resting body stays in
// contact instead of hovering.
constexpr float RECOVERY_KEEP = 0.1f;
// A body has at most this many shapes taking part in its motion tests.
constexpr int MAX_MOVING_SHAPES = 8;

}  // namespace

struct PhysicsSpace::Impl {
  struct Body;

  // One shape of a body: a Bullet object of its own, so the shape index comes with every
  // ray hit and contact, and each shape has its own place in the broadphase.
  struct BodyShape final : physics_detail::ShapeUser {
    Impl* space = nullptr;
    Body* body = nullptr;
    std::shared_ptr<const Shape3D> shape;
    btTransform local = btTransform::getIdentity();
    bool disabled = false;
    bool in_world = false;
    btCollisionObject object;

    void shape_rebuilt() override { space->sync(*this); }
  };

  struct Body {
    PhysicsBodyId id;
    CollisionObject3D* owner = nullptr;
    btTransform transform = btTransform::getIdentity();
    uint32_t layer = 1;
    uint32_t mask = 1;
    bool enabled = true;
    std::vector<std::unique_ptr<BodyShape>> shapes;
  };

  // Which bodies a query or a moving body meets.
  struct Filter {
    uint32_t mask = ALL_LAYERS;
    const std::vector<PhysicsBodyId>* exclude = nullptr;
    const Body* self = nullptr;

    bool accepts(const btCollisionObject* object) const {
      const Body* body = static_cast<const BodyShape*>(object->getUserPointer())->body;
      if (body == self || (body->layer & mask) == 0) return false;
      if (exclude != nullptr)
        for (const PhysicsBodyId& id : *exclude)
          if (id == body->id) return false;
      return true;
    }
  };

  struct Contact {
    float distance = std::numeric_limits<float>::max();  // negative inside
    Vector3 point;                                       // on the other object
    Vector3 normal;                                      // toward the probe
    const btCollisionObject* other = nullptr;
  };

  using Objects = std::vector<const btCollisionObject*>;
  using ObjectSpan = std::span<const btCollisionObject* const>;

  btDefaultCollisionConfiguration config{make_construction_info()};
  btCollisionDispatcher dispatcher{&config};
  btNullPairCache pairs;  // no simulation: the broadphase only answers queries
  btDbvtBroadphase broadphase{&pairs};
  btCollisionWorld world{&dispatcher, &broadphase, &config};

  std::vector<std::unique_ptr<Body>> slots;
  std::vector<uint32_t> generations;
  std::vector<uint32_t> free_slots;
  int body_count = 0;

  // Scratch lists, reused so that queries do not allocate (queries are main-thread only).
  // cast() has its own list because the motion test calls it between uses of `near`.
  mutable Objects near;
  mutable Objects cast_near;
  mutable std::vector<Contact> found;

  static btDefaultCollisionConstructionInfo make_construction_info() {
    // Queries use a few algorithms at a time; the default pools are sized for simulation.
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    return info;
  }

  Impl() {
    // Nothing simulates, so no pairs are ever asked for: a moved shape only updates its box in
    // the tree instead of also searching both trees for the pairs it would make.
    broadphase.m_deferedcollide = true;
  }

  ~Impl() {
    for (auto& body : slots)
      if (body)
        for (auto& shape : body->shapes) detach(*shape);
  }

  Body* find(PhysicsBodyId id) const {
    if (!id.is_valid() || id.index >= slots.size()) return nullptr;
    Body* body = slots[id.index].get();
    return body != nullptr && body->id == id ? body : nullptr;
  }

  // --- bodies -----------------------------------------------------------------------------

  void place(BodyShape& s) {
    s.object.setWorldTransform(s.body->transform * s.local);
    if (s.in_world) world.updateSingleAabb(&s.object);
  }

  // Puts the shape in the world or takes it out, as its state asks.
  void sync(BodyShape& s) {
    btCollisionShape* bt = s.shape ? ShapeBackend::get(*s.shape) : nullptr;
    const bool wanted = bt != nullptr && !s.disabled && s.body->enabled;
    if (s.in_world && (!wanted || s.object.getCollisionShape() != bt)) {
      world.removeCollisionObject(&s.object);
      s.in_world = false;
    }
    s.object.setCollisionShape(bt);
    s.object.setWorldTransform(s.body->transform * s.local);
    if (wanted && !s.in_world) {
      world.addCollisionObject(&s.object, -1, -1);
      s.in_world = true;
    }
  }

  void attach(BodyShape& s, std::shared_ptr<const Shape3D> shape) {
    detach_shape_resource(s);
    s.shape = std::move(shape);
    if (s.shape) ShapeBackend::add_user(*s.shape, &s);
    sync(s);
  }

  void detach_shape_resource(BodyShape& s) {
    if (s.shape) ShapeBackend::remove_user(*s.shape, &s);
    s.shape.reset();
  }

  void detach(BodyShape& s) {
    if (s.in_world) world.removeCollisionObject(&s.object);
    s.in_world = false;
    detach_shape_resource(s);
  }

  void renumber(Body& body) {
    for (size_t i = 0; i < body.shapes.size(); ++i)
      body.shapes[i]->object.setUserIndex(static_cast<int>(i));
  }

  BodyShape* shape_of(PhysicsBodyId id, int index) const {
    Body* body = find(id);
    if (body == nullptr || index < 0 || index >= static_cast<int>(body->shapes.size()))
      return nullptr;
    return body->shapes[static_cast<size_t>(index)].get();
  }

  static const Body& body_of(const btCollisionObject* object) {
    return *static_cast<const BodyShape*>(object->getUserPointer())->body;
  }

  // --- narrow phase -----------------------------------------------------------------------

  // A convex shape placed for a query or a motion test. Spheres and capsules ("round"
  // shapes: a segment grown by a radius) meet meshes, boxes and each other by direct
  // solutions (round_contacts.h); every other pair goes through Bullet.
  struct Probe {
    const btConvexShape* shape = nullptr;
    btCollisionObject object;
    bool round = false;
    btScalar radius = 0;
    btVector3 half_axis{0, 0, 0};  // from the centre to one end of the segment, local

    explicit Probe(const btConvexShape* s = nullptr) { set_shape(s); }

    void set_shape(const btConvexShape* s) {
      shape = s;
      object.setCollisionShape(const_cast<btConvexShape*>(s));
      round = false;
      if (s == nullptr) return;
      if (s->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        round = true;
        radius = static_cast<const btSphereShape*>(s)->getRadius();
        half_axis.setZero();
      } else if (s->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto* capsule = static_cast<const btCapsuleShape*>(s);
        round = true;
        radius = capsule->getRadius();
        half_axis.setZero();
        half_axis[capsule->getUpAxis()] = capsule->getHalfHeight();
      }
    }
    void place(const btTransform& t) { object.setWorldTransform(t); }
    const btTransform& transform() const { return object.getWorldTransform(); }
    btVector3 p() const { return transform()(-half_axis); }
    btVector3 q() const { return transform()(half_axis); }
  };

  static bool is_mesh(const btCollisionObject* object) {
    return object->getCollisionShape()->getShapeType() == TRIANGLE_MESH_SHAPE_PROXYTYPE;
  }

  // The contact of a round shape (segment p-q grown by radius) with a box or a round
  // object; false for other shapes.
  static bool direct_contact(const btVector3& p, const btVector3& q, btScalar radius,
                             const btCollisionObject* other, physics_detail::RoundContact& out) {
    const btCollisionShape* shape = other->getCollisionShape();
    const btTransform& t = other->getWorldTransform();
    switch (shape->getShapeType()) {
      case BOX_SHAPE_PROXYTYPE: {
        const btTransform to_box = t.inverse();
        const auto c = physics_detail::round_box_contact(
            to_box(p), to_box(q), radius,
            static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin());
        out = {c.distance, t.getBasis() * c.normal, t(c.point)};
        return true;
      }
      case SPHERE_SHAPE_PROXYTYPE:
      case CAPSULE_SHAPE_PROXYTYPE: {
        const Probe round(static_cast<const btConvexShape*>(shape));
        out = physics_detail::round_round_contact(p, q, radius, t(-round.half_axis),
                                                  t(round.half_axis), round.radius);
        return true;
      }
      default:
        return false;
    }
  }

  void gather(const btVector3& min, const btVector3& max, const Filter& filter,
              Objects& out) const {
    struct Collector final : btBroadphaseAabbCallback {
      const Filter& filter;
      Objects& out;
      Collector(const Filter& f, Objects& o) : filter(f), out(o) {}
      bool process(const btBroadphaseProxy* proxy) override {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (filter.accepts(object)) out.push_back(object);
        return true;
      }
    };
    out.clear();
    Collector collector(filter, out);
    const_cast<btDbvtBroadphase&>(broadphase).aabbTest(min, max, collector);
  }

  void gather_around(const Probe& probe, float reach, const Filter& filter, Objects& out) const {
    btVector3 min, max;
    probe.shape->getAabb(probe.transform(), min, max);
    const btVector3 grow(reach, reach, reach);
    gather(min - grow, max + grow, filter, out);
  }

  // Calls fn(Contact) for every contact of the probe closer than threshold.
  template <class Fn>
  void contacts(const Probe& probe, ObjectSpan others, float threshold, Fn&& fn) const {
    for (const btCollisionObject* other : others) {
      if (probe.round && is_mesh(other)) {
        mesh_contacts(probe, other, threshold, fn);
        continue;
      }
      physics_detail::RoundContact direct;
      if (probe.round && direct_contact(probe.p(), probe.q(), probe.radius, other, direct)) {
        if (direct.distance < threshold)
          fn(Contact{direct.distance, from_bt(direct.point), from_bt(direct.normal), other});
        continue;
      }
      pair_contacts(probe, other, threshold, fn);
    }
  }

  template <class Fn>
  void pair_contacts(const Probe& probe, const btCollisionObject* other, float threshold,
                     Fn& fn) const {
    struct Callback final : btCollisionWorld::ContactResultCallback {
      const btCollisionObject* probe;
      float threshold;
      Fn& fn;
      Callback(const btCollisionObject* p, float t, Fn& f) : probe(p), threshold(t), fn(f) {
        m_closestDistanceThreshold = std::max(t, 0.0f);
      }
      btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int, int,
                               const btCollisionObjectWrapper* w1, int, int) override {
        const float distance = point.getDistance();
        if (!(distance < threshold)) return 0;
        // The normal points from object 1 to object 0; the points are on 0 (A) and 1 (B).
        const bool probe_first = w0->getCollisionObject() == probe;
        Contact c;
        c.distance = distance;
        c.normal = from_bt(probe_first ? point.m_normalWorldOnB : -point.m_normalWorldOnB);
        c.point = from_bt(probe_first ? point.m_positionWorldOnB : point.m_positionWorldOnA);
        c.other = probe_first ? w1->getCollisionObject() : w0->getCollisionObject();
        fn(c);
        return 0;
      }
    } callback(&probe.object, threshold, fn);
    const_cast<btCollisionWorld&>(world).contactPairTest(
        const_cast<btCollisionObject*>(&probe.object), const_cast<btCollisionObject*>(other),
        callback);
  }

  template <class Fn>
  void mesh_contacts(const Probe& probe, const btCollisionObject* other, float threshold,
                     Fn& fn) const {
    struct Callback final : btTriangleCallback {
      btVector3 p, q;
      btScalar radius, threshold;
      const btTransform* mesh_transform;
      const btCollisionObject* other;
      Fn* fn;
      void processTriangle(btVector3* t, int, int) override {
        const physics_detail::RoundContact r =
            physics_detail::round_triangle_contact(p, q, radius, t[0], t[1], t[2]);
        if (!(r.distance < threshold)) return;
        Contact c;
        c.distance = r.distance;
        c.normal = from_bt(mesh_transform->getBasis() * r.normal);
        c.point = from_bt((*mesh_transform)(r.point));
        c.other = other;
        (*fn)(c);
      }
    } callback;
    const btTransform to_mesh = other->getWorldTransform().inverse() * probe.transform();
    callback.p = to_mesh(-probe.half_axis);
    callback.q = to_mesh(probe.half_axis);
    callback.radius = probe.radius;
    callback.threshold = threshold;
    callback.mesh_transform = &other->getWorldTransform();
    callback.other = other;
    callback.fn = &fn;
    const btScalar reach = probe.radius + std::max(threshold, 0.0f);
    btVector3 min = callback.p, max = callback.p;
    min.setMin(callback.q);
    max.setMax(callback.q);
    static_cast<const btConcaveShape*>(other->getCollisionShape())
        ->processAllTriangles(&callback, min - btVector3(reach, reach, reach),
                              max + btVector3(reach, reach, reach));
  }

  Contact deepest(const Probe& probe, ObjectSpan others, float threshold) const {
    Contact best;
    contacts(probe, others, threshold, [&](const Contact& c) {
      if (c.distance < best.distance) best = c;
    });
    return best;
  }

  bool overlaps(const Probe& probe, ObjectSpan others, float margin) const {
    return deepest(probe, others, margin - PENETRATION_TOLERANCE).other != nullptr;
  }

  // Casts the probe from `from` along the motion against the bodies the filter accepts.
  // Round shapes find their first contact with meshes exactly; the others use Bullet's
  // sweeps. check_start: first test whether the probe already overlaps something (a cast
  // that starts inside stops at once).
  CastResult cast(Probe& probe, const btTransform& from, const btVector3& motion,
                  const Filter& filter, bool check_start) const {
    btVector3 min, max, end_min, end_max;
    probe.shape->getAabb(from, min, max);
    probe.shape->getAabb(btTransform(from.getBasis(), from.getOrigin() + motion), end_min, end_max);
    min.setMin(end_min);
    max.setMax(end_max);
    gather(min, max, filter, cast_near);
    if (cast_near.empty()) return {};
    if (check_start) {
      probe.place(from);
      if (overlaps(probe, cast_near, 0.0f)) return {0.0f, 0.0f};
    }
    const float length = motion.length();
    if (length < 1e-6f) return {};

    float hit = 1.0f;
    for (const btCollisionObject* other : cast_near)
      hit = first_hit(probe, from, motion, other, hit);
    if (hit >= 1.0f) return {};
    const float step = CAST_PRECISION * 0.5f / length;
    return {std::max(hit - step, 0.0f), std::min(hit + step, 1.0f)};
  }

  // The fraction (below limit) at which the probe first touches the object, or limit.
  float first_hit(const Probe& probe, const btTransform& from, const btVector3& motion,
                  const btCollisionObject* other, float limit) const {
    if (!probe.round) return sweep_hit(probe, from, motion, other, limit);
    if (is_mesh(other)) return mesh_hit(probe, from, motion, other, limit);
    const btVector3 p = from(-probe.half_axis), q = from(probe.half_axis);
    physics_detail::RoundContact direct;
    if (!direct_contact(p, q, probe.radius, other, direct))
      return sweep_hit(probe, from, motion, other, limit);
    const float hit = physics_detail::first_hit(
        [&](const btVector3& offset) {
          direct_contact(p + offset, q + offset, probe.radius, other, direct);
          return direct;
        },
        motion, limit);
    return std::min(hit, limit);
  }

  // The fraction at which the probe first touches a mesh (limit or more: it does not).
  float mesh_hit(const Probe& probe, const btTransform& from, const btVector3& motion,
                 const btCollisionObject* mesh, float limit) const {
    struct Callback final : btTriangleCallback {
      btVector3 p, q, m;
      btScalar radius, hit;
      void processTriangle(btVector3* t, int, int) override {
        const btScalar first = physics_detail::first_hit(
            [&](const btVector3& offset) {
              return physics_detail::round_triangle_contact(p + offset, q + offset, radius, t[0],
                                                            t[1], t[2]);
            },
            m, hit);
        hit = std::min(hit, first);
      }
    } callback;
    const btTransform to_mesh = mesh->getWorldTransform().inverse() * from;
    callback.p = to_mesh(-probe.half_axis);
    callback.q = to_mesh(probe.half_axis);
    callback.m = mesh->getWorldTransform().getBasis().transpose() * motion;
    callback.radius = probe.radius;
    callback.hit = limit;
    const btVector3 centre = (callback.p + callback.q) * 0.5f;
    const btVector3 extent =
        (callback.q - centre).absolute() + btVector3(probe.radius, probe.radius, probe.radius);
    // The BVH walk does not change the mesh; Bullet just lacks the const.
    static_cast<btBvhTriangleMeshShape*>(const_cast<btCollisionShape*>(mesh->getCollisionShape()))
        ->performConvexcast(&callback, centre, centre + callback.m, -extent, extent);
    return callback.hit;
  }

  // Bullet's conservative advancement against a convex shape.
  float sweep_hit(const Probe& probe, const btTransform& from, const btVector3& motion,
                  const btCollisionObject* other, float limit) const {
    struct FirstHit final : btCollisionWorld::ConvexResultCallback {
      bool found = false;
      btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override {
        found = true;
        m_closestHitFraction = result.m_hitFraction;
        return result.m_hitFraction;
      }
    } hit;
    hit.m_closestHitFraction = limit;
    const btTransform to(from.getBasis(), from.getOrigin() + motion);
    btCollisionWorld::objectQuerySingle(
        probe.shape, from, to, const_cast<btCollisionObject*>(other), other->getCollisionShape(),
        other->getWorldTransform(), hit, 0.0f);
    return hit.found ? hit.m_closestHitFraction : limit;
  }

  // The shapes of the body in a motion test.
  struct Moving {
    Probe probe;
    btTransform local;
  };
  mutable std::array<Moving, MAX_MOVING_SHAPES> moving;

  static const btConvexShape* convex_of(const Shape3D* shape) {
    if (shape == nullptr) return nullptr;
    const btCollisionShape* bt = ShapeBackend::get(*shape);
    return bt != nullptr && bt->isConvex() ? static_cast<const btConvexShape*>(bt) : nullptr;
  }
};

// --- PhysicsSpace ---------------------------------------------------------------------------

PhysicsSpace::PhysicsSpace() : impl_(std::make_unique<Impl>()) {}

PhysicsSpace::~PhysicsSpace() = default;

PhysicsBodyId PhysicsSpace::create_body(CollisionObject3D* owner) {
  Impl& s = *impl_;
  uint32_t index;
  if (!s.free_slots.empty()) {
    index = s.free_slots.back();
    s.free_slots.pop_back();
  } else {
    index = static_cast<uint32_t>(s.slots.size());
    s.slots.emplace_back();
    s.generations.push_back(0);
  }
  auto body = std::make_unique<Impl::Body>();
  body->id = {index, ++s.generations[index]};
  body->owner = owner;
  const PhysicsBodyId id = body->id;
  s.slots[index] = std::move(body);
  ++s.body_count;
  return id;
}

void PhysicsSpace::free_body(PhysicsBodyId id) {
  Impl& s = *impl_;
  Impl::Body* body = s.find(id);
  if (body == nullptr) return;
  for (auto& shape : body->shapes) s.detach(*shape);
  s.slots[id.index].reset();
  s.free_slots.push_back(id.index);
  --s.body_count;
}

bool PhysicsSpace::is_body(PhysicsBodyId id) const { return impl_->find(id) != nullptr; }

int PhysicsSpace::get_body_count() const { return impl_->body_count; }

CollisionObject3D* PhysicsSpace::body_get_owner(PhysicsBodyId id) const {
  const Impl::Body* body = impl_->find(id);
  return body != nullptr ? body->owner : nullptr;
}

void PhysicsSpace::body_set_transform(PhysicsBodyId id, const Transform3D& transform) {
  Impl::Body* body = impl_->find(id);
  if (body == nullptr) return;
  body->transform = to_bt(transform);
  for (auto& shape : body->shapes) impl_->place(*shape);
}

Transform3D PhysicsSpace::body_get_transform(PhysicsBodyId id) const {
  const Impl::Body* body = impl_->find(id);
  return body != nullptr ? from_bt(body->transform) : Transform3D();
}

void PhysicsSpace::body_set_collision_layer(PhysicsBodyId id, uint32_t layer) {
  if (Impl::Body* body = impl_->find(id)) body->layer = layer;
}

uint32_t PhysicsSpace::body_get_collision_layer(PhysicsBodyId id) const {
  const Impl::Body* body = impl_->find(id);
  return body != nullptr ? body->layer : 0;
}

void PhysicsSpace::body_set_collision_mask(PhysicsBodyId id, uint32_t mask) {
  if (Impl::Body* body = impl_->find(id)) body->mask = mask;
}

uint32_t PhysicsSpace::body_get_collision_mask(PhysicsBodyId id) const {
  const Impl::Body* body = impl_->find(id);
  return body != nullptr ? body->mask : 0;
}

void PhysicsSpace::body_set_enabled(PhysicsBodyId id, bool enabled) {
  Impl::Body* body = impl_->find(id);
  if (body == nullptr || body->enabled == enabled) return;
  body->enabled = enabled;
  for (auto& shape : body->shapes) impl_->sync(*shape);
}

bool PhysicsSpace::body_is_enabled(PhysicsBodyId id) const {
  const Impl::Body* body = impl_->find(id);
  return body != nullptr && body->enabled;
}

int PhysicsSpace::body_add_shape(PhysicsBodyId id, std::shared_ptr<const Shape3D> shape,
                                 const Transform3D& local, bool disabled) {
  Impl& s = *impl_;
  Impl::Body* body = s.find(id);
  if (body == nullptr) return -1;
  auto entry = std::make_unique<Impl::BodyShape>();
  entry->space = &s;
  entry->body = body;
  entry->local = to_bt(local);
  entry->disabled = disabled;
  entry->object.setUserPointer(entry.get());
  entry->object.setUserIndex(static_cast<int>(body->shapes.size()));
  Impl::BodyShape& added = *entry;
  body->shapes.push_back(std::move(entry));
  s.attach(added, std::move(shape));
  return added.object.getUserIndex();
}

void PhysicsSpace::body_set_shape(PhysicsBodyId id, int index,
                                  std::shared_ptr<const Shape3D> shape) {
  if (Impl::BodyShape* entry = impl_->shape_of(id, index)) impl_->attach(*entry, std::move(shape));
}

void PhysicsSpace::body_set_shape_transform(PhysicsBodyId id, int index, const Transform3D& local) {
  if (Impl::BodyShape* entry = impl_->shape_of(id, index)) {
    entry->local = to_bt(local);
    impl_->place(*entry);
  }
}

void PhysicsSpace::body_set_shape_disabled(PhysicsBodyId id, int index, bool disabled) {
  if (Impl::BodyShape* entry = impl_->shape_of(id, index)) {
    entry->disabled = disabled;
    impl_->sync(*entry);
  }
}

void PhysicsSpace::body_remove_shape(PhysicsBodyId id, int index) {
  Impl::BodyShape* entry = impl_->shape_of(id, index);
  if (entry == nullptr) return;
  Impl::Body& body = *entry->body;
  impl_->detach(*entry);
  body.shapes.erase(body.shapes.begin() + index);
  impl_->renumber(body);
}

void PhysicsSpace::body_clear_shapes(PhysicsBodyId id) {
  Impl::Body* body = impl_->find(id);
  if (body == nullptr) return;
  for (auto& shape : body->shapes) impl_->detach(*shape);
  body->shapes.clear();
}

int PhysicsSpace::body_get_shape_count(PhysicsBodyId id) const {
  const Impl::Body* body = impl_->find(id);
  return body != nullptr ? static_cast<int>(body->shapes.size()) : 0;
}

AABB PhysicsSpace::body_get_aabb(PhysicsBodyId id) const {
  const Impl::Body* body = impl_->find(id);
  if (body == nullptr) return {};
  btVector3 min(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
  btVector3 max = -min;
  for (const auto& shape : body->shapes) {
    if (!shape->in_world) continue;
    btVector3 shape_min, shape_max;
    shape->object.getCollisionShape()->getAabb(shape->object.getWorldTransform(), shape_min,
                                               shape_max);
    min.setMin(shape_min);
    max.setMax(shape_max);
  }
  if (min.x() > max.x()) return {};
  return {from_bt(min), from_bt(max - min)};
}

// --- queries --------------------------------------------------------------------------------

std::optional<RayHit> PhysicsSpace::intersect_ray(const RayQuery& query) const {
  const MeteredQuery metered(ray_meter_);
  const btVector3 from = to_bt(query.from);
  const btVector3 to = to_bt(query.to);
  if ((to - from).length2() < 1e-12f) return std::nullopt;

  struct Callback final : btCollisionWorld::ClosestRayResultCallback {
    Impl::Filter filter;
    Callback(const btVector3& a, const btVector3& b) : ClosestRayResultCallback(a, b) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
  } callback(from, to);
  callback.filter = {query.collision_mask, &query.exclude, nullptr};
  if (!query.hit_back_faces) callback.m_flags |= btTriangleRaycastCallback::kF_FilterBackfaces;
  impl_->world.rayTest(from, to, callback);
  if (!callback.hasHit()) return std::nullopt;

  const Impl::Body& body = Impl::body_of(callback.m_collisionObject);
  RayHit hit;
  hit.position = from_bt(callback.m_hitPointWorld);
  hit.normal = safe_normalized(from_bt(callback.m_hitNormalWorld));
  hit.collider = body.owner;
  hit.body = body.id;
  hit.shape = callback.m_collisionObject->getUserIndex();
  return hit;
}

std::vector<ShapeHit> PhysicsSpace::intersect_shape(const ShapeQuery& query,
                                                    int max_results) const {
  std::vector<ShapeHit> hits;
  const btConvexShape* shape = Impl::convex_of(query.shape.get());
  if (shape == nullptr || max_results <= 0) return hits;
  const Impl& s = *impl_;
  Impl::Probe probe(shape);
  probe.place(to_bt(query.transform));
  const Impl::Filter filter{query.collision_mask, &query.exclude, nullptr};
  s.gather_around(probe, query.margin, filter, s.near);
  for (const btCollisionObject* const& other : s.near) {
    if (!s.overlaps(probe, Impl::ObjectSpan(&other, 1), query.margin)) continue;
    const Impl::Body& body = Impl::body_of(other);
    hits.push_back({body.owner, body.id, other->getUserIndex()});
    if (static_cast<int>(hits.size()) >= max_results) break;
  }
  return hits;
}

CastResult PhysicsSpace::cast_motion(const ShapeQuery& query) const {
  const btConvexShape* shape = Impl::convex_of(query.shape.get());
  if (shape == nullptr) return {};
  const Impl::Filter filter{query.collision_mask, &query.exclude, nullptr};
  Impl::Probe probe(shape);
  return impl_->cast(probe, to_bt(query.transform), to_bt(query.motion), filter, true);
}

std::optional<RestInfo> PhysicsSpace::get_rest_info(const ShapeQuery& query) const {
  const btConvexShape* shape = Impl::convex_of(query.shape.get());
  if (shape == nullptr) return std::nullopt;
  const Impl& s = *impl_;
  Impl::Probe probe(shape);
  probe.place(to_bt(query.transform));
  const Impl::Filter filter{query.collision_mask, &query.exclude, nullptr};
  s.gather_around(probe, query.margin, filter, s.near);
  const Impl::Contact c = s.deepest(probe, s.near, query.margin);
  if (c.other == nullptr) return std::nullopt;
  const Impl::Body& body = Impl::body_of(c.other);
  RestInfo info;
  info.point = c.point;
  info.normal = safe_normalized(c.normal);
  info.collider = body.owner;
  info.body = body.id;
  info.shape = c.other->getUserIndex();
  info.collider_layer = body.layer;
  return info;
}

bool PhysicsSpace::body_test_motion(PhysicsBodyId id, const Transform3D& from,
                                    const Vector3& motion, float margin, MotionResult* result,
                                    bool depenetrate) const {
  MotionResult local_result;
  MotionResult& r = result != nullptr ? *result : local_result;
  r = MotionResult();
  r.travel = motion;

  const Impl& s = *impl_;
  const Impl::Body* body = s.find(id);
  if (body == nullptr) return false;
  const Impl::Filter filter{body->mask, nullptr, body};

  // The body's convex shapes, as probes.
  auto& moving = s.moving;
  int count = 0;
  for (const auto& entry : body->shapes) {
    if (!entry->in_world || !entry->object.getCollisionShape()->isConvex()) continue;
    if (count == MAX_MOVING_SHAPES) break;
    Impl::Moving& m = moving[static_cast<size_t>(count++)];
    m.probe.set_shape(static_cast<const btConvexShape*>(entry->object.getCollisionShape()));
    m.local = entry->local;
  }
  if (count == 0) return false;

  btTransform xform = to_bt(from);
  // Every contact of the shapes placed with the body at origin, within threshold.
  auto for_each_contact = [&](const btVector3& origin, float threshold, auto&& fn) {
    const btTransform at(xform.getBasis(), origin);
    for (int i = 0; i < count; ++i) {
      Impl::Probe& probe = moving[static_cast<size_t>(i)].probe;
      probe.place(at * moving[static_cast<size_t>(i)].local);
      s.gather_around(probe, threshold, filter, s.near);
      s.contacts(probe, s.near, threshold, fn);
    }
  };

  // Depenetration: push out along the deepest overlap (of the margin-grown shapes), a few
  // times. When the push clears every other contact too, one pass is enough.
  const float keep = margin * RECOVERY_KEEP;
  btVector3 recovery(0, 0, 0);
  bool may_overlap = !depenetrate;  // the start may still overlap something
  for (int pass = 0; depenetrate && pass < RECOVERY_PASSES; ++pass) {
    s.found.clear();
    for_each_contact(xform.getOrigin() + recovery, margin,
                     [&](const Impl::Contact& c) { s.found.push_back(c); });
    const auto deepest = std::min_element(
        s.found.begin(), s.found.end(),
        [](const Impl::Contact& a, const Impl::Contact& b) { return a.distance < b.distance; });
    if (deepest == s.found.end() || margin - deepest->distance <= keep) {
      may_overlap = false;
      break;
    }
    const btVector3 push = to_bt(deepest->normal) * (margin - deepest->distance - keep);
    recovery += push;
    may_overlap = std::any_of(s.found.begin(), s.found.end(), [&](const Impl::Contact& c) {
      return margin - c.distance - to_bt(c.normal).dot(push) > keep + PENETRATION_TOLERANCE;
    });
    if (!may_overlap) break;
  }
  xform.setOrigin(xform.getOrigin() + recovery);
  r.recovery = from_bt(recovery);

  // Cast every shape along the motion; the first stop wins. A body that may still overlap
  // something is tested for it first, and stays where it is if it does.
  const btVector3 bt_motion = to_bt(motion);
  CastResult stop;
  if (bt_motion.length2() > 1e-12f) {
    for (int i = 0; i < count; ++i) {
      Impl::Moving& m = moving[static_cast<size_t>(i)];
      const CastResult c = s.cast(m.probe, xform * m.local, bt_motion, filter, may_overlap);
      if (c.safe < stop.safe) stop = c;
    }
  }
  r.safe_fraction = stop.safe;
  r.unsafe_fraction = stop.unsafe;
  r.travel = r.recovery + motion * stop.safe;
  r.remainder = motion * (1.0f - stop.safe);
  if (stop.safe >= 1.0f) return false;

  // What it ran into: contacts of the margin-grown shapes where the motion stopped.
  for_each_contact(
      xform.getOrigin() + bt_motion * stop.unsafe, margin, [&](const Impl::Contact& c) {
        MotionCollision m;
        m.position = c.point;
        m.normal = safe_normalized(c.normal);
        m.depth = margin - c.distance;
        const Impl::Body& other = Impl::body_of(c.other);
        m.collider = other.owner;
        m.body = other.id;
        m.shape = c.other->getUserIndex();
        // Keep the deepest few, deepest first.
        auto begin = r.collisions.begin();
        auto end = begin + r.collision_count;
        auto at =
            std::find_if(begin, end, [&](const MotionCollision& k) { return k.depth < m.depth; });
        if (at == end && r.collision_count == MotionResult::MAX_COLLISIONS) return;
        if (r.collision_count < MotionResult::MAX_COLLISIONS) ++r.collision_count;
        std::move_backward(at, begin + r.collision_count - 1, begin + r.collision_count);
        *at = m;
      });
  return true;
}

}  // namespace eng
