/*
 * Takes a bolt through being held, flying and ending. While held it changes size and light with
 * the charge; launch gives it a velocity and switches on physics interpolation. Each flight step
 * measures two distances along the same segment, to the world by a ray and to the target by a
 * capsule test, and the nearer one decides between damage, a burst with sparks and plain movement.
 * Both endings, _burst and fizzle, set _finished, which shuts out further charging, launching and
 * stepping, and start a tween whose last step frees the node.
 */
#include "scripts/enemy_bolt.h"

#include <cmath>
#include <limits>
#include <memory>

#include "engine/physics/collision_object_3d.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/light_3d.h"
#include "scripts/audio/game_audio.h"
#include "scripts/fighter_target.h"

namespace {

constexpr float INFINITE_DISTANCE = std::numeric_limits<float>::infinity();
// The ray's hit point and the capsule test's closest point come from different arithmetic: a
// wall level with the target's axis may come out a few micrometres nearer. That is a tie.
constexpr float TIE_TOLERANCE = 1e-4f;  // metres
constexpr float CHARGE_EASE = 0.6f;     // exponent of the charge's ease-out
// Without a capsule the target is a standing fighter.
constexpr float DEFAULT_CAPSULE_HEIGHT = 1.8f;
constexpr float DEFAULT_CAPSULE_RADIUS = 0.4f;
constexpr float DEFAULT_CAPSULE_LIFT = 1.0f;
constexpr float SPARKS_LIFT = 0.03f;  // metres off the wall
// Within about 8° of vertical the world's up is no use as a hint.
constexpr float NEAR_VERTICAL = 0.99f;
// The burst: swell, then shrink away.
constexpr float BURST_SCALE = 2.2f;
constexpr double BURST_GROW_TIME = 0.12;
constexpr float BURST_LIGHT = 2.5f;
constexpr double BURST_LIGHT_TIME = 0.04;
constexpr float END_SCALE = 0.01f;
constexpr double BURST_SHRINK_TIME = 0.1;
constexpr double BURST_DIM_TIME = 0.14;
constexpr double FIZZLE_TIME = 0.18;

// The basis whose Y axis is `normal`.
eng::Basis basis_up_along(const eng::Vector3& normal) {
  // A reference parallel to the normal would give a zero cross product, and normalising that gives
  // NaN. For a floor normal (0, 1, 0) the reference is (1, 0, 0), so x = (0, 0, 1) and z = (-1, 0,
  // 0). The normal must have unit length.
  const eng::Vector3 reference =
      std::abs(normal.y) >= NEAR_VERTICAL ? eng::VECTOR3_RIGHT : eng::VECTOR3_UP;
  const eng::Vector3 x = glm::normalize(glm::cross(reference, normal));
  return eng::Basis(x, normal, glm::cross(x, normal));
}

}  // namespace

EnemyBolt::EnemyBolt(std::string name) : eng::Node3D(std::move(name)) {}

EnemyBolt::~EnemyBolt() = default;

void EnemyBolt::_ready() {
  add_to_group("enemy_bolts");
  // Top level keeps the parent's transform out of the bolt's position. Interpolation stays off
  // while the bolt is held, so a new placement shows at once.
  set_as_top_level(true);
  set_physics_interpolation_mode(InterpolationMode::OFF);
  _visual = get_node_as<eng::Node3D>("Visual");
  _trail = get_node_as<eng::Node3D>("Visual/Trail");
  _omni = get_node_as<eng::OmniLight3D>("Light");
  set_charge(0.0f);
}

void EnemyBolt::set_charge(float charge) {
  if (!is_node_ready() || is_flying || _finished) return;
  const float c = eng::clamp(charge, 0.0f, 1.0f);
  // Growth is fast at first and slows toward full charge: 0.5 gives 1 - 0.5^1.667 = 0.685, hence a
  // size of 0.12 + 0.88 · 0.685 = 0.72. The clamp matters here, since a charge above 1 would raise
  // a negative base to a fractional power, which is NaN.
  const float eased = 1.0f - std::pow(1.0f - c, 1.0f / CHARGE_EASE);
  const float size = MIN_SIZE + (1.0f - MIN_SIZE) * eased;
  _set_visual_scale(size);
  _set_light(light_energy * size);
  _show_trail(false);
}

void EnemyBolt::launch(const eng::Vector3& direction, float damage_amount, eng::Node3D* fighter,
                       const eng::Vector3& source) {
  if (_finished) return;
  damage = damage_amount;
  target = fighter;
  origin = source;
  is_flying = true;
  const eng::Vector3 unit = eng::safe_normalized(direction, eng::VECTOR3_FORWARD);
  _velocity = unit * speed;
  _set_visual_scale(1.0f);
  _set_light(light_energy);
  _show_trail(true);
  const eng::Vector3 up = std::abs(unit.y) >= NEAR_VERTICAL ? eng::VECTOR3_RIGHT : eng::VECTOR3_UP;
  set_global_basis(eng::basis_looking_at(unit, up));
  set_physics_interpolation_mode(InterpolationMode::ON);
  // Resetting after the switch makes the drawn motion start here instead of blending in from an
  // earlier pose.
  reset_physics_interpolation();
  GameAudio::play_world("bolt_launch", get_global_position());
}

void EnemyBolt::_physics_process(double delta) {
  if (!is_flying || _finished) return;
  const float dt = static_cast<float>(delta);
  _age += dt;
  if (_age >= lifetime) {
    fizzle();
    return;
  }
  // The whole segment of the step is tested, not just its end: at 60 steps a second the bolt moves
  // 22 / 60 = 0.37 m, enough to jump over a thin wall.
  const eng::Vector3 from = get_global_position();
  const eng::Vector3 to = from + _velocity * dt;

  float wall_distance = INFINITE_DISTANCE;
  std::optional<eng::RayHit> wall;
  if (eng::PhysicsSpace* space = eng::get_physics_space(this)) {
    _ray.from = from;
    _ray.to = to;
    _ray.collision_mask = world_mask;
    // The query is reused, so the last step's exclusion is dropped first. The target's own body is
    // left out because a ray hit on it would count as a wall; the capsule test decides about the
    // target.
    _ray.exclude.clear();
    if (eng::CollisionObject3D* body = FighterTarget::collision_object(target.get()))
      if (body->get_rid().is_valid()) _ray.exclude.push_back(body->get_rid());
    wall = space->intersect_ray(_ray);
    if (wall) wall_distance = glm::distance(from, wall->position);
  }

  const float target_distance = _target_distance(from, to);
  // The infinity check is needed besides the comparison: with neither target nor wall in reach
  // both distances are infinite, and infinity <= infinity would count as a hit.
  if (target_distance != INFINITE_DISTANCE && target_distance <= wall_distance + TIE_TOLERANCE) {
    const eng::Vector3 flight = glm::normalize(_velocity);
    const eng::Vector3 impact = from + flight * target_distance;
    eng::Node3D* fighter = target.get();
    if (FighterTarget::offers_damage(fighter)) FighterTarget::take_damage(fighter, damage, origin);
    _burst(impact, -flight, /*sparks=*/false);
  } else if (wall) {
    _burst(wall->position, wall->normal, /*sparks=*/true);
  } else {
    set_global_position(to);
  }
}

float EnemyBolt::_target_distance(const eng::Vector3& from, const eng::Vector3& to) const {
  const eng::Node3D* fighter = target.get();
  // A freed or dead target cannot be hit, so the bolt flies on to the world or to the end of its
  // lifetime.
  if (!fighter || FighterTarget::is_dead(fighter)) return INFINITE_DISTANCE;
  eng::Vector3 centre =
      fighter->get_global_position() + eng::Vector3(0.0f, DEFAULT_CAPSULE_LIFT, 0.0f);
  float height = DEFAULT_CAPSULE_HEIGHT;
  float capsule_radius = DEFAULT_CAPSULE_RADIUS;
  if (const eng::CollisionShape3D* shape = FighterTarget::collision_shape(fighter)) {
    centre = shape->get_global_position();
    if (const auto* capsule = dynamic_cast<const eng::CapsuleShape3D*>(shape->get_shape().get())) {
      height = capsule->get_height();
      capsule_radius = capsule->get_radius();
    }
  }
  // Half the length of the capsule's inner segment, by default 1.8 / 2 - 0.4 = 0.5 m either side
  // of the centre. The segment stands upright whatever the shape's rotation, and the max turns a
  // capsule no taller than its diameter into a sphere.
  const float a = std::max(height / 2.0f - capsule_radius, 0.0f);
  const eng::Vector3 top = centre + eng::Vector3(0.0f, a, 0.0f);
  const eng::Vector3 bottom = centre - eng::Vector3(0.0f, a, 0.0f);
  eng::Vector3 on_step, on_core;
  eng::closest_points_between_segments(from, to, top, bottom, &on_step, &on_core);
  // The ball touches when the two segments come within the sum of the radii, 0.4 + 0.14 = 0.54 m
  // by default. The distance returned runs to the point of closest approach on the step.
  if (glm::distance(on_step, on_core) > capsule_radius + radius) return INFINITE_DISTANCE;
  return glm::distance(from, on_step);
}

void EnemyBolt::_burst(const eng::Vector3& point, const eng::Vector3& normal, bool sparks) {
  _finished = true;
  is_flying = false;
  set_global_position(point);
  reset_physics_interpolation();
  if (sparks && impact_scene) {
    std::unique_ptr<eng::Node> effect = impact_scene->instantiate();
    eng::Node* parent = get_parent();
    if (auto* placed = dynamic_cast<eng::Node3D*>(effect.get()); placed && parent) {
      const eng::Vector3 up = eng::safe_normalized(normal, eng::VECTOR3_UP);
      const eng::Transform3D at(basis_up_along(up), point + up * SPARKS_LIFT);
      // Placed before it enters, so that it starts where it belongs (sparks emit on entering).
      const auto* parent_3d = dynamic_cast<const eng::Node3D*>(parent);
      placed->set_transform(parent_3d ? parent_3d->get_global_transform().affine_inverse() * at
                                      : at);
      parent->add_child(std::move(effect));
    }
  }
  _show_trail(false);
  const float scale = _visual_scale();
  if (_end) _end->kill();
  _end = create_tween();
  // Tweeners run together until chain starts the next step: swell and flash take 0.12 s, shrinking
  // and dimming 0.14 s, so the node is freed about 0.26 s after the impact.
  _end->set_parallel();
  _end->tween_method(
      this, [this](float s) { _set_visual_scale(s); }, scale, scale * BURST_SCALE, BURST_GROW_TIME);
  _end->tween_method(
      this, [this](float e) { _set_light(e); }, _light(), light_energy * BURST_LIGHT,
      BURST_LIGHT_TIME);
  _end->chain().tween_method(
      this, [this](float s) { _set_visual_scale(s); }, scale * BURST_SCALE, scale * END_SCALE,
      BURST_SHRINK_TIME);
  _end->parallel().tween_method(
      this, [this](float e) { _set_light(e); }, light_energy * BURST_LIGHT, 0.0f, BURST_DIM_TIME);
  _end->chain().tween_callback(this, [this] { queue_free(); });
}

void EnemyBolt::fizzle() {
  if (_finished) return;
  _finished = true;
  is_flying = false;
  set_physics_process(false);
  // Shrinking starts from the present size and light, so a bolt dropped at half charge does not
  // first jump to full size.
  const float scale = _visual_scale();
  if (_end) _end->kill();
  _end = create_tween();
  _end->set_parallel();
  _end->tween_method(
      this, [this](float s) { _set_visual_scale(s); }, scale, scale * END_SCALE, FIZZLE_TIME);
  _end->tween_method(
      this, [this](float e) { _set_light(e); }, _light(), 0.0f, FIZZLE_TIME);
  _end->chain().tween_callback(this, [this] { queue_free(); });
}

void EnemyBolt::_set_visual_scale(float scale) {
  if (eng::Node3D* visual = _visual.get()) visual->set_scale(eng::Vector3(scale));
}

float EnemyBolt::_visual_scale() const {
  const eng::Node3D* visual = _visual.get();
  return visual ? visual->get_scale().x : 1.0f;
}

void EnemyBolt::_set_light(float energy) {
  if (eng::OmniLight3D* light = _omni.get()) light->light_energy = energy;
}

float EnemyBolt::_light() const {
  const eng::OmniLight3D* light = _omni.get();
  return light ? light->light_energy : 0.0f;
}

void EnemyBolt::_show_trail(bool shown) {
  if (eng::Node3D* trail = _trail.get()) trail->set_visible(shown);
}
