/*
 * Runs a pickup as a state machine: pop, hover, then collect or vanish, the last two ending in
 * queue_free(). drop() fixes the floor, hover point and flight numbers; _process() moves the node,
 * poses the body and hands an opacity and a glow to _visuals(). Two clocks drive this: _age runs
 * from creation and sets lifetime, bob and pulse, while _time restarts with each phase. While
 * hovering, _check_player() emits reached, and the listener's collect() or refuse() decides what
 * follows.
 */
#include "scripts/pickup.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scene_tree.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/physics/physics_space.h"
#include "engine/scene3d/light_3d.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/player.h"

using eng::Vector3;

namespace {

constexpr float TAU_F = static_cast<float>(2.0 * eng::PI);
constexpr float FLOOR_RAY_ABOVE = 0.6f;   // metres
constexpr float FLOOR_RAY_BELOW = 40.0f;  // metres
constexpr float BODY_GROW_TIME = 0.32f;   // seconds of the pop's scale-up
constexpr float VANISH_TIME = 0.3f;       // seconds
constexpr float GROUND_LIFT = 0.03f;      // metres above the floor

// Ease-out with overshoot: 0 at t = 0, about 1.1 near t = 0.58 and 1 at t = 1, so the result is
// not limited to 0..1.
float back_out(float t) {
  constexpr float c = 1.70158f;
  const float u = t - 1.0f;
  return 1.0f + (c + 1.0f) * u * u * u + c * u * u;
}

// Takes only geometry visible at this moment; a part shown later would not be faded.
std::vector<eng::Weak<eng::GeometryInstance3D>> geometry_under(eng::Node* root) {
  std::vector<eng::Weak<eng::GeometryInstance3D>> list;
  if (!root) return list;
  for (eng::GeometryInstance3D* g :
       root->find_children_of_type<eng::GeometryInstance3D>(/*include_self=*/true))
    if (g->is_visible()) list.emplace_back(g);
  return list;
}

void set_transparency(const std::vector<eng::Weak<eng::GeometryInstance3D>>& list, float value) {
  for (const auto& handle : list)
    if (eng::GeometryInstance3D* g = handle.get()) g->transparency = value;
}

}  // namespace

Pickup::Pickup(std::string name) : eng::Node3D(std::move(name)) {}

Pickup::~Pickup() = default;

void Pickup::_ready() {
  set_physics_interpolation_mode(InterpolationMode::OFF);
  _find_parts();
  // drop() may have run before the node entered the tree; its start and hover point must then
  // survive.
  if (!_dropped) {
    // A pickup placed by hand stays where it was put until it settles at the end of the frame.
    _start = _hover = get_global_position();
    // With start equal to hover and no arc, POP holds the item still; the default arc of 0.6 would
    // make it hop.
    _arc = 0.0f;
  }
  // Deferred so that a spawner can add the node and still call drop() in the same frame;
  // _settle_in_place() then does nothing.
  if (!_dropped)
    if (eng::SceneTree* tree = get_tree())
      tree->call_deferred(this, [this] { _settle_in_place(); });
}

void Pickup::_find_parts() {
  // One pass only: _visuals() overwrites the light's energy and the halo's scale, and a second
  // pass would take those for the scene's own values.
  if (_parts_found) return;
  _parts_found = true;
  _body = get_node_as<eng::Node3D>("Body");
  _halo = get_node_as<eng::Node3D>("Halo");
  _ground = get_node_as<eng::Node3D>("Ground");
  _light = get_node_as<eng::OmniLight3D>("Light");
  _body_geometry = geometry_under(_body.get());
  _halo_geometry = geometry_under(_halo.get());
  _ground_geometry = geometry_under(_ground.get());
  if (const eng::OmniLight3D* light = _light.get()) _light_energy = light->light_energy;
  if (const eng::Node3D* halo = _halo.get()) _halo_scale = halo->get_scale();
  if (eng::Node3D* ground = _ground.get()) ground->set_as_top_level(true);
}

void Pickup::_settle_in_place() {
  if (_dropped) return;
  const Vector3 here = get_global_position();
  drop(here, here);
  _phase = Phase::HOVER;
  _time = 0.0f;
  // Zeroes the sine's argument at the current age, so the bob starts at height 0 without a jump.
  _bob_phase = -_age * TAU_F * bob_frequency;
  set_global_position(_hover);
}

void Pickup::drop(const Vector3& from, const Vector3& near) {
  _dropped = true;
  _start = from;
  Vector3 floor = near;
  if (is_inside_tree())
    if (const eng::PhysicsSpace* space = eng::get_physics_space(this)) {
      // Starting 0.6 m higher still finds the floor when `near` lies slightly under it. With no
      // hit, or outside the tree, `near` itself counts as the floor.
      const eng::RayQuery ray{.from = near + Vector3(0.0f, FLOOR_RAY_ABOVE, 0.0f),
                              .to = near - Vector3(0.0f, FLOOR_RAY_BELOW, 0.0f),
                              .collision_mask = floor_mask};
      if (const auto hit = space->intersect_ray(ray)) floor = hit->position;
    }
  _floor = floor.y;
  _hover = floor + Vector3(0.0f, hover_height, 0.0f);
  // A start below the hover point counts as no fall. A 2 m fall gives a 0.57 s pop with a 0.53 m
  // arc; the time is capped at 0.95 s, the arc is not.
  const float fall = std::max(from.y - _hover.y, 0.0f);
  _pop_time = std::clamp(0.45f + 0.06f * fall, 0.45f, 0.95f);
  _arc = 0.45f + 0.04f * fall;
  _phase = Phase::POP;
  _time = 0.0f;
  if (is_inside_tree()) set_global_position(from);
}

void Pickup::collect() {
  if (is_leaving()) return;
  _phase = Phase::COLLECT;
  _time = 0.0f;
  _collect_start = get_global_position();
  // A pop may still be growing the body, so the shrink starts from the scale last set.
  _collect_scale = _body_scale;
}

void Pickup::refuse() {
  // With the player marked as inside, _check_player() repeats reached after recheck_interval, not
  // at once.
  _refused = true;
  _inside = true;
  _recheck = recheck_interval;
}

void Pickup::vanish() {
  if (_phase == Phase::VANISH) return;
  _phase = Phase::VANISH;
  _time = 0.0f;
}

// ---- per frame

void Pickup::_process(double delta) {
  const float dt = static_cast<float>(delta);
  _age += dt;
  _time += dt;
  _spin = std::fmod(_spin + static_cast<float>(eng::deg_to_rad(spin_speed)) * dt, TAU_F);
  if (_spin < 0.0f) _spin += TAU_F;
  _pulse = 0.5f + 0.5f * std::sin(_age * TAU_F * glow_pulse_frequency);
  eng::Node3D* body = _body.get();
  const auto place_body = [&](float scale, float yaw, float roll) {
    _body_scale = scale;
    if (!body) return;
    const eng::Basis turn = eng::basis_from_axis_angle({0.0f, 1.0f, 0.0f}, yaw) *
                            eng::basis_from_axis_angle({0.0f, 0.0f, 1.0f}, roll);
    body->set_basis(turn * eng::basis_from_scale(Vector3(scale)));
  };

  switch (_phase) {
    case Phase::POP: {
      const float k = std::clamp(_time / _pop_time, 0.0f, 1.0f);
      // Sideways the flight is even; the height falls with k² plus a parabola that peaks at _arc.
      // From 2.45 m to 0.45 m with a 0.53 m arc, halfway is 1.95 + 0.53 = 2.48 m.
      Vector3 at = eng::lerp(_start, _hover, k);
      at.y = eng::lerp(_start.y, _hover.y, k * k) + _arc * 4.0f * k * (1.0f - k);
      set_global_position(at);
      place_body(eng::lerp(0.25f, 1.0f, back_out(std::clamp(_time / BODY_GROW_TIME, 0.0f, 1.0f))),
                 2.0f * _spin, (1.0f - k) * 1.2f);
      _visuals(k, eng::lerp(1.8f, 1.0f, k));
      if (k >= 1.0f) {
        _phase = Phase::HOVER;
        _time = 0.0f;
        _bob_phase = -_age * TAU_F * bob_frequency;
      }
      break;
    }
    case Phase::HOVER: {
      set_global_position(
          _hover +
          Vector3(0.0f, std::sin(_age * TAU_F * bob_frequency + _bob_phase) * bob_height, 0.0f));
      place_body(1.0f, _spin, 0.0f);
      const float left = lifetime - _age;
      float alpha = 1.0f;
      if (left < blink_time) {
        // The blink's own phase runs at the rate: age × rate would flicker at rate + age per
        // second as the rate grows.
        const float rate = eng::lerp(2.0f, 7.0f, 1.0f - left / std::max(blink_time, 0.01f));
        _blink = std::fmod(_blink + rate * dt, 1.0f);
        if (_blink > 0.6f) alpha = 0.25f;
      }
      _visuals(alpha, 0.85f + 0.3f * _pulse);
      // An expired item skips the player check, so it cannot be reached in its last hover frame.
      if (left <= 0.0f)
        vanish();
      else
        _check_player(dt);
      break;
    }
    case Phase::COLLECT: {
      const float k = std::clamp(_time / std::max(collect_time, 0.01f), 0.0f, 1.0f);
      // Worked out anew each frame, so the item follows a moving player; if the player is gone it
      // shrinks where it was.
      const Vector3 goal =
          player ? eng::lerp(_collect_start, _player_centre(), collect_pull) : _collect_start;
      set_global_position(eng::lerp(_collect_start, goal, 1.0f - (1.0f - k) * (1.0f - k)));
      place_body(eng::lerp(_collect_scale, 0.1f, k * k), _spin, 0.0f);
      _visuals(1.0f - k * k, 1.8f - k);
      if (k >= 1.0f) queue_free();
      break;
    }
    case Phase::VANISH: {
      const float k = std::clamp(_time / VANISH_TIME, 0.0f, 1.0f);
      place_body(eng::lerp(1.0f, 0.01f, k * k), _spin, 0.0f);
      _visuals(1.0f - k, 1.0f);
      if (k >= 1.0f) queue_free();
      break;
    }
  }
}

Vector3 Pickup::_player_centre() const {
  const eng::Node3D* p = player.get();
  if (!p) return get_global_position();
  if (const auto* fighter = dynamic_cast<const Player*>(p))
    return fighter->get_chest_position() - Vector3(0.0f, 0.35f, 0.0f);
  return p->get_global_position() + Vector3(0.0f, 0.9f, 0.0f);
}

bool Pickup::player_within(float radius) const {
  const eng::Node3D* p = player.get();
  if (!p) return false;
  const Vector3 feet = p->get_global_position();
  // Measured from the fixed hover point, so bobbing cannot carry the item in and out of reach.
  const float dx = feet.x - _hover.x;
  const float dz = feet.z - _hover.z;
  if (std::sqrt(dx * dx + dz * dz) > radius) return false;
  // Negative while the hover point lies between feet and head. For a hover 0.45 m up, feet at 1.2
  // m give a gap of 0.75, beyond the default reach of 0.6.
  const float gap = std::max(feet.y - _hover.y, _hover.y - (feet.y + PLAYER_HEIGHT));
  return gap <= vertical_reach;
}

void Pickup::_check_player(float dt) {
  const eng::Node3D* p = player.get();
  if (!p || !p->is_inside_tree()) return;
  if (const auto* fighter = dynamic_cast<const Player*>(p); fighter && fighter->is_dead) return;
  const bool near = player_within(pickup_radius);
  if (!_inside) {
    if (near) {
      _inside = true;
      reached.emit(this);
    }
    return;
  }
  // Entering takes 1.5 m but leaving takes 2 m by default, so a player wavering on the edge does
  // not fire reached over and over.
  if (!player_within(pickup_radius + leave_margin)) {
    _inside = false;
    return;
  }
  if (_refused && near) {
    _recheck -= dt;
    if (_recheck <= 0.0f) {
      _recheck = recheck_interval;
      reached.emit(this);
    }
  }
}

void Pickup::_visuals(float alpha, float glow) {
  const float a = std::clamp(alpha, 0.0f, 1.0f);
  set_transparency(_body_geometry, 1.0f - a);
  set_transparency(
      _halo_geometry,
      1.0f - std::clamp(alpha * (0.55f + 0.45f * std::clamp(glow - 0.5f, 0.0f, 1.0f)), 0.0f, 1.0f));
  if (eng::Node3D* halo = _halo.get()) halo->set_scale(_halo_scale * (0.9f + 0.15f * glow));
  if (eng::Node3D* ground = _ground.get()) {
    const Vector3 at = get_global_position();
    // The ground part is top level and does not follow the node, so this must run after the phase
    // has moved the pickup.
    ground->set_global_position({at.x, _floor + GROUND_LIFT, at.z});
    set_transparency(_ground_geometry, 1.0f - std::clamp(alpha * glow * 0.8f, 0.0f, 1.0f));
  }
  if (eng::OmniLight3D* light = _light.get()) light->light_energy = _light_energy * a * glow;
}

float Pickup::get_body_transparency() const {
  for (const auto& handle : _body_geometry)
    if (const eng::GeometryInstance3D* g = handle.get()) return g->transparency;
  return 0.0f;
}

float Pickup::get_light_energy() const {
  const eng::OmniLight3D* light = _light.get();
  return light ? light->light_energy : 0.0f;
}
