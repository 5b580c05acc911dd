// NetBot: movement along the room's navigation paths, strafing, slides, hops, the stuck check
// and fleeing from grenades.

#include <algorithm>
#include <cmath>

#include "engine/nav/navigation_map.h"
#include "scripts/net/net_bot.h"
#include "scripts/net/net_grenade.h"
#include "scripts/net/net_pawn.h"

namespace {

using eng::Vector3;

// Speed factors of the movement by mode, and the distances at which a point counts as reached.
constexpr double FLEE_SPEED = 1.1;    // × run
constexpr double SEARCH_SPEED = 1.3;  // × walk
constexpr double ROAM_SPEED = 0.85;   // × run
constexpr double CHASE_ARRIVAL = 0.6;
constexpr double SEARCH_ARRIVAL = 1.5;
constexpr double ROAM_ARRIVAL = 2.0;
// The walkable surface under a point along a path is looked for this far above and below it;
// a point of the mesh this near in plan lies straight above or below.
constexpr float GROUND_REACH = 1.6f;
constexpr float GROUND_PIERCE = 0.01f;
// A point this much higher or lower is not reached, however near in plan.
constexpr float ARRIVAL_HEIGHT = 1.6f;
// Paths are planned again this often, and when the point moved this far from the goal.
constexpr double REPLAN_MIN = 0.6, REPLAN_MAX = 1.0;
constexpr float REPLAN_DISTANCE = 2.0f;
// Slides: tried at most this often, only when running this fast of the run speed, toward a
// path point this far away and this level.
constexpr double SLIDE_TRY_INTERVAL = 1.2;
constexpr double SLIDE_WHEN_RUNNING = 0.8;
constexpr float SLIDE_MIN_LEG = 5.5f;
constexpr float SLIDE_MAX_RISE = 0.4f;
constexpr double SLIDE_CHANCE = 0.3;
constexpr double SLIDE_COOLDOWN_MIN = 3.0, SLIDE_COOLDOWN_MAX = 7.0;
constexpr double SLIDE_SPEED_CURVE = 1.6;
// Hops: tried once a second, in a fight or while moving faster than this.
constexpr double HOP_TRY_INTERVAL = 1.0;
constexpr double HOP_CHANCE_FIGHTING = 0.1;
constexpr double HOP_CHANCE_MOVING = 0.12;
constexpr double HOP_WHEN_FASTER = 1.5;  // m/s
constexpr double HOP_COOLDOWN_MIN = 2.5, HOP_COOLDOWN_MAX = 6.0;
// Strafing: direction changes, crouches, backing off a near target, and how exactly the
// sideways step must land on the mesh.
constexpr double STRAFE_MIN = 0.4, STRAFE_MAX = 1.3;
constexpr double STRAFE_FLIP_CHANCE = 0.65;
constexpr double STRAFE_BLOCKED_MIN = 0.4, STRAFE_BLOCKED_MAX = 1.0;
constexpr double CROUCH_PAUSE_MIN = 1.5, CROUCH_PAUSE_MAX = 3.0;
constexpr double BACK_OFF_WITHIN = 6.0;
constexpr double BACK_OFF_SHARE = 0.5;
constexpr float STRAFE_ON_MESH = 0.05f;
constexpr float STRAFE_MAX_RISE = 0.45f;
constexpr float STRAFE_LEAST_SHARE = 0.5f;  // of the sideways step that the mesh must allow
// Stuck: checked this often, it must have moved this far.
constexpr double STUCK_INTERVAL = 1.5;
constexpr float STUCK_DISTANCE = 0.3f;
// Fleeing: checked this often; grenades this near with at most this much fuse, seen from just
// above them, each ignored by chance; the run is this long and lasts this beyond the fuse.
constexpr double FLEE_CHECK_INTERVAL = 0.25;
constexpr float FLEE_NOTICE_DISTANCE = 6.5f;
constexpr double FLEE_NOTICE_FUSE = 1.6;
constexpr float FLEE_SIGHT_LIFT = 0.2f;
constexpr double FLEE_IGNORE_CHANCE = 0.2;
constexpr float FLEE_DISTANCE = 8.0f;
constexpr double FLEE_MARGIN = 0.4;
constexpr double FLEE_ARRIVAL = 0.8;

Vector3 flat(const Vector3& v) { return {v.x, 0.0f, v.z}; }
float flat_distance(const Vector3& a, const Vector3& b) { return glm::length(flat(a - b)); }

}  // namespace

void NetBot::_clear_path() {
  move.path.clear();
  move.path_index = 0;
}

void NetBot::_move_by_mode(double step) {
  switch (_mode) {
    case Mode::FIGHT:
      _strafe(step);
      break;
    case Mode::CHASE: {
      const Vector3 to = _room.slots[static_cast<std::size_t>(_target)].pawn->get_global_position();
      const double speed = sight.target_visible ? _room.bot_walk_speed : _room.bot_run_speed;
      _go_to(to, speed, step, CHASE_ARRIVAL);
      break;
    }
    case Mode::SEARCH:
      if (!_go_to(sight.last_seen_point, _room.bot_walk_speed * SEARCH_SPEED, step, SEARCH_ARRIVAL))
        on_target_lost();
      break;
    case Mode::ROAM:
      if (!move.goal) {
        move.goal = _room.random_roam_point();
        _clear_path();
      }
      if (!_go_to(*move.goal, _room.bot_run_speed * ROAM_SPEED, step, ROAM_ARRIVAL)) {
        move.goal = _room.random_roam_point();
        _clear_path();
      }
      break;
  }
}

void NetBot::_run_from_grenade(double step) {
  _go_to(move.flee_point, _room.bot_run_speed * FLEE_SPEED, step, FLEE_ARRIVAL);
}

bool NetBot::_go_to(const Vector3& point, double speed, double step, double arrival) {
  NetPawn& pawn = _pawn();
  const Vector3 origin = pawn.get_global_position();
  if (flat_distance(origin, point) < arrival && std::abs(origin.y - point.y) < ARRIVAL_HEIGHT)
    return false;

  move.replan_left -= step;
  if (move.path.empty() || move.path_index >= move.path.size() || move.replan_left <= 0.0 ||
      !move.goal || glm::distance(point, *move.goal) > REPLAN_DISTANCE) {
    move.goal = point;
    move.replan_left = _draw(REPLAN_MIN, REPLAN_MAX);
    const Vector3 end = _room.closest_point(point);
    if (!_room.reachable(_room.closest_point(origin), end)) {
      _clear_path();
      return false;
    }
    eng::NavigationMap* nav = _room.get_nav_map();
    move.path = nav ? nav->get_path(origin, end) : std::vector<Vector3>{};
    move.path_index = move.path.size() > 1 ? 1 : 0;
    if (move.path.empty()) return false;
  }

  if (pawn.is_crouched() && !is_sliding()) pawn.set_crouched(false);
  speed = _slide_rule(speed, step);

  // Along the path: whole legs while the step allows, then part of the next.
  double left = speed * step;
  Vector3 at = origin;
  while (move.path_index < move.path.size()) {
    const Vector3 next = move.path[move.path_index];
    const double leg = glm::distance(at, next);
    if (leg <= left) {
      at = next;
      left -= leg;
      ++move.path_index;
    } else {
      at += (next - at) * static_cast<float>(left / leg);
      break;
    }
  }
  at.y = _ground_height(at);
  pawn.set_global_position(at);
  return move.path_index < move.path.size();
}

float NetBot::_ground_height(const Vector3& at) const {
  // Path corners lie on the mesh, but a straight leg between two of them glides over a stair or
  // a step: the height is the mesh's surface straight above or below, the nearer of the two.
  eng::NavigationMap* nav = _room.get_nav_map();
  if (!nav) return at.y;
  float height = at.y;
  float nearest = GROUND_REACH;
  for (const float reach : {GROUND_REACH, -GROUND_REACH}) {
    const Vector3 hit = nav->get_closest_point_to_segment(at, at + Vector3(0.0f, reach, 0.0f));
    const float gap = std::abs(hit.y - at.y);
    if (flat_distance(hit, at) < GROUND_PIERCE && gap <= nearest) {
      nearest = gap;
      height = hit.y;
    }
  }
  return height;
}

double NetBot::slide_speed(double left) {
  const double share = std::clamp(left / SLIDE_TIME, 0.0, 1.0);
  return eng::lerp(SLIDE_END_SPEED, SLIDE_SPEED, std::pow(share, SLIDE_SPEED_CURVE));
}

void NetBot::_run_slide(double step) {
  move.slide_left -= step;
  if (move.slide_left > 0.0) return;
  move.slide_left = 0.0;
  _pawn().set_crouched(false);
  move.slide_cooldown = _draw(SLIDE_COOLDOWN_MIN, SLIDE_COOLDOWN_MAX);
}

double NetBot::_slide_rule(double speed, double step) {
  if (is_sliding()) {
    _run_slide(step);
    return slide_speed(move.slide_left);
  }
  if (move.slide_cooldown > 0.0 || speed < SLIDE_WHEN_RUNNING * _room.bot_run_speed || is_hopping())
    return speed;
  move.slide_cooldown = SLIDE_TRY_INTERVAL;
  const Vector3 origin = _pawn().get_global_position();
  const Vector3 next = move.path[move.path_index];
  if (flat_distance(origin, next) > SLIDE_MIN_LEG && std::abs(next.y - origin.y) < SLIDE_MAX_RISE &&
      _chance(SLIDE_CHANCE)) {
    move.slide_left = SLIDE_TIME;
    _pawn().set_crouched(true);
    return SLIDE_SPEED;
  }
  return speed;
}

double NetBot::hop_lift(double time) {
  const double k = time / HOP_TIME;
  if (k <= 0.0 || k >= 1.0) return 0.0;
  return 4.0 * HOP_HEIGHT * k * (1.0 - k);
}

void NetBot::_advance_hop(double step, const Vector3& moved) {
  NetPawn& pawn = _pawn();
  if (is_hopping()) {
    move.hop_time += step;
    if (move.hop_time >= HOP_TIME) {
      move.hop_time = -1.0;
      pawn.set_hop(0.0f);
      move.hop_cooldown = _draw(HOP_COOLDOWN_MIN, HOP_COOLDOWN_MAX);
    } else {
      pawn.set_hop(static_cast<float>(hop_lift(move.hop_time)));
    }
    return;
  }
  move.hop_cooldown -= step;
  if (move.hop_cooldown > 0.0 || is_sliding() || is_throwing() || pawn.is_crouched()) return;
  move.hop_cooldown = HOP_TRY_INTERVAL;
  const double speed = glm::length(flat(moved)) / std::max(step, 0.001);
  const double chance = _mode == Mode::FIGHT      ? HOP_CHANCE_FIGHTING
                        : speed > HOP_WHEN_FASTER ? HOP_CHANCE_MOVING
                                                  : 0.0;
  if (chance > 0.0 && _chance(chance)) move.hop_time = 0.0;
}

void NetBot::_strafe(double step) {
  NetPawn& pawn = _pawn();
  // A slide that was running when the fight began still ends: sliding bots do not shoot.
  if (is_sliding()) _run_slide(step);

  move.crouch_left -= step;
  if (pawn.is_crouched()) {
    if (move.crouch_left <= 0.0) {
      pawn.set_crouched(false);
      move.crouch_left = _draw(CROUCH_PAUSE_MIN, CROUCH_PAUSE_MAX);
    }
    return;
  }
  move.strafe_left -= step;
  if (move.strafe_left <= 0.0) {
    move.strafe_left = _draw(STRAFE_MIN, STRAFE_MAX);
    if (_chance(STRAFE_FLIP_CHANCE)) move.strafe_dir = -move.strafe_dir;
  }

  const Vector3 origin = pawn.get_global_position();
  const double yaw = firing.aim_yaw;
  const Vector3 right(static_cast<float>(std::cos(yaw)), 0.0f, static_cast<float>(-std::sin(yaw)));
  const double sideways = _room.bot_strafe_speed * step;
  Vector3 wanted = origin + right * static_cast<float>(move.strafe_dir * sideways);
  if (_target >= 0 && _target_distance() < BACK_OFF_WITHIN) {
    const Vector3 away =
        flat(origin - _room.slots[static_cast<std::size_t>(_target)].pawn->get_global_position());
    const float length = glm::length(away);
    if (length > 0.0f) wanted += away / length * static_cast<float>(sideways * BACK_OFF_SHARE);
  }
  const Vector3 on_mesh = _room.closest_point(wanted);
  // A step is under 4 cm at 60 Hz, so at an edge its wanted point lies less than the 5 cm
  // allowed off the mesh: the bot would press against the edge without ever turning. A step
  // that the mesh cuts to less than half its length is off the mesh too.
  const Vector3 wanted_step = flat(wanted - origin);
  const float wanted_length = glm::length(wanted_step);
  const bool cut_short =
      wanted_length > 0.0f && glm::dot(flat(on_mesh - origin), wanted_step / wanted_length) <
                                  STRAFE_LEAST_SHARE * wanted_length;
  if (cut_short || flat_distance(on_mesh, wanted) > STRAFE_ON_MESH ||
      std::abs(on_mesh.y - origin.y) > STRAFE_MAX_RISE) {
    move.strafe_dir = -move.strafe_dir;
    move.strafe_left = _draw(STRAFE_BLOCKED_MIN, STRAFE_BLOCKED_MAX);
    return;
  }
  pawn.set_global_position(on_mesh);
}

void NetBot::_check_stuck(double step) {
  const Vector3 origin = _pawn().get_global_position();
  if (_mode == Mode::FIGHT) {
    move.stuck_left = STUCK_INTERVAL;
    move.stuck_origin = origin;
    return;
  }
  move.stuck_left -= step;
  if (move.stuck_left > 0.0) return;
  move.stuck_left += STUCK_INTERVAL;
  if (glm::distance(origin, move.stuck_origin) < STUCK_DISTANCE) {
    if (_mode == Mode::SEARCH) on_target_lost();
    move.goal = _room.random_roam_point();
    _clear_path();
  }
  move.stuck_origin = origin;
}

void NetBot::_check_flee(double step) {
  if (is_fleeing()) return;
  move.flee_check_left -= step;
  if (move.flee_check_left > 0.0) return;
  move.flee_check_left += FLEE_CHECK_INTERVAL;

  NetPawn& pawn = _pawn();
  const Vector3 origin = pawn.get_global_position();
  for (const NetGrenade* live : _room.live_grenades()) {
    const Vector3 at = live->get_global_position();
    if (glm::distance(at, origin) > FLEE_NOTICE_DISTANCE || live->fuse_left() > FLEE_NOTICE_FUSE)
      continue;
    if (!_room._clear(at + Vector3(0.0f, FLEE_SIGHT_LIFT, 0.0f), pawn.chest_position())) continue;
    if (_chance(FLEE_IGNORE_CHANCE)) continue;

    Vector3 away = flat(origin - at);
    const float length = glm::length(away);
    if (length < 0.1f) {
      const double angle = _draw(0.0, eng::TAU);
      away =
          Vector3(static_cast<float>(std::cos(angle)), 0.0f, static_cast<float>(std::sin(angle)));
    } else {
      away /= length;
    }
    move.flee_point = _room.closest_point(origin + away * FLEE_DISTANCE);
    move.flee_until = _now() + live->fuse_left() + FLEE_MARGIN;
    _clear_path();
    if (!is_sliding()) pawn.set_crouched(false);
    return;
  }
}
