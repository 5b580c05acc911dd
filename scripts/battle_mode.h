#pragma once
// BattleMode: the node of the main scene that turns the enemy spawner into one of the three
// offline battle modes and keeps their goals, records, announcements and experience.
//  - endless: the spawner keeps its full count and replaces every kill; the battle ends with the
//    player's death (the kill record is the game controller's);
//  - waves: numbered waves of growing size, a break with healing after each, rising enemy
//    accuracy, a juggernaut every fifth wave; the record is the highest wave started;
//  - arms: three kills each with the rifle, the pistol, the shotgun and grenades, then a final
//    round with every weapon against the juggernaut; the record is the fastest time.
//
//   mode->enemies = spawner;  mode->player = player;  mode->slots = slots;  mode->ranks = ranks;
//   mode->juggernaut_scene = scenes.get("scenes/enemies/juggernaut");
//   slots->reset(BattleMode::start_slot(id, profile->weapon_slot));
//   mode->configure(id, profile, "tarven");
//   mode->begin();                                   // the player is deployed
//   mode->record_changed.connect(game, &Game::_queue_save);
//   mode->on_player_died();                          // nothing of the mode moves any more
//   ResultSummary r = mode->result_summary(kills, seconds);
//
// The HUD's mode panel reads the public state and listens to announced and boss_changed.
// Every collaborator is optional: without a spawner nothing spawns, without a juggernaut scene
// there is no boss, without a profile no record is read or stored. Main thread only.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/scene_registry.h"
#include "engine/core/signal.h"
#include "scripts/player_profile.h"

class Enemy;
class EnemySpawner;
class Player;
class RankProgress;
class WeaponSlots;

class BattleMode : public eng::Node {
 public:
  static constexpr std::string_view ENDLESS = PlayerProfile::MODE_ENDLESS;
  static constexpr std::string_view WAVES = PlayerProfile::MODE_WAVES;
  static constexpr std::string_view ARMS = PlayerProfile::MODE_ARMS;
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 3> TITLES{{
      {ENDLESS, "Бесконечный"},
      {WAVES, "Волны штурма"},
      {ARMS, "Гонка вооружений"},
  }};
  // The weapon slot of each arms-race stage; -1 is the final round.
  static constexpr std::array<int, 5> STAGE_SLOTS{0, 1, 2, 3, -1};
  static constexpr double REINFORCE_SPACING = 0.4;  // seconds between two reinforcements
  static constexpr double FINAL_BOSS_RETRY = 0.5;   // seconds between tries for the boss

  // ---- collaborators (set in the main scene)
  eng::Weak<EnemySpawner> enemies;
  eng::Weak<Player> player;
  eng::Weak<WeaponSlots> slots;
  eng::Weak<RankProgress> ranks;
  eng::Ref<eng::PackedScene> juggernaut_scene;

  // Волны штурма
  int wave_base = 4;             // 1..32, enemies of wave 1
  int wave_growth = 1;           // 0..8, added per further wave
  int max_alive = 8;             // 1..32, living wave enemies at most
  double reinforce_delay = 1.5;  // seconds after a wave start and after each kill
  float accuracy_step = 0.1f;
  float accuracy_max = 2.2f;
  double break_time = 5.0;  // seconds
  float break_heal = 35.0f;
  int boss_every = 5;  // 0..20; 0: never
  float boss_health = 2000.0f;
  float boss_health_growth = 0.4f;
  // Гонка вооружений
  int kills_per_stage = 3;  // 1..20
  float final_boss_health = 1200.0f;

  // ---- public state
  std::string mode{ENDLESS};
  bool running = false;
  bool finished = false;  // the arms race was won
  double elapsed = 0.0;   // seconds of battle, counted while running, alive and not paused
  int wave = 0;
  int wave_size = 0;
  int wave_spawned = 0;
  bool in_break = false;
  double break_left = 0.0;
  int stage = 0;  // 0..4
  int stage_kills = 0;
  eng::Weak<Enemy> boss;
  int record_wave_at_start = 0;
  double record_time_at_start = 0.0;
  double finish_time = 0.0;

  // ---- signals, in declaration order
  eng::Signal<> changed;
  // (kind, kicker, title, subtitle, hold seconds)
  eng::Signal<std::string_view, std::string_view, std::string_view, std::string_view, double>
      announced;
  eng::Signal<Enemy*> boss_changed;
  eng::Signal<double, bool> won;  // (seconds, stored as the record)
  eng::Signal<> record_changed;

  struct PauseSummary {
    std::string caption, value, record;
    bool highlight = false;
  };
  struct ResultSummary {
    std::string kicker, title;
    bool victory = false;
    bool highlight = false;
    std::string footer;
    // The waves and the arms race only.
    std::optional<std::string> caption, value, record;
  };

  explicit BattleMode(std::string name = "BattleMode");
  ~BattleMode() override;

  void configure(std::string_view mode_id, eng::Ref<PlayerProfile> profile,
                 std::string_view arena_key);
  void begin();
  void end();
  void on_player_died();
  bool is_boss_wave(int n) const;
  int remaining() const;
  const eng::Ref<PlayerProfile>& get_profile() const { return _profile; }
  const std::string& get_arena_key() const { return _arena_key; }

  int stage_count() const { return static_cast<int>(STAGE_SLOTS.size()); }
  bool is_final_stage() const { return mode == ARMS && stage >= stage_count() - 1; }
  std::string stage_weapon_name() const;
  static int start_slot(std::string_view mode_id, int preferred);
  // "%02d:%02d.%d": minutes, seconds and the tenth; every value gives a well-formed text.
  static std::string format_race_time(double seconds);
  // Empty in the endless mode.
  std::optional<PauseSummary> pause_summary(int kills) const;
  ResultSummary result_summary(int kills, double survived_seconds) const;

  // ---- for tests
  float get_wave_accuracy() const { return _wave_accuracy; }
  bool is_boss_pending() const { return _boss_pending; }
  double get_reinforce_countdown() const { return _reinforce; }

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  void _announce(std::string_view kind, std::string_view kicker, std::string_view title,
                 std::string_view subtitle, double hold, std::string_view sound);
  void _award(int amount, std::string_view reason);
  void _set_boss(Enemy* enemy);
  float _boss_health_now() const;
  void _set_arms_rules(bool on);
  void _top_up_grenades();
  std::string _stage_name(int index) const;

  void _on_started();
  void _on_enemy_spawned(Enemy* enemy);
  void _on_enemy_died(Enemy* enemy);
  void _start_wave(int n);
  bool _spawn_step();
  void _update_waves(double delta);
  void _wave_cleared();
  void _advance_stage();
  void _start_final_round();
  void _try_final_boss();
  void _victory();

  eng::Ref<PlayerProfile> _profile;
  std::string _arena_key;
  float _wave_accuracy = 1.0f;
  bool _boss_pending = false;
  double _reinforce = 0.0;
  double _boss_retry = 0.0;
};
