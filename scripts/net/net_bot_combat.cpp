// NetBot: turning, reloading, bursts, the grenade decision, the throw and its ballistics.

#include <algorithm>
#include <cmath>

#include "scripts/net/net_bot.h"
#include "scripts/net/net_pawn.h"

namespace {

using eng::Vector3;

// Turning: the share of the remaining turn taken per second, and the pitch's limits.
constexpr double TURN_FOLLOW = 9.0;
constexpr double MAX_PITCH = 1.3;
constexpr float TURN_MIN_OFFSET = 0.05f;  // m: nearer points give no direction
constexpr float MOVED_MIN = 0.001f;
// Where a searching bot looks: above the point the target was last seen at.
constexpr float SEARCH_LOOK_HEIGHT = 1.4f;
// Pitches of a throw: a lob and a direct one.
constexpr double LOB_PITCH = 0.5;
constexpr double THROW_PITCH = 0.25;
// A reload starts without a target once fewer rounds than a third of the magazine are left.
constexpr int RELOAD_SHARE = 3;
constexpr double REFERENCE_INTERVAL = 0.11;  // s, the rifle's: rows scale by bot_shot_interval
constexpr double REFERENCE_RELOAD = 2.4;     // s, the rifle's: rows scale by bot_reload_time
// A fighting bot this far from its target may crouch for a burst, by chance, for a while.
constexpr double CROUCH_BEYOND = 12.0;
constexpr double CROUCH_CHANCE = 0.3;
constexpr double CROUCH_MIN = 0.8, CROUCH_MAX = 1.6;
// Spread factors: crouched, chasing, in a hop higher than HOP_SPREAD_ABOVE.
constexpr double CROUCH_SPREAD = 0.8;
constexpr double CHASE_SPREAD = 1.6;
constexpr double HOP_SPREAD = 1.8;
constexpr float HOP_SPREAD_ABOVE = 0.05f;
// The grenade decision: how often, how far, and by chance.
constexpr double GRENADE_CHECK_INTERVAL = 0.5;
constexpr float GRENADE_MIN_DISTANCE = 8.0f;
constexpr float GRENADE_MAX_DISTANCE = 26.0f;
constexpr double UNSEEN_CHANCE = 0.45;  // a target out of sight, seen within the window below
constexpr double UNSEEN_FROM = 0.6, UNSEEN_UNTIL = 4.0;
constexpr double SEEN_CHANCE = 0.06;  // a fought target in sight beyond SEEN_BEYOND
constexpr float SEEN_BEYOND = 10.0f;
// After the throw the first shot waits this long.
constexpr double AFTER_THROW = 0.3;
// The hand point: ahead of the eye, to the right and up.
constexpr float HAND_FORWARD = 0.35f;
constexpr float HAND_RIGHT = 0.18f;
constexpr float HAND_UP = 0.05f;
// The ballistics: the distance aimed at is cut (the grenade rolls on), the aim lifted; launch
// angles; the fastest throw; what is left of the fuse when it lands; the first metres of the
// arc that must be free; a long throw's speed.
constexpr double THROW_CUT = 0.86;
constexpr double MIN_THROW = 2.0;  // m
constexpr double AIM_LIFT = 0.1;   // m
constexpr double LOB_ANGLE = 45.0;
constexpr double DIRECT_ANGLE = 32.0;
constexpr double MAX_THROW_SPEED = 20.0;
constexpr double FUSE_LEFT_AT_LANDING = 0.2;
constexpr float CLEAR_START = 2.0f;
constexpr double LONG_THROW_SPEED = 12.0;
// When the solution fails at the release: a long throw this fast and this steep.
constexpr double FALLBACK_SPEED = 16.0;
constexpr double FALLBACK_ANGLE = 0.6;  // rad

Vector3 flat(const Vector3& v) { return {v.x, 0.0f, v.z}; }

double yaw_of(const Vector3& offset) { return std::atan2(-offset.x, -offset.z); }

}  // namespace

Vector3 NetBot::_flat_forward() const {
  return {static_cast<float>(-std::sin(firing.aim_yaw)), 0.0f,
          static_cast<float>(-std::cos(firing.aim_yaw))};
}

Vector3 NetBot::_aim_direction() const {
  const double yaw = firing.aim_yaw;
  const double pitch = firing.aim_pitch;
  return {static_cast<float>(-std::sin(yaw) * std::cos(pitch)), static_cast<float>(std::sin(pitch)),
          static_cast<float>(-std::cos(yaw) * std::cos(pitch))};
}

void NetBot::_clear_burst() {
  firing.burst_left = 0;
  firing.shot_index = 0;
}

// --- Turning -------------------------------------------------------------------------

void NetBot::_turn(double step, const Vector3& moved) {
  const Vector3 eye = _pawn().eye_position();
  double wanted_yaw = firing.aim_yaw;
  double wanted_pitch = 0.0;
  if (is_throwing()) {
    const Vector3 offset = grenade.target - eye;
    if (glm::length(flat(offset)) > TURN_MIN_OFFSET) wanted_yaw = yaw_of(offset);
    wanted_pitch = grenade.lob ? LOB_PITCH : THROW_PITCH;
  } else if (_target >= 0 && (sight.target_visible || _mode == Mode::SEARCH)) {
    const Vector3 point = sight.target_visible
                              ? _aim_point()
                              : sight.last_seen_point + Vector3(0.0f, SEARCH_LOOK_HEIGHT, 0.0f);
    const Vector3 offset = point - eye;
    const float across = glm::length(flat(offset));
    if (across > TURN_MIN_OFFSET) {
      wanted_yaw = yaw_of(offset);
      wanted_pitch = std::atan2(offset.y, across);
    }
  } else if (glm::length(moved) > MOVED_MIN) {
    wanted_yaw = yaw_of(moved);
  }

  const double limit = TURN_SPEED * step;
  const double follow = std::min(TURN_FOLLOW * step, 1.0);
  const double yaw_step =
      std::clamp(eng::angle_difference(firing.aim_yaw, wanted_yaw) * follow, -limit, limit);
  firing.aim_yaw = eng::wrap_angle(firing.aim_yaw + yaw_step);
  const double pitch_step = std::clamp((wanted_pitch - firing.aim_pitch) * follow, -limit, limit);
  firing.aim_pitch = std::clamp(firing.aim_pitch + pitch_step, -MAX_PITCH, MAX_PITCH);
}

// --- Reloading and firing ------------------------------------------------------------

void NetBot::_reload(double step) {
  const NetRoom::WeaponRow& row = _row();
  if (firing.reloading) {
    firing.reload_left -= step;
    if (firing.reload_left <= 0.0) {
      firing.reloading = false;
      firing.reload_left = 0.0;
      firing.ammo = row.magazine;
    }
    return;
  }
  const int low = std::max(row.magazine / RELOAD_SHARE, 1);
  if (firing.ammo <= 0 || (_target < 0 && firing.ammo < low)) {
    firing.reloading = true;
    firing.reload_left = row.reload * _room.bot_reload_time / REFERENCE_RELOAD;
    _clear_burst();
  }
}

double NetBot::spread(double distance, double target_speed, int shot_index) const {
  double degrees = _room.bot_spread + _room.bot_spread_per_meter * distance +
                   _room.bot_spread_per_speed * target_speed + _room.bot_burst_climb * shot_index;
  const NetPawn& pawn = _pawn();
  if (pawn.is_crouched()) degrees *= CROUCH_SPREAD;
  if (_mode == Mode::CHASE) degrees *= CHASE_SPREAD;
  if (pawn.get_hop() > HOP_SPREAD_ABOVE) degrees *= HOP_SPREAD;
  return degrees * _row().spread_factor / accuracy;
}

void NetBot::_fire(double step) {
  firing.shot_timer -= step;
  if (_target < 0 || !sight.target_visible || firing.reloading || is_sliding()) return;
  if (firing.reaction_left > 0.0) {
    firing.reaction_left -= step;
    return;
  }
  const NetRoom::WeaponRow& row = _row();
  NetPawn& pawn = _pawn();
  if (firing.burst_left <= 0) {
    firing.pause_left -= step;
    if (firing.pause_left > 0.0) return;
    firing.burst_left = static_cast<int>(_room.rng.randi_range(row.burst_min, row.burst_max));
    firing.shot_index = 0;
    firing.head_aim = _chance(HEAD_AIM_CHANCE);
    if (_mode == Mode::FIGHT && _target_distance() > CROUCH_BEYOND && !pawn.is_crouched() &&
        move.crouch_left <= 0.0 && _chance(CROUCH_CHANCE)) {
      pawn.set_crouched(true);
      move.crouch_left = _draw(CROUCH_MIN, CROUCH_MAX);
    }
  }
  if (firing.shot_timer > 0.0) return;

  const Vector3 eye = pawn.eye_position();
  const Vector3 to_aim = _aim_point() - eye;
  const double distance = glm::length(to_aim);
  const Vector3 aim = _aim_direction();
  if (distance <= 0.0 || distance > row.range) return;
  const double off_aim =
      std::acos(std::clamp(static_cast<double>(glm::dot(aim, to_aim)) / distance, -1.0, 1.0));
  if (off_aim > eng::deg_to_rad(FIRE_CONE)) return;

  const NetRoom::Slot& target = _room.slots[static_cast<std::size_t>(_target)];
  const double target_speed = std::hypot(target.velocity.x, target.velocity.z);
  const double degrees = spread(distance, target_speed, firing.shot_index);
  // The shot follows the bot's own aim, out to the target's distance.
  _room.bot_shoot(_slot, eye + aim * static_cast<float>(distance), degrees);
  --firing.ammo;
  ++firing.shot_index;
  --firing.burst_left;
  firing.shot_timer = row.interval * _room.bot_shot_interval / REFERENCE_INTERVAL;
  if (firing.burst_left <= 0) firing.pause_left = _draw(row.pause_min, row.pause_max);
}

// --- Grenades ------------------------------------------------------------------------

void NetBot::_consider_grenade(double step) {
  grenade.check_left -= step;
  if (grenade.check_left > 0.0) return;
  grenade.check_left += GRENADE_CHECK_INTERVAL;
  if (_self().grenades <= 0 || _target < 0 || firing.reloading || is_sliding() || is_hopping())
    return;
  const Vector3 at = sight.last_seen_point;
  const float distance = glm::length(flat(at - _pawn().get_global_position()));
  if (distance < GRENADE_MIN_DISTANCE || distance > GRENADE_MAX_DISTANCE) return;
  const double seen_ago = _now() - sight.last_seen_at;
  double chance = 0.0;
  if (!sight.target_visible && seen_ago >= UNSEEN_FROM && seen_ago <= UNSEEN_UNTIL)
    chance = UNSEEN_CHANCE;
  else if (sight.target_visible && _mode == Mode::FIGHT && distance > SEEN_BEYOND)
    chance = SEEN_CHANCE;
  if (chance <= 0.0 || !_chance(chance)) return;
  try_throw(at, /*lob=*/!sight.target_visible);
}

bool NetBot::try_throw(const Vector3& point, bool lob) {
  NetRoom::Slot& self = _self();
  if (self.grenades <= 0 || is_throwing() || !solve_throw(point, lob)) return false;
  --self.grenades;
  grenade.time = 0.0;
  grenade.phase = GrenadeThrowState::DRAW;
  grenade.released = false;
  grenade.target = point;
  grenade.lob = lob;
  _clear_burst();
  _pawn().set_crouched(false);
  return true;
}

GrenadeThrowState::Phase NetBot::throw_phase_at(double time) {
  GrenadeThrowState::Phase phase = THROW_TIMELINE.front().phase;
  for (const ThrowStage& stage : THROW_TIMELINE)
    if (time >= stage.from) phase = stage.phase;
  return phase;
}

void NetBot::_advance_throw(double step) {
  grenade.time += step;
  grenade.phase = throw_phase_at(grenade.time);
  if (!grenade.released && grenade.time >= THROW_RELEASE_AT) {
    grenade.released = true;
    const Vector3 start = hand_point();
    std::optional<ThrowSolution> solution = solve_throw(grenade.target, grenade.lob);
    if (!solution) {
      const Vector3 offset = flat(grenade.target - start);
      const float length = glm::length(offset);
      const Vector3 along = length > 0.1f ? offset / length : _flat_forward();
      solution = ThrowSolution{
          along * static_cast<float>(FALLBACK_SPEED * std::cos(FALLBACK_ANGLE)) +
              eng::VECTOR3_UP * static_cast<float>(FALLBACK_SPEED * std::sin(FALLBACK_ANGLE)),
          /*long_throw=*/true};
    }
    grenade.long_throw = solution->long_throw;
    _room.throw_grenade(_slot, start, solution->velocity);
  }
  if (grenade.time >= THROW_TIMELINE.back().from) {
    grenade.time = -1.0;
    grenade.phase = GrenadeThrowState::IDLE;
    firing.shot_timer = std::max(firing.shot_timer, AFTER_THROW);
  }
}

Vector3 NetBot::hand_point() const {
  const Vector3 forward = _flat_forward();
  const Vector3 right(-forward.z, 0.0f, forward.x);
  return _pawn().eye_position() + forward * HAND_FORWARD + right * HAND_RIGHT +
         Vector3(0.0f, HAND_UP, 0.0f);
}

std::optional<NetBot::ThrowSolution> NetBot::solve_throw(const Vector3& point, bool lob) const {
  const Vector3 start = hand_point();
  const Vector3 across = flat(point - start);
  const double reach = glm::length(across);
  const double dx = THROW_CUT * reach;
  if (dx < MIN_THROW) return std::nullopt;
  const double dy = point.y + AIM_LIFT - start.y;
  const double g = NetProtocol::GRENADE_GRAVITY;
  double angle = eng::deg_to_rad(lob ? LOB_ANGLE : DIRECT_ANGLE);
  const double d = 2.0 * std::cos(angle) * std::cos(angle) * (dx * std::tan(angle) - dy);
  if (d <= 0.01) return std::nullopt;
  double speed = std::sqrt(g * dx * dx / d);
  if (speed > MAX_THROW_SPEED) {
    speed = MAX_THROW_SPEED;
    const double v2 = speed * speed;
    const double r = v2 * v2 - g * (g * dx * dx + 2.0 * dy * v2);
    if (r < 0.0) return std::nullopt;
    angle = std::atan((v2 - std::sqrt(r)) / (g * dx));  // the flatter of the two arcs
  }
  const double flight = dx / std::max(speed * std::cos(angle), 0.1);
  if (flight > NetProtocol::GRENADE_FUSE - FUSE_LEFT_AT_LANDING) return std::nullopt;
  const Vector3 along = across / static_cast<float>(reach);
  const Vector3 velocity = along * static_cast<float>(speed * std::cos(angle)) +
                           eng::VECTOR3_UP * static_cast<float>(speed * std::sin(angle));
  if (!_room._clear(start, start + glm::normalize(velocity) * CLEAR_START)) return std::nullopt;
  return ThrowSolution{velocity, speed > LONG_THROW_SPEED};
}
