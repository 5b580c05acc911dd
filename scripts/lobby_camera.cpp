/*
 * Poses the camera as a base pose times a small offset. Cuts and flight tweens write the base pose
 * and field of view, while pointer, fingers and tilt steer a smoothed cursor in the unit square,
 * which becomes the offset after scaling by a weight from 0 to 1. Flights that must land exactly
 * on their target hold that weight at 0. Input events update the finger records, and the per-frame
 * step reads them, moves the cursor and applies the pose. Starting a flight kills the running one
 * first, so a single tween at a time moves the base.
 */
#include "scripts/lobby_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/display_server.h"
#include "engine/core/input.h"
#include "engine/core/input_event.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/collision_object_3d.h"
#include "engine/scene3d/viewport.h"
#include "engine/ui/canvas_viewport.h"
#include "engine/ui/control.h"
#include "engine/ui/range.h"
#include "scripts/game_input.h"
#include "scripts/lobby_fighter.h"
#include "scripts/weapon_stand.h"

namespace {

using eng::Vector2;
using eng::Vector3;

// Mask of the obstacle rays: bodies outside this layer do not block a flight. The fighter is
// tested separately, by distance.
constexpr std::uint32_t WORLD_LAYER = 1;
constexpr float NO_SENSOR = 0.01f;          // squared length below which a sensor is absent
constexpr float ACCELEROMETER_RATE = 8.0f;  // low-pass rate of the accelerometer, per second

Vector2 clamp_unit(Vector2 v) {
  return {std::clamp(v.x, -1.0f, 1.0f), std::clamp(v.y, -1.0f, 1.0f)};
}

// Turns unit vector `from` toward unit vector `to` by `weight` of the angle between them.
Vector3 slerp_direction(const Vector3& from, const Vector3& to, float weight) {
  const float angle = eng::angle_between(from, to);
  // Nearly equal vectors have a cross product too short to normalize, so they are blended
  // linearly. The result is then only approximately of unit length, and the caller normalizes it.
  if (angle < 1e-5f) return eng::lerp(from, to, weight);
  Vector3 axis = glm::cross(from, to);
  if (glm::dot(axis, axis) < 1e-12f) {
    // Opposite: any axis across `from` turns it.
    axis = glm::cross(from, std::abs(from.x) < 0.9f ? eng::VECTOR3_RIGHT : eng::VECTOR3_UP);
  }
  return eng::rotated(from, glm::normalize(axis), angle * weight);
}

}  // namespace

LobbyCamera::LobbyCamera(std::string name) : eng::Camera3D(std::move(name)) {
  // The pose is written per drawn frame, so there are no physics-step poses to blend between.
  set_physics_interpolation_mode(InterpolationMode::OFF);
}

LobbyCamera::~LobbyCamera() = default;

void LobbyCamera::_ready() {
  // Until the first cut or flight the camera rests where the scene placed it. Scale is stripped
  // here and from every later base pose, because flights turn the basis into a quaternion.
  _base = get_global_transform().orthonormalized();
  _base_fov = fov;
}

// ---- flights

void LobbyCamera::jump_to_view(const eng::Camera3D* view) {
  if (view == nullptr) return;
  // A flight left running would overwrite the new base on its next step.
  _stop_flight();
  // Duration 0 gives full weight at once. The smoothed cursor is kept, so the new view opens with
  // the current lean and eases on from there.
  _restore_weight(0.0);
  _reset_touch_parallax();
  _base = view->get_global_transform().orthonormalized();
  _base_fov = view->fov;
  _apply_pose();
}

eng::Task<> LobbyCamera::go_to_view(eng::Weak<eng::Camera3D> view, double duration) {
  const eng::Camera3D* marker = view.get();
  if (marker == nullptr) co_return;
  // The view's pose is read once, before the wait: a view that moves or dies during the flight
  // does not change it.
  const eng::Transform3D target = marker->get_global_transform().orthonormalized();
  eng::Tween* flight =
      _start_flight(target, marker->fov, duration < 0.0 ? view_flight_time : duration, 0.0f,
                    Parallax::KEEP, Easing::CUBIC);
  if (flight) co_await flight->finished;
}

eng::Task<> LobbyCamera::fly_to(eng::Transform3D target, float target_fov, double duration) {
  // The flight starts exactly where the camera is seen, parallax included.
  _base = get_global_transform().orthonormalized();
  // The offset is now part of the base, so its weight must drop to 0 or it would be applied twice.
  // The tween is killed first, since its next step would raise the weight again.
  if (_weight_tween) _weight_tween->kill();
  _weight = 0.0f;
  eng::Tween* flight = _start_flight(target.orthonormalized(), target_fov, duration, dive_height,
                                     Parallax::OFF, Easing::SINE);
  if (flight) co_await flight->finished;
}

eng::Task<> LobbyCamera::return_to_view(eng::Transform3D start, float start_fov,
                                        eng::Weak<eng::Camera3D> view, double duration) {
  const eng::Camera3D* marker = view.get();
  if (marker == nullptr) co_return;
  _stop_flight();
  if (_weight_tween) _weight_tween->kill();
  _weight = 0.0f;
  _reset_touch_parallax();
  _base = start.orthonormalized();
  _base_fov = start_fov;
  _apply_pose();
  eng::Tween* flight = _start_flight(marker->get_global_transform().orthonormalized(), marker->fov,
                                     duration, dive_height, Parallax::OFF, Easing::SINE);
  if (flight) co_await flight->finished;
  // A replaced flight cancels this task before it gets here, so parallax cannot fade in during a
  // newer flight. After a cut (no tween) this still runs.
  _restore_weight(parallax_return_time);
}

eng::Tween* LobbyCamera::_start_flight(const eng::Transform3D& target, float target_fov,
                                       double duration, float least_rise, Parallax parallax,
                                       Easing easing) {
  _stop_flight();
  // Starting from the current base lets a flight that replaces another continue from the point
  // reached, without a jump.
  _flight_start = _base;
  _flight_start_fov = _base_fov;
  _flight_end = target;
  _flight_end_fov = target_fov;
  _flight_control = plan_control_point(_flight_start.origin, _flight_end.origin, least_rise);
  if (duration <= 0.0) {
    // A cut leaves the weight as it is; callers that need 0 have set it already.
    _flight_step(1.0f);
    return nullptr;
  }
  if (parallax == Parallax::KEEP) {
    // After a flight without parallax the weight may still be 0, and this brings it back while
    // flying. At full weight it does nothing.
    _restore_weight(parallax_return_time);
  } else {
    if (_weight_tween) _weight_tween->kill();
    _weight = 0.0f;
  }
  _flight = create_tween();
  _flight->set_trans(easing == Easing::SINE ? eng::Tween::Trans::SINE : eng::Tween::Trans::CUBIC)
      .set_ease(eng::Tween::Ease::IN_OUT);
  _flight->tween_method(
      this, [this](float t) { _flight_step(t); }, 0.0f, 1.0f, duration);
  return _flight.get();
}

void LobbyCamera::_stop_flight() {
  // Killing cancels whoever awaits the old flight: a replaced flight never completes.
  if (_flight) _flight->kill();
  _flight = nullptr;
}

void LobbyCamera::_flight_step(float t) {
  const Vector3 position =
      eng::quadratic_bezier(_flight_start.origin, _flight_control, _flight_end.origin, t);
  // Position, rotation and field of view share one t, so they start and arrive together.
  const eng::Quaternion rotation = eng::slerp(eng::quat_from_basis(_flight_start.basis),
                                              eng::quat_from_basis(_flight_end.basis), t);
  _base = eng::Transform3D(eng::basis_from_quat(rotation), position);
  _base_fov = _flight_start_fov + (_flight_end_fov - _flight_start_fov) * t;
  _apply_pose();
}

// ---- the planner

eng::Vector3 LobbyCamera::plan_control_point(const Vector3& a, const Vector3& b,
                                             float least_rise) const {
  const Vector3 mid = (a + b) * 0.5f;
  // The curve's middle rises only half of this above the straight line, because a quadratic curve
  // goes halfway to its control point.
  float lift =
      std::min(std::max(least_rise, glm::length(b - a) * arc_lift_per_meter), arc_max_lift);
  if (!avoid_obstacles || !is_inside_tree()) return mid + eng::VECTOR3_UP * lift;
  // With the defaults, 50 m give a lift of 6 and a step of 3.2, so the lifts tested are 6, 9.2,
  // 12.4 and 15.6, then 16 is taken untested. The floor of 2 keeps the loop advancing when
  // arc_max_lift is small.
  const float step = std::max(2.0f, arc_max_lift * 0.2f);
  while (lift < arc_max_lift && !is_path_clear(a, mid + eng::VECTOR3_UP * lift, b))
    lift = std::min(lift + step, arc_max_lift);
  // The highest lift is taken even when that path is blocked too.
  return mid + eng::VECTOR3_UP * lift;
}

bool LobbyCamera::is_path_clear(const Vector3& a, const Vector3& control, const Vector3& b) const {
  const eng::PhysicsSpace* space = eng::get_physics_space(this);
  eng::RayQuery query{
      .collision_mask = WORLD_LAYER, .exclude = ignored_bodies, .hit_back_faces = true};
  Vector3 previous = a;
  for (int i = 1; i <= PATH_SAMPLES; ++i) {
    const Vector3 next = eng::quadratic_bezier(a, control, b, static_cast<float>(i) / PATH_SAMPLES);
    // The first and the last segment may start or end inside geometry (the player's head
    // against a wall), which would block every path.
    if (space && i > 1 && i < PATH_SAMPLES) {
      query.from = previous;
      query.to = next;
      if (space->intersect_ray(query)) return false;
    }
    // Unlike the rays, this covers the end segments too, and it still works when there is no
    // physics space.
    if (_segment_passes_fighter(previous, next)) return false;
    previous = next;
  }
  return true;
}

bool LobbyCamera::_segment_passes_fighter(const Vector3& from, const Vector3& to) const {
  const LobbyFighter* fighter = lobby_fighter.get();
  if (fighter == nullptr || !fighter->is_shown() || !fighter->is_inside_tree()) return false;
  const Vector3 foot = fighter->get_global_position();
  const Vector3 head = foot + eng::VECTOR3_UP * FIGHTER_AXIS_HEIGHT;
  // A 1 m segment gives n = 4 and five tested points, both ends included. At least 1 avoids
  // dividing by zero for a segment of no length.
  const int n =
      std::max(1, static_cast<int>(std::ceil(glm::length(to - from) / FIGHTER_TEST_STEP)));
  const float clearance_squared = fighter_clearance * fighter_clearance;
  for (int i = 0; i <= n; ++i) {
    const Vector3 p = eng::lerp(from, to, static_cast<float>(i) / n);
    const Vector3 d = p - eng::closest_point_on_segment(p, foot, head);
    if (glm::dot(d, d) < clearance_squared) return true;
  }
  return false;
}

// ---- parallax

void LobbyCamera::_process(double delta) {
  if (!is_current()) return;
  _time += delta;
  // Asked for even while frozen, so the glance timer and the tilt filter keep running.
  const Vector2 target = _cursor_target(delta);
  // Freezing holds the cursor where it is; the idle sway and a running flight go on.
  if (!_parallax_frozen())
    _cursor +=
        (target - _cursor) * static_cast<float>(eng::smooth_weight(parallax_smoothing, delta));
  _apply_pose();
}

void LobbyCamera::_apply_pose() {
  const Vector2 p = _cursor * _weight;
  // The cursor's y points down, hence the minus. At full weight a cursor of (1, -1) shifts the
  // camera 0.22 m right and 0.12 m up with the defaults.
  Vector3 shift(p.x * parallax_shift.x, -p.y * parallax_shift.y, 0.0f);
  if (idle_sway > 0.0f && idle_sway_period > 0.0f) {
    // The vertical sway runs 1.37 times as fast as the sideways one, so the path is not a plain
    // repeated loop.
    const double phase = _time * eng::TAU / idle_sway_period;
    shift += Vector3(static_cast<float>(std::sin(phase)),
                     0.6f * static_cast<float>(std::sin(1.37 * phase + 1.1)), 0.0f) *
             (idle_sway * _weight);
  }
  const eng::Basis turn =
      eng::basis_from_axis_angle(eng::VECTOR3_UP, eng::deg_to_rad(-p.x * parallax_turn_degrees.x)) *
      eng::basis_from_axis_angle(eng::VECTOR3_RIGHT,
                                 eng::deg_to_rad(-p.y * parallax_turn_degrees.y));
  // Multiplied on the right, the offset acts along the base's own axes. With weight 0 the result
  // is exactly the base.
  set_global_transform(_base * eng::Transform3D(turn, shift));
  fov = _base_fov;
}

void LobbyCamera::_restore_weight(double duration) {
  if (_weight_tween) _weight_tween->kill();
  _weight_tween = nullptr;
  if (duration <= 0.0) {
    _weight = 1.0f;
    return;
  }
  if (_weight >= 1.0f) return;
  _weight_tween = create_tween();
  _weight_tween->set_trans(eng::Tween::Trans::SINE).set_ease(eng::Tween::Ease::IN_OUT);
  // Starts from the present weight, so an interrupted fade resumes without a jump.
  _weight_tween->tween_method(
      this, [this](float w) { _weight = w; }, _weight, 1.0f, duration);
}

void LobbyCamera::_reset_touch_parallax() {
  // Zero vectors mean "no reading yet": the next sensor reading becomes the new neutral, so the
  // tilt restarts from no lean.
  _tilt_neutral = Vector3(0.0f);
  _tilt_filtered = Vector3(0.0f);
  _glance_time = 0.0;
  _mark_fingers_ignored();
}

void LobbyCamera::_mark_fingers_ignored() {
  // The flag lasts until the finger is pressed again, which creates a new record.
  for (auto& [index, finger] : _fingers) finger.ignored = true;
}

Vector2 LobbyCamera::_to_unit(const Vector2& window_point) const {
  const eng::Viewport* viewport = eng::Viewport::find_for(this);
  if (viewport == nullptr || viewport->size.x <= 0 || viewport->size.y <= 0) return Vector2(0.0f);
  // In a 1920 x 1080 window the point (960, 270) becomes (0, -0.5). Points outside the window are
  // clamped to its edge.
  return clamp_unit(window_point / Vector2(viewport->size) * 2.0f - 1.0f);
}

Vector2 LobbyCamera::_cursor_target(double delta) {
  if (eng::Viewport::find_for(this) == nullptr) return Vector2(0.0f);
  const eng::DisplayServer& display = eng::DisplayServer::get();
  if (display.mouse_get_mode() == eng::MouseMode::Captured) return Vector2(0.0f);
  if (GameInput::touch_ui)
    return clamp_unit(_tilt_target(delta) * tilt_strength + _glance_target(delta) * touch_strength);
  return _to_unit(eng::Input::get().mouse_position());
}

bool LobbyCamera::_parallax_frozen() {
  const WeaponStand* stand = weapon_stand.get();
  const LobbyFighter* fighter = lobby_fighter.get();
  if ((stand && stand->is_dragging()) || (fighter && fighter->is_dragging())) {
    // A finger still down when the drag ends must not suddenly swing the view.
    _mark_fingers_ignored();
    return true;
  }
  if (!GameInput::touch_ui)
    return eng::Input::get().is_mouse_button_pressed(eng::MouseButton::Left);
  if (_fingers.empty()) return false;
  if (_finger_on_slider()) {
    _mark_fingers_ignored();
    return true;
  }
  return false;
}

bool LobbyCamera::_finger_on_slider() const {
  const eng::CanvasViewport* ui = eng::CanvasViewport::of(get_tree());
  if (ui == nullptr) return false;
  for (const eng::Control* control : {ui->get_focus_owner(), ui->get_hovered_control()}) {
    // The cast also yields null for a null control, which guards the call after it.
    if (dynamic_cast<const eng::Range*>(control) == nullptr || !control->is_visible_in_tree())
      continue;
    const eng::Rect2 rect = control->get_global_rect();
    for (const auto& [index, finger] : _fingers)
      if (rect.has_point(ui->window_to_canvas(finger.start))) return true;
  }
  return false;
}

Vector2 LobbyCamera::_glance_target(double delta) {
  if (const auto it = _fingers.find(_last_finger); it != _fingers.end() && !it->second.ignored) {
    // Drops any hold left from an earlier release, so it cannot resume later.
    _glance_time = 0.0;
    return _to_unit(it->second.position);
  }
  // After a release the view keeps looking at the last point for touch_hold_time, then the target
  // returns to the centre.
  if (_glance_time > 0.0) {
    _glance_time -= delta;
    return _glance_point;
  }
  return Vector2(0.0f);
}

Vector2 LobbyCamera::_tilt_target(double delta) {
  if (tilt_strength <= 0.0f) return Vector2(0.0f);
  const eng::DisplayServer& display = eng::DisplayServer::get();
  Vector3 v = display.sensor_gravity();
  if (glm::dot(v, v) < NO_SENSOR) {
    const Vector3 accelerometer = display.sensor_accelerometer();
    if (glm::dot(accelerometer, accelerometer) < NO_SENSOR) {
      _tilt_neutral = Vector3(0.0f);
      return Vector2(0.0f);
    }
    // The first reading is taken whole; filtering up from zero would delay the true direction.
    if (glm::dot(_tilt_filtered, _tilt_filtered) == 0.0f)
      _tilt_filtered = accelerometer;
    else
      _tilt_filtered += (accelerometer - _tilt_filtered) *
                        static_cast<float>(eng::smooth_weight(ACCELEROMETER_RATE, delta));
    v = _tilt_filtered;
  }
  const Vector3 d = glm::normalize(v);
  if (glm::dot(_tilt_neutral, _tilt_neutral) == 0.0f) {
    _tilt_neutral = d;
  } else {
    // The neutral direction drifts toward the current one, so a steady pose stops counting as
    // tilt. With 3 s, a 10 degree tilt held still shrinks to about 3.7 degrees after 3 s, whatever
    // the frame rate.
    const float weight =
        1.0f - static_cast<float>(std::exp(-delta / std::max(tilt_recenter_time, 0.01f)));
    _tilt_neutral = glm::normalize(slerp_direction(_tilt_neutral, d, weight));
  }
  // Unit vectors differ by about the sine of the tilt, so dividing by this makes the full tilt 1.
  // With 14 degrees, a sideways tilt of 7 from level gives about 0.5.
  const float full = std::sin(eng::deg_to_rad(tilt_full_degrees));
  const Vector3 offset = d - _tilt_neutral;
  return clamp_unit({offset.x / full, -offset.y / full});
}

// ---- fingers

void LobbyCamera::_input(const eng::InputEvent& event) {
  if (const auto* touch = event.as<eng::InputEventScreenTouch>()) {
    _finger_step(touch->index, touch->pressed && !touch->canceled, touch->position,
                 touch->canceled);
  } else if (const auto* drag = event.as<eng::InputEventScreenDrag>()) {
    // A drag of an unknown finger is dropped: only a press creates a record.
    if (const auto it = _fingers.find(drag->index); it != _fingers.end())
      it->second.position = drag->position;
  } else if (GameInput::touch_ui && !event.emulated) {
    if (const auto* button = event.as<eng::InputEventMouseButton>()) {
      // Skipping emulated events above keeps a touch that is echoed as mouse input from counting
      // as a second finger.
      if (button->button_index == eng::MouseButton::Left)
        _finger_step(MOUSE_FINGER, button->pressed, button->position, false);
    } else if (const auto* motion = event.as<eng::InputEventMouseMotion>()) {
      if (const auto it = _fingers.find(MOUSE_FINGER); it != _fingers.end())
        it->second.position = motion->position;
    }
  }
}

void LobbyCamera::_finger_step(int index, bool pressed, const Vector2& position, bool cancelled) {
  if (pressed) {
    // A first finger starts a new touch: releases of the others may have been lost.
    if (index == 0) std::erase_if(_fingers, [](const auto& f) { return f.first != MOUSE_FINGER; });
    _fingers[index] =
        Finger{.start = position, .position = position, .pressed_order = ++_press_count};
    _last_finger = index;
    return;
  }
  const auto it = _fingers.find(index);
  if (it == _fingers.end()) return;
  // Copied because erasing invalidates the iterator, and the position is needed below.
  const Finger finger = it->second;
  _fingers.erase(it);
  if (index != _last_finger) return;
  _last_finger = -1;
  // The latest press still held takes over: with fingers 0, 1 and 2 pressed in that order,
  // releasing 2 hands the view to 1. Orders start at 1, so any finger beats 0.
  std::uint64_t newest = 0;
  for (const auto& [other, f] : _fingers)
    if (f.pressed_order > newest) {
      newest = f.pressed_order;
      _last_finger = other;
    }
  // Fingers that were ignored or cancelled leave no glance behind.
  if (!finger.ignored && !cancelled) {
    _glance_point = _to_unit(finger.position);
    _glance_time = touch_hold_time;
  }
}
