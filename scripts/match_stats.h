#pragma once
// MatchStats: the battle's statistics, a node of the main scene: shots, hits, kills,
// headshots and the battle's XP by source, and the summary the result screen shows. A gun's
// shot counts as one hit however many targets or pellets it struck (its hit_confirmed come
// before its fired); a grenade counts one shot when thrown and one hit when its blast struck
// anything.
//
//   auto* stats = main->add_child(std::make_unique<MatchStats>());
//   stats->slots = player->weapons;  stats->streak = streak;  stats->ranks = ranks;
//   MatchStats::Summary s = stats->summary(mode_kills, battle_seconds);
//
// It subscribes when it becomes ready: the guns' hit_confirmed and fired, the grenade weapon's
// thrown and exploded (to count_throw and count_blast), the series tracker's kill and the rank
// tracker's xp_gained (each collaborator optional). Main thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/node.h"
#include "engine/core/object.h"

class KillStreak;
class RankProgress;
class Weapon;
class WeaponSlots;

class MatchStats : public eng::Node {
 public:
  // What the result screen reads, in this order.
  struct Summary {
    int kills = 0;  // the larger of the caller's count and the tracker's own
    int headshots = 0;
    double headshot_ratio = 0.0;  // headshots / kills, 0 without kills
    int shots = 0;
    int hits = 0;
    double accuracy = 0.0;  // hits / shots, 0 without shots
    int best_streak = 0;
    double seconds = 0.0;
    std::int64_t xp_gained = 0;
    std::int64_t xp_start = 0;  // the profile's XP now minus xp_gained, at least 0
    std::int64_t xp_end = 0;    // the profile's XP now
    int xp_kills = 0;           // "kill" and "headshot"
    int xp_combo = 0;           // "combo"
    int xp_mode = 0;            // every other reason
  };

  eng::Weak<WeaponSlots> slots;
  eng::Weak<KillStreak> streak;
  eng::Weak<RankProgress> ranks;

  int shots = 0;
  int hits = 0;
  int kills = 0;
  int headshots = 0;
  int xp_kills = 0;
  int xp_combo = 0;
  int xp_mode = 0;

  explicit MatchStats(std::string name = "MatchStats");

  void reset();
  double get_accuracy() const;
  Summary summary(int total_kills, double seconds) const;

  // A grenade thrown (one shot) and a blast that struck `hits` targets (one hit when any).
  void count_throw() { ++shots; }
  void count_blast(int struck) {
    if (struck > 0) ++hits;
  }

 protected:
  void _ready() override;

 private:
  void _on_hit(const Weapon* weapon);
  void _on_fired(const Weapon* weapon);
  void _on_xp(int amount, std::string_view reason);
  bool& _pending(const Weapon* weapon);

  std::vector<std::pair<const Weapon*, bool>> _pending_hits;
};
