#pragma once
// NetBot: the brain of one server bot, playing one fighter place of a match room. A plain
// reference-counted object: the room makes one whenever a place becomes a bot's and drops it
// when a player takes the place over (registered with NetRoom::set_bot_factory by the server
// scene). The bot has no body of its own: it moves its slot's pawn along paths of the room's
// navigation map, looks with the room's sight lines, shoots through bot_shoot and throws
// through throw_grenade, so it plays by the players' rules on the server.
//
//   NetRoom::set_bot_factory([](NetRoom& room, int slot) {
//     return eng::make_ref<NetBot>(room, slot);
//   });
//   // the room, on every spawn of the slot: bot->reset();
//   // on every step while the slot lives, the match is live and the navigation is ready:
//   bot->think(1.0 / 60.0);
//
// One step looks every VISION_INTERVAL for enemies, chooses a target and a mode, moves
// (roaming, chasing, strafing in a fight, searching, fleeing grenades, slides and hops),
// turns at a limited rate, reloads, fires bursts only where it looks, throws grenades, and
// writes its visible state into its slot, from which the snapshots are built. Every chance
// and range is drawn from the room's seeded generator, so a seeded match replays the same.
// The brain's state is plain data in four groups (sight, firing, movement, throw) that tests
// may read and set. The room owns its bots: a bot must not outlive its room. Main thread only.

#include <array>
#include <optional>
#include <vector>

#include "engine/core/math.h"
#include "scripts/grenade_throw_state.h"
#include "scripts/net/net_bot_brain.h"
#include "scripts/net/net_room.h"

class NetPawn;

class NetBot : public NetBotBrain {
 public:
  enum class Mode {
    ROAM,    // no target: walks between roam points
    CHASE,   // target in sight beyond fighting distance: walks toward it
    FIGHT,   // target in sight and near enough, or unreachable: strafes and shoots
    SEARCH,  // target lost from sight lately, or an unseen attacker: goes where it was seen
  };

  // Sight.
  static constexpr double VISION_INTERVAL = 0.2;        // s between two looks
  static constexpr double VIEW_HALF_ANGLE = 65.0;       // degrees either side of the aim
  static constexpr double NOTICE_DISTANCE = 7.0;        // m: noticed whichever way the bot looks
  static constexpr double SEARCH_TIME = 5.0;            // s a lost target is searched
  static constexpr double ALERT_TIME = 1.5;             // s an attacker stays known after a hit
  static constexpr double FIGHTING_MEMORY = 2.0;        // s: seen this lately, the bot is fighting
  static constexpr double CURRENT_TARGET_SCORE = 0.55;  // distance factor of the current target
  // Aiming and firing.
  static constexpr double FIRE_CONE = 10.0;  // degrees between the aim and the aim point
  static constexpr double TURN_SPEED = 7.5;  // rad/s
  static constexpr double HEAD_AIM_CHANCE = 0.2;
  // Movement.
  static constexpr double SLIDE_TIME = 0.7;   // s
  static constexpr double SLIDE_SPEED = 9.5;  // m/s at the start
  static constexpr double SLIDE_END_SPEED = 3.0;
  static constexpr double HOP_TIME = 0.55;   // s
  static constexpr double HOP_HEIGHT = 0.5;  // m at the top of the arc
  // The grenade throw, by time since it began: the grenade weapon's phases as the slot shows
  // them, the last one ending the throw; the grenade leaves the hand this far into the swing.
  struct ThrowStage {
    double from = 0.0;  // s
    GrenadeThrowState::Phase phase = GrenadeThrowState::IDLE;
  };
  static constexpr std::array<ThrowStage, 7> THROW_TIMELINE{{
      {0.0, GrenadeThrowState::DRAW},
      {0.3, GrenadeThrowState::PULL},
      {0.64, GrenadeThrowState::WINDUP},
      {0.94, GrenadeThrowState::COCKED},
      {1.06, GrenadeThrowState::SWING},
      {1.46, GrenadeThrowState::HIDDEN},
      {1.86, GrenadeThrowState::IDLE},
  }};
  static constexpr double THROW_RELEASE_AT = 1.06 + GrenadeThrowState::RELEASE_AT;

  // The seeing half of the brain: what it knows of its target.
  struct Sight {
    double look_left = 0.0;  // s to the next look
    bool target_visible = false;
    double last_seen_at = -100.0;  // room time
    eng::Vector3 last_seen_point{0.0f};
    double alerted_until = -100.0;  // room time: an attacker is known until then
    bool target_reachable = true;
  };
  struct Firing {
    double reaction_left = 0.0;  // s before the first shot at a new sighting
    int burst_left = 0;          // shots left in the burst; 0: no burst under way
    int shot_index = 0;          // shots already fired in the burst
    double shot_timer = 0.0;     // s to the next shot
    double pause_left = 0.0;     // s between bursts
    bool head_aim = false;       // the burst aims at the head
    int ammo = 0;
    bool reloading = false;
    double reload_left = 0.0;
    double aim_yaw = 0.0;  // radians; 0 looks along -z
    double aim_pitch = 0.0;
  };
  struct Movement {
    std::vector<eng::Vector3> path;
    std::size_t path_index = 0;  // the path point being walked to
    std::optional<eng::Vector3> goal;
    double replan_left = 0.0;
    int strafe_dir = 1;  // +1 to the right of the aim, -1 to the left
    double strafe_left = 0.0;
    double crouch_left = 0.0;  // while crouched: until it stands; else: until it may crouch
    double stuck_left = 0.0;
    eng::Vector3 stuck_origin{0.0f};
    double slide_left = 0.0;  // > 0 while sliding
    double slide_cooldown = 0.0;
    double hop_time = -1.0;  // s into the hop; -1 when not hopping
    double hop_cooldown = 0.0;
    double flee_until = -100.0;  // room time
    eng::Vector3 flee_point{0.0f};
    double flee_check_left = 0.0;
  };
  struct Throw {
    double time = -1.0;  // s since the throw began; -1 when not throwing
    GrenadeThrowState::Phase phase = GrenadeThrowState::IDLE;
    bool released = false;
    bool long_throw = true;  // true until the first release sets it
    bool lob = false;
    eng::Vector3 target{0.0f};
    double check_left = 0.0;  // s to the next grenade decision
  };
  // A throw's launch: the velocity and whether it is a long throw.
  struct ThrowSolution {
    eng::Vector3 velocity{0.0f};
    bool long_throw = false;
  };

  // Draws its accuracy from the room's generator.
  NetBot(NetRoom& room, int slot);

  // --- The room's bot interface -------------------------------------------------------
  void think(double delta) override;
  void reset() override;
  void on_hit(int attacker) override;
  void on_target_lost() override;
  int target() const override { return _target; }
  bool is_fighting() const override;

  Mode mode() const { return _mode; }
  int slot_index() const { return _slot; }
  // Drawn once, 0.85 to 1.15: the spread is divided by it.
  double accuracy = 1.0;

  Sight sight;
  Firing firing;
  Movement move;
  Throw grenade;

  bool is_throwing() const { return grenade.time >= 0.0; }
  bool is_fleeing() const;
  bool is_sliding() const { return move.slide_left > 0.0; }
  bool is_hopping() const { return move.hop_time >= 0.0; }

  // --- Aim and grenade maths ----------------------------------------------------------
  // Degrees of scatter of a shot at `distance` metres against a target moving at
  // `target_speed` m/s horizontally, `shot_index` shots into the burst, as the bot stands now
  // (crouched, chasing, hopping) with its gun and accuracy.
  double spread(double distance, double target_speed, int shot_index) const;
  // Where a thrown grenade leaves the hand: ahead of the eye and to the right of the aim.
  eng::Vector3 hand_point() const;
  // The launch that lands a grenade from the hand near `point` (a high arc for a lob), or
  // none: too near, out of reach or of the fuse's time, or a wall in the first 2 m.
  std::optional<ThrowSolution> solve_throw(const eng::Vector3& point, bool lob) const;
  // Begins a throw at `point` when it can be solved now: one grenade fewer. The grenade
  // decision's last step.
  bool try_throw(const eng::Vector3& point, bool lob);

  // The lift of a hop `time` seconds in, and the speed of a slide with `left` seconds to go.
  static double hop_lift(double time);
  static double slide_speed(double left);
  // The throw phase `time` seconds after the throw began.
  static GrenadeThrowState::Phase throw_phase_at(double time);

 private:
  NetRoom::Slot& _self() const { return _room.slots[static_cast<std::size_t>(_slot)]; }
  NetPawn& _pawn() const;
  const NetRoom::WeaponRow& _row() const { return _room.bot_weapon(_slot); }
  double _now() const { return _room.time; }
  double _draw(double from, double to);
  bool _chance(double p);

  // Sight and targets.
  void _look();
  void _take_target(int slot);
  void _update_mode();
  double _fight_distance() const;
  double _target_distance() const;
  eng::Vector3 _aim_point() const;

  // Movement.
  void _move_by_mode(double step);
  void _run_from_grenade(double step);
  bool _go_to(const eng::Vector3& point, double speed, double step, double arrival);
  float _ground_height(const eng::Vector3& at) const;
  double _slide_rule(double speed, double step);
  void _run_slide(double step);
  void _strafe(double step);
  void _advance_hop(double step, const eng::Vector3& moved);
  void _check_stuck(double step);
  void _check_flee(double step);
  void _clear_path();

  // Aim, fire and grenades.
  void _reload(double step);
  void _turn(double step, const eng::Vector3& moved);
  void _fire(double step);
  void _consider_grenade(double step);
  void _advance_throw(double step);
  void _clear_burst();
  eng::Vector3 _aim_direction() const;
  eng::Vector3 _flat_forward() const;

  void _write_slot();

  NetRoom& _room;
  int _slot = 0;
  int _target = -1;
  Mode _mode = Mode::ROAM;
};
