#include "engine/physics/physics_space.h"

#include "engine/physics/bullet_glue.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <algorithm>
#include <limits>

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
// Sweep guesses tried past grazing contacts before bisecting the whole motion.
constexpr int SWEEP_GUESSES = 4;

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

    void shape_rebuilt() override { space->refresh_shape(*this); }
  };

  struct Body {
    PhysicsBodyId id;
    CollisionObject3D* owner = nullptr;
    btTransform transform = btTransform::getIdentity();
    uint32_t layer = 1;
    uint32_t mask = 1;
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
    Vector3 point;   // on the other object
    Vector3 normal;  // toward the probe
    const btCollisionObject* other = nullptr;
  };

  using Objects = std::vector<const btCollisionObject*>;

  btDefaultCollisionConfiguration config{make_construction_info()};
  btCollisionDispatcher dispatcher{&config};
  btNullPairCache pairs;  // no simulation: the broadphase only answers queries
  btDbvtBroadphase broadphase{&pairs};
  btCollisionWorld world{&dispatcher, &broadphase, &config};

  std::vector<std::unique_ptr<Body>> slots;
  std::vector<uint32_t> generations;
  std::vector<uint32_t> free_slots;
  int body_count = 0;

  // Scratch lists, reused so that queries do not allocate. cast() has its own because the
  // motion test calls it between uses of the other.
  mutable Objects near;
  mutable Objects cast_near;

  static btDefaultCollisionConstructionInfo make_construction_info() {
    // Queries use a few algorithms at a time; the default pools are sized for simulation.
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    return info;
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
    const bool wanted = bt != nullptr && !s.disabled;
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

  void refresh_shape(BodyShape& s) { sync(s); }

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

  void gather_around(const btCollisionObject& probe, float reach, const Filter& filter,
                     Objects& out) const {
    btVector3 min, max;
    probe.getCollisionShape()->getAabb(probe.getWorldTransform(), min, max);
    const btVector3 grow(reach, reach, reach);
    gather(min - grow, max + grow, filter, out);
  }

  // Calls fn(Contact) for every contact point of the probe closer than threshold.
  template <class Fn>
  void contacts(const btCollisionObject& probe, const Objects& others, float threshold,
                Fn&& fn) const {
    struct Callback final : btCollisionWorld::ContactResultCallback {
      const btCollisionObject* probe;
      float threshold;
      Fn& fn;
      Callback(const btCollisionObject* p, float t, Fn& f) : probe(p), threshold(t), fn(f) {
        m_closestDistanceThreshold = std::max(t, 0.0f);
      }
      btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* w0, int,
                               int, const btCollisionObjectWrapper* w1, int, int) override {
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
    } callback(&probe, threshold, fn);
    auto& w = const_cast<btCollisionWorld&>(world);
    for (const btCollisionObject* other : others)
      w.contactPairTest(const_cast<btCollisionObject*>(&probe),
                        const_cast<btCollisionObject*>(other), callback);
  }

  Contact deepest(const btCollisionObject& probe, const Objects& others, float threshold) const {
    Contact best;
    contacts(probe, others, threshold, [&](const Contact& c) {
      if (c.distance < best.distance) best = c;
    });
    return best;
  }

  bool overlaps(const btCollisionObject& probe, const Objects& others, float margin) const {
    return deepest(probe, others, margin - PENETRATION_TOLERANCE).other != nullptr;
  }

  // Bullet's sweeps are fast but inexact and miss contacts that have already begun, so
  // their first hit only guides exact overlap tests that bracket the contact.
  CastResult cast(const btConvexShape& shape, const btTransform& from, const btVector3& motion,
                  const Filter& filter, float margin) const {
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
    btVector3 min, max, end_min, end_max;
    shape.getAabb(from, min, max);
    shape.getAabb(btTransform(from.getBasis(), from.getOrigin() + motion), end_min, end_max);
    min.setMin(end_min);
    max.setMax(end_max);
    const btVector3 grow(margin, margin, margin);
    gather(min - grow, max + grow, filter, cast_near);
    if (cast_near.empty()) return {};

    auto overlaps_at = [&](float fraction) {
      probe.setWorldTransform(btTransform(from.getBasis(), from.getOrigin() + motion * fraction));
      return overlaps(probe, cast_near, margin);
    };
    if (overlaps_at(0.0f)) return {0.0f, 0.0f};
    const float length = motion.length();
    if (length < 1e-6f) return {};

    const float step = CAST_PRECISION / length;
    float lo = 0.0f;
    float hi = -1.0f;
    for (int guess = 0; guess < SWEEP_GUESSES && hi < 0.0f; ++guess) {
      const float hit = first_sweep_hit(shape, from, motion, lo);
      if (hit > 1.0f) break;
      const float before = std::max(hit - step, lo);
      const float after = std::min(hit + step, 1.0f);
      if (overlaps_at(after)) {
        hi = after;
        if (!overlaps_at(before)) lo = before;
      } else {
        lo = after;  // a graze: the shape touched and went on
        if (after >= 1.0f) return {};
      }
    }
    if (hi < 0.0f) {
      if (!overlaps_at(1.0f)) return {};
      hi = 1.0f;
    }
    while ((hi - lo) * length > CAST_PRECISION) {
      const float mid = 0.5f * (lo + hi);
      (overlaps_at(mid) ? hi : lo) = mid;
    }
    return {lo, hi};
  }

  // The fraction of the whole motion at which a sweep starting at `start` first touches one
  // of cast_near; above 1 when it touches nothing.
  float first_sweep_hit(const btConvexShape& shape, const btTransform& from,
                        const btVector3& motion, float start) const {
    struct FirstHit final : btCollisionWorld::ConvexResultCallback {
      btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override {
        m_closestHitFraction = result.m_hitFraction;
        return result.m_hitFraction;
      }
    } hit;
    const btTransform a(from.getBasis(), from.getOrigin() + motion * start);
    const btTransform b(from.getBasis(), from.getOrigin() + motion);
    for (const btCollisionObject* other : cast_near)
      btCollisionWorld::objectQuerySingle(&shape, a, b, const_cast<btCollisionObject*>(other),
                                          other->getCollisionShape(),
                                          other->getWorldTransform(), hit, 0.0f);
    if (!hit.hasHit()) return 2.0f;
    return start + hit.m_closestHitFraction * (1.0f - start);
  }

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

// --- queries --------------------------------------------------------------------------------

std::optional<RayHit> PhysicsSpace::intersect_ray(const RayQuery& query) const {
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
  btCollisionObject probe;
  probe.setCollisionShape(const_cast<btConvexShape*>(shape));
  probe.setWorldTransform(to_bt(query.transform));
  const Impl::Filter filter{query.collision_mask, &query.exclude, nullptr};
  s.gather_around(probe, query.margin, filter, s.near);
  Impl::Objects one(1);
  for (const btCollisionObject* other : s.near) {
    one[0] = other;
    if (!s.overlaps(probe, one, query.margin)) continue;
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
  return impl_->cast(*shape, to_bt(query.transform), to_bt(query.motion), filter, query.margin);
}

std::optional<RestInfo> PhysicsSpace::get_rest_info(const ShapeQuery& query) const {
  const btConvexShape* shape = Impl::convex_of(query.shape.get());
  if (shape == nullptr) return std::nullopt;
  const Impl& s = *impl_;
  btCollisionObject probe;
  probe.setCollisionShape(const_cast<btConvexShape*>(shape));
  probe.setWorldTransform(to_bt(query.transform));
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
                                    const Vector3& motion, float margin,
                                    MotionResult* result) const {
  MotionResult local_result;
  MotionResult& r = result != nullptr ? *result : local_result;
  r = MotionResult();
  r.travel = motion;

  const Impl& s = *impl_;
  const Impl::Body* body = s.find(id);
  if (body == nullptr) return false;
  const Impl::Filter filter{body->mask, nullptr, body};

  // The body's convex shapes and their probes, placed at `from`.
  struct Probe {
    const btConvexShape* shape;
    btTransform local;
    btCollisionObject object;
  };
  std::array<Probe, 8> probes;
  int probe_count = 0;
  for (const auto& entry : body->shapes) {
    if (entry->disabled || !entry->in_world || !entry->object.getCollisionShape()->isConvex())
      continue;
    if (probe_count == static_cast<int>(probes.size())) break;
    Probe& p = probes[static_cast<size_t>(probe_count++)];
    p.shape = static_cast<const btConvexShape*>(entry->object.getCollisionShape());
    p.local = entry->local;
    p.object.setCollisionShape(const_cast<btConvexShape*>(p.shape));
  }
  if (probe_count == 0) return false;

  btTransform xform = to_bt(from);
  auto place_probes = [&](const btVector3& origin) {
    const btTransform at(xform.getBasis(), origin);
    for (int i = 0; i < probe_count; ++i) probes[i].object.setWorldTransform(at * probes[i].local);
  };
  auto deepest_contact = [&](float threshold) {
    Impl::Contact best;
    for (int i = 0; i < probe_count; ++i) {
      s.gather_around(probes[i].object, margin, filter, s.near);
      const Impl::Contact c = s.deepest(probes[i].object, s.near, threshold);
      if (c.distance < best.distance) best = c;
    }
    return best;
  };

  // Depenetration: push out of the deepest overlap, a few times.
  btVector3 recovery(0, 0, 0);
  const float keep = margin * RECOVERY_KEEP;
  for (int pass = 0; pass < RECOVERY_PASSES; ++pass) {
    place_probes(xform.getOrigin() + recovery);
    const Impl::Contact c = deepest_contact(margin);
    const float depth = margin - c.distance;
    if (c.other == nullptr || depth <= keep) break;
    recovery += to_bt(c.normal) * (depth - keep);
  }
  xform.setOrigin(xform.getOrigin() + recovery);

  // Cast every shape along the motion; the first stop wins.
  const btVector3 bt_motion = to_bt(motion);
  CastResult stop;
  for (int i = 0; i < probe_count; ++i) {
    const CastResult c = s.cast(*probes[i].shape, xform * probes[i].local, bt_motion, filter, 0.0f);
    if (c.safe < stop.safe) stop = c;
  }
  r.recovery = from_bt(recovery);
  r.safe_fraction = stop.safe;
  r.unsafe_fraction = stop.unsafe;
  r.travel = r.recovery + motion * stop.safe;
  r.remainder = motion * (1.0f - stop.safe);
  if (stop.safe >= 1.0f) return false;

  // What it ran into: contacts of the margin-grown shapes where the motion stopped.
  place_probes(xform.getOrigin() + bt_motion * stop.unsafe);
  for (int i = 0; i < probe_count; ++i) {
    s.gather_around(probes[i].object, margin, filter, s.near);
    s.contacts(probes[i].object, s.near, margin, [&](const Impl::Contact& c) {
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
      auto at = std::find_if(begin, end, [&](const MotionCollision& k) { return k.depth < m.depth; });
      if (at == end && r.collision_count == MotionResult::MAX_COLLISIONS) return;
      if (r.collision_count < MotionResult::MAX_COLLISIONS) ++r.collision_count;
      std::move_backward(at, begin + r.collision_count - 1, begin + r.collision_count);
      *at = m;
    });
  }
  return true;
}

}  // namespace eng
