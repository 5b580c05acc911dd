// Player: movement in the fixed step, the crouch and the slide, and the eye that follows the
// body every frame.

#include <algorithm>
#include <cmath>

#include "engine/core/input.h"
#include "engine/core/log.h"
#include "engine/core/scene_tree.h"
#include "engine/physics/shape_3d.h"
#include "scripts/game_input.h"
#include "scripts/player.h"
#include "scripts/weapon_slots.h"

namespace {

constexpr float SLIDE_FACING_DOT = 0.3f;       // within about 72.5° of the facing
constexpr float SLIDE_AIR_TIME = 0.12f;        // seconds in the air that end a slide
constexpr float SLIDE_HEAD_ON = 0.55f;         // along-wall part below which a wall ends it
constexpr float SLIDE_AMOUNT_IN_TIME = 0.12f;  // seconds from 0 to 1
constexpr float SLIDE_AMOUNT_OUT_TIME = 0.28f;
constexpr float EYE_SNAP = 0.0005f;           // metres
constexpr float CROUCH_EYE_CLEARANCE = 0.1f;  // below the crouched capsule's top
constexpr float HEADROOM_INSET = 0.03f;       // the headroom capsule is this much thinner
constexpr float STEP_LAG_MAX = 0.5f;          // the head never lags a step by more
constexpr float FLOOR_PROBE_UP = 0.5f;
constexpr float FLOOR_PROBE_DOWN = 1.0f;
// A floor may tilt about 45 degrees before its normal falls below this height.
constexpr float SPAWN_FLOOR_NORMAL_Y = 0.7f;
constexpr std::uint32_t WORLD_LAYER = 1;

float weight(float rate, double delta) {
  return static_cast<float>(eng::smooth_weight(rate, delta));
}

}  // namespace

// Builds both capsules from the one in the scene so that they share a bottom: height 1.8, radius
// 0.4 and centre 0.9 with crouch_height 1.2 give a drop of 0.6 and a crouched capsule 1.2 high
// centred at 0.6.
void Player::_setup_crouch() {
  eng::CollisionShape3D* node = _collision.get();
  const auto* capsule =
      node != nullptr ? dynamic_cast<const eng::CapsuleShape3D*>(node->get_shape().get()) : nullptr;
  if (capsule == nullptr) {
    eng::log_error("Player: нет капсулы столкновений «CollisionShape», присесть нельзя.");
    return;
  }
  const float h = capsule->get_height();
  const float r = capsule->get_radius();
  const float c = node->get_position().y;
  const float bottom = c - h / 2.0f;
  const float top = c + h / 2.0f;
  // The drop stops at h - 2r, where the capsule has shrunk to its two round caps; a larger one
  // would ask for a height below the diameter.
  _crouch_drop = std::clamp(top - crouch_height, 0.0f, std::max(h - 2.0f * r, 0.0f));
  _standing_capsule = eng::make_ref<eng::CapsuleShape3D>(r, h);
  _standing_center = c;
  _crouched_capsule = eng::make_ref<eng::CapsuleShape3D>(r, h - _crouch_drop);
  _crouched_center = bottom + (h - _crouch_drop) / 2.0f;
  crouch_eye_height = std::min(crouch_eye_height, top - _crouch_drop - CROUCH_EYE_CLEARANCE);
  // Full standing height but a smaller radius, so a wall brushing the player's side does not count
  // as missing headroom.
  _headroom_shape = eng::make_ref<eng::CapsuleShape3D>(r - HEADROOM_INSET, h);
  _headroom_center = c;
  node->set_shape(_standing_capsule);
}

void Player::_physics_process(double delta) {
  const auto dt = static_cast<float>(delta);
  // Holds only the crouch shifts of the current step; _place_eye uses it to undo their
  // interpolation.
  _tick_shift = 0.0f;
  // Sampled before the move, so the whole step works with the floor contact left by the previous
  // one.
  const bool on_floor = is_on_floor();
  const bool controlled = !is_dead && controls_enabled;
  const eng::Input& input_state = eng::Input::get();
  eng::Vector2 input(0.0f);
  if (controlled) {
    input = input_state.get_vector("move_left", "move_right", "move_forward", "move_back") +
            GameInput::touch_move;
    // Keys and touch add up, so (1, -1) is cut to about (0.71, -0.71), while a half-pushed stick
    // keeps its half speed.
    if (glm::length(input) > 1.0f) input = glm::normalize(input);
  }

  _slide_cooldown_left = std::max(_slide_cooldown_left - dt, 0.0f);
  if (controlled) {
    if (!_sliding && input_state.is_action_just_pressed("crouch") && _can_start_slide(input))
      _start_slide();
    // Skipped during a slide, including the step that starts it, so letting go of the crouch key
    // cannot stand the player up halfway through.
    if (!_sliding) _update_crouch(on_floor);
  }

  if (on_floor) {
    _coyote = coyote_time;
  } else {
    _coyote = std::max(_coyote - dt, 0.0f);
    velocity.y -= gravity * dt;
  }
  if (controlled && input_state.is_action_just_pressed("jump")) {
    _jump_buffer = jump_buffer_time;
  } else {
    _jump_buffer = std::max(_jump_buffer - dt, 0.0f);
  }
  // The press and the floor contact may come in either order: a jump pressed just before landing
  // or just after leaving an edge still counts. Clearing both timers keeps one press from jumping
  // twice.
  if (_jump_buffer > 0.0f && _coyote > 0.0f) {
    // The take-off speed that gravity uses up at jump_height: gravity 10 and height 1.25 give
    // sqrt(25) = 5. It replaces the vertical speed, so a late jump is not weakened by the fall so
    // far.
    velocity.y = std::sqrt(2.0f * gravity * jump_height);
    _jump_buffer = 0.0f;
    _coyote = 0.0f;
    _end_slide(true);
  }

  if (is_dead && on_floor) {
    const float w = weight(ground_control, delta);
    velocity.x -= velocity.x * w;
    velocity.z -= velocity.z * w;
  }
  if (_sliding) {
    _update_slide(dt, on_floor, input);
  } else if (on_floor || input != eng::Vector2(0.0f)) {
    _walk(dt, on_floor, input);
  }

  move_and_slide();
  // Must follow the move, since the wall contact it reads comes from there; the new direction
  // reaches the velocity in the next step.
  if (_sliding) _deflect_slide();

  if (get_global_position().y < _spawn.origin.y - fall_respawn_depth) respawn(false);
}

void Player::_walk(float dt, bool on_floor, const eng::Vector2& input) {
  float speed = _crouched && on_floor ? crouch_speed : move_speed;
  if (on_floor)
    if (const WeaponSlots* slots = weapons.get()) speed *= slots->get_move_speed_scale();
  const float c = std::cos(_yaw), s = std::sin(_yaw);
  // Turns the input by the yaw. Forward is negative y, so (0, -1) at yaw 0 becomes (0, 0, -1), the
  // same direction as _facing().
  const eng::Vector3 wish(input.x * c + input.y * s, 0.0f, -input.x * s + input.y * c);
  const float w = weight(on_floor ? ground_control : air_control, dt);
  velocity.x += (wish.x * speed - velocity.x) * w;
  velocity.z += (wish.z * speed - velocity.z) * w;
}

eng::Vector3 Player::_facing() const { return {-std::sin(_yaw), 0.0f, -std::cos(_yaw)}; }

bool Player::_can_start_slide(const eng::Vector2& input) const {
  if (!is_on_floor() || _crouched || _slide_cooldown_left > 0.0f) return false;
  if (-input.y < slide_forward_input) return false;
  const eng::Vector3 flat(velocity.x, 0.0f, velocity.z);
  const float speed = glm::length(flat);
  // The test for zero speed protects the division below when the configured minimum is zero.
  if (speed < move_speed * slide_min_speed_fraction || speed <= 0.0f) return false;
  return glm::dot(flat / speed, _facing()) > SLIDE_FACING_DOT;
}

void Player::_start_slide() {
  _sliding = true;
  _slide_time = 0.0f;
  _slide_air_time = 0.0f;
  _slide_direction = eng::safe_normalized(eng::Vector3(velocity.x, 0.0f, velocity.z), _facing());
  // This also sets _crouched, which outlives the slide: afterwards _update_crouch stands the
  // player up once the key is released and there is room.
  _put_capsule(true);
  slide_started.emit();
}

void Player::_update_slide(float dt, bool on_floor, const eng::Vector2& input) {
  _slide_time += dt;
  // Checked before the speed formula, so a zero duration ends the slide here and never reaches the
  // division.
  if (_slide_time >= slide_duration) {
    _end_slide(false);  // the body keeps the last slide velocity for this step
    return;
  }
  _slide_air_time = on_floor ? 0.0f : _slide_air_time + dt;
  if (_slide_air_time > SLIDE_AIR_TIME) {
    _end_slide(true);
    return;
  }
  _slide_direction = eng::rotated(_slide_direction, eng::VECTOR3_UP, -input.x * slide_steer * dt);
  // The speed falls from slide_speed to slide_end_speed along a power curve: with 10, 4 and
  // falloff 2, halfway through gives 4 + 6 * 0.25 = 5.5.
  const float k = std::clamp(_slide_time / slide_duration, 0.0f, 1.0f);
  const float speed =
      slide_end_speed + (slide_speed - slide_end_speed) * std::pow(1.0f - k, slide_falloff);
  velocity.x = _slide_direction.x * speed;
  velocity.z = _slide_direction.z * speed;
}

void Player::_deflect_slide() {
  if (!is_on_wall()) return;
  eng::Vector3 n = get_wall_normal();
  n.y = 0.0f;
  if (glm::dot(n, n) < 0.01f) return;
  n = glm::normalize(n);
  // Removes only the part heading into the wall. Direction (0, 0, -1) against normal (0.6, 0, 0.8)
  // leaves (0.48, 0, -0.36), length 0.6, so the slide goes on along the wall; a head-on hit leaves
  // 0 and ends it.
  const eng::Vector3 along = _slide_direction - n * std::min(glm::dot(_slide_direction, n), 0.0f);
  if (glm::length(along) < SLIDE_HEAD_ON) {
    _end_slide(true);
    return;
  }
  _slide_direction = glm::normalize(along);
}

// Does nothing when no slide is running, so callers need not check and slide_ended fires once per
// slide.
void Player::_end_slide(bool interrupted) {
  if (!_sliding) return;
  _sliding = false;
  _slide_cooldown_left = slide_cooldown;
  slide_ended.emit(interrupted);
}

void Player::_update_crouch(bool on_floor) {
  if (!_crouched_capsule) return;
  const bool want = eng::Input::get().is_action_pressed("crouch");
  if (want && !_crouched) {
    _put_capsule(true);
    if (!on_floor) _shift_body(_crouch_drop);  // the feet come up, the head stays
  } else if (!want && _crouched) {
    // In the air the legs extend downward first; if something is in the way, the next branch tries
    // to grow upward in place. With no room either way the player stays crouched and tries again
    // next step.
    if (!on_floor && _has_room(-_crouch_drop)) {
      _put_capsule(false);
      _shift_body(-_crouch_drop);  // the feet go down, the head stays
    } else if (_has_room(0.0f)) {
      _put_capsule(false);
    }
  }
}

void Player::_put_capsule(bool crouched) {
  _crouched = crouched;
  eng::CollisionShape3D* node = _collision.get();
  if (node == nullptr || !_standing_capsule) return;
  node->set_shape(crouched ? _crouched_capsule : _standing_capsule);
  eng::Vector3 p = node->get_position();
  // The centre has to move with the shape, or the shorter capsule would hang above the feet.
  p.y = crouched ? _crouched_center : _standing_center;
  node->set_position(p);
}

// Moves the body but not the eye: the smoothed height gains dy and the eye offset loses it, so
// their sum in _place_eye stays the same.
void Player::_shift_body(float dy) {
  eng::Vector3 p = get_global_position();
  p.y += dy;
  set_global_position(p);
  _eye_offset -= dy;
  _smoothed_height += dy;
  _tick_shift += dy;
}

// Tests the standing capsule as if the body had already moved by dy, so callers can ask before
// they shift anything. Without a physics space the answer is yes.
bool Player::_has_room(float dy) const {
  eng::PhysicsSpace* space = get_space();
  if (space == nullptr || !_headroom_shape) return true;
  eng::ShapeQuery query;
  query.shape = _headroom_shape;
  query.transform =
      eng::Transform3D(get_global_position() + eng::Vector3(0.0f, dy + _headroom_center, 0.0f));
  query.collision_mask = get_collision_mask();
  query.exclude = {get_rid()};
  return space->intersect_shape(query, 1).empty();
}

// Returns the point unchanged when the ray finds nothing or the surface is too steep; otherwise
// only the height changes.
eng::Vector3 Player::_floor_under(const eng::Vector3& point) const {
  const eng::PhysicsSpace* space = get_space();
  if (space == nullptr) return point;
  eng::RayQuery query;
  query.from = point + eng::Vector3(0.0f, FLOOR_PROBE_UP, 0.0f);
  query.to = point - eng::Vector3(0.0f, FLOOR_PROBE_DOWN, 0.0f);
  query.collision_mask = WORLD_LAYER;
  query.exclude = {get_rid()};
  const std::optional<eng::RayHit> hit = space->intersect_ray(query);
  if (!hit || hit->normal.y < SPAWN_FLOOR_NORMAL_Y) return point;
  return {point.x, hit->position.y, point.z};
}

float Player::get_crouch_amount() const {
  if (is_dead) return 0.0f;
  const float span = crouch_eye_height - eye_height;
  // Equal heights have no crouch to measure (and would divide by zero).
  if (std::abs(span) < 1e-6f) return 0.0f;
  // Measured from the eased eye offset, not from _crouched, so it changes gradually: standing 1.6,
  // crouched 1.0 and a current 1.3 give 0.5.
  return std::clamp((_eye_offset - eye_height) / span, 0.0f, 1.0f);
}

bool Player::is_body_grounded() const { return is_on_floor() || !can_process(); }

PlayerMotion::State Player::motion() const {
  return {.dead = is_dead,
          .on_floor = is_on_floor(),
          .velocity = velocity,
          .sliding = _sliding,
          .crouching = _crouched,
          .move_speed = move_speed};
}

void Player::_update_eye_offset(double delta) {
  const auto dt = static_cast<float>(delta);
  if (is_dead) {
    _death_time += dt;
    const float x = std::clamp(_death_time / std::max(death_fall_time, 0.01f), 0.0f, 1.0f);
    // A cubic ease-out, fast at first: half the fall time already covers 1 - 0.125 = 0.875 of the
    // way.
    const float fall = 1.0f - (1.0f - x) * (1.0f - x) * (1.0f - x);
    _eye_offset = _eye_at_death + (death_eye_height - _eye_at_death) * fall;
  } else {
    float target = eye_height, rate = crouch_camera_speed;
    // Tested before _crouched because a slide sets that flag too.
    if (_sliding) {
      target = slide_eye_height;
      rate = slide_camera_speed;
    } else if (_crouched) {
      target = crouch_eye_height;
    }
    _eye_offset += (target - _eye_offset) * weight(rate, delta);
    if (std::abs(target - _eye_offset) < EYE_SNAP) _eye_offset = target;
  }
  const float step = _sliding ? dt / SLIDE_AMOUNT_IN_TIME : dt / SLIDE_AMOUNT_OUT_TIME;
  _slide_amount = static_cast<float>(eng::move_toward(_slide_amount, _sliding ? 1.0f : 0.0f, step));
}

void Player::_place_eye(double delta, bool teleport) {
  eng::Vector3 body;
  if (teleport) {
    body = get_global_position();
  } else {
    body = get_global_transform_interpolated().origin;
    if (is_physics_interpolated() && get_tree() != nullptr) {
      // A crouch shift in the air shows at once, as the eye offset already changed by it.
      body.y +=
          static_cast<float>(1.0 - get_tree()->get_physics_interpolation_fraction()) * _tick_shift;
    }
  }
  // Only climbing on the floor is smoothed; going down, airborne or teleported, the height follows
  // the body at once.
  if (!teleport && is_on_floor() && body.y > _smoothed_height && step_smoothing > 0.0f &&
      delta > 0.0) {
    _smoothed_height =
        std::max(_smoothed_height + (body.y - _smoothed_height) * weight(step_smoothing, delta),
                 body.y - STEP_LAG_MAX);
  } else {
    _smoothed_height = body.y;
  }
  _eye_point = {body.x, _smoothed_height + _eye_offset, body.z};
  _visual_feet = {body.x, _smoothed_height, body.z};
}

void Player::teleport_to(const eng::Vector3& position) {
  set_global_position(position);
  velocity = eng::Vector3(0.0f);
  // Comes after the new position is set, so the body is not drawn sweeping across from the old
  // place.
  reset_physics_interpolation();
  _tick_shift = 0.0f;
  _place_eye(0.0, /*teleport=*/true);
  _place_head();
}
