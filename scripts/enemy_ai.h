#pragma once
// EnemyAI: the brain of a robot, the child "AI" of an Enemy. It wakes up, walks or runs to its
// target along the navigation mesh, punches at arm's length and from farther away charges an
// energy bolt in its right hand and throws it. It moves the enemy itself (placed on the ground,
// turned about the vertical axis) and plays the robot's clips. MercenaryAI extends it and
// reuses its senses, movement, facing and sight lines.
//
//   auto* ai = robot->get_node_as<EnemyAI>("AI");
//   ai->sight_range = arena->enemy_sight_range;   // the spawner, before the robot enters
//   ai->accuracy = 1.4f;                          // the waves mode
//   if (ai->state == EnemyAI::State::CHARGE) ...
//
// At most `max_shooters` robots of the whole program charge or throw at once. A robot holds a
// shooting token from the start of a charge to the bolt's launch and gives it back on every way
// out: the launch, leaving the charge or the throw, death, leaving the tree; only a holder's
// release lowers the count, so it always equals the robots that hold one. The bolt in the hand
// is held weakly: a bolt freed by the battle's stop is simply gone. The target is used as a
// fighter target (fighter_target.h). Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene_registry.h"
#include "engine/physics/physics_space.h"

namespace eng {
class AnimationPlayer;
class NavigationAgent3D;
class Node3D;
class Skeleton3D;
}  // namespace eng

class Enemy;
class EnemyBolt;

class EnemyAI : public eng::Node {
 public:
  enum class State : std::uint8_t { WAKING, IDLE, CHASE, MELEE, CHARGE, THROW, RECOVER };

  // Передвижение
  float walk_speed = 2.2f;      // m/s, near the target
  float run_speed = 3.8f;       // m/s, far from it; the agent's top speed
  float run_distance = 12.0f;   // flat metres beyond which it runs
  float acceleration = 12.0f;   // m/s²
  float stop_distance = 1.25f;  // the chase stops this close, metres
  float turn_speed_degrees = 300.0f;
  float attack_turn_speed_degrees = 480.0f;  // punching, charging, throwing
  float repath_interval = 0.35f;             // seconds
  eng::Vector2 wake_delay{0.7f, 1.3f};       // seconds, range
  std::uint32_t ground_mask = 1;
  float stuck_time = 0.8f;    // seconds without progress before a free push
  float unstick_time = 0.6f;  // seconds of the free push
  // Удар рукой
  float melee_range = 1.7f;  // a punch starts this close, metres
  float melee_reach = 2.1f;  // a punch still lands this far
  float melee_angle_degrees = 70.0f;
  float melee_damage = 20.0f;
  float melee_hit_time = 0.26f;  // seconds into the clip
  float melee_recover = 0.35f;   // seconds
  // Энергетический заряд
  eng::Ref<eng::PackedScene> bolt_scene;  // none: the robot only punches
  float bolt_damage = 10.0f;
  float sight_range = 40.0f;  // flat metres of sight and bolt attacks
  float sight_time = 2.5f;    // seconds of sight before a bolt
  float sight_time_jitter = 1.0f;
  float charge_time = 0.6f;
  float throw_release_time = 0.26f;  // seconds into the throw clip
  float aim_spread_degrees = 1.5f;
  float lose_sight_time = 0.5f;  // unseen seconds that abort a charge
  int max_shooters = 2;
  float throw_recover = 0.4f;
  std::string hand_bone = "Palm2.R";
  float eye_height = 1.7f;
  // Анимации
  std::string idle_animation = "Idle";
  std::string walk_animation = "Walking";
  std::string run_animation = "Running";
  std::string attack_animation = "Punch";  // the punch and the throw
  float walk_animation_speed = 1.5f;       // m/s of the walk clip at speed 1
  float run_animation_speed = 2.7f;

  // ---- public state
  State state = State::WAKING;
  float accuracy = 1.0f;
  float seen_time = 0.0f;  // seconds of accumulated sight
  bool can_see_target = false;

  explicit EnemyAI(std::string name = "AI");
  ~EnemyAI() override;

  // Robots holding a shooting token now.
  static int get_token_count() { return _token_count; }
  static void reset_for_tests() { _token_count = 0; }
  bool holds_token() const { return _holds_token; }
  EnemyBolt* get_held_bolt() const { return _bolt.get(); }
  Enemy* get_enemy() const { return _enemy.get(); }
  float get_measured_speed() const { return _measured_speed; }
  eng::RandomNumberGenerator& get_random() { return _rng; }

 protected:
  static constexpr double MISSING_CLIP_LENGTH = 0.8;  // seconds
  static constexpr float SENSE_INTERVAL = 0.15f;      // seconds
  static constexpr float LEVEL_HEIGHT = 1.4f;         // metres of "the same level"

  // Entering: the enemy is the parent; the rest waits until it has become ready.
  void _ready() override;
  void _exit_tree() override;
  void _physics_process(double delta) override;
  void _process(double delta) override;

  // The rest of entering, once the enemy is ready.
  virtual void _on_enemy_entered();
  virtual void _update_stuck(const eng::Vector3& desired, float dt);
  virtual void _on_velocity_computed(const eng::Vector3& safe_velocity);
  virtual void _move(const eng::Vector3& velocity, float dt, bool free = false);
  virtual void _update_facing(float dt);
  virtual void _on_died(Enemy* enemy);
  virtual eng::Vector3 _eye_position() const;

  // ---- shared with MercenaryAI
  bool _target_active(const eng::Node3D* target) const;
  void _update_senses(float dt, bool target_active);
  float _quicken(float seconds) const;
  eng::Vector3 _chase_velocity(float dt);
  void _floor_height(eng::Vector3& candidate, float dt);
  bool _line_clear(const eng::Vector3& from, const eng::Vector3& to,
                   const eng::Node3D* target) const;
  // Leaves the target's own collision object out of a query.
  void _exclude_target(eng::RayQuery& query, const eng::Node3D* target) const;
  eng::Vector3 _target_eye(const eng::Node3D& target) const;
  eng::Vector3 _target_chest(const eng::Node3D& target) const;
  float _flat_distance(const eng::Vector3& point) const;
  eng::Node3D* _target() const;
  // Turns the enemy toward the flat `look` direction by at most `turn_degrees_per_second`·dt.
  void _turn_toward(const eng::Vector3& look, float turn_degrees_per_second, float dt);
  bool _take_token();
  void _release_token();
  void _drop_bolt();
  // The stuck timer and the free push; `chasing`: the mode in which the enemy means to move.
  void _count_stuck(bool chasing, const eng::Vector3& desired, float dt);
  // Hands the smoothed velocity to the agent or moves with it (the free push, no agent).
  void _apply_move(float dt);
  // Draws a new seeing time before the next bolt.
  void _reset_shoot_after();

  eng::Weak<Enemy> _enemy;
  eng::Weak<eng::NavigationAgent3D> _agent;
  eng::Weak<eng::AnimationPlayer> _animation_player;
  eng::Weak<eng::Skeleton3D> _skeleton;
  int _hand_bone = -1;
  float _time_in_state = 0.0f;
  float _wake_time = 1.0f;
  float _shoot_after = 2.5f;
  float _sense_countdown = 0.0f;
  float _repath_countdown = 0.0f;
  float _unseen_time = 0.0f;
  eng::Vector3 _velocity{0.0f};  // smoothed
  float _measured_speed = 0.0f;
  float _ground_height = 0.0f;
  bool _holds_token = false;
  bool _struck = false;
  float _recover_time = 0.3f;
  eng::Weak<EnemyBolt> _bolt;
  std::string _current_clip;
  mutable eng::RayQuery _ray;
  float _stuck_timer = 0.0f;
  eng::Vector3 _stuck_from{0.0f};  // where the stuck timer started
  float _unstick_timer = 0.0f;
  eng::RandomNumberGenerator _rng;

 private:
  static inline int _token_count = 0;

  void _set_state(State next);
  void _run_state(float dt, bool target_active);
  void _chase_decisions(bool target_active);
  bool _punch_connects() const;
  void _spawn_bolt();
  void _release_bolt();
  eng::Vector3 _hand_position() const;
  double _clip_length(const std::string& clip) const;
  void _update_animation();
  void _play(const std::string& clip, double blend, bool restart = false);
};
