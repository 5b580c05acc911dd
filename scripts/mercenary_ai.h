#pragma once
// MercenaryAI: the brain of a mercenary, the child "AI" of the enemy. It advances along the
// navigation mesh until it sees its target within fighting range, then stands and fires aimed
// bursts of tracers, reloads after a magazine, and between bursts may side-step or crouch.
// With `juggernaut` it is the boss: no burst limit, no manoeuvres, and it keeps walking at the
// target while it fights. It reuses the robot brain's senses, movement, facing and sight
// lines, and drives the soldier body (the enemy's "Model", through MercenaryBodyControls)
// with plain fields instead of clips.
//
//   auto* ai = mercenary->get_node_as<MercenaryAI>("AI");
//   ai->sight_range = arena->enemy_sight_range;   // the spawner, before it enters
//   ai->on_hit(direction, /*headshot=*/true);     // the mercenary, after a hit that did not kill
//
// At most `max_gunners` mercenaries of the program fire bursts at once; the juggernaut never
// takes a gun token. A token is held from the start of a burst to the end of the recovery after
// it and is given back on every way out (the recovery's end, leaving the fight, death, leaving
// the tree); only a holder's release lowers the count. A mercenary stranded out of sight for
// `relocate_after` seconds asks its parent, when that is an EnemyRelocator, to move it.
// Main thread only.

#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "scripts/enemy_ai.h"

namespace eng {
class CollisionObject3D;
}

class MercenaryBodyControls;

class MercenaryAI : public EnemyAI {
 public:
  enum class Mode : std::uint8_t { WAKING, IDLE, ADVANCE, ENGAGE, RELOAD };
  enum class Phase : std::uint8_t { AIM, BURST, RECOVER };

  // Дистанция боя
  float engage_distance = 22.0f;  // metres, never beyond sight_range
  float min_distance = 6.0f;      // closer than this it backs off after a burst
  // Стрельба
  float bullet_damage = 4.0f;
  float bullet_speed = 75.0f;  // m/s
  int magazine_size = 30;
  float reload_time = 2.4f;                  // seconds
  eng::Vector2i burst_shots{3, 5};           // inclusive
  float shot_interval = 0.1f;                // seconds
  eng::Vector2 first_aim_time{0.85f, 1.2f};  // seconds, range
  eng::Vector2 aim_time{0.5f, 0.8f};
  eng::Vector2 burst_pause{0.8f, 1.4f};
  float spread_degrees = 3.0f;
  float spread_per_meter = 0.12f;
  float spread_per_speed = 0.5f;  // per m/s of the target's flat speed
  float burst_climb_degrees = 0.45f;
  float aim_track_rate = 5.0f;  // 1/s
  int max_gunners = 2;
  float engage_lose_time = 0.9f;  // unseen seconds that end the fight
  // Манёвры
  float strafe_chance = 0.55f;               // 0..1
  float crouch_chance = 0.3f;                // 0..1
  eng::Vector2 strafe_distance{1.6f, 3.0f};  // metres, range
  float strafe_speed = 4.4f;
  float strafe_acceleration = 26.0f;
  float strafe_time_limit = 1.0f;
  float relocate_after = 10.0f;  // seconds stranded and blind (0 or less: never)
  // Джаггернаут
  bool juggernaut = false;
  float press_speed = 1.5f;     // m/s while fighting
  float press_distance = 7.0f;  // it closes in while farther than this

  // ---- public state
  Mode mode = Mode::WAKING;
  Phase phase = Phase::AIM;

  explicit MercenaryAI(std::string name = "AI");
  ~MercenaryAI() override;

  // After a hit that did not kill: wakes a sleeper, slows the aim, knocks the aim point.
  void on_hit(const eng::Vector3& direction, bool headshot);

  // Mercenaries holding a gun token now.
  static int get_gun_count() { return _gun_count; }
  // Both class-wide counts, the robots' and the mercenaries'.
  static void reset_for_tests() {
    EnemyAI::reset_for_tests();
    _gun_count = 0;
  }
  bool holds_gun_token() const { return _holds_gun; }
  int get_rounds() const { return _rounds; }
  int get_shots_left() const { return _shots_left; }
  bool is_strafing() const { return _strafing; }
  bool is_crouched() const { return _crouched; }
  bool is_stranded() const { return _stranded; }
  bool is_pressing() const { return _pressing; }
  const eng::Vector3& get_strafe_goal() const { return _strafe_goal; }
  const eng::Vector3& get_aim_point() const { return _aim_point; }
  const eng::Vector3& get_moved_velocity() const { return _moved_velocity; }
  float get_countdown() const { return _countdown; }
  float get_hit_slowdown() const { return _hit_slowdown; }

 protected:
  void _on_enemy_entered() override;
  void _exit_tree() override;
  void _physics_process(double delta) override;
  void _process(double delta) override;
  void _update_stuck(const eng::Vector3& desired, float dt) override;
  void _on_velocity_computed(const eng::Vector3& safe_velocity) override;
  void _move(const eng::Vector3& velocity, float dt, bool free = false) override;
  void _update_facing(float dt) override;
  void _on_died(Enemy* enemy) override;
  eng::Vector3 _eye_position() const override;

 private:
  static constexpr float BACK_OFF_SIDE = 0.6f;  // share of the side-step kept when backing off
  static constexpr float BACK_OFF_AWAY = 0.8f;  // share of its length taken away from the target

  static inline int _gun_count = 0;

  MercenaryBodyControls* _body() const;
  void _set_mode(Mode next);
  float _fighting_range() const;
  void _advance();
  void _check_relocation(float dt);
  void _fight(float dt);
  void _track_aim(float dt);
  bool _faces_target() const;
  void _end_burst();
  void _reload();
  void _fire_shot();
  bool _take_gun();
  void _release_gun();
  bool _start_strafe(bool away);
  eng::Vector3 _strafe_velocity(float dt);
  void _end_strafe() { _strafing = false; }
  void _write_body();
  float _uniform(const eng::Vector2& range) { return _rng.randf_range(range.x, range.y); }

  eng::Weak<eng::Node> _body_node;
  MercenaryBodyControls* _controls = nullptr;  // _body_node's, while it lives
  eng::Weak<eng::CollisionObject3D> _own_body;
  int _rounds = 30;
  float _countdown = 0.0f;
  int _shots_left = 0;
  int _shot_index = 0;
  bool _holds_gun = false;
  eng::Vector3 _aim_point{0.0f};
  bool _aim_placed = false;
  bool _strafing = false;
  eng::Vector3 _strafe_goal{0.0f};
  float _strafe_left = 0.0f;
  bool _crouched = false;
  int _cue = 0;
  float _hit_slowdown = 0.0f;
  eng::Vector3 _moved_velocity{0.0f};
  bool _stranded = false;
  float _stranded_time = 0.0f;
  bool _pressing = false;
};
