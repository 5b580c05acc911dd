/*
 * Drives a rifle fighter through waking, idling, advancing, engaging and reloading, one fixed step
 * at a time. Each step updates the senses, lets the current mode decide, turns the decision into a
 * velocity, moves and turns the enemy, and last writes the result to the body. Within ENGAGE a
 * second cycle runs from AIM through BURST to RECOVER, and a burst needs one of a limited number
 * of gun places. Mode changes go through _set_mode, which gives back the gun, ends a side-step and
 * resets the timers; code that sets a countdown for a new mode must do so after that call.
 */
#include "scripts/mercenary_ai.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/node3d.h"
#include "engine/nav/navigation_agent_3d.h"
#include "engine/nav/navigation_map.h"
#include "engine/physics/collision_object_3d.h"
#include "scripts/arena_navigation.h"
#include "scripts/audio/game_audio.h"
#include "scripts/enemy.h"
#include "scripts/enemy_relocator.h"
#include "scripts/enemy_tracer.h"
#include "scripts/fighter_target.h"
#include "scripts/mercenary_body_controls.h"

namespace {

constexpr float STAND_UP_UNSEEN = 0.25f;  // seconds unseen before a crouched fighter stands
constexpr float RANGE_SLACK = 4.0f;       // metres past the fighting range before it gives up
// Measured to either side, so the fighter may aim anywhere within a 28 degree wedge around the
// target.
constexpr float FACING_DEGREES = 14.0f;
constexpr float NEAR_TARGET = 0.1f;   // metres: a target this near is faced, and not side-stepped
constexpr float HIT_SLOW_AIM = 0.4f;  // share of the aim countdown while a hit slows it
constexpr float BURST_LOSE_TIME = 0.3f;
constexpr float SHOT_JITTER_MIN = 0.92f;
constexpr float SHOT_JITTER_MAX = 1.12f;
constexpr float EMPTY_RECOVER = 0.2f;
constexpr float AIM_START_DISTANCE = 0.9f;  // metres off the chest where the aim starts
constexpr float MIN_AIM = 0.1f;
constexpr float CROUCHED_SPREAD = 0.8f;
constexpr float MIN_AXIS = 0.01f;
constexpr float EXTRA_RANGE = 40.0f;  // metres a bullet flies past the sight range
constexpr float STRANDED_SPEED = 0.5f;
// Side-steps.
constexpr float MIN_STEP = 0.9f;    // metres of the shortest side-step
constexpr float MAX_CLIMB = 0.6f;   // metres up or down
constexpr float STEP_LINE = 0.6f;   // the clear line runs this high above the feet
constexpr float STEP_DONE = 0.2f;   // metres from the goal
constexpr float STEP_BRAKE = 7.0f;  // speed per metre left, 1/s
// What the body shows.
constexpr float LOWERED_PITCH = -0.12f;  // radians: the rifle slightly down
constexpr float AIM_RECOVERING = 0.85f;
constexpr float AIM_STRAFING = 0.35f;
// On a hit.
constexpr float HEAD_HIT_SLOW = 0.3f;
constexpr float BODY_HIT_SLOW = 0.22f;
constexpr float AIM_KNOCK = 0.35f;  // metres
constexpr float AIM_DELAY = 0.15f;  // seconds added to the aim
constexpr float BURST_CUT_CHANCE = 0.4f;
// Reload cues at these times of a 2.4 s reload, scaled to reload_time.
constexpr float CUE_REFERENCE = 2.4f;
constexpr std::array<float, 3> CUE_TIMES{0.35f, 1.3f, 1.9f};
constexpr std::array<const char*, 3> CUE_SOUNDS{"ak_mag_out", "ak_mag_in", "ak_bolt_release"};
constexpr float CUE_HEIGHT = 1.2f;
constexpr float CUE_DB = -3.0f;
constexpr float CUE_UNIT = 3.0f;
constexpr float CUE_MAX = 30.0f;
constexpr float SHOT_DB = 0.0f;
constexpr float SHOT_UNIT = 9.0f;
constexpr float SHOT_MAX = 170.0f;

eng::Vector3 flat(eng::Vector3 v) {
  v.y = 0.0f;
  return v;
}

}  // namespace

MercenaryAI::MercenaryAI(std::string name) : EnemyAI(std::move(name)) {}

MercenaryAI::~MercenaryAI() = default;

// Callers ask anew each time instead of keeping the pointer, and must handle null: it is given out
// only while _body_node still holds.
MercenaryBodyControls* MercenaryAI::_body() const { return _body_node ? _controls : nullptr; }

// ---- entering and leaving

void MercenaryAI::_on_enemy_entered() {
  Enemy* enemy = _enemy.get();
  if (!enemy) return;
  _agent = enemy->get_node_as<eng::NavigationAgent3D>("Agent");
  if (eng::Node* model = enemy->get_node("Model"))
    if (auto* controls = dynamic_cast<MercenaryBodyControls*>(model)) {
      _body_node = model;
      _controls = controls;
    }
  _own_body = enemy->get_node_as<eng::CollisionObject3D>("Body");
  if (eng::NavigationAgent3D* agent = _agent.get()) {
    // The agent's limit must allow for the faster of the two gaits, as side-steps and the advance
    // share the agent.
    agent->max_speed = std::max(run_speed, strafe_speed);
    agent->velocity_computed.connect(this, &MercenaryAI::_on_velocity_computed);
  }
  enemy->died.connect(this, &MercenaryAI::_on_died);
  _ground_height = enemy->get_global_position().y;
  _wake_time = _uniform(wake_delay);
  // A random first delay keeps fighters that enter together from sensing in the same step.
  _sense_countdown = _rng.randf_range(0.0f, SENSE_INTERVAL);
  _rounds = magazine_size;
  if (!enemy->is_dead) set_physics_process(true);
}

void MercenaryAI::_exit_tree() {
  // A fighter that leaves during a burst must give back its gun place, or the count would stay one
  // too high.
  _release_gun();
  EnemyAI::_exit_tree();
}

void MercenaryAI::_on_died(Enemy* enemy) {
  // The fixed step returns early for a dead enemy, so nothing later would free the gun, end the
  // side-step or lower the reload pose.
  _release_gun();
  _end_strafe();
  if (MercenaryBodyControls* body = _body()) body->reloading = false;
  EnemyAI::_on_died(enemy);
}

// Deliberately does nothing, not even the base's per-frame work: this fighter runs wholly in the
// fixed step.
void MercenaryAI::_process(double /*delta*/) {}

// ---- the fixed step

void MercenaryAI::_physics_process(double delta) {
  Enemy* enemy = _enemy.get();
  if (!enemy || enemy->is_dead) return;
  const float dt = static_cast<float>(delta);
  _time_in_state += dt;
  _hit_slowdown = std::max(_hit_slowdown - dt, 0.0f);
  eng::Node3D* target = _target();
  const bool active = _target_active(target);
  _update_senses(dt, active);
  // Losing the target drops any mode but WAKING to IDLE. A waking fighter stays in its mode, so
  // its delay is not cut short.
  if (!active && mode != Mode::WAKING) _set_mode(Mode::IDLE);

  switch (mode) {
    case Mode::WAKING:
      // Both conditions are needed: a fighter whose delay has run out keeps waiting here until
      // there is an active target.
      if (_time_in_state >= _wake_time && active) _set_mode(Mode::ADVANCE);
      break;
    case Mode::IDLE:
      if (active) _set_mode(Mode::ADVANCE);
      break;
    case Mode::ADVANCE:
      _advance();
      // _advance may just have switched to ENGAGE, so the mode is tested again before time is
      // counted towards a relocation.
      if (mode == Mode::ADVANCE) _check_relocation(dt);
      break;
    case Mode::ENGAGE:
      _fight(dt);
      break;
    case Mode::RELOAD:
      _reload();
      break;
  }

  // A juggernaut does not side-step; it keeps walking at the target while it shoots or reloads,
  // until it is within press_distance.
  _pressing = juggernaut && active && (mode == Mode::ENGAGE || mode == Mode::RELOAD) && target &&
              _flat_distance(target->get_global_position()) > press_distance;
  eng::Vector3 desired(0.0f);
  if (mode == Mode::ADVANCE) {
    desired = _chase_velocity(dt);
  } else if (_pressing) {
    desired = _chase_velocity(dt);
    const float speed = glm::length(desired);
    // Shortens the vector without turning it: a chase speed of 4 with a press_speed of 2 is
    // halved.
    if (speed > press_speed) desired *= press_speed / speed;
  } else if (_strafing) {
    desired = _strafe_velocity(dt);
  }
  const float limit = (_strafing ? strafe_acceleration : acceleration) * dt;
  // The velocity changes by at most acceleration * dt, so an acceleration of 12 at 60 steps a
  // second allows 0.2 m/s per step, for braking as well as for starting.
  _velocity = eng::move_toward(_velocity, desired, limit);
  _update_stuck(desired, dt);
  _apply_move(dt);
  _update_facing(dt);
  // Comes last so that the body shows the mode, phase and stance this step ended with.
  _write_body();
}

void MercenaryAI::_set_mode(Mode next) {
  // Asking for the current mode changes nothing; in particular it does not restart its timer or
  // countdown.
  if (next == mode) return;
  // The old mode is cleaned up before mode changes, since afterwards it would no longer be known
  // what has to be undone.
  if (mode == Mode::ENGAGE) _release_gun();
  if (mode == Mode::RELOAD)
    if (MercenaryBodyControls* body = _body()) body->reloading = false;
  _end_strafe();
  _time_in_state = 0.0f;
  _unseen_time = 0.0f;
  mode = next;
  switch (next) {
    case Mode::ENGAGE:
      phase = Phase::AIM;
      _countdown = _quicken(_uniform(first_aim_time));
      // Makes _track_aim start afresh beside the chest, so an engagement never opens with the aim
      // left over from the last one.
      _aim_placed = false;
      break;
    case Mode::ADVANCE:
      _repath_countdown = 0.0f;
      _crouched = false;
      break;
    case Mode::RELOAD:
      _cue = 0;
      if (MercenaryBodyControls* body = _body()) body->reloading = true;
      // Half of the reloads begun standing are done crouched. A fighter already crouched stays
      // down, and a juggernaut does not duck.
      if (!_crouched && !juggernaut && _rng.randf() < 0.5f) _crouched = true;
      break;
    case Mode::IDLE:
      _crouched = false;
      break;
    case Mode::WAKING:
      break;
  }
}

float MercenaryAI::_fighting_range() const {
  // A stranded fighter cannot come closer, so it may shoot from as far as it sees: with
  // engage_distance 20 and sight_range 35 the limit rises from 20 to 35.
  return _stranded ? sight_range : std::min(engage_distance, sight_range);
}

// ---- advancing

void MercenaryAI::_advance() {
  if (eng::NavigationAgent3D* agent = _agent.get(); agent && ArenaNavigation::map_ready) {
    // Stranded means that the path has ended and the target still cannot be reached. Real movement
    // clears the flag; a fighter still under way but slow keeps its last value.
    if (agent->is_navigation_finished())
      _stranded = !agent->is_target_reachable();
    else if (_measured_speed > STRANDED_SPEED)
      _stranded = false;
  }
  const eng::Node3D* target = _target();
  if (target && can_see_target &&
      _flat_distance(target->get_global_position()) <= _fighting_range())
    _set_mode(Mode::ENGAGE);
}

void MercenaryAI::_check_relocation(float dt) {
  if (!_stranded || can_see_target || relocate_after <= 0.0f) {
    _stranded_time = 0.0f;
    return;
  }
  _stranded_time += dt;
  if (_stranded_time < relocate_after) return;
  // Adding dt to minus infinity leaves it unchanged, so no second request follows until the
  // fighter sees its target or is no longer stranded, which sets the time back to zero.
  _stranded_time = -std::numeric_limits<float>::infinity();  // once per spell
  Enemy* enemy = _enemy.get();
  // Works only when the enemy's parent is a relocator; under any other parent the fighter just
  // stays where it is.
  if (auto* relocator = dynamic_cast<EnemyRelocator*>(enemy->get_parent()))
    relocator->relocate(enemy);
}

// ---- fighting

void MercenaryAI::_fight(float dt) {
  const eng::Node3D* target = _target();
  if (!target) return;
  const float d = _flat_distance(target->get_global_position());
  _unseen_time = can_see_target ? 0.0f : _unseen_time + dt;
  if (_crouched && _unseen_time > STAND_UP_UNSEEN) _crouched = false;
  // A burst or side-step is finished first. The slack keeps the mode from flickering at the edge:
  // with a range of 20 m it engages at 20 but gives up only beyond 24.
  if (phase != Phase::BURST && !_strafing &&
      (_unseen_time >= engage_lose_time || d > _fighting_range() + RANGE_SLACK)) {
    _set_mode(Mode::ADVANCE);
    return;
  }
  _track_aim(dt);
  switch (phase) {
    case Phase::AIM:
      // The aim ripens only while the target is seen and faced. After a hit it runs at 40 percent,
      // so 0.2 s of remaining aim would need 0.5 s at that rate.
      if (can_see_target && _faces_target())
        _countdown -= _hit_slowdown > 0.0f ? HIT_SLOW_AIM * dt : dt;
      // _take_gun must stay last in the condition, because it claims a place as soon as it is
      // called. If none is free, the fighter keeps aiming and asks again next step.
      if (_countdown <= 0.0f && can_see_target && _take_gun()) {
        phase = Phase::BURST;
        _shots_left = static_cast<int>(_rng.randi_range(burst_shots.x, burst_shots.y));
        _shot_index = 0;
        _countdown = 0.0f;
      }
      break;
    case Phase::BURST:
      _countdown -= dt;
      // The loop catches up when a step is longer than the interval: ignoring jitter, 0.1 s
      // between shots and a step of 0.25 s fire three rounds and leave 0.05 s to wait. _shots_left
      // falls even when _fire_shot gives up early, so the loop still ends.
      while (_countdown <= 0.0f && _shots_left > 0 && _rounds > 0) {
        _fire_shot();
        --_shots_left;
        _countdown += shot_interval * _rng.randf_range(SHOT_JITTER_MIN, SHOT_JITTER_MAX);
      }
      if (_shots_left <= 0 || _rounds <= 0 || _unseen_time > BURST_LOSE_TIME) _end_burst();
      break;
    case Phase::RECOVER:
      _countdown -= dt;
      // The gun place is held through the pause and any side-step, and freed only here or when the
      // mode changes.
      if (_countdown <= 0.0f && !_strafing) {
        _release_gun();
        if (_rounds <= 0) {
          _set_mode(Mode::RELOAD);
        } else {
          phase = Phase::AIM;
          _countdown = _quicken(_uniform(aim_time));
        }
      }
      break;
  }
}

void MercenaryAI::_track_aim(float dt) {
  const eng::Node3D* target = _target();
  if (!target) return;
  const eng::Vector3 chest = _target_chest(*target);
  // The first call only places the aim point, exactly 0.9 m off the chest in a random direction
  // that favours up over down. Later calls draw it in, faster for a more accurate fighter.
  if (!_aim_placed) {
    const eng::Vector3 off(_rng.randf_range(-1.0f, 1.0f), _rng.randf_range(-0.2f, 0.5f),
                           _rng.randf_range(-1.0f, 1.0f));
    _aim_point = chest + eng::safe_normalized(off, eng::VECTOR3_UP) * AIM_START_DISTANCE;
    _aim_placed = true;
    return;
  }
  // The floor of 0.1 keeps the aim moving for a fighter whose accuracy is zero or negative.
  _aim_point = eng::lerp(_aim_point, chest,
                         eng::smooth_weight(aim_track_rate * std::max(accuracy, 0.1f), dt));
}

bool MercenaryAI::_faces_target() const {
  const Enemy* enemy = _enemy.get();
  const eng::Node3D* target = _target();
  if (!enemy || !target) return false;
  const eng::Vector3 toward = flat(target->get_global_position() - enemy->get_global_position());
  // So close, the direction to the target means little, so it counts as faced.
  if (glm::length(toward) < NEAR_TARGET) return true;
  const eng::Vector3 forward = flat(-enemy->get_global_basis()[2]);
  return eng::rad_to_deg(eng::angle_between(forward, toward)) <= FACING_DEGREES;
}

void MercenaryAI::_end_burst() {
  phase = Phase::RECOVER;
  // An empty rifle leads to a reload after a short fixed pause, so no side-step or change of
  // stance is chosen here.
  if (_rounds <= 0) {
    _countdown = EMPTY_RECOVER;
    return;
  }
  _countdown = _uniform(burst_pause);
  if (juggernaut) return;
  const eng::Node3D* target = _target();
  // Being too close comes before chance: backing off is tried first, and the draw below follows
  // only if no spot was found.
  if (target && _flat_distance(target->get_global_position()) < min_distance &&
      _start_strafe(/*away=*/true))
    return;
  // One draw decides both. With strafe_chance 0.4 and crouch_chance 0.3, a draw below 0.4 tries a
  // side-step, 0.4 to 0.7 toggles the crouch and the rest does nothing. A refused side-step
  // becomes exactly 0.4, and so toggles the crouch.
  float u = _rng.randf();
  if (u < strafe_chance) {
    if (_start_strafe(/*away=*/false)) return;
    u = strafe_chance;  // a refused side-step falls through to the crouch
  }
  if (u < strafe_chance + crouch_chance) _crouched = !_crouched;
}

void MercenaryAI::_reload() {
  const float scale = reload_time / CUE_REFERENCE;
  // _cue counts the cues already played, and its bound is checked before it indexes the table. A
  // reload_time of 3 s gives a scale of 1.25, so the cue at 1.3 s sounds after 1.625 s.
  if (_cue < static_cast<int>(CUE_TIMES.size()) && _time_in_state > CUE_TIMES[_cue] * scale) {
    const eng::Vector3 at = _enemy->get_global_position() + eng::Vector3(0.0f, CUE_HEIGHT, 0.0f);
    GameAudio::play_world(CUE_SOUNDS[_cue], at, CUE_DB, CUE_UNIT, CUE_MAX);
    ++_cue;
  }
  if (_time_in_state < reload_time) return;
  _rounds = magazine_size;
  if (MercenaryBodyControls* body = _body()) body->reloading = false;
  const eng::Node3D* target = _target();
  // Uses the same slack as giving up a fight, so a target that moved slightly out of range during
  // the reload is engaged again at once.
  if (target && can_see_target &&
      _flat_distance(target->get_global_position()) <= _fighting_range() + RANGE_SLACK) {
    _set_mode(Mode::ENGAGE);
    // Must follow _set_mode, which has just set the countdown from first_aim_time; a fighter back
    // from a reload uses the ordinary aim_time.
    _countdown = _quicken(_uniform(aim_time));
  } else {
    _set_mode(Mode::ADVANCE);
  }
}

void MercenaryAI::_fire_shot() {
  MercenaryBodyControls* body = _body();
  Enemy* enemy = _enemy.get();
  eng::Node3D* target = _target();
  // The early returns, here and for too short an aim, spend no round and make no sound.
  if (!body || !enemy) return;
  const eng::Vector3 eye = _eye_position();
  const eng::Vector3 muzzle = body->get_muzzle_position();
  // A rifle poking through a wall shoots from the eye.
  const eng::Vector3 start = _line_clear(eye, muzzle, target) ? muzzle : eye;
  const eng::Vector3 aim = _aim_point - start;
  const float distance = glm::length(aim);
  if (distance < MIN_AIM) return;
  const float target_speed = glm::length(flat(FighterTarget::velocity(target)));
  // The spread in degrees grows with distance, target speed and the shots already fired in this
  // burst: the third shot adds twice burst_climb_degrees. Dividing by accuracy means that 0.5
  // doubles the total.
  float spread = spread_degrees + spread_per_meter * distance + spread_per_speed * target_speed +
                 burst_climb_degrees * static_cast<float>(_shot_index);
  if (_crouched) spread *= CROUCHED_SPREAD;
  spread /= std::max(accuracy, 0.1f);

  const eng::Vector3 unit = aim / distance;
  // The cross product gives an axis perpendicular to the aim, but vanishes for a shot straight up
  // or down, where a fixed axis replaces it.
  eng::Vector3 axis = glm::cross(aim, eng::VECTOR3_UP);
  axis = glm::length(axis) < MIN_AXIS ? eng::VECTOR3_RIGHT : glm::normalize(axis);
  // Spinning the axis around the aim picks the side to which the shot strays; the deflection then
  // picks how far. As that angle is drawn evenly, shots gather towards the middle of the cone.
  axis = eng::rotated(axis, unit, _rng.randf_range(0.0f, static_cast<float>(eng::TAU)));
  const float deflection =
      static_cast<float>(eng::deg_to_rad(_rng.randf_range(0.0f, std::max(spread, 0.0f))));
  const eng::Vector3 direction = eng::rotated(unit, axis, deflection);

  if (eng::Node* parent = enemy->get_parent()) {
    // The tracer hangs on the enemy's parent, not on the enemy, so it can fly on when the shooter
    // is removed.
    auto* tracer = parent->add_child(std::make_unique<EnemyTracer>());
    tracer->speed = bullet_speed;
    tracer->damage = bullet_damage;
    tracer->max_distance = sight_range + EXTRA_RANGE;
    std::vector<eng::CollisionObject3D*> exclude;
    // Excluding the shooter's own body keeps the bullet from striking it at the start, above all
    // when it leaves from the eye.
    if (eng::CollisionObject3D* own = _own_body.get()) exclude.push_back(own);
    tracer->launch(start, direction, target, exclude);
  }
  body->fire();
  GameAudio::play_world("merc_shot", muzzle, SHOT_DB, SHOT_UNIT, SHOT_MAX);
  --_rounds;
  ++_shot_index;
}

bool MercenaryAI::_take_gun() {
  // Taking twice counts once, and juggernauts shoot without using up a place.
  if (juggernaut || _holds_gun) return true;
  if (_gun_count >= max_gunners) return false;
  ++_gun_count;
  _holds_gun = true;
  return true;
}

void MercenaryAI::_release_gun() {
  // Makes the call harmless without a place, so the paths that end a fight can all call it without
  // checking.
  if (!_holds_gun) return;
  _holds_gun = false;
  _gun_count = std::max(_gun_count - 1, 0);
}

// ---- side-steps

bool MercenaryAI::_start_strafe(bool away) {
  const Enemy* enemy = _enemy.get();
  const eng::Node3D* target = _target();
  if (!ArenaNavigation::map_ready || !enemy || !target) return false;
  eng::NavigationMap* map = eng::get_navigation_map(enemy);
  if (!map) return false;
  const eng::Vector3 position = enemy->get_global_position();
  const eng::Vector3 toward = flat(target->get_global_position() - position);
  if (glm::length(toward) < NEAR_TARGET) return false;
  const eng::Vector3 t = glm::normalize(toward);
  const eng::Vector3 side = glm::normalize(glm::cross(t, eng::VECTOR3_UP));
  const float first = _rng.randf() < 0.5f ? 1.0f : -1.0f;
  const eng::Vector3 target_eye = _target_eye(*target);
  const eng::Vector3 lift(0.0f, STEP_LINE, 0.0f);
  // Tries the randomly chosen side first, then the other, each with its own random length. The
  // first goal that passes the tests below is taken.
  for (const float s : {first, -first}) {
    const float length = _uniform(strafe_distance);
    eng::Vector3 offset = side * s * length;
    // Backing off mixes a sideways share with a share directly away from the target.
    if (away) offset = offset * BACK_OFF_SIDE - t * length * BACK_OFF_AWAY;
    // The nearest point of the navigation map can lie far from the wished one, or almost underfoot
    // beside a wall, hence the tests of length and height that follow.
    const eng::Vector3 goal = map->get_closest_point(position + offset);
    if (glm::length(flat(goal - position)) < MIN_STEP) continue;
    if (std::abs(goal.y - position.y) > MAX_CLIMB) continue;
    if (!_line_clear(position + lift, goal + lift, target)) continue;
    // A goal counts only if the target's eyes can be seen from it at standing height, so that the
    // fighter can shoot on arrival. It stands up for the step for the same reason.
    if (!_line_clear(goal + eng::Vector3(0.0f, eye_height, 0.0f), target_eye, target)) continue;
    _strafe_goal = goal;
    _strafe_left = strafe_time_limit;
    _strafing = true;
    _crouched = false;
    return true;
  }
  return false;
}

eng::Vector3 MercenaryAI::_strafe_velocity(float dt) {
  _strafe_left -= dt;
  const eng::Vector3 offset = flat(_strafe_goal - _enemy->get_global_position());
  const float left = glm::length(offset);
  // The time limit ends a side-step that something blocks, which would otherwise hold up the next
  // aim and any retreat from the fight.
  if (left < STEP_DONE || _strafe_left <= 0.0f) {
    _end_strafe();
    return eng::Vector3(0.0f);
  }
  // Slows down near the goal: at a strafe_speed of 3 braking starts about 0.43 m before it, and
  // 0.3 m before it the speed is 2.1. This keeps the fighter from overshooting.
  return offset / left * std::min(strafe_speed, STEP_BRAKE * left);
}

// ---- movement and facing

void MercenaryAI::_update_stuck(const eng::Vector3& desired, float dt) {
  _count_stuck(mode == Mode::ADVANCE, desired, dt);
}

void MercenaryAI::_on_velocity_computed(const eng::Vector3& safe_velocity) {
  const Enemy* enemy = _enemy.get();
  // While the unstick timer runs, the agent's answer is ignored so that the two do not both move
  // the enemy.
  if (!enemy || enemy->is_dead || _unstick_timer > 0.0f) return;
  const bool moving = mode == Mode::ADVANCE || _strafing || _pressing;
  const float step = static_cast<float>(get_tree() ? get_tree()->get_physics_step() : 1.0 / 60.0);
  // When the fighter means to stand, avoidance must not push it about, so zero replaces the
  // agent's velocity.
  _move(moving ? safe_velocity : eng::Vector3(0.0f), step);
}

void MercenaryAI::_move(const eng::Vector3& velocity, float dt, bool free) {
  const Enemy* enemy = _enemy.get();
  if (!enemy) return;
  const eng::Vector3 before = enemy->get_global_position();
  EnemyAI::_move(velocity, dt, free);
  // Measures the ground actually covered, so the body's legs match the real motion: a fighter held
  // by a wall does not run on the spot.
  _moved_velocity =
      dt > 0.0f ? flat(enemy->get_global_position() - before) / dt : eng::Vector3(0.0f);
}

void MercenaryAI::_update_facing(float dt) {
  const Enemy* enemy = _enemy.get();
  const eng::Node3D* target = _target();
  if (!enemy) return;
  // In a fight or reload the fighter faces its target even while stepping sideways; otherwise it
  // looks where it is going.
  if ((mode == Mode::ENGAGE || mode == Mode::RELOAD) && target) {
    _turn_toward(target->get_global_position() - enemy->get_global_position(),
                 attack_turn_speed_degrees, dt);
  } else if (_measured_speed > 0.4f && glm::length(_velocity) > 0.3f) {
    _turn_toward(_velocity, turn_speed_degrees, dt);
  } else if (target && mode != Mode::IDLE) {
    _turn_toward(target->get_global_position() - enemy->get_global_position(), turn_speed_degrees,
                 dt);
  }
}

eng::Vector3 MercenaryAI::_eye_position() const {
  const Enemy* enemy = _enemy.get();
  const eng::Vector3 feet = enemy ? enemy->get_global_position() : eng::Vector3(0.0f);
  // The body's own eye height is preferred, and the fixed one serves a fighter without a body.
  const MercenaryBodyControls* body = _body();
  return feet + eng::Vector3(0.0f, body ? body->get_eye_height() : eye_height, 0.0f);
}

void MercenaryAI::_write_body() {
  MercenaryBodyControls* body = _body();
  if (!body) return;
  body->move_velocity = _moved_velocity;
  body->crouch = _crouched ? 1.0f : 0.0f;
  body->aim = 0.0f;
  if (mode == Mode::ENGAGE) {
    // The rifle is fully raised for AIM and BURST, slightly lowered during the pause and well down
    // during a side-step. Outside ENGAGE it stays at zero.
    if (phase == Phase::RECOVER)
      body->aim = _strafing ? AIM_STRAFING : AIM_RECOVERING;
    else
      body->aim = 1.0f;
  }
  body->aim_pitch = LOWERED_PITCH;
  const eng::Node3D* target = _target();
  if (target && _target_active(target) &&
      (mode == Mode::ENGAGE || mode == Mode::RELOAD || can_see_target)) {
    // In a fight the pitch follows the lagging aim point, the one the bullets are sent to, so that
    // the rifle and the shots agree.
    const eng::Vector3 at =
        mode == Mode::ENGAGE && _aim_placed ? _aim_point : _target_chest(*target);
    const eng::Vector3 offset = at - _eye_position();
    body->aim_pitch = std::atan2(offset.y, glm::length(flat(offset)));
  }
}

// ---- being hit

void MercenaryAI::on_hit(const eng::Vector3& /*direction*/, bool headshot) {
  // Being shot ends the waking delay: the timer jumps to its end, and the next step with an active
  // target begins the advance. This stands before the juggernaut's return, so a juggernaut wakes
  // too.
  if (mode == Mode::WAKING) _time_in_state = std::max(_time_in_state, _wake_time);
  if (juggernaut) return;
  // Set, not added, so quick hits do not pile up into a longer slowdown.
  _hit_slowdown = headshot ? HEAD_HIT_SLOW : BODY_HIT_SLOW;
  if (mode != Mode::ENGAGE) return;
  // Shoves the aim by up to 0.35 m along each horizontal axis and between about 0.1 m down and 0.2
  // m up; _track_aim then draws it back.
  _aim_point += eng::Vector3(_rng.randf_range(-1.0f, 1.0f), _rng.randf_range(-0.3f, 0.6f),
                             _rng.randf_range(-1.0f, 1.0f)) *
                AIM_KNOCK;
  if (phase == Phase::AIM) _countdown += AIM_DELAY;
  // A hit may cut a burst to one last shot. Taking the minimum keeps it from adding a shot when
  // none is left.
  if (phase == Phase::BURST && _rng.randf() < BURST_CUT_CHANCE)
    _shots_left = std::min(_shots_left, 1);
}
