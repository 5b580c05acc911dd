/*
 * Turns confirmed kills into a timed series. Weapon signals and outside callers both end in
 * register_kill, which measures the gap on a clock that _process advances by frame time. _process
 * also closes a series whose window has run out, with the same tolerance, so the two agree on when
 * a kill is too late.
 */
#include "scripts/kill_streak.h"

#include <algorithm>

#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

namespace {

// The clock sums frame times, so a window that has passed may be short of it by rounding.
constexpr double CLOCK_TOLERANCE = 1e-9;

}  // namespace

KillStreak::KillStreak(std::string name) : eng::Node(std::move(name)) {}

void KillStreak::_ready() {
  const WeaponSlots* s = slots.get();
  if (s == nullptr) return;
  for (eng::Node* child : s->get_children()) {
    auto* weapon = dynamic_cast<Weapon*>(child);
    if (weapon == nullptr) continue;
    weapon->hit_confirmed.connect(
        this, [this, weapon](bool killed, bool headshot, float, const eng::Vector3&) {
          if (killed) register_kill(weapon, headshot);
        });
  }
}

void KillStreak::register_kill(Weapon* weapon, bool headshot) {
  if (streak > 0 && _clock - _last_kill + CLOCK_TOLERANCE < window) {
    ++streak;
  } else {
    streak = 1;
  }
  _last_kill = _clock;
  best_streak = std::max(best_streak, streak);
  // A handler of kill may call reset and clear streak, so the length is kept aside for combo.
  const int length = streak;
  kill.emit(weapon, headshot, length);
  if (length >= 2) combo.emit(length);
}

void KillStreak::_process(double delta) {
  _clock += delta;
  if (streak > 0 && get_time_left() <= CLOCK_TOLERANCE) {
    const int ended = streak;
    // Cleared before the signal, so a handler already sees no series and may start a new one.
    streak = 0;
    streak_ended.emit(ended);
  }
}

void KillStreak::reset() {
  const int ended = streak;
  streak = 0;
  best_streak = 0;
  _last_kill = -std::numeric_limits<double>::infinity();
  if (ended > 0) streak_ended.emit(ended);
}

double KillStreak::get_time_left() const {
  if (streak <= 0) return 0.0;
  // With window 4.0 and 1.5 seconds since the last kill this gives 2.5, a fraction of 0.625.
  const double left = window - (_clock - _last_kill);
  return left > CLOCK_TOLERANCE ? left : 0.0;
}

double KillStreak::get_time_fraction() const {
  if (window <= 0.0) return 0.0;
  return get_time_left() / window;
}

std::string_view KillStreak::title_for(int count) {
  if (count < 2) return TITLES[0];
  return TITLES[static_cast<std::size_t>(std::min(count, 4))];
}
