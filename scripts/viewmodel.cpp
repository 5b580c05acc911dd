/*
 * Turns a player's state into one local transform for the node that holds the first-person meshes,
 * rebuilt each frame rather than accumulated. The setters store goals and the aim target; _process
 * advances the smoothed values, sums small shifts and tilts (degrees until the end) and applies
 * them on top of a base pose blended from rest to aim. The rest pose is captured in _ready, so the
 * node must hold its intended placement before then.
 */
#include "scripts/viewmodel.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/material.h"
#include "engine/scene3d/visual_instance_3d.h"
#include "scripts/player.h"

namespace {

constexpr float DEFAULT_MOVE_SPEED = 5.0f;  // m/s, for a view model without a player
// A turn larger than this in one frame is a teleport or a snap, not a turn.
constexpr float SNAP_ANGLE = 1.0f;

float rad(float degrees) { return static_cast<float>(eng::deg_to_rad(degrees)); }

float weight(float rate, double delta) {
  return static_cast<float>(eng::smooth_weight(rate, delta));
}

}  // namespace

Viewmodel::Viewmodel(std::string name) : eng::Node3D(std::move(name)) {}

// Restarts the raise from its lowest point, even if one is running; _process counts it down to 0
// over raise_time.
void Viewmodel::play_raise() { _raise = 1.0f; }

// The duration is for the whole travel from 0 to 1, so a weapon already half lowered needs only
// half of it. Zero or less reaches the goal on the next processed frame.
void Viewmodel::lower_weapon(double duration) {
  _holster_goal = 1.0f;
  _holster_time = duration;
}

void Viewmodel::raise_weapon(double duration) {
  _holster_goal = 0.0f;
  _holster_time = duration;
}

// Sets the goal along with the value, otherwise _process would move the weapon back toward the old
// goal.
void Viewmodel::set_holster(float value) {
  _holster = std::clamp(value, 0.0f, 1.0f);
  _holster_goal = _holster;
}

void Viewmodel::reset_holster() {
  _holster = 0.0f;
  _holster_goal = 0.0f;
}

void Viewmodel::set_aim(float amount, eng::Weak<eng::Node3D> sight,
                        const eng::Transform3D& target) {
  _aim = std::clamp(amount, 0.0f, 1.0f);
  _sight = std::move(sight);
  _aim_target = target;
}

void Viewmodel::prepare_meshes(eng::Node* root) const {
  if (root == nullptr) return;
  for (eng::MeshInstance3D* mesh : root->find_children_of_type<eng::MeshInstance3D>(true)) {
    mesh->cast_shadow = eng::ShadowCasting::Off;
    mesh->layers = render_layers;
    for (int s = 0; s < mesh->get_surface_override_material_count(); ++s) {
      const auto* standard =
          dynamic_cast<const eng::StandardMaterial3D*>(mesh->get_active_material(s).get());
      if (standard == nullptr) continue;
      // Materials can be shared, so each surface gets its own copy; changing the original would
      // alter the projection of other meshes that use it. Surfaces with another material type stay
      // as they are.
      eng::Ref<eng::Material> copy = standard->duplicate();
      auto& settings = static_cast<eng::StandardMaterial3D&>(*copy);
      settings.use_fov_override = true;
      settings.fov_override = viewmodel_fov;
      settings.use_z_clip_scale = true;
      settings.z_clip_scale = z_clip_scale;
      mesh->set_surface_override_material(s, std::move(copy));
    }
  }
}

void Viewmodel::_ready() {
  _rest = get_transform();
  _player = find_parent_of_type<Player>();
  _camera = dynamic_cast<eng::Camera3D*>(get_parent());
  set_process_priority(PROCESS_PRIORITY);
  prepare_meshes(this);
  // Starts from the current view, so the first frame doesn't see the initial heading as a turn.
  _previous_look = _look_angles();
}

eng::Vector2 Viewmodel::_look_angles() const {
  const eng::Camera3D* camera = _camera.get();
  // Without a usable camera the last angles are returned, which gives a zero step and lets the
  // sway settle.
  if (camera == nullptr || !camera->is_inside_tree()) return _previous_look;
  const eng::Vector3 euler = eng::get_euler(camera->get_global_basis());
  return {euler.y, euler.x};
}

void Viewmodel::_process(double delta) {
  if (delta <= 0.0) return;
  const auto dt = static_cast<float>(delta);
  _time += delta;

  // Look rate.
  const eng::Vector2 look = _look_angles();
  // The wrapped difference keeps a turn across the half circle small: from 3.1 to -3.1 is about
  // 0.08 rad, not -6.2.
  eng::Vector2 step(static_cast<float>(eng::angle_difference(_previous_look.x, look.x)),
                    static_cast<float>(eng::angle_difference(_previous_look.y, look.y)));
  _previous_look = look;
  if (glm::length(step) > SNAP_ANGLE) step = eng::Vector2(0.0f);
  _look_rate += (step / dt - _look_rate) * weight(sway_smoothing, delta);

  // Speed.
  const Player* player = _player.get();
  float ratio = 0.0f;
  if (player != nullptr && player->is_on_floor()) {
    const float speed = player->move_speed;
    const eng::Vector3 v = player->velocity;
    // A full speed of (nearly) zero would make the ratio, and the bob phase with it, NaN.
    if (speed > 0.01f) ratio = std::clamp(std::sqrt(v.x * v.x + v.z * v.z) / speed, 0.0f, 1.5f);
  }
  // The sway amplitude stops growing at full speed while the phase below uses the ratio up to 1.5,
  // so running faster quickens the steps without widening them. In the air the ratio is 0: the
  // phase holds and the bob fades.
  _move_weight += (std::min(ratio, 1.0f) - _move_weight) * weight(8.0f, delta);
  _bob_phase =
      static_cast<float>(eng::fposmod(_bob_phase + delta * eng::TAU * bob_rate * ratio, eng::TAU));

  eng::Vector3 p(0.0f);
  float pitch = 0.0f, yaw = 0.0f, roll = 0.0f;  // degrees
  // Scales motion from 1 at the hip to aim_motion_scale at full aim; with a scale of 0.2, half aim
  // gives 0.6.
  const float calm = 1.0f + (aim_motion_scale - 1.0f) * _aim;

  // Breathing.
  const auto b = static_cast<float>(_time * eng::TAU * breath_rate);
  float w = (1.0f - 0.7f * _move_weight) * calm;
  p.x += std::sin(b / 2.0f) * breath_amount.x * w;
  p.y += std::sin(b) * breath_amount.y * w;
  pitch += std::sin(b - 0.6f) * breath_tilt_degrees * w;

  const float slide =
      player != nullptr
          ? static_cast<float>(eng::smoothstep(0.0f, 1.0f, player->get_slide_amount()))
          : 0.0f;

  // Walking bob: a dip at every step, twice per cycle.
  w = _move_weight * calm * (1.0f - slide);
  p.x += std::sin(_bob_phase) * bob_amount.x * w;
  p.y -= (1.0f - std::cos(2.0f * _bob_phase)) / 2.0f * bob_amount.y * w;
  roll += std::sin(_bob_phase) * bob_roll_degrees * w;

  // Turn inertia: turning left moves the hands right, looking up moves them down.
  eng::Vector2 shift = eng::Vector2(_look_rate.x, -_look_rate.y) * sway_shift * calm;
  const float max_shift = sway_max_shift * calm;
  // Limits the length, not each axis, so the direction of the shift is kept.
  if (glm::length(shift) > max_shift) shift = glm::normalize(shift) * max_shift;
  p.x += shift.x;
  p.y += shift.y;
  const float tilt = sway_tilt_degrees * calm;
  const float m = sway_max_tilt_degrees * calm;
  yaw += std::clamp(-_look_rate.x * tilt, -m, m);
  pitch += std::clamp(-_look_rate.y * tilt, -m, m);
  roll += std::clamp(0.6f * _look_rate.x * tilt, -m, m);

  // Eye lag: a falling eye lifts the hands and tips them up.
  const float eye_velocity = player != nullptr ? player->eye_velocity : 0.0f;
  _eye_rate += (eye_velocity - _eye_rate) * weight(sway_smoothing, delta);
  p.y += std::clamp(-_eye_rate * crouch_lag, -crouch_max_lag, crouch_max_lag) * calm;
  pitch += std::clamp(-_eye_rate * crouch_tilt_degrees, -crouch_max_tilt_degrees,
                      crouch_max_tilt_degrees) *
           calm;

  // Aim dip: none at either end of the blend, largest half-way.
  const auto a = static_cast<float>(std::sin(eng::PI * _aim));
  p.y -= aim_dip * a;
  roll += aim_roll_degrees * a;

  // Raise: fast at first, settling.
  if (_raise > 0.0f) {
    _raise = raise_time <= 0.0f ? 0.0f : std::max(_raise - dt / raise_time, 0.0f);
    // The counter falls linearly and the cube shapes it: half-way through, only an eighth of the
    // drop is left.
    const float k = _raise * _raise * _raise;
    p.y -= raise_drop * k;
    pitch -= raise_tilt_degrees * k;
    roll += 0.35f * raise_tilt_degrees * k;
  }

  // Holster.
  if (_holster != _holster_goal) {
    _holster =
        _holster_time <= 0.0
            ? _holster_goal
            : static_cast<float>(eng::move_toward(_holster, _holster_goal, delta / _holster_time));
  }
  if (_holster > 0.0f) {
    // Squaring starts the lowering gently: at 0.5 a quarter of the drop is applied.
    const float h = _holster * _holster;
    p.y -= holster_drop * h;
    p.x += holster_side * h;
    pitch -= holster_tilt_degrees * h;
    roll += holster_roll_degrees * h;
  }

  const eng::Transform3D base = _aim <= 0.0f ? _rest : _rest.interpolate_with(_aim_pose(), _aim);
  const eng::Transform3D motion(eng::basis_from_euler({rad(pitch), rad(yaw), rad(roll)}), p);
  // The motion acts in the base pose's axes, and the slide tilt innermost, so its pivot travels
  // with the hands.
  set_transform(base * motion * _slide_tilt(slide * (1.0f + (slide_aim_scale - 1.0f) * _aim)));
}

eng::Transform3D Viewmodel::_aim_pose() const {
  const eng::Node3D* sight = _sight.get();
  if (sight != nullptr && sight->is_inside_tree() && is_inside_tree()) {
    // The node transform that puts the sight, wherever it sits below, on the aim target.
    eng::Transform3D s = get_global_transform().affine_inverse() * sight->get_global_transform();
    // Drops any scale on the sight, which the inverse would otherwise pass on to the whole view
    // model.
    s.basis = eng::orthonormalized(s.basis);
    // Solves pose * s = target. Without rotation, a sight at height 0.1 and a target at height 0
    // put the node at -0.1.
    return _aim_target * s.inverse();
  }
  // With no sight to align, the rest pose is only moved to the centre line, keeping its height and
  // depth.
  eng::Transform3D centred = _rest;
  centred.origin.x = 0.0f;
  return centred;
}

eng::Transform3D Viewmodel::_slide_tilt(float amount) const {
  if (amount <= 0.0f) return {};
  // Rolls about a point below and ahead of the hands, and shifts a little.
  const eng::Basis roll =
      eng::basis_from_axis_angle(eng::VECTOR3_BACK, rad(slide_roll_degrees) * amount);
  // Subtracting the rotated pivot keeps the pivot point fixed under the roll, so it moves by the
  // scaled offset alone.
  return {roll, slide_pivot + slide_offset * amount - roll * slide_pivot};
}
