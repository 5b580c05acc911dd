/*
 * Counts a battle's shots, hits, kills, headshots and XP from signals and condenses them into a
 * Summary on request. Connections are made once, when the node becomes ready, so slots, streak and
 * ranks must be set before then. A gun's hit signals only raise a flag kept for that gun, and its
 * next fired signal turns the flag into at most one hit.
 */
#include "scripts/match_stats.h"

#include <algorithm>

#include "scripts/grenade_weapon.h"
#include "scripts/kill_streak.h"
#include "scripts/player_profile.h"
#include "scripts/rank_progress.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

MatchStats::MatchStats(std::string name) : eng::Node(std::move(name)) {}

void MatchStats::_ready() {
  if (const WeaponSlots* s = slots.get()) {
    for (eng::Node* child : s->get_children()) {
      // Grenades are sorted out first, and the continue keeps them from also being counted through
      // the gun signals below.
      if (auto* grenade = dynamic_cast<GrenadeWeapon*>(child)) {
        grenade->thrown.connect(this, [this](bool) { count_throw(); });
        grenade->exploded.connect(this,
                                  [this](const eng::Vector3&, int hits) { count_blast(hits); });
        continue;
      }
      auto* weapon = dynamic_cast<Weapon*>(child);
      if (weapon == nullptr || !weapon->is_gun()) continue;
      weapon->hit_confirmed.connect(
          this, [this, weapon](bool, bool, float, const eng::Vector3&) { _on_hit(weapon); });
      weapon->fired.connect(this, [this, weapon] { _on_fired(weapon); });
    }
  }
  if (KillStreak* s = streak.get()) {
    s->kill.connect(this, [this](Weapon*, bool headshot, int) {
      ++kills;
      if (headshot) ++headshots;
    });
  }
  if (RankProgress* r = ranks.get()) {
    r->xp_gained.connect(this, [this](int amount, std::string_view reason, std::int64_t) {
      _on_xp(amount, reason);
    });
  }
}

// The reference points into the vector, so it must be used before another gun's first event can
// add an entry and move the storage.
bool& MatchStats::_pending(const Weapon* weapon) {
  for (auto& [w, flag] : _pending_hits)
    if (w == weapon) return flag;
  return _pending_hits.emplace_back(weapon, false).second;
}

void MatchStats::_on_hit(const Weapon* weapon) { _pending(weapon) = true; }

// Three pellets that strike raise the flag three times, yet this adds one shot and one hit, then
// lowers the flag for the next shot.
void MatchStats::_on_fired(const Weapon* weapon) {
  bool& pending = _pending(weapon);
  ++shots;
  if (pending) ++hits;
  pending = false;
}

void MatchStats::_on_xp(int amount, std::string_view reason) {
  if (reason == "kill" || reason == "headshot") {
    xp_kills += amount;
  } else if (reason == "combo") {
    xp_combo += amount;
  } else {
    xp_mode += amount;
  }
}

void MatchStats::reset() {
  shots = hits = kills = headshots = 0;
  xp_kills = xp_combo = xp_mode = 0;
  // A hit flagged before the reset must not count for the first shot after it.
  _pending_hits.clear();
}

double MatchStats::get_accuracy() const {
  return shots > 0 ? static_cast<double>(hits) / shots : 0.0;
}

MatchStats::Summary MatchStats::summary(int total_kills, double seconds) const {
  Summary s;
  s.kills = std::max(total_kills, kills);
  s.headshots = headshots;
  // Divides by the larger kill count: with 10 kills from the caller, 8 of its own and 4 headshots,
  // the ratio is 0.4, not 0.5.
  s.headshot_ratio = s.kills > 0 ? static_cast<double>(headshots) / s.kills : 0.0;
  s.shots = shots;
  s.hits = hits;
  s.accuracy = get_accuracy();
  if (const KillStreak* k = streak.get()) s.best_streak = k->best_streak;
  s.seconds = seconds;
  if (const RankProgress* r = ranks.get()) {
    s.xp_gained = r->battle_xp;
    if (const PlayerProfile* p = r->profile.get()) {
      s.xp_end = p->xp;
      s.xp_start = std::max<std::int64_t>(0, p->xp - s.xp_gained);
    }
  }
  s.xp_kills = xp_kills;
  s.xp_combo = xp_combo;
  s.xp_mode = xp_mode;
  return s;
}
