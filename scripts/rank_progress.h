#pragma once
// RankProgress: the battle's experience tracker, a node of the main scene. It turns the kill
// series tracker's kills and series into awards of the rank ladder's amounts, adds every award
// to the profile, counts the XP of the battle and announces gains and rank-ups; the battle
// modes award their goals through award().
//
//   auto* ranks = main->add_child(std::make_unique<RankProgress>());
//   ranks->streak = streak;       // before it becomes ready: it subscribes then
//   ranks->profile = profile;     // the game controller's, at start-up
//   ranks->award(Ranks::XP_WAVE, "wave");
//
// Without a profile every award is ignored and nothing is emitted. Main thread only.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

class KillStreak;
class PlayerProfile;
class Weapon;

class RankProgress : public eng::Node {
 public:
  // (amount, reason, the profile's new total)
  eng::Signal<int, std::string_view, std::int64_t> xp_gained;
  eng::Signal<int> rank_up;  // the rank reached (once per award, however many were passed)
  eng::Signal<> changed;     // after every award

  eng::Weak<KillStreak> streak;
  eng::Ref<PlayerProfile> profile;
  int battle_xp = 0;  // awarded since the last reset

  explicit RankProgress(std::string name = "RankProgress");

  // Nothing without a profile or for an amount of 0 or less.
  void award(int amount, std::string_view reason);
  void reset() { battle_xp = 0; }

 protected:
  void _ready() override;

 private:
  void _on_kill(Weapon* weapon, bool headshot, int series);
  void _on_combo(int count);
};
