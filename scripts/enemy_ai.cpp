/*
 * Steers its parent Enemy through a state machine that wakes, chases the target, punches up close
 * or charges and throws a bolt from farther off, then recovers. Work starts once the enemy is
 * ready, because its animation player is found only then. In a physics step the senses feed the
 * state, the state decides the wanted velocity, and the resulting move yields the measured speed
 * that facing and clips read. Moves are held to the navigation mesh and set on the floor by a ray,
 * passing through the agent's avoidance when that is on. A charging enemy holds a token counted
 * against max_shooters and a bolt at its hand, and leaving the attack gives up both.
 */
#include "scripts/enemy_ai.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/anim/animation_player.h"
#include "engine/anim/skeleton_3d.h"
#include "engine/core/log.h"
#include "engine/core/node3d.h"
#include "engine/nav/navigation_agent_3d.h"
#include "engine/nav/navigation_map.h"
#include "engine/physics/collision_object_3d.h"
#include "scripts/arena_navigation.h"
#include "scripts/enemy.h"
#include "scripts/enemy_bolt.h"
#include "scripts/fighter_target.h"

namespace {

constexpr float TARGET_EYE_FALLBACK = 1.6f;    // metres above a target without eyes
constexpr float TARGET_CHEST_FALLBACK = 1.2f;  // metres above a target without a chest
constexpr float STRIKE_HEIGHT = 1.2f;          // where a punch and a bolt come from
constexpr float PUNCH_HEIGHT_LIMIT = 1.5f;     // metres between the feet
// Added to melee_range: a level target nearer than the sum is left for a punch, so no charge
// starts.
constexpr float CLOSE_FOR_BOLT = 1.5f;         // beyond melee_range: too close for a bolt
constexpr float REPATH_DRIFT = 2.0f;           // metres the target may move from the goal
constexpr float MIN_PATH_STEP = 0.05f;
constexpr float ARRIVAL_SLOWDOWN = 3.0f;  // speed per metre left, 1/s
constexpr float MIN_ARRIVAL_SPEED = 0.6f;
constexpr float CLAMP_ABOVE = 1.0f;  // the move clamp's segment, metres above the candidate
constexpr float CLAMP_BELOW = 1.2f;
constexpr float CLAMP_GIVE_UP = 1.5f;  // off the mesh by more: stay put
constexpr float CLAMP_SNAP = 0.02f;
constexpr float PROBE_ABOVE = 0.9f;  // the floor probe, metres
constexpr float PROBE_BELOW = 1.2f;
// Smaller changes are eased, so a 0.3 m step is climbed smoothly while a 1.1 m drop is taken in
// one step.
constexpr float GROUND_JUMP = 1.0f;  // a floor change this big is taken at once
constexpr float GROUND_RATE = 20.0f;
constexpr float STUCK_WANTED_SPEED = 0.5f;
constexpr float STUCK_SPEED = 0.15f;  // m/s of progress
constexpr float FACE_MOVING_SPEED = 0.4f;
constexpr float FACE_SMOOTHED_SPEED = 0.3f;
constexpr float MIN_LOOK = 0.05f;
constexpr float ANIMATION_MOVING_SPEED = 0.3f;
constexpr double MOVE_BLEND = 0.25;
constexpr double IDLE_BLEND = 0.3;
constexpr double ATTACK_BLEND = 0.08;
constexpr float MIN_CLIP_SPEED = 0.6f;
constexpr float MAX_CLIP_SPEED = 1.8f;
constexpr float HAND_AHEAD = 0.12f;  // the bolt sits this far in front of the palm
constexpr float NO_HAND_AHEAD = 0.6f;
constexpr float BOLT_SPEED_PER_ACCURACY = 0.3f;
constexpr float BOLT_EXTRA_LIFETIME = 0.6f;
// Seconds of seen_time lost per second out of sight, so a short break in the view does not wipe
// out what was gathered.
constexpr float SEEN_DECAY = 0.75f;

eng::Vector3 flat(eng::Vector3 v) {
  v.y = 0.0f;
  return v;
}

}  // namespace

EnemyAI::EnemyAI(std::string name) : eng::Node(std::move(name)) { _rng.randomize(); }

EnemyAI::~EnemyAI() = default;

// ---- entering and leaving

void EnemyAI::_ready() {
  // Both callbacks stay off until _on_enemy_entered has filled the references they use.
  set_process(false);
  set_physics_process(false);
  auto* enemy = dynamic_cast<Enemy*>(get_parent());
  if (!enemy) {
    eng::log_error("EnemyAI: узел «AI» должен быть дочерним узлом врага.");
    return;
  }
  _enemy = enemy;
  // Children become ready before their parent: the enemy builds its hit shapes and starts its
  // idle clip after this.
  if (enemy->is_node_ready()) {
    _on_enemy_entered();
  } else {
    enemy->ready.connect(
        this, [this] { _on_enemy_entered(); }, eng::CONNECT_ONE_SHOT);
  }
}

// Gathers what the enemy and its scene offer and starts the callbacks. Agent, animation player and
// skeleton may each be absent: the code that uses them tests for that and falls back to standing
// still, playing nothing or an estimated hand position.
void EnemyAI::_on_enemy_entered() {
  Enemy* enemy = _enemy.get();
  if (!enemy) return;
  _agent = enemy->get_node_as<eng::NavigationAgent3D>("Agent");
  _animation_player = enemy->get_animation_player();
  if (eng::AnimationPlayer* player = _animation_player.get()) {
    // The loop mode is set on the animation object itself, not on this player. A clip the player
    // lacks is skipped.
    for (const std::string* clip : {&walk_animation, &run_animation})
      if (eng::Ref<eng::Animation> animation = player->get_animation(*clip))
        animation->set_loop_mode(eng::Animation::LoopMode::LINEAR);
    // Starts from the clip the enemy already plays, so _update_animation does not blend into the
    // idle clip a second time.
    _current_clip = player->get_current_animation();
  }
  _skeleton = enemy->find_child_of_type<eng::Skeleton3D>();
  _hand_bone = _skeleton ? _skeleton->find_bone(hand_bone) : -1;
  if (eng::NavigationAgent3D* agent = _agent.get()) {
    agent->max_speed = run_speed;
    agent->velocity_computed.connect(this, &EnemyAI::_on_velocity_computed);
  }
  enemy->died.connect(this, &EnemyAI::_on_died);

  // The first floor probe eases from the height the enemy was placed at, and this height stays in
  // use while probes find no floor.
  _ground_height = enemy->get_global_position().y;
  _wake_time = _rng.randf_range(wake_delay.x, wake_delay.y);
  _reset_shoot_after();
  // A random first countdown puts the sight rays of enemies that enter together on different
  // steps.
  _sense_countdown = _rng.randf_range(0.0f, SENSE_INTERVAL);
  if (!enemy->is_dead) {
    set_process(true);
    set_physics_process(true);
  }
}

// Without this an enemy removed in mid-charge would keep its place in the token count and leave
// its bolt hanging.
void EnemyAI::_exit_tree() {
  _release_token();
  _drop_bolt();
}

// Turning off avoidance and both callbacks ends movement and decisions. A bolt already thrown
// flies on, since _release_bolt has let go of it.
void EnemyAI::_on_died(Enemy* /*enemy*/) {
  _release_token();
  _drop_bolt();
  _velocity = eng::Vector3(0.0f);
  if (eng::NavigationAgent3D* agent = _agent.get()) agent->avoidance_enabled = false;
  set_process(false);
  set_physics_process(false);
}

// ---- the frame and the fixed step

void EnemyAI::_process(double /*delta*/) {
  // States advance in the physics step, but the unthrown bolt is placed per frame so that it stays
  // with the animated hand.
  if (EnemyBolt* bolt = _bolt.get(); bolt && !bolt->is_flying)
    bolt->set_global_position(_hand_position());
}

// The order matters. Decisions read the senses, the velocity depends on the state just chosen,
// _update_stuck may start an unstick that _apply_move must honour in the same step, and facing and
// clips read the speed that _move measures.
void EnemyAI::_physics_process(double delta) {
  Enemy* enemy = _enemy.get();
  if (!enemy || enemy->is_dead) return;
  const float dt = static_cast<float>(delta);
  _time_in_state += dt;
  const bool active = _target_active(_target());
  _update_senses(dt, active);
  // Losing the target ends even an attack, and _set_state then gives up the bolt and token. WAKING
  // is spared so the wake delay still has to run out.
  if (!active && state != State::WAKING) _set_state(State::IDLE);
  _run_state(dt, active);

  const eng::Vector3 desired = state == State::CHASE ? _chase_velocity(dt) : eng::Vector3(0.0f);
  // Outside CHASE the wanted velocity is zero, so _velocity decays at the acceleration rate
  // instead of dropping at once.
  _velocity = eng::move_toward(_velocity, desired, acceleration * dt);
  _update_stuck(desired, dt);
  _apply_move(dt);
  _update_facing(dt);
  _update_animation();
}

// Picks one of three routes: a free move while unsticking, a request to the avoidance, whose
// answer moves the body in _on_velocity_computed, or a direct move clamped to the mesh.
void EnemyAI::_apply_move(float dt) {
  eng::NavigationAgent3D* agent = _agent.get();
  if (_unstick_timer > 0.0f) {
    _move(_velocity, dt, /*free=*/true);
  } else if (agent && agent->avoidance_enabled && agent->is_inside_tree()) {
    agent->set_velocity(_velocity);
  } else {
    _move(_velocity, dt);
  }
}

// ---- states

void EnemyAI::_set_state(State next) {
  // Asking for the current state must not restart its timers: without a target IDLE is requested
  // again on each step.
  if (next == state) return;
  // CHARGE to THROW keeps the bolt and token, since the throw still needs them. Any other way out
  // of an attack drops both, and after a release there is nothing left to drop.
  const bool attacking = state == State::CHARGE || state == State::THROW;
  const bool still_attacking = next == State::CHARGE || next == State::THROW;
  if (attacking && !still_attacking) {
    _drop_bolt();
    _release_token();
  }
  state = next;
  _struck = false;
  _time_in_state = 0.0f;
  _unseen_time = 0.0f;
  // A zero countdown makes the next _chase_velocity set a fresh goal at once.
  if (next == State::CHASE) _repath_countdown = 0.0f;
}

void EnemyAI::_run_state(float dt, bool target_active) {
  switch (state) {
    case State::WAKING:
      // The delay runs even without a target, so one that turns up late is chased immediately.
      if (_time_in_state >= _wake_time && target_active) _set_state(State::CHASE);
      break;
    case State::IDLE:
      if (target_active) _set_state(State::CHASE);
      break;
    case State::CHASE:
      _chase_decisions(target_active);
      break;
    case State::MELEE:
      // The flag allows one blow per punch and is spent on a miss too. The blow is tested before
      // the clip's end, so a long step that passes both times still strikes.
      if (!_struck && _time_in_state >= melee_hit_time) {
        _struck = true;
        if (_punch_connects()) {
          const eng::Vector3 from =
              _enemy->get_global_position() + eng::Vector3(0.0f, STRIKE_HEIGHT, 0.0f);
          FighterTarget::take_damage(_target(), melee_damage, from);
        }
      }
      if (_time_in_state >= _clip_length(attack_animation)) {
        _recover_time = melee_recover;
        _set_state(State::RECOVER);
      }
      break;
    case State::CHARGE:
      // One sighting clears the count, so only an unbroken loss of lose_sight_time cancels the
      // charge.
      _unseen_time = can_see_target ? 0.0f : _unseen_time + dt;
      if (EnemyBolt* bolt = _bolt.get()) bolt->set_charge(_time_in_state / charge_time);
      // Tested before the charge time, so if both run out in one step the charge is cancelled.
      // Zeroing seen_time makes the enemy watch the target for the full _shoot_after again.
      if (_unseen_time >= lose_sight_time) {
        _drop_bolt();
        _release_token();
        seen_time = 0.0f;
        _set_state(State::CHASE);
      } else if (_time_in_state >= charge_time) {
        _set_state(State::THROW);
        _play(attack_animation, ATTACK_BLEND, /*restart=*/true);
      }
      break;
    case State::THROW:
      if (!_struck && _time_in_state >= throw_release_time) {
        _struck = true;
        _release_bolt();
      }
      if (_time_in_state >= _clip_length(attack_animation)) {
        _recover_time = throw_recover;
        _set_state(State::RECOVER);
        // The next bolt needs a new spell of sight, with a newly drawn length.
        seen_time = 0.0f;
        _reset_shoot_after();
      }
      break;
    case State::RECOVER:
      if (_time_in_state >= _recover_time) _set_state(State::CHASE);
      break;
  }
}

// The punch comes first. A bolt needs enough seen_time and a target in range that is not both
// close and level, so one on a ledge right above can still be shot at. _take_token must stay the
// last condition: it changes the count, and an earlier place would take tokens for charges that
// never start.
void EnemyAI::_chase_decisions(bool target_active) {
  const eng::Node3D* target = _target();
  if (!target || !target_active) return;
  const eng::Vector3 at = target->get_global_position();
  const float d = _flat_distance(at);
  const bool level = std::abs(at.y - _enemy->get_global_position().y) < LEVEL_HEIGHT;
  if (d <= melee_range && level && can_see_target) {
    _set_state(State::MELEE);
    _play(attack_animation, ATTACK_BLEND, /*restart=*/true);
  } else if (seen_time >= _shoot_after && !(d <= melee_range + CLOSE_FOR_BOLT && level) &&
             d <= sight_range && _take_token()) {
    _set_state(State::CHARGE);
    _spawn_bolt();
  }
}

// The punch is judged when it lands, not when it starts, so the target can step away in between.
// The angle is measured to either side of forward: 60 would cover an arc of 120 degrees.
bool EnemyAI::_punch_connects() const {
  const eng::Node3D* target = _target();
  if (!_target_active(target) || !FighterTarget::offers_damage(target)) return false;
  const Enemy* enemy = _enemy.get();
  const eng::Vector3 at = target->get_global_position();
  const eng::Vector3 from = enemy->get_global_position();
  if (_flat_distance(at) > melee_reach || std::abs(at.y - from.y) > PUNCH_HEIGHT_LIMIT)
    return false;
  const eng::Vector3 forward = flat(-enemy->get_global_basis()[2]);
  const eng::Vector3 toward = flat(at - from);
  if (eng::rad_to_deg(eng::angle_between(forward, toward)) > melee_angle_degrees) return false;
  const eng::Vector3 lift(0.0f, STRIKE_HEIGHT, 0.0f);
  return _line_clear(from + lift, at + lift, target);
}

// The fallback length lets MELEE and THROW come to an end when the clip or the player is missing.
double EnemyAI::_clip_length(const std::string& clip) const {
  if (const eng::AnimationPlayer* player = _animation_player.get())
    if (eng::Ref<eng::Animation> animation = player->get_animation(clip))
      return animation->get_length();
  return MISSING_CLIP_LENGTH;
}

// ---- tokens and the bolt

bool EnemyAI::_take_token() {
  if (_holds_token) return true;
  // Without a bolt scene no token is given, so such an enemy never enters CHARGE.
  if (!bolt_scene || _token_count >= max_shooters) return false;
  ++_token_count;
  _holds_token = true;
  return true;
}

// Several paths may call this for one attack; the flag makes the count go down once per token
// taken.
void EnemyAI::_release_token() {
  if (!_holds_token) return;
  _holds_token = false;
  _token_count = std::max(_token_count - 1, 0);
}

// The bolt becomes a sibling of the enemy, so it neither moves with the body nor is freed with it.
// The raw pointer stays usable after the move because the parent now owns the node. A scene whose
// root is not an EnemyBolt is discarded on return.
void EnemyAI::_spawn_bolt() {
  _drop_bolt();
  Enemy* enemy = _enemy.get();
  eng::Node* parent = enemy ? enemy->get_parent() : nullptr;
  if (!bolt_scene || !parent) return;
  std::unique_ptr<eng::Node> node = bolt_scene->instantiate();
  auto* bolt = dynamic_cast<EnemyBolt*>(node.get());
  if (!bolt) return;
  parent->add_child(std::move(node));
  bolt->set_global_position(_hand_position());
  _bolt = bolt;
}

// Puts out a bolt that is still in the hand, while one in flight is merely forgotten.
void EnemyAI::_drop_bolt() {
  if (EnemyBolt* bolt = _bolt.get(); bolt && !bolt->is_flying) bolt->fizzle();
  _bolt.reset();
}

void EnemyAI::_release_bolt() {
  EnemyBolt* bolt = _bolt.get();
  eng::Node3D* target = _target();
  // With nothing to throw or nobody to aim at, the token stays held until _set_state leaves THROW
  // and returns it.
  if (!bolt || !target) return;
  const eng::Vector3 aim = _target_chest(*target) - bolt->get_global_position();
  // Higher accuracy narrows the spread: 6 degrees at accuracy 2 become 3. The 0.1 floor limits the
  // widening to ten times.
  const float spread =
      static_cast<float>(eng::deg_to_rad(aim_spread_degrees / std::max(accuracy, 0.1f)));
  // The cross product vanishes when the aim is vertical, hence the fixed fallback axis. Turning
  // about this axis shifts the shot up or down, and turning about the up axis shifts it sideways.
  const eng::Vector3 side =
      eng::safe_normalized(glm::cross(aim, eng::VECTOR3_UP), eng::VECTOR3_RIGHT);
  eng::Vector3 direction = eng::safe_normalized(aim, eng::VECTOR3_FORWARD);
  direction = eng::rotated(direction, side, _rng.randf_range(-spread, spread));
  direction = eng::rotated(direction, eng::VECTOR3_UP, _rng.randf_range(-spread, spread));
  // Accuracy 2 makes the bolt 1.3 times as fast; 1 or less leaves it as it is. This must precede
  // the lifetime, which is worked out from the final speed: 30 m at 20 m/s needs at least 1.5 +
  // 0.6 = 2.1 s.
  bolt->speed *= 1.0f + BOLT_SPEED_PER_ACCURACY * std::max(accuracy - 1.0f, 0.0f);
  bolt->lifetime = std::max(bolt->lifetime,
                            glm::length(aim) / std::max(bolt->speed, 0.1f) + BOLT_EXTRA_LIFETIME);
  const eng::Vector3 source =
      _enemy->get_global_position() + eng::Vector3(0.0f, STRIKE_HEIGHT, 0.0f);
  bolt->launch(direction, bolt_damage, target, source);
  // Letting go here stops _process from pulling the flying bolt back to the hand. The token goes
  // back at launch, not at the end of the clip.
  _bolt.reset();
  _release_token();
}

eng::Vector3 EnemyAI::_hand_position() const {
  const Enemy* enemy = _enemy.get();
  if (!enemy) return eng::Vector3(0.0f);
  const eng::Vector3 forward = -enemy->get_global_basis()[2];
  if (const eng::Skeleton3D* skeleton = _skeleton.get(); skeleton && _hand_bone >= 0) {
    // The bone pose is relative to the skeleton, so the skeleton's transform carries it into the
    // world.
    const eng::Vector3 palm =
        skeleton->get_global_transform().xform(skeleton->get_bone_global_pose(_hand_bone).origin);
    return palm + forward * HAND_AHEAD;
  }
  return enemy->get_global_position() + eng::Vector3(0.0f, STRIKE_HEIGHT, 0.0f) +
         forward * NO_HAND_AHEAD;
}

void EnemyAI::_reset_shoot_after() {
  // With sight_time 2, jitter 1 and a draw of 0.5 the wait is 2.5 s, which accuracy 3 halves to
  // 1.25 s.
  _shoot_after = _quicken(sight_time + _rng.randf() * sight_time_jitter);
}

// ---- senses

eng::Node3D* EnemyAI::_target() const {
  const Enemy* enemy = _enemy.get();
  return enemy ? enemy->target.get() : nullptr;
}

// A target that is alive and in the tree still counts as gone while its processing is off.
bool EnemyAI::_target_active(const eng::Node3D* target) const {
  if (!target || !target->is_inside_tree() || target->is_queued_for_deletion()) return false;
  if (!target->can_process() || !target->is_processing()) return false;
  return !FighterTarget::is_dead(target);
}

void EnemyAI::_update_senses(float dt, bool target_active) {
  const eng::Node3D* target = _target();
  if (!target_active || !target) {
    can_see_target = false;
    seen_time = 0.0f;
    return;
  }
  _sense_countdown -= dt;
  if (_sense_countdown <= 0.0f) {
    _sense_countdown = SENSE_INTERVAL;
    // The ray is cast once per SENSE_INTERVAL and its answer holds in between. Distance is tested
    // first, which spares the ray for targets out of range.
    can_see_target = _flat_distance(target->get_global_position()) <= sight_range &&
                     _line_clear(_eye_position(), _target_eye(*target), target);
  }
  // After 2 s in sight and 1 s out of it, 1.25 s remain.
  seen_time = can_see_target ? seen_time + dt : std::max(seen_time - SEEN_DECAY * dt, 0.0f);
}

float EnemyAI::_quicken(float seconds) const {
  // Accuracy 3 halves the time, and 1 or less leaves it unchanged.
  return seconds / (1.0f + 0.5f * std::max(accuracy - 1.0f, 0.0f));
}

eng::Vector3 EnemyAI::_eye_position() const {
  const Enemy* enemy = _enemy.get();
  const eng::Vector3 feet = enemy ? enemy->get_global_position() : eng::Vector3(0.0f);
  return feet + eng::Vector3(0.0f, eye_height, 0.0f);
}

eng::Vector3 EnemyAI::_target_eye(const eng::Node3D& target) const {
  return FighterTarget::eye_position(target, TARGET_EYE_FALLBACK);
}

eng::Vector3 EnemyAI::_target_chest(const eng::Node3D& target) const {
  return FighterTarget::chest_position(target, TARGET_CHEST_FALLBACK);
}

float EnemyAI::_flat_distance(const eng::Vector3& point) const {
  const Enemy* enemy = _enemy.get();
  if (!enemy) return 0.0f;
  return glm::length(flat(point - enemy->get_global_position()));
}

void EnemyAI::_exclude_target(eng::RayQuery& query, const eng::Node3D* target) const {
  // The query object is reused from ray to ray, so the previous exclusions have to go first.
  query.exclude.clear();
  if (eng::CollisionObject3D* body =
          FighterTarget::collision_object(const_cast<eng::Node3D*>(target)))
    if (body->get_rid().is_valid()) query.exclude.push_back(body->get_rid());
}

// Mask 1 tests layer 1 alone, so enemies' bodies on layer 2 and hit shapes on layer 3 do not block
// the line. The target is excluded so that its own body does not hide it. Without a physics space
// every line counts as clear.
bool EnemyAI::_line_clear(const eng::Vector3& from, const eng::Vector3& to,
                          const eng::Node3D* target) const {
  const eng::PhysicsSpace* space = eng::get_physics_space(this);
  if (!space) return true;
  _ray.from = from;
  _ray.to = to;
  _ray.collision_mask = 1;
  _exclude_target(_ray, target);
  return !space->intersect_ray(_ray);
}

// ---- movement

eng::Vector3 EnemyAI::_chase_velocity(float dt) {
  eng::NavigationAgent3D* agent = _agent.get();
  const eng::Node3D* target = _target();
  const Enemy* enemy = _enemy.get();
  if (!agent || !target || !enemy || !ArenaNavigation::map_ready) return eng::Vector3(0.0f);
  const eng::Vector3 goal = target->get_global_position();
  const float d = _flat_distance(goal);
  if (d <= stop_distance) return eng::Vector3(0.0f);
  _repath_countdown -= dt;
  // The goal is renewed on a timer, or sooner once the target is over 2 m from the last goal,
  // which saves a path query on the other steps.
  if (_repath_countdown <= 0.0f ||
      glm::distance(agent->get_target_position(), goal) > REPATH_DRIFT) {
    _repath_countdown = repath_interval;
    agent->set_target_position(goal);
  }
  if (agent->is_navigation_finished()) return eng::Vector3(0.0f);
  const eng::Vector3 offset = flat(agent->get_next_path_position() - enemy->get_global_position());
  const float length = glm::length(offset);
  // Also keeps the division below away from a length near zero.
  if (length < MIN_PATH_STEP) return eng::Vector3(0.0f);
  float speed = d > run_distance ? run_speed : walk_speed;
  // Slows the approach: 1 m short of stop_distance allows 3 m/s, while 0.1 m short would give 0.3
  // and is raised to 0.6 so the enemy does not creep.
  speed = std::min(speed, std::max((d - stop_distance) * ARRIVAL_SLOWDOWN, MIN_ARRIVAL_SPEED));
  return offset / length * speed;
}

// Takes one horizontal step, clamps it to the mesh unless `free`, then sets the height from the
// floor. The floor is probed after the clamp because the clamp may shift the spot.
void EnemyAI::_move(const eng::Vector3& velocity, float dt, bool free) {
  Enemy* enemy = _enemy.get();
  if (!enemy) return;
  const eng::Vector3 position = enemy->get_global_position();
  const eng::Vector3 step = flat(velocity);
  eng::Vector3 candidate = position + step * dt;
  // Below 0.01 m/s there is no clamp, so a standing enemy is not tugged toward the mesh.
  if (!free && ArenaNavigation::map_ready && glm::dot(step, step) > 0.0001f) {
    if (eng::NavigationMap* map = eng::get_navigation_map(enemy)) {
      // A vertical segment, rather than a point, finds the mesh even where its height differs from
      // the floor's.
      const eng::Vector3 closest =
          map->get_closest_point_to_segment(candidate + eng::Vector3(0.0f, CLAMP_ABOVE, 0.0f),
                                            candidate - eng::Vector3(0.0f, CLAMP_BELOW, 0.0f));
      const float off = glm::length(flat(closest - candidate));
      // Horizontal distance off the mesh decides: 0.01 m is ignored, 0.5 m is pulled back to the
      // edge, and 2 m cancels the step.
      if (off > CLAMP_GIVE_UP) {
        candidate.x = position.x;
        candidate.z = position.z;
      } else if (off > CLAMP_SNAP) {
        candidate.x = closest.x;
        candidate.z = closest.z;
      }
    }
  }
  _floor_height(candidate, dt);
  // Taken from the ground really covered, so an enemy pressed against the mesh edge reads as slow
  // however fast it wants to go.
  _measured_speed = dt > 0.0f ? glm::length(flat(candidate - position)) / dt : 0.0f;
  if (candidate != position) enemy->set_global_position(candidate);
}

// When the ray hits nothing the last height stays, so the enemy does not fall. The target is
// excluded so the enemy cannot climb onto it.
void EnemyAI::_floor_height(eng::Vector3& candidate, float dt) {
  if (const eng::PhysicsSpace* space = eng::get_physics_space(this)) {
    _ray.from = candidate + eng::Vector3(0.0f, PROBE_ABOVE, 0.0f);
    _ray.to = candidate - eng::Vector3(0.0f, PROBE_BELOW, 0.0f);
    _ray.collision_mask = ground_mask;
    _exclude_target(_ray, _target());
    if (const std::optional<eng::RayHit> hit = space->intersect_ray(_ray)) {
      if (std::abs(hit->position.y - _ground_height) > GROUND_JUMP)
        _ground_height = hit->position.y;
      else
        _ground_height =
            eng::lerp(_ground_height, hit->position.y, eng::smooth_weight(GROUND_RATE, dt));
    }
  }
  candidate.y = _ground_height;
}

void EnemyAI::_on_velocity_computed(const eng::Vector3& safe_velocity) {
  const Enemy* enemy = _enemy.get();
  // While unsticking, _apply_move has already moved the body directly, and a late answer would
  // move it again.
  if (!enemy || enemy->is_dead || _unstick_timer > 0.0f) return;
  const float step = static_cast<float>(get_tree() ? get_tree()->get_physics_step() : 1.0 / 60.0);
  // The signal brings no time step, so the physics step is used. Outside CHASE the enemy holds its
  // place at once, yet _move still runs to follow the floor and refresh the measured speed.
  _move(state == State::CHASE ? safe_velocity : eng::Vector3(0.0f), step);
}

void EnemyAI::_update_stuck(const eng::Vector3& desired, float dt) {
  _count_stuck(state == State::CHASE, desired, dt);
}

// Stuck: for `stuck_time` meaning to move and never farther from where that started than a
// crawl at STUCK_SPEED would take it. Counted from that spot, not by the last move: a robot
// that its neighbours press against an edge of the mesh buzzes to and fro a centimetre every
// step, quick by each move and going nowhere for good.
void EnemyAI::_count_stuck(bool chasing, const eng::Vector3& desired, float dt) {
  if (_unstick_timer > 0.0f) {
    _unstick_timer -= dt;
    return;
  }
  const Enemy* enemy = _enemy.get();
  if (!enemy) return;
  const eng::Vector3 at = enemy->get_global_position();
  const bool trying = chasing && glm::length(desired) > STUCK_WANTED_SPEED;
  // With a stuck_time of 2 s the enemy must get 0.3 m away from the marked spot. Doing so, or no
  // longer wanting to move, marks a new spot and restarts the count.
  if (!trying || glm::length(flat(at - _stuck_from)) > STUCK_SPEED * stuck_time) {
    _stuck_from = at;
    _stuck_timer = 0.0f;
    return;
  }
  _stuck_timer += dt;
  if (_stuck_timer >= stuck_time) {
    _stuck_from = at;
    _stuck_timer = 0.0f;
    // For this long _apply_move ignores both the mesh clamp and avoidance, the two things that can
    // pin the enemy.
    _unstick_timer = unstick_time;
  }
}

// ---- facing and clips

void EnemyAI::_turn_toward(const eng::Vector3& look, float turn_degrees_per_second, float dt) {
  Enemy* enemy = _enemy.get();
  const eng::Vector3 direction = flat(look);
  if (!enemy || glm::length(direction) < MIN_LOOK) return;
  // Yaw 0 faces -Z, hence the signs: a look along +X gives -90 degrees.
  const float wanted = std::atan2(-direction.x, -direction.z);
  const float yaw = eng::get_euler(enemy->get_global_basis()).y;
  const float limit = static_cast<float>(eng::deg_to_rad(turn_degrees_per_second)) * dt;
  // At 360 degrees per second and 60 steps per second, one step turns by 6 degrees at most.
  const float turn = eng::clamp(eng::angle_difference(yaw, wanted), -limit, limit);
  enemy->set_global_basis(eng::basis_from_euler({0.0f, yaw + turn, 0.0f}));
}

// An attack tracks the target at its own turn rate. Otherwise the enemy faces its way when both
// the measured and the wanted speed are high enough, so neither a shove nor running in place turns
// it. Standing, it watches the target except in IDLE.
void EnemyAI::_update_facing(float dt) {
  const Enemy* enemy = _enemy.get();
  const eng::Node3D* target = _target();
  if (!enemy) return;
  const bool attacking = state == State::MELEE || state == State::CHARGE || state == State::THROW;
  if (attacking) {
    if (target)
      _turn_toward(target->get_global_position() - enemy->get_global_position(),
                   attack_turn_speed_degrees, dt);
  } else if (_measured_speed > FACE_MOVING_SPEED && glm::length(_velocity) > FACE_SMOOTHED_SPEED) {
    _turn_toward(_velocity, turn_speed_degrees, dt);
  } else if (target && state != State::IDLE) {
    _turn_toward(target->get_global_position() - enemy->get_global_position(), turn_speed_degrees,
                 dt);
  }
}

void EnemyAI::_update_animation() {
  eng::AnimationPlayer* player = _animation_player.get();
  // The punch and throw clips were started on entering these states and must play out undisturbed.
  if (!player || state == State::MELEE || state == State::THROW) return;
  if (_measured_speed > ANIMATION_MOVING_SPEED) {
    const bool running = _measured_speed > (walk_speed + run_speed) / 2.0f;
    _play(running ? run_animation : walk_animation, MOVE_BLEND);
    const float ground = running ? run_animation_speed : walk_animation_speed;
    if (ground > 0.0f)
      player->speed_scale = eng::clamp(_measured_speed / ground, MIN_CLIP_SPEED, MAX_CLIP_SPEED);
  } else if (_current_clip != idle_animation) {
    _play(idle_animation, IDLE_BLEND);
  }
}

void EnemyAI::_play(const std::string& clip, double blend, bool restart) {
  eng::AnimationPlayer* player = _animation_player.get();
  if (!player || !player->has_animation(clip)) return;
  // Lets callers ask for the same clip on each step without restarting it. Attacks pass `restart`,
  // since two punches in a row use the same clip.
  if (clip == _current_clip && !restart) return;
  _current_clip = clip;
  player->speed_scale = 1.0;
  player->play(clip, blend);
  if (restart) player->seek(0.0, true);
}
