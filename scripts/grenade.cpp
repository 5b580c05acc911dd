/*
 * Simulates a thrown grenade as a sphere moved by shape casts, with a separate model that tumbles,
 * rolls and lies down inside it. Each physics tick burns the fuse, applies gravity, moves and
 * bounces the sphere, then either rolls it on a floor or spins it in the air, until it rests or
 * explodes. The fuse keeps burning at rest. The velocity and fuse must be set before launch, which
 * derives the spin and blink timing from them; the blink itself runs in the frame step.
 */
#include "scripts/grenade.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/mesh.h"
#include "engine/scene3d/primitive_meshes.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/audio/game_audio.h"
#include "scripts/grenade_model.h"

namespace {

using eng::Basis;
using eng::Vector3;

// A square that faces the camera at a constant size on screen (18 px at a 720 px frame, scaled
// with the frame height), pulled toward the eye so the grenade's body never hides it: a hot
// core 5 px across in a soft halo, added onto the image.
constexpr const char* FUSE_DOT_SHADER = R"(
render_mode unshaded, blend_add, depth_draw_never, cull_disabled, shadows_disabled;
uniform float intensity = 1.0;
uniform vec4 dot_color : source_color = vec4(1.0, 0.07, 0.03, 1.0);
const float FULL_SIZE = 18.0 / 720.0;
const float ENERGY = 6.0;
const float CORE = 5.0 / 18.0;
void vertex() {
  vec4 centre = VIEW_MATRIX * MODEL_MATRIX * vec4(0.0, 0.0, 0.0, 1.0);
  float depth = max(-centre.z, 0.02);
  centre.xyz += normalize(-centre.xyz) * min(0.05, depth * 0.5);
  POSITION = PROJECTION_MATRIX * centre;
  float size = FULL_SIZE * 2.0;
  POSITION.xy += VERTEX.xy * vec2(size * VIEWPORT_SIZE.y / VIEWPORT_SIZE.x, size) * POSITION.w;
}
void fragment() {
  float d = length(UV * 2.0 - 1.0);
  float core = 1.0 - smoothstep(0.55 * CORE, CORE, d);
  float halo = 0.4 * pow(max(1.0 - d, 0.0), 2.4);
  ALBEDO = dot_color.rgb * ENERGY * (core + halo) * intensity;
}
)";

// Without this gap the next cast would start in contact with the surface just hit.
constexpr float SEPARATION = 0.0015f;        // metres off a surface after a bounce
constexpr float CONTACT_MARGIN = 0.01f;      // metres the sphere reaches for its contact
constexpr float POINT_NORMAL_MIN = 0.004f;   // metres: nearer, the surface's own normal is used
// A y of 0.6 is a slope of about 53 degrees; anything steeper is treated as a wall and never
// starts rolling.
constexpr float FLOOR_UP = 0.6f;             // a contact normal's least y to be a floor
// Each soft contact renews this time, so rolling carries on across ticks in which the sphere
// briefly touches nothing.
constexpr float FLOOR_CONTACT_TIME = 0.12f;  // seconds of rolling per soft floor contact
constexpr float FLOOR_PROBE = 0.03f;         // metres the resting sphere looks below itself
constexpr float REST_SPEED = 0.12f;          // m/s
constexpr float LIE_DOWN_RATE = 6.0f;        // lying per second on the floor
constexpr float GET_UP_RATE = 2.0f;          // lying lost per second in the air
constexpr float LAY_FLAT_RATE = 14.0f;       // 1/s
constexpr float SOUND_GAP = 0.07f;           // seconds between bounce sounds
constexpr int MAX_PASSES = 4;
constexpr double BLINK_ON = 0.45;  // share of each period the dot is lit
constexpr float BLINK_DIM = 0.12f;

// Multiplying from the left turns the basis about a world axis, not its own. Orthonormalizing each
// time stops rounding errors from building up into skew over many ticks.
eng::Basis rotated_world(const Basis& b, const Vector3& axis, float angle) {
  return eng::orthonormalized(eng::basis_from_axis_angle(axis, angle) * b);
}

}  // namespace

Grenade::Grenade(std::string name)
    : eng::Node3D(std::move(name)), _sphere(std::make_shared<eng::SphereShape3D>(RADIUS)) {
  _query.shape = _sphere;
  _query.collision_mask = COLLISION_MASK;
  _rng.randomize();
}

Grenade::~Grenade() = default;

// One material serves all grenades; they can still blink out of step because the intensity is set
// per instance.
eng::Ref<eng::ShaderMaterial> Grenade::fuse_dot_material() {
  static const eng::Ref<eng::ShaderMaterial> made = [] {
    auto m = eng::make_ref<eng::ShaderMaterial>();
    m->shader = eng::make_ref<eng::Shader>(FUSE_DOT_SHADER);
    return m;
  }();
  return made;
}

// ---- entering the scene

void Grenade::_ready() {
  add_to_group("grenades");
  _query.collision_mask = collision_mask;
  // The exclusions are read once, here, so bodies added to the list later are not ignored. Bodies
  // that no longer exist are skipped.
  _query.exclude.clear();
  for (const eng::Weak<eng::CollisionObject3D>& body : exclude)
    if (const eng::CollisionObject3D* b = body.get()) _query.exclude.push_back(b->get_rid());
  // Without visuals an empty node stands in for the model and the blink step is switched off; the
  // flight does not depend on either.
  if (!visual) {
    _model = add_child(std::make_unique<eng::Node3D>("Model"));
    set_process(false);
    return;
  }
  eng::Node3D* model = add_child(GrenadeModel::build(/*with_safety=*/false));
  _model = model;

  auto dot = std::make_unique<eng::MeshInstance3D>("FuseDot");
  static const eng::Ref<eng::Mesh> square =
      eng::make_mesh(eng::quad_arrays({1.0f, 1.0f}), fuse_dot_material());
  dot->set_mesh(square);
  dot->cast_shadow = eng::ShadowCasting::Off;
  // The shader sizes the square on screen, not from the mesh, so the mesh bounds can leave the
  // view while the dot is still visible. The margin keeps it from being culled then.
  dot->extra_cull_margin = 1.0f;
  dot->set_position(FUSE_TIP);
  _dot = model->add_child(std::move(dot));

  auto light = std::make_unique<eng::OmniLight3D>("FuseGlow");
  light->light_color = eng::Color(1.0f, 0.12f, 0.05f);
  light->omni_range = 0.9f;
  light->omni_attenuation = 1.6f;
  light->shadow_enabled = false;
  light->light_specular = 0.2f;
  light->set_position(FUSE_TIP + Vector3(0.0f, 0.03f, 0.0f));
  _light = model->add_child(std::move(light));
  _update_blink(0.0);
}

// ---- launch

void Grenade::launch(const Vector3& start, const Basis& orientation) {
  set_global_position(start);
  _orientation = eng::orthonormalized(orientation);
  const Vector3 horizontal(velocity.x, 0.0f, velocity.z);
  // Up crossed with the heading gives a forward tumble, the top of the grenade moving the way it
  // flies. A nearly vertical throw has no usable heading, so a fixed axis replaces it.
  Vector3 axis = glm::length(horizontal) > 0.1f
                     ? glm::cross(eng::VECTOR3_UP, glm::normalize(horizontal))
                     : eng::VECTOR3_RIGHT;
  axis += _random_unit_box() * 0.45f;
  _spin = eng::safe_normalized(axis, eng::VECTOR3_RIGHT) * _rng.randf_range(9.0f, 14.0f);
  _update_model();
  // The grenade has just been placed, so interpolation must not draw it sliding in from its former
  // position.
  reset_physics_interpolation();
  if (eng::Node3D* model = _model.get()) model->reset_physics_interpolation();
  // The lower limit keeps the division in _update_blink away from zero.
  _total_fuse = std::max(fuse, 0.1f);
  eng::Node* parent = get_parent();
  // The trail is added to the parent, not to the grenade, so freeing the grenade does not take the
  // smoke with it. A repeated launch keeps a trail that still exists.
  if (visual && !_trail.get() && parent != nullptr) {
    auto trail = std::make_unique<GrenadeTrail>("GrenadeTrail");
    trail->source = this;
    _trail = parent->add_child(std::move(trail));
  }
}

Vector3 Grenade::get_smoke_point() const {
  // The interpolated transform is where the model is drawn, so smoke leaves the visible fuse tip
  // rather than the last physics position.
  if (const eng::Node3D* model = _model.get())
    return model->get_global_transform_interpolated().xform(FUSE_TIP);
  return get_global_position();
}

// ---- blink

void Grenade::_process(double delta) {
  if (!_exploded) _update_blink(delta);
}

void Grenade::_update_blink(double delta) {
  _age += delta;
  // The square makes the blinking speed up late: with half the fuse burnt, the rate has covered
  // only a quarter of the way from blink_start to blink_end.
  const double burnt = 1.0 - std::clamp(static_cast<double>(fuse) / _total_fuse, 0.0, 1.0);
  // The phase is accumulated, not computed as age times rate, so a changing rate never makes it
  // jump. Dropping the whole part keeps it from 0 up to 1.
  _blink_phase += (blink_start + (blink_end - blink_start) * burnt * burnt) * delta;
  _blink_phase -= std::floor(_blink_phase);
  const float on = _blink_phase < BLINK_ON ? 1.0f : BLINK_DIM;
  if (eng::MeshInstance3D* dot = _dot.get()) dot->set_instance_shader_parameter("intensity", on);
  // The glow stays dark until an age of 0.3 s and reaches full strength at 0.6 s.
  if (eng::OmniLight3D* light = _light.get())
    light->light_energy = 0.7f * on * eng::smoothstep(0.3, 0.6, _age);
}

// ---- flight

void Grenade::_physics_process(double delta) {
  if (_exploded || is_queued_for_deletion()) return;
  const float dt = static_cast<float>(delta);
  fuse -= dt;
  if (fuse <= 0.0f) {
    _explode();
    return;
  }
  _sound_wait = std::max(_sound_wait - dt, 0.0f);
  // A grenade that has fallen out of the world is removed without an explosion.
  if (get_global_position().y < LOST_HEIGHT) {
    queue_free();
    return;
  }
  if (_resting) {
    if (!_free_below()) return;
    _resting = false;
  }
  velocity.y -= gravity * dt;
  // Counted down before the move, so a soft floor contact during the move leaves the full time for
  // the roll below.
  _floor_time = std::max(_floor_time - dt, 0.0f);
  set_global_position(_move(get_global_position(), dt));
  if (_floor_time > 0.0f) {
    _roll(dt);
  } else {
    const float rate = glm::length(_spin);
    if (rate * rate > 1e-6f) _orientation = rotated_world(_orientation, _spin / rate, rate * dt);
    _lying = std::max(_lying - GET_UP_RATE * dt, 0.0f);
  }
  _update_model();
}

// Spends the tick in up to four legs, each ending at a contact. If a leg is clear for only a
// quarter of its motion, three quarters of its time remain for the next, at the velocity _bounce
// left. Time still unspent after the last pass is dropped.
Vector3 Grenade::_move(Vector3 p, float delta) {
  eng::PhysicsSpace* space = eng::get_physics_space(this);
  float left = delta;
  for (int pass = 0; space != nullptr && pass < MAX_PASSES; ++pass) {
    const Vector3 motion = velocity * left;
    if (glm::dot(motion, motion) < 1e-12f) break;
    _query.transform = eng::Transform3D(p);
    _query.motion = motion;
    const float safe = space->cast_motion(_query).safe;
    if (safe >= 1.0f) {
      p += motion;
      break;
    }
    p += motion * safe;
    left *= 1.0f - safe;
    const std::optional<Contact> contact = _contact(p, motion);
    if (!contact) break;
    _bounce(contact->normal, contact->enemy, p);
    p += contact->normal * SEPARATION;
  }
  _query.motion = Vector3(0.0f);
  return p;
}

std::optional<Grenade::Contact> Grenade::_contact(const Vector3& p, const Vector3& motion) {
  eng::PhysicsSpace* space = eng::get_physics_space(this);
  if (space == nullptr) return std::nullopt;
  _query.transform = eng::Transform3D(p);
  _query.motion = Vector3(0.0f);
  _query.margin = CONTACT_MARGIN;
  const std::optional<eng::RestInfo> rest = space->get_rest_info(_query);
  _query.margin = 0.0f;
  if (!rest) return std::nullopt;
  Contact c;
  const Vector3 away = p - rest->point;
  // The direction from the touched point to the centre gives a sensible normal on edges and
  // corners. When the two nearly coincide, that direction is unreliable.
  c.normal = glm::length(away) > POINT_NORMAL_MIN ? glm::normalize(away) : rest->normal;
  // The normal must oppose the motion or _bounce would do nothing: one pointing along it is
  // flipped, and one almost at right angles gives way to the reverse of the motion. The motion is
  // never zero here, because _move stops before that.
  if (glm::dot(c.normal, motion) > 0.0f) c.normal = -c.normal;
  if (glm::dot(c.normal, motion) >= -1e-6f) c.normal = -glm::normalize(motion);
  // Only a body on layer bit 2 and not on bit 1 counts as an enemy; one on both bounces like
  // ordinary ground.
  c.enemy = (rest->collider_layer & 2u) != 0 && (rest->collider_layer & 1u) == 0;
  return c;
}

void Grenade::_bounce(const Vector3& n, bool enemy, const Vector3& at) {
  const float into = glm::dot(velocity, n);
  if (into >= 0.0f) return;
  const float impact = -into;
  Vector3 tangent = velocity - n * into;
  const bool on_floor = n.y > FLOOR_UP;
  float bounce = enemy ? enemy_restitution : restitution;
  if (on_floor && impact < soft_landing) bounce = 0.0f;
  const float slide = glm::length(tangent);
  if (slide > 0.0f)
    tangent *= std::max(slide - impact_friction * (1.0f + bounce) * impact, 0.0f) / slide;
  velocity = tangent + n * (impact * bounce);
  if (on_floor) {
    _floor_normal = n;
    // A soft landing starts the rolling time; a real bounce clears it, so the grenade returns to
    // free flight at once.
    _floor_time = bounce == 0.0f ? FLOOR_CONTACT_TIME : 0.0f;
  }
  if (impact > soft_landing)
    _spin = _spin * 0.55f + _random_unit_box() * (std::min(impact, 8.0f) * 1.2f);
  if (impact > sound_impact && _sound_wait <= 0.0f && visual) {
    _sound_wait = SOUND_GAP;
    GameAudio::play_world("grenade_bounce", at,
                          eng::linear_to_db(std::clamp(impact / 9.0f, 0.12f, 1.0f)), 3.0f, 45.0f);
  }
}

void Grenade::_roll(float delta) {
  const Vector3 n = _floor_normal;
  const Vector3 up = _orientation[1];
  // The model's long axis, flattened onto the floor, is the axis it rolls about. If it stands
  // almost upright, a direction across the floor is used; a floor normal can't be parallel to Z,
  // so that product never vanishes.
  Vector3 axis = up - n * glm::dot(up, n);
  axis = glm::length(axis) > 0.05f ? glm::normalize(axis)
                                   : glm::normalize(glm::cross(n, Vector3(0.0f, 0.0f, -1.0f)));
  // Motion along the axis slides and motion across it rolls, each with its own drag; the part
  // along the floor normal is left alone.
  Vector3 along = axis * glm::dot(velocity, axis);
  const Vector3 normal_part = n * glm::dot(velocity, n);
  Vector3 across = velocity - along - normal_part;
  auto slow = [delta](Vector3 v, float drag) {
    const float speed = glm::length(v);
    return speed > 0.0f ? v * (std::max(speed - drag * delta, 0.0f) / speed) : v;
  };
  along = slow(along, sliding_drag);
  across = slow(across, rolling_drag);
  velocity = along + across + normal_part;
  _lying = std::min(_lying + LIE_DOWN_RATE * delta, 1.0f);

  // Lie on the side, the long axis on the floor.
  Vector3 x = _orientation[0] - axis * glm::dot(_orientation[0], axis);
  x = glm::length(x) > 0.05f ? glm::normalize(x) : n;
  const Vector3 z = glm::normalize(glm::cross(x, axis));
  const Basis flat(x, axis, z);
  _orientation = eng::orthonormalized(
      eng::basis_slerp(_orientation, flat, 1.0f - std::exp(-LAY_FLAT_RATE * delta)));

  // Rolling without slipping needs a turn rate of speed over radius. Storing it as the spin lets
  // the grenade keep turning if it leaves the floor.
  const float roll = glm::dot(glm::cross(n, across), axis) / GrenadeModel::body_radius();
  _orientation = rotated_world(_orientation, axis, roll * delta);
  _spin = axis * roll;
  // Both conditions are needed: slowness alone would freeze the model half tipped over.
  if (glm::length(velocity) < REST_SPEED && _lying >= 1.0f) {
    velocity = Vector3(0.0f);
    _spin = Vector3(0.0f);
    _resting = true;
  }
}

// Tells whether the support of a resting grenade has gone, by casting a short way against the
// floor normal; a clear path wakes it and gravity takes over.
bool Grenade::_free_below() {
  eng::PhysicsSpace* space = eng::get_physics_space(this);
  if (space == nullptr) return true;
  _query.transform = eng::Transform3D(get_global_position());
  _query.motion = -_floor_normal * FLOOR_PROBE;
  const float safe = space->cast_motion(_query).safe;
  _query.motion = Vector3(0.0f);
  return safe >= 1.0f;
}

void Grenade::_update_model() {
  eng::Node3D* model = _model.get();
  if (model == nullptr) return;
  // The collision sphere is wider than the body, so a lying model would hover. It sinks by the
  // difference in radius, scaled by how far it has lain down.
  const float sink = (RADIUS - GrenadeModel::body_radius()) * _lying;
  model->set_transform(eng::Transform3D(_orientation, -_floor_normal * sink));
}

// The components are independent, so the result fills a cube and can be up to about 1.73 long.
Vector3 Grenade::_random_unit_box() {
  return {_rng.randf_range(-1.0f, 1.0f), _rng.randf_range(-1.0f, 1.0f),
          _rng.randf_range(-1.0f, 1.0f)};
}

// ---- the fuse's end

void Grenade::_explode() {
  // Set before the thrower is called, so nothing that call triggers can make this grenade explode
  // twice. If the thrower is gone, the grenade vanishes without a blast.
  _exploded = true;
  if (eng::Node* node = thrower.get())
    if (auto* t = dynamic_cast<GrenadeThrower*>(node)) t->explode_at(get_global_position());
  queue_free();
}
