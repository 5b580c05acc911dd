// NetBot: construction, the step, sight, targets and modes.

#include "scripts/net/net_bot.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scripts/net/net_pawn.h"

namespace {

using eng::Vector3;

// Spread is divided by this, so 0.85 widens the scatter by about 18 percent and 1.15 narrows it by
// about 13 percent.
constexpr double ACCURACY_MIN = 0.85;
constexpr double ACCURACY_MAX = 1.15;
// Reactions to a target seen again: soon after it went out of sight, quickly; later, at a
// share of a fresh reaction.
constexpr double QUICK_AGAIN_WITHIN = 2.0;  // s out of sight
constexpr double QUICK_REACTION_MIN = 0.15;
constexpr double QUICK_REACTION_MAX = 0.3;
constexpr double LATE_REACTION_SHARE = 0.7;
// An attacker the bot does not see is answered this quickly at most.
constexpr double HIT_REACTION_MIN = 0.25;
constexpr double HIT_REACTION_MAX = 0.45;
// An enemy this near horizontally counts as in view whatever the angle.
constexpr float IN_VIEW_NEAR = 0.1f;
constexpr double STUCK_INTERVAL = 1.5;
// As long as one VISION_INTERVAL, so bots that spawn together do not all look on the same steps.
constexpr double LOOK_FIRST_MAX = 0.2;
constexpr double SLIDE_COOLDOWN_MIN = 1.0, SLIDE_COOLDOWN_MAX = 3.0;
constexpr double HOP_COOLDOWN_MIN = 1.5, HOP_COOLDOWN_MAX = 4.0;
constexpr double GRENADE_CHECK_MIN = 1.0, GRENADE_CHECK_MAX = 3.0;
// The pawn counts as in the air above this hop.
constexpr float AIR_HOP = 0.01f;

Vector3 flat(const Vector3& v) { return {v.x, 0.0f, v.z}; }

}  // namespace

NetBot::NetBot(NetRoom& room, int slot) : _room(room), _slot(slot) {
  accuracy = _draw(ACCURACY_MIN, ACCURACY_MAX);
}

NetPawn& NetBot::_pawn() const { return *_self().pawn; }

// Each call takes one number from the room's generator, so adding, removing or reordering draws
// changes how a seeded match plays out.
double NetBot::_draw(double from, double to) {
  return from + (to - from) * static_cast<double>(_room.rng.randf());
}

bool NetBot::_chance(double p) { return static_cast<double>(_room.rng.randf()) < p; }

bool NetBot::is_fighting() const {
  return _target >= 0 && _now() - sight.last_seen_at < FIGHTING_MEMORY;
}

bool NetBot::is_fleeing() const { return _now() < move.flee_until; }

// The pawn's position and the slot's yaw are read here, so both must be set for the new spawn
// before this runs. Accuracy is left alone and lasts as long as the bot.
void NetBot::reset() {
  const NetRoom::Slot& self = _self();
  _target = -1;
  _mode = Mode::ROAM;

  sight = Sight{};
  sight.look_left = _draw(0.0, LOOK_FIRST_MAX);

  move = Movement{};
  move.stuck_left = STUCK_INTERVAL;
  move.stuck_origin = self.pawn->get_global_position();
  move.slide_cooldown = _draw(SLIDE_COOLDOWN_MIN, SLIDE_COOLDOWN_MAX);
  move.hop_cooldown = _draw(HOP_COOLDOWN_MIN, HOP_COOLDOWN_MAX);

  firing = Firing{};
  firing.aim_yaw = self.yaw;
  firing.ammo = _row().magazine;

  // The flag outlives the reset because _write_slot publishes it on every step, even when no throw
  // is under way.
  const bool long_throw = grenade.long_throw;
  grenade = Throw{};
  grenade.long_throw = long_throw;
  grenade.check_left = _draw(GRENADE_CHECK_MIN, GRENADE_CHECK_MAX);
}

void NetBot::think(double delta) {
  NetPawn& pawn = _pawn();
  // Taken before anything moves the pawn: the step's displacement, and from it the slot's
  // velocity, is measured from here.
  const Vector3 feet_before = pawn.feet_position();

  sight.look_left -= delta;
  if (sight.look_left <= 0.0) {
    // Adding the interval instead of setting it carries the overshoot along: a timer at -0.007
    // becomes 0.193, so looks keep their average rate.
    sight.look_left += VISION_INTERVAL;
    _look();
  }
  _reload(delta);
  // Runs after the look, so the mode follows what was just seen, and before the movement that
  // depends on it.
  _update_mode();
  _check_flee(delta);
  move.slide_cooldown -= delta;

  // A throw under way comes before fleeing, and a throwing bot neither walks by its mode nor
  // considers another grenade.
  if (is_throwing()) {
    _advance_throw(delta);
  } else if (is_fleeing()) {
    _run_from_grenade(delta);
  } else {
    _move_by_mode(delta);
    _consider_grenade(delta);
  }
  _advance_hop(delta, pawn.feet_position() - feet_before);

  // Measured again because the hop step may have moved the pawn as well. The resulting velocity is
  // what other bots' _fire reads to widen their spread against a moving target.
  const Vector3 moved = pawn.feet_position() - feet_before;
  _self().velocity = moved / static_cast<float>(std::max(delta, 0.001));
  _check_stuck(delta);
  _turn(delta, flat(moved));
  // Asked afresh, since _consider_grenade may have begun a throw in this very step. Firing follows
  // _turn so that the fire cone is tested against the new aim.
  if (!is_throwing()) _fire(delta);
  _write_slot();
}

void NetBot::_write_slot() {
  NetRoom::Slot& self = _self();
  const bool throwing = is_throwing();
  self.yaw = firing.aim_yaw;
  self.pitch = firing.aim_pitch;
  self.weapon = throwing ? NetProtocol::WEAPON_GRENADE : self.primary;
  self.grenade_phase = throwing ? grenade.phase : GrenadeThrowState::IDLE;
  self.long_throw = grenade.long_throw;
  self.aiming =
      _target >= 0 && sight.target_visible && _mode != Mode::ROAM && !throwing && !is_sliding();
  // _reload also runs during a throw, so a reload can be under way while the slot shows only the
  // grenade.
  self.reloading = firing.reloading && !throwing;
  self.sliding = is_sliding();
  self.air = _pawn().get_hop() > AIR_HOP;
}

// --- Sight and targets ---------------------------------------------------------------

void NetBot::_look() {
  const NetRoom::Slot& self = _self();
  const NetPawn& pawn = _pawn();
  const Vector3 eye = pawn.eye_position();
  const Vector3 origin = pawn.get_global_position();
  const Vector3 forward = _flat_forward();
  const double cos_half_view = std::cos(eng::deg_to_rad(VIEW_HALF_ANGLE));
  const double now = _now();

  int best = -1;
  double best_score = std::numeric_limits<double>::infinity();
  for (const NetRoom::Slot& other : _room.slots) {
    if (other.index == _slot || !other.alive || other.team == self.team || !other.pawn) continue;
    const Vector3 at = other.pawn->get_global_position();
    const double distance = glm::distance(origin, at);
    if (distance > _room.bot_sight_range) continue;
    const Vector3 offset = flat(at - origin);
    const float across = glm::length(offset);
    // Both vectors are flat and of unit length, so their dot product is the cosine of the angle
    // between them: 65 degrees gives about 0.42, and larger values lie inside the view. The
    // nearness test comes first and prevents a division by zero.
    const bool in_view =
        across < IN_VIEW_NEAR || glm::dot(offset / across, forward) >= cos_half_view;
    const bool current = other.index == _target;
    // The current target may leave the view angle without being dropped, but it must still pass
    // the sight line test below.
    const bool known = current && (sight.target_visible || now < sight.alerted_until);
    if (!in_view && !known && distance > NOTICE_DISTANCE) continue;
    if (!_room.can_see(eye, *other.pawn)) continue;
    // A lower score wins. A current target 20 m away scores 11, so another enemy must be nearer
    // than 11 m to replace it, which stops the bot flipping between two similar ones.
    const double score = current ? distance * CURRENT_TARGET_SCORE : distance;
    if (score < best_score) {
      best = other.index;
      best_score = score;
    }
  }
  if (best < 0) {
    // The target itself is kept, and last_seen_at stops advancing, which starts the search time in
    // _update_mode.
    sight.target_visible = false;
    return;
  }

  // Must come before the sight fields are refreshed, because the reaction depends on whether and
  // when the target was seen before this look.
  if (best != _target) {
    _take_target(best);
  } else if (!sight.target_visible) {
    firing.reaction_left =
        now - sight.last_seen_at < QUICK_AGAIN_WITHIN
            ? _draw(QUICK_REACTION_MIN, QUICK_REACTION_MAX)
            : LATE_REACTION_SHARE * _draw(_room.bot_reaction_min, _room.bot_reaction_max);
  }
  const NetRoom::Slot& target = _room.slots[static_cast<std::size_t>(_target)];
  sight.target_visible = true;
  sight.last_seen_at = now;
  sight.last_seen_point = target.pawn->get_global_position();
  sight.target_reachable =
      _room.reachable(_room.closest_point(origin), _room.closest_point(sight.last_seen_point));
}

// Sets no sight fields; the callers do that. The path is dropped here because _update_mode clears
// it only when the mode changes, and a new target may leave the mode as it was.
void NetBot::_take_target(int slot) {
  _target = slot;
  firing.reaction_left = _draw(_room.bot_reaction_min, _room.bot_reaction_max);
  _clear_burst();
  firing.pause_left = 0.0;
  move.goal.reset();
  _clear_path();
}

void NetBot::on_hit(int attacker) {
  if (attacker < 0 || attacker >= NetProtocol::MAX_FIGHTERS || attacker == _slot) return;
  const NetRoom::Slot& by = _room.slots[static_cast<std::size_t>(attacker)];
  if (!by.alive || by.team == _self().team || !by.pawn) return;
  const double now = _now();
  sight.alerted_until = now + ALERT_TIME;
  if (_target >= 0 && sight.target_visible) return;  // it keeps the target it sees
  _take_target(attacker);
  firing.reaction_left = std::min(firing.reaction_left, _draw(HIT_REACTION_MIN, HIT_REACTION_MAX));
  // The attacker's position counts as a sighting although it was not seen. This gives the search a
  // place to go and makes is_fighting true for the next 2 s.
  sight.last_seen_point = by.pawn->get_global_position();
  sight.last_seen_at = now;
  if (_mode == Mode::ROAM) _mode = Mode::SEARCH;
}

void NetBot::on_target_lost() {
  _target = -1;
  sight.target_visible = false;
  _mode = Mode::ROAM;
  _clear_burst();
  move.goal.reset();
  _pawn().set_crouched(false);
}

double NetBot::_fight_distance() const {
  const double engage = _row().engage;
  const bool rifle = std::clamp(_self().primary, 0, 2) == NetProtocol::WEAPON_RIFLE;
  return rifle ? std::min(engage, _room.bot_engage_distance) : engage;
}

double NetBot::_target_distance() const {
  if (_target < 0) return 0.0;
  return glm::distance(_pawn().get_global_position(),
                       _room.slots[static_cast<std::size_t>(_target)].pawn->get_global_position());
}

void NetBot::_update_mode() {
  // Checked first so that a dead target's distance is not used to choose a mode.
  if (_target >= 0 && !_room.slots[static_cast<std::size_t>(_target)].alive) on_target_lost();
  if (_target < 0) {
    if (_mode != Mode::ROAM) {
      _mode = Mode::ROAM;
      move.goal.reset();
    }
    return;
  }
  if (sight.target_visible) {
    // An unreachable target is fought from any distance, since chasing needs a path to it.
    const Mode next = _target_distance() <= _fight_distance() || !sight.target_reachable
                          ? Mode::FIGHT
                          : Mode::CHASE;
    if (next != _mode) {
      _mode = next;
      _clear_path();
    }
  } else if (_now() - sight.last_seen_at < SEARCH_TIME) {
    if (_mode != Mode::SEARCH) {
      _mode = Mode::SEARCH;
      _clear_path();
      _pawn().set_crouched(false);
    }
  } else {
    on_target_lost();
  }
}

// Needs a target, and reads its present position even through walls, so _turn and _fire use it
// only while the target is visible.
Vector3 NetBot::_aim_point() const {
  const NetPawn& pawn = *_room.slots[static_cast<std::size_t>(_target)].pawn;
  return firing.head_aim ? pawn.head_position() : pawn.chest_position();
}
