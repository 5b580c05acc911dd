#pragma once
// KillStreak: the battle's kill series, a node of the main scene. It hears every confirmed kill
// of the player's weapons (their hit_confirmed with killed true) and the network match's kills
// (register_kill), emits `kill` for each and, when a kill comes within `window` seconds of the
// previous one, grows the series: from the second kill on each one also emits `combo` with the
// series length. A series ends by timeout (the whole window passed without a kill) or by reset,
// with `streak_ended`. Its clock runs with the scene, so a pause freezes the window.
//
//   auto* streak = main->add_child(std::make_unique<KillStreak>());
//   streak->slots = player->weapons;          // before it becomes ready: it subscribes then
//   streak->combo.connect(audio, &GameAudio::on_combo);
//   KillStreak::title_for(3);                 // "Тройное убийство"
//
// Main thread only.

#include <array>
#include <limits>
#include <string>
#include <string_view>

#include "engine/core/node.h"
#include "engine/core/object.h"
#include "engine/core/signal.h"

class Weapon;
class WeaponSlots;

class KillStreak : public eng::Node {
 public:
  // Indexed by the series length; the last one for 4 and more.
  static constexpr std::array<std::string_view, 5> TITLES{"", "", "Двойное убийство",
                                                          "Тройное убийство", "Безумие"};

  eng::Signal<Weapon*, bool, int> kill;  // (weapon, headshot, series length after it)
  eng::Signal<int> combo;                // a kill made the series this long (2 or more)
  eng::Signal<int> streak_ended;         // a series of this length ended

  eng::Weak<WeaponSlots> slots;
  double window = 4.0;  // seconds from one kill to the next within a series, 0.5..10

  int streak = 0;       // the running series' length, 0 when none
  int best_streak = 0;  // the longest series since the last reset

  explicit KillStreak(std::string name = "KillStreak");

  void register_kill(Weapon* weapon, bool headshot);
  void reset();
  // Seconds of the series window left, 0 without a series.
  double get_time_left() const;
  // The time left as a share of the window, 0 when the window is 0 or less.
  double get_time_fraction() const;
  // "" below 2, else the title of the series (4 and more: the last).
  static std::string_view title_for(int count);

 protected:
  void _ready() override;
  void _process(double delta) override;

 private:
  double _clock = 0.0;
  double _last_kill = -std::numeric_limits<double>::infinity();
};
