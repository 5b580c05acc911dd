#pragma once
// EnemySpawner: the 3D node of the main scene that owns the offline enemies. It creates robots
// or mercenaries at the active arena's markers, one enemy per marker at a time (a corpse keeps
// its marker until it is freed), counts the battle's kills, replaces killed enemies after a
// delay, moves stranded enemies to a marker from which the player can be reached, and on
// stopping clears every enemy with the flying bolts, tracers, grenades and explosions. Every
// enemy it creates is its direct child. It knows nothing of battle modes: the battle mode turns
// respawning off and spawns its own enemies through spawn_enemy.
//
//   spawner->set_spawn_points(arena->get_enemy_spawn_points());
//   spawner->enemy_sight_range = arena->enemy_sight_range;
//   spawner->set_enemy_kind("robots");
//   spawner->restart();                      // waits for the navigation mesh, then spawns
//   spawner->enemy_died.connect(loot, &LootSpawner::_on_enemy_died);
//   spawner->stop(0.6f, /*keep_corpses=*/true);   // after a victory
//
// Every wait (the start's, each replacement) remembers the generation number and gives up
// when a stop raised it, so no enemy of an ended battle appears in the next. Main thread only.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/scene_registry.h"
#include "engine/core/signal.h"
#include "engine/core/task.h"
#include "scripts/enemy_relocator.h"

class Enemy;

class EnemySpawner : public eng::Node3D, public EnemyRelocator {
 public:
  static constexpr std::string_view MERCS = "mercs";
  static constexpr std::string_view ROBOTS = "robots";
  static constexpr float RELOCATE_VANISH_TIME = 0.5f;  // seconds
  static constexpr float REACH_TOLERANCE = 1.5f;       // metres between a path's end and the goal

  eng::Ref<eng::PackedScene> enemy_scene;      // the robot; the fallback of every kind
  eng::Ref<eng::PackedScene> mercenary_scene;  // the mercenary
  eng::Weak<eng::Node3D> player;               // every enemy's target; steers the markers
  int enemy_count = 6;                         // 1..64, a start without a count
  float respawn_delay = 3.0f;                  // seconds
  float min_player_distance = 12.0f;           // metres; farther markers are preferred
  std::uint32_t floor_mask = 1;
  bool auto_start = true;
  float nav_wait_limit = 10.0f;  // seconds

  // ---- public state
  float enemy_sight_range = 0.0f;  // positive: every new enemy's AI sees this far
  std::string enemy_kind{MERCS};
  int kills = 0;
  bool is_running = false;
  bool respawn_enabled = true;

  // ---- signals, in declaration order
  eng::Signal<int> kills_changed;
  eng::Signal<Enemy*> enemy_died;  // after kills_changed
  eng::Signal<> stopped;
  eng::Signal<> started;              // after the start's enemies were created
  eng::Signal<Enemy*> enemy_spawned;  // before the enemy enters the scene

  explicit EnemySpawner(std::string name = "EnemySpawner");
  ~EnemySpawner() override;

  const eng::Ref<eng::PackedScene>& get_enemy_scene() const;
  void set_enemy_kind(std::string_view kind) { enemy_kind = kind; }
  // Stops first when running (no vanish, no corpses kept); does not start again.
  void set_spawn_points(const std::vector<eng::Node3D*>& points);
  // The battle's first enemies: `count` (-1: enemy_count), one per marker at most.
  void start(int count = -1);
  void stop(float vanish_time = 0.0f, bool keep_corpses = false);
  void restart(int count = -1);
  void reset_kills();
  int alive_count() const;
  // A new enemy of `scene` (null: the current kind's) at a free marker, from which the player
  // can be reached when asked and possible; null when no marker is free or no scene is known.
  Enemy* spawn_enemy(bool reachable_only = false, eng::Ref<eng::PackedScene> scene = nullptr);
  // Replaces a stranded living enemy by a new one at a marker from which the player can be
  // reached, taking the enemy's own marker when no other is free; the enemy vanishes once its
  // replacement exists.
  void relocate(Enemy* enemy) override;

  // ---- for tests
  std::size_t get_spawn_point_count() const { return _markers.size(); }
  // The enemy holding marker `index`, or null.
  Enemy* get_occupant(int index) const;
  int get_last_death_marker() const { return _last_death; }
  int get_generation() const { return _generation; }
  eng::RandomNumberGenerator& get_random() { return _rng; }
  // Whether the player can walk to him from `point` on the navigation map.
  bool player_reachable_from(const eng::Vector3& point) const;

 protected:
  void _ready() override;

 private:
  struct Occupant {
    eng::Weak<Enemy> enemy;
    eng::Ref<eng::PackedScene> scene;
  };

  int _choose_marker(bool reachable_only);
  eng::Task<> _start_when_ready(int count, int generation);
  eng::Task<> _replace_later(int generation);
  void _on_enemy_died(Enemy* enemy);
  void _release(int marker, const Enemy* enemy);

  std::vector<eng::Weak<eng::Node3D>> _markers;
  std::map<int, Occupant> _occupied;
  int _last_death = -1;
  int _generation = 0;
  eng::RandomNumberGenerator _rng;
};
