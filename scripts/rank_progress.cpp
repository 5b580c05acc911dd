/*
 * Kill and combo signals become fixed amounts that meet in award(), which updates the profile and
 * the battle's total.
 */
#include "scripts/rank_progress.h"

#include "scripts/kill_streak.h"
#include "scripts/player_profile.h"
#include "scripts/ranks.h"

RankProgress::RankProgress(std::string name) : eng::Node(std::move(name)) {}

void RankProgress::_ready() {
  // Without a streak nothing is subscribed, but direct calls to award() still work.
  KillStreak* s = streak.get();
  if (s == nullptr) return;
  s->kill.connect(this, &RankProgress::_on_kill);
  s->combo.connect(this, &RankProgress::_on_combo);
}

void RankProgress::_on_kill(Weapon*, bool headshot, int) {
  if (headshot) {
    award(Ranks::XP_HEADSHOT, "headshot");
  } else {
    award(Ranks::XP_KILL, "kill");
  }
}

void RankProgress::_on_combo(int) { award(Ranks::XP_COMBO, "combo"); }

void RankProgress::award(int amount, std::string_view reason) {
  PlayerProfile* p = profile.get();
  if (p == nullptr || amount <= 0) return;
  // The totals change before the signals, so listeners already see this award included.
  const int gained = p->add_xp(amount);
  battle_xp += amount;
  xp_gained.emit(amount, reason, p->xp);
  if (gained > 0) rank_up.emit(p->get_rank());
  changed.emit();
}
