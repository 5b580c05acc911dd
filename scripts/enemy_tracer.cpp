/*
 * Moves a bullet along a straight line, casting a ray each physics step over the stretch it is
 * about to cover, and draws it as a ribbon and a head quad. launch sets the flight state and turns
 * the steps on. Once stopped, _travelled keeps growing while _head_position stands still, and that
 * difference alone shrinks the ribbon until the node queues its own removal. _update_visuals
 * derives both quads from this state, so it has to run after each change to it.
 */
#include "scripts/enemy_tracer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "engine/core/scene_registry.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/shader_loader.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/audio/game_audio.h"
#include "scripts/fighter_target.h"
#include "scripts/weapon.h"

namespace {

constexpr float EAR_FALLBACK = 1.6f;  // metres above a target without eyes
constexpr float SPARKS_LIFT = 0.02f;  // metres off the wall
constexpr float END_TAIL = 0.05f;     // metres of ribbon left when it frees itself
constexpr float MIN_RIBBON = 0.01f;   // shorter ribbons are hidden
constexpr float MIN_RIBBON_SCALE = 0.001f;
constexpr float NEAR_VERTICAL = 0.98f;
constexpr float WHIZ_VOLUME_DB = 0.0f;
constexpr float WHIZ_UNIT_SIZE = 1.5f;
constexpr float WHIZ_MAX_DISTANCE = 12.0f;

// The quad and the two materials every tracer shows.
struct TracerLook {
  eng::Ref<eng::Mesh> quad;
  eng::Ref<eng::ShaderMaterial> ribbon;
  eng::Ref<eng::ShaderMaterial> head;
};

eng::Ref<eng::ShaderMaterial> tracer_material(int part, float width, float min_pixels,
                                              float energy) {
  auto material = eng::make_ref<eng::ShaderMaterial>();
  material->shader = eng::load_shader(EnemyTracer::SHADER);
  material->set_shader_parameter("part", part);
  material->set_shader_parameter("width", width);
  material->set_shader_parameter("min_pixels", min_pixels);
  material->set_shader_parameter("energy", energy);
  material->set_shader_parameter("fade", 1.0f);
  return material;
}

// Built when the first tracer is constructed and then kept. Tracers share these two materials, so
// a value that differs per tracer must be an instance shader parameter, as the ribbon's fade is;
// writing to the material would change every tracer at once.
const TracerLook& tracer_look() {
  static const TracerLook look = [] {
    TracerLook made;
    made.quad = eng::make_mesh(eng::quad_arrays({1.0f, 1.0f}));
    made.ribbon = tracer_material(0, 0.03f, 2.0f, 4.5f);
    made.head = tracer_material(1, 0.13f, 7.0f, 7.0f);
    made.head->set_shader_parameter("color", eng::Color(1.0f, 0.78f, 0.45f, 1.0f));
    return made;
  }();
  return look;
}

bool finite(const eng::Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool positive_finite(float value) { return std::isfinite(value) && value > 0.0f; }

eng::MeshInstance3D* add_part(eng::Node3D& tracer, const char* name,
                              const eng::Ref<eng::ShaderMaterial>& material, const eng::AABB& box) {
  auto* part = tracer.add_child(std::make_unique<eng::MeshInstance3D>(name));
  part->set_mesh(tracer_look().quad);
  part->set_surface_override_material(0, material);
  part->cast_shadow = eng::ShadowCasting::Off;
  part->custom_aabb = box;
  // Top level, so the parts are placed in world space; the tracer node itself stays where launch
  // put it. They are hidden until _update_visuals has given them a place.
  part->set_as_top_level(true);
  part->set_visible(false);
  return part;
}

}  // namespace

EnemyTracer::EnemyTracer(std::string name) : eng::Node3D(std::move(name)) {
  add_to_group("enemy_tracers");
  const TracerLook& look = tracer_look();
  // The ribbon's box runs from z = -1 to 0 because _update_visuals puts its origin at the tail end
  // and stretches z up to the head.
  _ribbon = add_part(*this, "Ribbon", look.ribbon, eng::AABB({-0.5f, -0.5f, -1.0f}, {1, 1, 1}));
  _head = add_part(*this, "Head", look.head, eng::AABB({-0.5f, -0.5f, -0.5f}, {1, 1, 1}));
  set_physics_process(false);
}

EnemyTracer::~EnemyTracer() = default;

void EnemyTracer::launch(const eng::Vector3& from, const eng::Vector3& direction,
                         eng::Node3D* target, const std::vector<eng::CollisionObject3D*>& exclude) {
  // A head that never moves, or a flight that never ends, would cast a ray every step until
  // the battle stops; points sent by a server are not to be trusted either.
  const float length = glm::length(direction);
  // The length is tested as well as the components, because squaring large finite components can
  // overflow to infinity.
  if (!finite(from) || !finite(direction) || !positive_finite(length) || length < 1e-6f ||
      !positive_finite(speed) || !positive_finite(max_distance)) {
    queue_free();
    return;
  }
  _origin = _head_position = from;
  _direction = direction / length;
  _target = target;
  _travelled = 0.0f;
  _stopped = _whizzed = false;
  _ray.exclude.clear();
  for (const eng::CollisionObject3D* body : exclude)
    if (body && body->get_rid().is_valid()) _ray.exclude.push_back(body->get_rid());
  set_global_position(from);
  if (eng::MeshInstance3D* ribbon = _ribbon.get())
    ribbon->set_instance_shader_parameter("fade", 1.0f);
  _launched = true;
  _update_visuals();
  // The parts have just jumped to the muzzle; without the reset, interpolation would draw them
  // sliding there from their former place.
  for (eng::MeshInstance3D* part : {_ribbon.get(), _head.get()})
    if (part) part->reset_physics_interpolation();
  set_physics_process(true);
}

float EnemyTracer::get_tail_distance() const {
  const float reach = glm::distance(_origin, _head_position);
  // In flight _travelled equals the reach, so the result is the smaller of reach and trail_length.
  // After a stop at 10 m with a 2.6 m trail, _travelled of 10, 11.3 and 12.6 gives 2.6, 1.3 and 0.
  return eng::clamp(reach - std::max(_travelled - trail_length, 0.0f), 0.0f, trail_length);
}

void EnemyTracer::_physics_process(double delta) {
  if (!_launched) return;
  const float dt = static_cast<float>(delta);
  if (_stopped) {
    _travelled += speed * dt;
    _update_visuals();
    if (get_tail_distance() <= END_TAIL) {
      set_physics_process(false);
      queue_free();
    }
    return;
  }
  const eng::Vector3 step = _direction * (speed * dt);
  if (const eng::PhysicsSpace* space = eng::get_physics_space(this)) {
    _ray.from = _head_position;
    _ray.to = _head_position + step;
    _ray.collision_mask = collision_mask;
    // The ray covers the whole step, so a thin wall between two head positions is still found: at
    // 75 m/s and 60 steps a second the head jumps 1.25 m.
    if (const std::optional<eng::RayHit> hit = space->intersect_ray(_ray)) {
      _handle_hit(*hit);
      _stop_at(hit->position);
      _update_visuals();
      return;
    }
  }
  _whiz_test(_head_position, step);
  _head_position += step;
  _travelled += glm::length(step);
  if (_travelled >= max_distance) _stop_at(_head_position);
  _update_visuals();
}

void EnemyTracer::_handle_hit(const eng::RayHit& hit) {
  eng::Node3D* target = _target.get();
  if (target && hit.collider == target) {
    if (FighterTarget::offers_damage(target)) FighterTarget::take_damage(target, damage, _origin);
    return;
  }
  // A collider off layer 1 stops the bullet without sparks, while a hit that names no collider
  // still throws them.
  if (hit.collider && (hit.collider->get_collision_layer() & 1u) == 0) return;
  const eng::Ref<eng::PackedScene> sparks = eng::SceneRegistry::global().get(SPARKS);
  eng::Node* parent = get_parent();
  if (!sparks || !parent) return;
  std::unique_ptr<eng::Node> effect = sparks->instantiate();
  auto* placed = dynamic_cast<eng::Node3D*>(effect.get());
  if (!placed) return;
  const eng::Vector3 normal = eng::safe_normalized(hit.normal, -_direction);
  const eng::Transform3D at(Weapon::_basis_from_normal(normal),
                            hit.position + normal * SPARKS_LIFT);
  // Placed before it enters, so that it starts where it belongs (sparks emit when they enter).
  const auto* parent_3d = dynamic_cast<const eng::Node3D*>(parent);
  // The sparks hang on the tracer's parent and so outlive the tracer; the inverse turns their
  // world placement into the parent's space.
  placed->set_transform(parent_3d ? parent_3d->get_global_transform().affine_inverse() * at : at);
  parent->add_child(std::move(effect));
}

void EnemyTracer::_stop_at(const eng::Vector3& point) {
  _stopped = true;
  _head_position = point;
  // A hit ends partway through a step that was never added, so the distance is measured afresh.
  _travelled = glm::distance(_origin, point);
}

void EnemyTracer::_whiz_test(const eng::Vector3& from, const eng::Vector3& step) {
  const eng::Node3D* target = _target.get();
  if (_whizzed || !target) return;
  const eng::Vector3 ear = FighterTarget::eye_position(*target, EAR_FALLBACK);
  // k is the share of the step at which the bullet is nearest the ear. With the ear 2 m ahead and
  // a 1.25 m step, k clamps to 1 and the test waits; on the next step 0.75 / 1.25 gives 0.6, and
  // the whiz can play there.
  const float k =
      eng::clamp(glm::dot(ear - from, step) / std::max(glm::dot(step, step), 1e-6f), 0.0f, 1.0f);
  if (k <= 0.0f || k >= 1.0f) return;
  const eng::Vector3 closest = from + step * k;
  if (glm::distance(closest, ear) > whiz_radius) return;
  _whizzed = true;
  GameAudio::play_world("bullet_whiz", closest, WHIZ_VOLUME_DB, WHIZ_UNIT_SIZE, WHIZ_MAX_DISTANCE);
}

void EnemyTracer::_update_visuals() {
  const float length = get_tail_distance();
  if (eng::MeshInstance3D* ribbon = _ribbon.get()) {
    const eng::Vector3 up =
        std::abs(_direction.y) >= NEAR_VERTICAL ? eng::VECTOR3_RIGHT : eng::VECTOR3_UP;
    eng::Basis basis = eng::basis_looking_at(_direction, up);
    // z alone carries the length, and the small floor keeps the basis invertible when the length
    // is 0.
    basis[2] *= std::max(length, MIN_RIBBON_SCALE);
    ribbon->set_global_transform(eng::Transform3D(basis, _head_position - _direction * length));
    ribbon->set_visible(length > MIN_RIBBON);
    if (_stopped)
      ribbon->set_instance_shader_parameter("fade", eng::clamp(length / trail_length, 0.0f, 1.0f));
  }
  if (eng::MeshInstance3D* head = _head.get()) {
    head->set_global_position(_head_position);
    head->set_visible(!_stopped);
  }
}
