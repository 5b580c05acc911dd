// Player: the look, recoil and shake, the head, the field of view, the third-person and death
// cameras and the aim transform.

#include <algorithm>
#include <cmath>

#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/scene_tree.h"
#include "engine/core/display_server.h"
#include "engine/physics/shape_3d.h"
#include "engine/scene3d/camera_3d.h"
#include "engine/scene3d/render_frame.h"
#include "scripts/game_input.h"
#include "scripts/player.h"
#include "scripts/player_full_body.h"
#include "scripts/weapon_slots.h"

namespace {

// Only bodies on this layer stop the sphere swept by _clearance, so nothing else can push a
// trailing or death camera inward.
constexpr std::uint32_t WORLD_LAYER = 1;
constexpr int VIEW_MODEL_RENDER_LAYER = 2;
constexpr float DEATH_FOCUS_HEIGHT = 0.6f;       // above the body position, without a body
constexpr float DEATH_ORIGIN_HEIGHT = 0.4f;      // above the focus
constexpr float DEATH_REACH_GROWTH = 0.5f;       // per second
constexpr float DEATH_LOOK_MIN_DISTANCE = 0.5f;  // horizontal, for death_look_at to count
constexpr float DEATH_KILLER_MIN_DISTANCE = 1.0f;
constexpr float DEATH_KILLER_TURN = 0.6f;    // at most this share of the way
constexpr float DEATH_PITCH_DEGREES = 8.0f;  // a dead head looks slightly up
constexpr float DEATH_PITCH_SHARE = 0.6f;
constexpr float SLIDE_EASE = -1.8f;  // the in-out power ease of the slide amount
constexpr float AIM_NEAR = 0.5f;     // metres: nearer targets aim along the camera
constexpr float AIM_FAR = 1000.0f;
// Within this angle of the vertical, "facing a point with the world's up" has no heading.
const float VERTICAL_COS = static_cast<float>(std::cos(eng::deg_to_rad(1.0)));

float rad(float degrees) { return static_cast<float>(eng::deg_to_rad(degrees)); }

float weight(float rate, double delta) {
  return static_cast<float>(eng::smooth_weight(rate, delta));
}

float slide_ease(float x) { return static_cast<float>(eng::ease(x, SLIDE_EASE)); }

// The orientation facing along `direction` with the world's up. Looking (nearly) straight up
// or down the world's up gives no heading: `heading` (horizontal, unit) then takes its place,
// as the limit of a look tilted toward it, so the view turns on without a snap.
eng::Basis facing(const eng::Vector3& direction, const eng::Vector3& heading) {
  const eng::Vector3 d = eng::safe_normalized(direction);
  // `d` has unit length, so d.y is the cosine of its angle to the vertical and the branch starts
  // within one degree. Looking down, the top of the picture points along `heading`; looking up, it
  // points against it, which is why the sign flips.
  if (std::abs(d.y) > VERTICAL_COS)
    return eng::basis_looking_at(d, d.y < 0.0f ? heading : -heading);
  return eng::basis_looking_at(d, eng::VECTOR3_UP);
}

}  // namespace

// Must run before the first camera update, since _clearance sweeps the sphere made here. The
// third-person camera is top level and not interpolated because _update_third_person writes its
// global transform each frame; a parent's motion or the engine's smoothing would work against
// that. It also gives up being current, which leaves the choice to _sync_camera.
void Player::_setup_view() {
  _wall_sphere = eng::make_ref<eng::SphereShape3D>(camera_margin);
  if (eng::Camera3D* tpc = third_person_camera.get()) {
    tpc->set_as_top_level(true);
    tpc->set_physics_interpolation_mode(eng::Node3D::InterpolationMode::OFF);
    tpc->cull_mask &= ~eng::render_layer_bit(VIEW_MODEL_RENDER_LAYER);
    tpc->auto_current = false;
    if (tpc->is_current()) tpc->clear_current();
  }
  if (PlayerFullBody* body = _body()) body->setup(*this, weapons.get());
}

// ---- input

void Player::_unhandled_input(const eng::InputEvent& event) {
  if (is_dead) return;
  if (const auto* motion = event.as<eng::InputEventMouseMotion>()) {
    // Motion counts only while the mouse is captured, so a free cursor does not turn the head.
    // Emulated motion is dropped here, and touch look enters through _process.
    if (!motion->emulated &&
        eng::DisplayServer::get().mouse_get_mode() == eng::MouseMode::Captured) {
      _turn(motion->relative.x * mouse_sensitivity, motion->relative.y * mouse_sensitivity);
    }
    return;
  }
  if (eng::Input::get().is_action_pressed(event, "toggle_view")) {
    toggle_view();
    get_tree()->set_input_as_handled();
  }
}

// Takes radians and moves only the targets; _process eases _yaw and _pitch after them. Yaw is
// never wrapped, so the easing cannot take the long way round at a full turn. Positive `dy` looks
// down.
void Player::_turn(float dx, float dy) {
  const float zoom = _zoom();
  if (aim_scale_sensitivity && zoom > 1.0f) {
    // Scales the turn by the ratio of half-view tangents, so the same hand motion shifts the
    // picture's centre about equally at each zoom. With base_fov 75 and zoom 2, tan(18.75°) /
    // tan(37.5°) is about 0.44. The angle is divided by the zoom just as in _apply_fov; the two
    // must stay alike.
    const float half = rad(base_fov) / 2.0f;
    const float factor = std::tan(half / zoom) / std::tan(half);
    dx *= factor;
    dy *= factor;
  }
  const float limit = rad(max_pitch_degrees);
  _target_yaw -= dx;
  _target_pitch = std::clamp(_target_pitch - dy, -limit, limit);
}

float Player::_zoom() const {
  const WeaponSlots* slots = weapons.get();
  return slots != nullptr ? slots->get_aim_zoom() : 1.0f;
}

// ---- recoil, shake, field of view

void Player::add_recoil(float pitch_degrees, float yaw_degrees) {
  // x holds pitch and y holds yaw, both in radians. Shots add up when they come faster than
  // _process lets the target decay.
  _recoil_target += eng::Vector2(rad(pitch_degrees), rad(yaw_degrees));
}

void Player::add_shake(float strength, float gain) {
  // A shake starting from rest takes its own gain, even one below 1; during a running shake the
  // larger gain wins. The test has to come before _trauma is raised, or no shake would count as
  // starting from rest.
  _shake_gain = _trauma <= 0.0f ? gain : std::max(_shake_gain, gain);
  _trauma = std::clamp(std::max(_trauma, 0.0f) + strength, 0.0f, 1.0f);
}

eng::Vector3 Player::_shake_offset() const {
  if (_trauma <= 0.0f) return eng::Vector3(0.0f);
  // Squaring makes weak shakes fade softly: trauma 0.5 gives a quarter of the full angles, times
  // the gain. Each axis reads its own row of the noise, so pitch, yaw and roll do not move in
  // step, and reading along time keeps the motion continuous between frames.
  const float amount = _trauma * _trauma * _shake_gain;
  const double s = _shake_time * shake_frequency;
  return eng::Vector3(rad(shake_angles_degrees.x) * _shake_noise.get_noise_2d(s, 0.0),
                      rad(shake_angles_degrees.y) * _shake_noise.get_noise_2d(s, 100.0),
                      rad(shake_angles_degrees.z) * _shake_noise.get_noise_2d(s, 200.0)) *
         amount;
}

void Player::set_base_fov(float value) {
  base_fov = value;
  _apply_fov();
}

void Player::_apply_fov() {
  eng::Camera3D* camera = _camera.get();
  if (camera == nullptr) return;
  const float kick = slide_fov_kick * slide_ease(_slide_amount);
  // Zoom divides the angle itself: 75 degrees at zoom 2.5 gives 30. The floor of 0.01 keeps a zero
  // zoom from dividing by zero.
  camera->fov = (base_fov + kick) / std::max(_zoom(), 0.01f);
}

// ---- the frame

void Player::_process(double delta) {
  // Touch look, in fractions of the touch area's height.
  const eng::Vector2 swipe = GameInput::take_touch_look();
  if (swipe != eng::Vector2(0.0f) && !is_dead) {
    // A swipe over the full height of the touch area turns by touch_look_degrees times
    // touch_sensitivity: with 180 and 1.0, half the height turns 90 degrees.
    const float k = rad(touch_look_degrees) * touch_sensitivity;
    _turn(swipe.x * k, swipe.y * k);
  }
  // Zero or negative smoothing means a weight of 1, so the view reaches its target in the same
  // frame.
  const float t = look_smoothing <= 0.0f ? 1.0f : weight(look_smoothing, delta);
  _yaw += (_target_yaw - _yaw) * t;
  _pitch += (_target_pitch - _pitch) * t;
  // The kick rises within a few frames and dies away; the look targets never move.
  _recoil_target -= _recoil_target * weight(recoil_recovery, delta);
  _recoil += (_recoil_target - _recoil) * weight(recoil_snap, delta);

  // Kept from before the update, so that eye_velocity below is this frame's change per second; a
  // zero delta reports no velocity instead of dividing by it.
  const float previous_eye = _eye_offset;
  _update_eye_offset(delta);
  _trauma = std::max(_trauma - shake_decay * static_cast<float>(delta), 0.0f);
  if (_trauma <= 0.0f) _shake_gain = 1.0f;
  _shake_time += delta;
  eye_velocity = delta > 0.0 ? static_cast<float>((_eye_offset - previous_eye) / delta) : 0.0f;

  // The order matters: the third-person update starts from the head's global transform and copies
  // the first camera's fov, so both must already hold this frame's values or the outside view
  // would trail by a frame.
  _apply_fov();
  _place_eye(delta, /*teleport=*/false);
  _place_head();
  _update_third_person(delta, /*snap=*/false);
}

void Player::_place_head() {
  eng::Node3D* head = _head.get();
  if (head == nullptr) return;
  const float limit = rad(max_pitch_degrees);
  // Clamped again because recoil comes on top of a pitch that may already be at its limit. Shake
  // is added later and may pass the limit slightly.
  float pitch = std::clamp(_pitch + _recoil.x, -limit, limit);
  const eng::Vector3 shake = _shake_offset();
  float roll = shake.z + rad(slide_camera_roll) * slide_ease(_slide_amount);
  if (is_dead) {
    const float x = std::clamp(_death_time / std::max(death_fall_time, 0.01f), 0.0f, 1.0f);
    // Ease-out: the head falls fast and settles slowly, 75 % of the way at half of
    // death_fall_time. Pitch stops at 60 % of the way to 8 degrees, so a head looking 30 degrees
    // down ends at -7.2.
    const float f = 1.0f - (1.0f - x) * (1.0f - x);
    roll += rad(death_roll_degrees) * _death_roll_sign * f;
    pitch += (rad(DEATH_PITCH_DEGREES) - pitch) * f * DEATH_PITCH_SHARE;
  }
  const eng::Basis basis =
      eng::basis_from_euler({pitch + shake.x, _yaw + _recoil.y + shake.y, roll});
  head->set_global_transform(eng::Transform3D(basis, _eye_point));
}

// Includes recoil but leaves out shake, so readers such as the radar turn with the kick without
// trembling.
float Player::get_look_yaw() const { return _yaw + _recoil.y; }

float Player::get_view_pitch() const {
  const float limit = rad(max_pitch_degrees);
  return std::clamp(_pitch + _recoil.x, -limit, limit);
}

// ---- views

void Player::toggle_view() {
  if (is_dead) return;
  set_third_person(!third_person);
  // Emitted after the change, so listeners get the new value. set_third_person itself emits
  // nothing.
  view_changed.emit(third_person);
}

void Player::set_third_person(bool value, bool instant) {
  third_person = value;
  // Without `instant` only the wish is stored, and _update_third_person moves _blend toward it
  // over the next frames.
  if (!instant) return;
  _blend = value ? 1.0f : 0.0f;
  // A negative reach means none is known yet: the next update takes the measured one as it is,
  // instead of growing toward it. This also covers a call made outside the tree, where the update
  // below is skipped.
  _reach = -1.0f;
  if (is_inside_tree()) _update_third_person(0.0, /*snap=*/true);
}

void Player::set_view_active(bool active) {
  _view_active = active;
  _sync_camera();
}

eng::Camera3D* Player::get_view_camera() const {
  eng::Camera3D* tpc = third_person_camera.get();
  // The outside camera stays in use until _blend is back at 0, so a return to first person glides
  // into the eye before the cameras swap. A dead player is seen from it whatever the blend.
  if (tpc != nullptr && (is_dead || _blend > 0.0f)) return tpc;
  return _camera.get();
}

void Player::_sync_camera() {
  // An inactive view claims no camera, but it does not release one that is already current either.
  if (!_view_active || !is_inside_tree()) return;
  eng::Camera3D* camera = get_view_camera();
  if (camera != nullptr && !camera->is_current()) camera->make_current();
}

// Returns the share of the way from `from` to `to` that the sphere can travel before it touches
// the world: 0.7 if it is stopped after 2.1 m of 3 m. With no space, outside the tree or between
// equal points the way counts as free. The player's own body is excluded, since the sweep starts
// at it.
float Player::_clearance(const eng::Vector3& from, const eng::Vector3& to) const {
  const eng::PhysicsSpace* space = get_space();
  if (space == nullptr || !is_inside_tree() || eng::is_equal_approx(from, to)) return 1.0f;
  eng::ShapeQuery query;
  query.shape = _wall_sphere;
  query.transform = eng::Transform3D(from);
  query.motion = to - from;
  query.collision_mask = WORLD_LAYER;
  query.exclude = {get_rid()};
  return space->cast_motion(query).safe;
}

void Player::_update_third_person(double delta, bool snap) {
  eng::Camera3D* tpc = third_person_camera.get();
  const eng::Node3D* head = _head.get();
  if (tpc == nullptr || head == nullptr) return;
  if (is_dead) {
    _update_death_camera(delta);
    _sync_camera();
    return;
  }
  const float goal = third_person ? 1.0f : 0.0f;
  if (snap || view_switch_time <= 0.0f) {
    _blend = goal;
  } else {
    // A full switch takes view_switch_time seconds: at 0.25 s, a frame of 0.05 s moves the blend
    // by 0.2. The branch above keeps a zero time out of this division.
    _blend = static_cast<float>(eng::move_toward(_blend, goal, delta / view_switch_time));
  }
  const eng::Transform3D& frame = head->get_global_transform();
  const eng::Vector3 eye = frame.origin;
  float aim = 0.0f;
  if (const WeaponSlots* slots = weapons.get()) aim = slots->aim_amount;
  const eng::Vector3 offset =
      third_person_offset + (third_person_aim_offset - third_person_offset) * aim;
  const eng::Vector3 wanted = eye + frame.basis * offset;
  const float reach = _clearance(eye, wanted);
  if (snap || _reach < 0.0f || reach < _reach) {
    _reach = reach;  // pulled in at once
  } else {
    // Moves back out gradually, so passing a pillar does not make the view jump. The speed is in
    // metres per second while _reach is a share of the offset, hence the division: 3 m/s over a 2
    // m offset gives 0.15 in a tenth of a second.
    _reach = std::min(reach, _reach + camera_recover_speed * static_cast<float>(delta) /
                                          std::max(glm::length(offset), 0.01f));
  }
  const auto k = static_cast<float>(eng::smoothstep(0.0f, 1.0f, _blend));
  // At a blend of 0 this is exactly the eye with the head's basis, and the fov is copied too, so
  // the swap between the cameras does not show.
  tpc->set_global_transform(eng::Transform3D(frame.basis, eye + (wanted - eye) * _reach * k));
  if (const eng::Camera3D* camera = _camera.get()) tpc->fov = camera->fov;
  _sync_camera();
}

// Needs _death filled in at the moment of death: `start` and `start_fov` are where the blend
// begins, `forward` is the orbit's first direction, and a negative `reach` means none measured
// yet. `killer` is optional.
void Player::_update_death_camera(double delta) {
  eng::Camera3D* tpc = third_person_camera.get();
  if (tpc == nullptr) return;
  _death.time += static_cast<float>(delta);
  eng::Vector3 focus = get_global_position() + eng::Vector3(0.0f, DEATH_FOCUS_HEIGHT, 0.0f);
  if (const PlayerFullBody* body = _body(); body != nullptr && body->is_shown())
    focus = body->get_death_focus();
  const eng::Vector3 forward =
      eng::rotated(_death.forward, eng::VECTOR3_UP, rad(death_camera_drift_degrees) * _death.time);
  const eng::Vector3 right = eng::safe_normalized(glm::cross(forward, eng::VECTOR3_UP));
  // The sweep starts above the focus, which keeps the sphere off the ground that a fallen body
  // lies on.
  const eng::Vector3 origin = focus + eng::Vector3(0.0f, DEATH_ORIGIN_HEIGHT, 0.0f);
  const eng::Vector3 wanted = focus - forward * death_camera_offset.z +
                              eng::VECTOR3_UP * death_camera_offset.y +
                              right * death_camera_offset.x;
  const float reach = _clearance(origin, wanted);
  if (_death.reach < 0.0f || reach < _death.reach) {
    _death.reach = reach;
  } else {
    // Same rule as for the living player's camera, but the growth is a fixed share: from fully
    // pulled in to fully out takes at least two seconds.
    _death.reach = std::min(reach, _death.reach + DEATH_REACH_GROWTH * static_cast<float>(delta));
  }
  const eng::Vector3 position = origin + (wanted - origin) * _death.reach;
  // Straight above the focus the heading is the one the orbit's spot approaches from.
  eng::Vector3 heading = origin - wanted;
  heading.y = 0.0f;
  // `forward` steps in when the wanted spot has no horizontal distance from the origin and so
  // gives no heading.
  heading = eng::safe_normalized(heading, forward);
  eng::Basis look = facing(focus - position, heading);
  // Very close to the killer's point the direction to it would swing wildly with small camera
  // moves, so the turn is left out there.
  if (_death.killer && glm::length(position - *_death.killer) > DEATH_KILLER_MIN_DISTANCE) {
    // With death_camera_time 2, the turn begins at 1.6 s, is half done at 2.25 s and ends at 2.9
    // s, still only 60 % of the way, which keeps the body's side of the scene in the look.
    const auto turn = static_cast<float>(
        eng::smoothstep(0.8f * death_camera_time, death_camera_time + 0.9f, _death.time) *
        DEATH_KILLER_TURN);
    if (turn > 0.0f) {
      const eng::Basis toward = facing(*_death.killer - position, heading);
      look = eng::basis_from_quat(
          eng::slerp(eng::quat_from_basis(look), eng::quat_from_basis(toward), turn));
    }
  }
  // Carries both transform and fov from the view at death to the orbit within death_camera_time.
  // The end value is plain base_fov, so a zoom held at death opens up again.
  const auto k = static_cast<float>(eng::smoothstep(
      0.0f, 1.0f, std::clamp(_death.time / std::max(death_camera_time, 0.01f), 0.0f, 1.0f)));
  tpc->set_global_transform(_death.start.interpolate_with(eng::Transform3D(look, position), k));
  tpc->fov = _death.start_fov + (base_fov - _death.start_fov) * k;
}

eng::Transform3D Player::get_aim_transform(std::uint32_t mask) const {
  const eng::Camera3D* camera = _camera.get();
  const eng::Camera3D* tpc = third_person_camera.get();
  const eng::Node3D* head = _head.get();
  // From the middle of the switch onward the aim follows the outside camera. Before that, and when
  // dead, the first camera decides.
  if (tpc == nullptr || head == nullptr || is_dead || _blend < 0.5f) {
    return camera != nullptr ? camera->get_global_transform() : get_global_transform();
  }
  const eng::Transform3D c = tpc->get_global_transform().orthonormalized();
  const eng::Vector3 eye = head->get_global_position();
  const eng::Vector3 forward = -c.basis[2];
  // From the point of the camera's line of sight level with the eye: nothing between the
  // camera and the player is hit.
  const eng::Vector3 start = c.origin + forward * std::max(glm::dot(eye - c.origin, forward), 0.0f);
  const eng::Vector3 end = c.origin + forward * AIM_FAR;
  eng::Vector3 target = end;
  if (const eng::PhysicsSpace* space = get_space()) {
    eng::RayQuery query;
    query.from = start;
    query.to = end;
    query.collision_mask = mask;
    query.exclude = {get_rid()};
    if (const std::optional<eng::RayHit> hit = space->intersect_ray(query)) target = hit->position;
  }
  // The result starts at the eye but points at what the camera's centre sees, which removes the
  // sideways error: a camera 0.6 m to the side and a hit 6 m away differ by about 5.7 degrees.
  const eng::Vector3 dir = target - eye;
  // A target this near the eye gives an unsteady direction, or none at all, so the camera's own
  // direction is used.
  if (glm::length(dir) < AIM_NEAR) return {c.basis, eye};
  return {eng::basis_looking_at(dir, eng::VECTOR3_UP), eye};
}
