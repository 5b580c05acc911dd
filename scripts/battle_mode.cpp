/*
 * Drives the wave assault and the arms race from two inputs: signals of the enemy spawner and the
 * time passed to _process. A battle runs through configure, which resets state and snapshots the
 * records, then begin, which restarts the spawner; in the wave mode its started signal opens wave
 * 1. Enemy deaths then advance arms-race stages directly, while waves are refilled and closed from
 * the frame update. Both modes share _boss_pending, which stays set until a juggernaut has really
 * been spawned, and running and finished, which gate progress. Results are judged against the
 * records taken at configure, since the profile may be updated during the battle.
 */
#include "scripts/battle_mode.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/math.h"
#include "engine/core/text.h"
#include "scripts/audio/game_audio.h"
#include "scripts/enemy.h"
#include "scripts/enemy_ai.h"
#include "scripts/enemy_spawner.h"
#include "scripts/mercenary_ai.h"
#include "scripts/player.h"
#include "scripts/rank_progress.h"
#include "scripts/ranks.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

namespace {

std::string_view title_of(std::string_view mode) {
  for (const auto& [id, title] : BattleMode::TITLES)
    if (id == mode) return title;
  // An id missing from the table falls back to the first title, the endless one.
  return BattleMode::TITLES[0].second;
}

// The grenade weapon is the weapon that has a throw state.
Weapon* as_grenade(SlotWeapon* weapon) {
  // The cast gives null both for an empty slot and for another kind of slot weapon, so callers may
  // pass either.
  auto* w = dynamic_cast<Weapon*>(weapon);
  return w && w->get_throw_state() ? w : nullptr;
}

}  // namespace

BattleMode::BattleMode(std::string name) : eng::Node(std::move(name)) {}

BattleMode::~BattleMode() = default;

void BattleMode::_ready() {
  // The spawner has to be assigned before this runs: the connections are made here, and without
  // them no wave starts and no kill counts.
  EnemySpawner* spawner = enemies.get();
  if (!spawner) return;
  spawner->started.connect(this, &BattleMode::_on_started);
  spawner->enemy_spawned.connect(this, &BattleMode::_on_enemy_spawned);
  spawner->enemy_died.connect(this, &BattleMode::_on_enemy_died);
  spawner->kills_changed.connect(this, [this](int) { changed.emit(); });
}

// ---- the frame of every mode

void BattleMode::configure(std::string_view mode_id, eng::Ref<PlayerProfile> profile,
                           std::string_view arena_key) {
  const auto& modes = PlayerProfile::BATTLE_MODES;
  // An unknown id becomes the endless mode, so the later comparisons with WAVES and ARMS need no
  // error case.
  mode = std::find(modes.begin(), modes.end(), mode_id) != modes.end() ? mode_id : ENDLESS;
  _profile = std::move(profile);
  _arena_key = arena_key;
  running = finished = false;
  elapsed = finish_time = 0.0;
  wave = wave_size = wave_spawned = 0;
  in_break = false;
  break_left = 0.0;
  stage = stage_kills = 0;
  _wave_accuracy = 1.0f;
  _boss_pending = false;
  _reinforce = 0.0;
  _boss_retry = 0.0;
  _set_boss(nullptr);
  // Snapshot before the battle starts: _start_wave and _victory submit new records to the same
  // profile, and the summaries need the old values to tell a new record from a repeated one.
  record_wave_at_start = _profile ? _profile->get_best_wave(_arena_key) : 0;
  record_time_at_start = _profile ? _profile->get_best_arms_time(_arena_key) : 0.0;
  // In the wave mode _spawn_step decides when an enemy appears; automatic replacement of kills
  // would keep a wave from ever emptying.
  if (EnemySpawner* spawner = enemies.get()) spawner->respawn_enabled = mode != WAVES;
  // Called for the other modes too, so a weapon lock and infinite reserve left from an earlier
  // arms race are lifted.
  _set_arms_rules(mode == ARMS);
  changed.emit();
}

void BattleMode::begin() {
  // Must precede restart: _on_started ignores the signal while running is false, and wave 1 would
  // not begin.
  running = true;
  EnemySpawner* spawner = enemies.get();
  if (!spawner) return;
  spawner->restart(mode == WAVES ? 0 : -1);
  if (mode == ARMS)
    _announce("stage", "ГОНКА ВООРУЖЕНИЙ", eng::sprintf("ЭТАП 1 ИЗ %d", stage_count()),
              eng::to_upper(stage_weapon_name()), 2.0, "stage_up");
  changed.emit();
}

// Leaves wave, stage and finished as they are, so result_summary still works afterwards.
void BattleMode::end() {
  running = false;
  in_break = false;
  _set_boss(nullptr);
  _set_arms_rules(false);
}

void BattleMode::on_player_died() { running = false; }

bool BattleMode::is_boss_wave(int n) const {
  // The first test also keeps a zero boss_every out of the modulo. With 5, the boss waves are 5,
  // 10, 15 and so on.
  return boss_every > 0 && n > 0 && n % boss_every == 0;
}

int BattleMode::remaining() const {
  const EnemySpawner* spawner = enemies.get();
  if (mode != WAVES || !spawner) return 0;
  // Enemies still to come plus those alive: size 12, 8 spawned and 6 alive give 4 + 6 = 10.
  return std::max(wave_size - wave_spawned, 0) + spawner->alive_count();
}

void BattleMode::_process(double delta) {
  if (!running || finished) return;
  // A dead player stops the clock and the spawning even before running is cleared.
  if (const Player* p = player.get(); p && p->is_dead) return;
  elapsed += delta;
  if (mode == WAVES) {
    _update_waves(delta);
  } else if (mode == ARMS && _boss_pending) {
    _boss_retry -= delta;
    if (_boss_retry <= 0.0) {
      _boss_retry = FINAL_BOSS_RETRY;
      _try_final_boss();
    }
  }
}

void BattleMode::_announce(std::string_view kind, std::string_view kicker, std::string_view title,
                           std::string_view subtitle, double hold, std::string_view sound) {
  // The texts are views, often into temporaries of the caller, so a listener that keeps them after
  // the signal must copy them.
  announced.emit(kind, kicker, title, subtitle, hold);
  GameAudio::play_ui(sound);
}

void BattleMode::_award(int amount, std::string_view reason) {
  if (RankProgress* r = ranks.get()) r->award(amount, reason);
}

void BattleMode::_set_boss(Enemy* enemy) {
  // Setting the same boss again emits nothing, so configure and end can clear it freely.
  if (boss.get() == enemy) return;
  boss = enemy;
  boss_changed.emit(enemy);
}

float BattleMode::_boss_health_now() const {
  if (mode == WAVES && boss_every > 0) {
    // Counts boss waves from 1. With the defaults, wave 5 gives 2000 and wave 10 gives 2000 * 1.4
    // = 2800.
    const int index = std::max(wave / boss_every, 1);
    return boss_health * (1.0f + boss_health_growth * static_cast<float>(index - 1));
  }
  return final_boss_health;
}

// A new enemy, before it enters the scene.
void BattleMode::_on_enemy_spawned(Enemy* enemy) {
  eng::Node* brain = enemy->get_node("AI");
  const auto* merc = dynamic_cast<const MercenaryAI*>(brain);
  // The boss is recognised by the flag on its AI node, not by who asked for the spawn, so waves
  // and the final round share this path.
  const bool is_boss = merc && merc->juggernaut;
  // A boss gets half of the wave's accuracy bonus: at wave 5 the factor is 1.4 for the escort and
  // 1.2 for the juggernaut.
  if (mode == WAVES)
    if (auto* ai = dynamic_cast<EnemyAI*>(brain))
      ai->accuracy = 1.0f + (_wave_accuracy - 1.0f) * (is_boss ? 0.5f : 1.0f);
  if (!is_boss) return;
  enemy->max_health = enemy->health = _boss_health_now();
  _set_boss(enemy);
}

void BattleMode::_on_enemy_died(Enemy* enemy) {
  if (!running || finished) return;
  // Compared while boss still refers to the enemy.
  const bool was_boss = enemy && enemy == boss.get();
  if (mode == WAVES) {
    // A kill can postpone the next reinforcement but not bring it forward, because the longer wait
    // wins.
    _reinforce = std::max(_reinforce, reinforce_delay);
    if (was_boss) {
      _award(Ranks::XP_BOSS, "boss");
      _announce("boss_down", "БОСС ПОВЕРЖЕН", "ДЖАГГЕРНАУТ УНИЧТОЖЕН", "Добейте эскорт", 2.0,
                "stage_up");
    }
    changed.emit();
  } else if (mode == ARMS) {
    // Killing the juggernaut wins at once, whoever else is alive. The early return avoids a second
    // changed signal, as _victory emits its own.
    if (was_boss) {
      _award(Ranks::XP_BOSS, "boss");
      _victory();
      return;
    }
    // The final stage is tested first, so kills there are not counted and stage cannot run past
    // the end of STAGE_SLOTS.
    if (!is_final_stage() && ++stage_kills >= kills_per_stage) _advance_stage();
    changed.emit();
  }
}

// ---- waves

void BattleMode::_on_started() {
  // Requiring wave 0 keeps a repeated start signal from throwing a running battle back to wave 1.
  if (running && mode == WAVES && wave == 0) _start_wave(1);
}

void BattleMode::_start_wave(int n) {
  wave = n;
  in_break = false;
  break_left = 0.0;
  const int count = wave_base + wave_growth * (n - 1);
  // Without a juggernaut scene a boss wave turns into an ordinary one, with the full count.
  const bool boss_wave = is_boss_wave(n) && juggernaut_scene;
  // The boss stands in for the base group and only the growth remains as escort: wave 5 has count
  // 4 + 4 = 8, so its size is 1 + 4 = 5.
  wave_size = boss_wave ? 1 + std::max(count - wave_base, 0) : count;
  wave_spawned = 0;
  _boss_pending = boss_wave;
  _wave_accuracy = std::min(1.0f + accuracy_step * static_cast<float>(n - 1), accuracy_max);
  // Submitted at the start, so a wave counts as reached even if the player dies in it.
  if (_profile && _profile->submit_wave(_arena_key, n)) record_changed.emit();
  const std::string title = eng::sprintf("ВОЛНА %d", n);
  if (boss_wave)
    _announce("boss_wave", "ВОЛНЫ ШТУРМА  ·  ВОЛНА БОССА", title, "Идёт Джаггернаут!", 2.6,
              "boss_alarm");
  else
    _announce("wave", "ВОЛНЫ ШТУРМА", title, eng::sprintf("Противников: %d", wave_size), 2.0,
              "wave_start");
  // The first group is capped by max_alive and stops at the first failed spawn; _update_waves
  // brings the rest later.
  for (int i = 0, n_now = std::min(wave_size, max_alive); i < n_now; ++i)
    if (!_spawn_step()) break;
  _reinforce = reinforce_delay;
  changed.emit();
}

bool BattleMode::_spawn_step() {
  EnemySpawner* spawner = enemies.get();
  if (!spawner) return false;
  // While the boss is pending each attempt is for the boss, so it arrives before its escort.
  const Enemy* made = _boss_pending
                          ? spawner->spawn_enemy(/*reachable_only=*/true, juggernaut_scene)
                          : spawner->spawn_enemy();
  // A failed spawn changes no counter, and the same enemy is tried again later.
  if (!made) return false;
  _boss_pending = false;
  ++wave_spawned;
  return true;
}

void BattleMode::_update_waves(double delta) {
  if (in_break) {
    // The countdown is shown in whole seconds, so listeners are told only when the rounded-up
    // value changes. Going from 3.1 to 2.9 turns 4 into 3 and plays the first beep; reaching zero
    // plays none.
    const double shown = std::ceil(break_left);
    break_left -= delta;
    const double now = std::ceil(break_left);
    if (now != shown) {
      changed.emit();
      if (break_left > 0.0 && now <= 3.0) GameAudio::play_ui("countdown");
    }
    if (break_left <= 0.0) _start_wave(wave + 1);
    return;
  }
  EnemySpawner* spawner = enemies.get();
  if (wave == 0 || !spawner) return;
  _reinforce -= delta;
  if (wave_spawned < wave_size && _reinforce <= 0.0) {
    // Reset even when the field is full or the spawn fails, so attempts are spaced evenly instead
    // of being repeated each frame.
    _reinforce = REINFORCE_SPACING;
    if (spawner->alive_count() < max_alive && _spawn_step()) changed.emit();
  }
  // An empty field alone is not enough: the player may have killed everyone while reinforcements
  // are still due.
  if (wave_spawned >= wave_size && spawner->alive_count() == 0) _wave_cleared();
}

void BattleMode::_wave_cleared() {
  in_break = true;
  break_left = break_time;
  float gained = 0.0f;
  if (Player* p = player.get()) gained = p->heal(break_heal);
  _award(Ranks::XP_WAVE, "wave");
  // Below half a point the rounded gain would read "+0", so the text says health is full instead.
  const std::string subtitle =
      gained >= 0.5f ? eng::sprintf("+%d здоровья", eng::to_int(gained, eng::Rounding::NEAREST))
                     : std::string("Здоровье полное");
  _announce("wave_clear", eng::sprintf("ВОЛНА %d", wave), "ВОЛНА ПРОЙДЕНА", subtitle, break_time,
            "wave_clear");
  changed.emit();
}

// ---- arms race

std::string BattleMode::_stage_name(int index) const {
  // The clamp keeps any index inside the table; a negative slot marks the final round and must not
  // index the weapons.
  const int slot = STAGE_SLOTS[std::size_t(std::clamp(index, 0, stage_count() - 1))];
  if (slot < 0) return "Финальный раунд";
  const WeaponSlots* s = slots.get();
  if (!s || slot >= static_cast<int>(s->weapons.size())) return {};
  const auto* weapon = dynamic_cast<const Weapon*>(s->weapons[std::size_t(slot)]);
  return weapon ? weapon->weapon_name : std::string();
}

std::string BattleMode::stage_weapon_name() const { return _stage_name(stage); }

int BattleMode::start_slot(std::string_view mode_id, int preferred) {
  return mode_id == ARMS ? STAGE_SLOTS[0] : preferred;
}

// Turning the rules off removes the lock and the infinite reserve but leaves the grenade count as
// it is.
void BattleMode::_set_arms_rules(bool on) {
  WeaponSlots* s = slots.get();
  if (!s) return;
  s->manual_locked = on;
  for (SlotWeapon* weapon : s->weapons)
    if (auto* w = dynamic_cast<Weapon*>(weapon)) w->infinite_reserve = on;
  if (on) _top_up_grenades();
}

void BattleMode::_top_up_grenades() {
  WeaponSlots* s = slots.get();
  if (!s) return;
  for (SlotWeapon* weapon : s->weapons)
    if (Weapon* grenade = as_grenade(weapon); grenade && grenade->reserve < grenade->reserve_max) {
      // Grenades are refilled by hand at each stage, and listeners hear of it only when the number
      // really changed.
      grenade->reserve = grenade->reserve_max;
      grenade->reserve_changed.emit(grenade->reserve);
    }
}

void BattleMode::_advance_stage() {
  ++stage;
  stage_kills = 0;
  _award(Ranks::XP_STAGE, "stage");
  // The final round is handled before force_select because its slot is -1. With five stages,
  // finishing stage index 3 leads here.
  if (is_final_stage()) {
    _start_final_round();
    return;
  }
  _top_up_grenades();
  if (WeaponSlots* s = slots.get()) s->force_select(STAGE_SLOTS[std::size_t(stage)]);
  _announce("stage", "ГОНКА ВООРУЖЕНИЙ", eng::sprintf("ЭТАП %d ИЗ %d", stage + 1, stage_count()),
            eng::to_upper(stage_weapon_name()), 1.8, "stage_up");
}

void BattleMode::_start_final_round() {
  if (WeaponSlots* s = slots.get()) {
    s->manual_locked = false;  // the reserve stays infinite
    for (SlotWeapon* weapon : s->weapons) weapon->restock();
  }
  _top_up_grenades();
  if (WeaponSlots* s = slots.get()) s->force_select(0);
  _boss_pending = true;
  // Zero makes _process try again on the next frame if the attempt below fails; after that
  // FINAL_BOSS_RETRY applies.
  _boss_retry = 0.0;
  _try_final_boss();
  _announce("final", eng::sprintf("ЭТАП %d ИЗ %d", stage_count(), stage_count()), "ФИНАЛЬНЫЙ РАУНД",
            "Убейте Джаггернаута  ·  всё оружие снова ваше", 2.8, "boss_alarm");
}

void BattleMode::_try_final_boss() {
  EnemySpawner* spawner = enemies.get();
  if (!_boss_pending || !spawner || !juggernaut_scene) return;
  // The flag is cleared only on success; the boss itself is registered by _on_enemy_spawned.
  if (spawner->spawn_enemy(/*reachable_only=*/true, juggernaut_scene)) _boss_pending = false;
}

void BattleMode::_victory() {
  // Set before any signal goes out, so later enemy deaths are ignored and listeners already see a
  // won race.
  finished = true;
  running = false;
  finish_time = elapsed;
  const bool stored = _profile && _profile->submit_arms_time(_arena_key, finish_time);
  if (stored) record_changed.emit();
  _award(Ranks::XP_VICTORY, "victory");
  std::string subtitle = "Время  " + format_race_time(finish_time);
  if (stored) subtitle += "  ·  Новый рекорд!";
  _announce("victory", "ГОНКА ВООРУЖЕНИЙ ПРОЙДЕНА", "ПОБЕДА!", subtitle, 3.0, "victory");
  changed.emit();
  won.emit(finish_time, stored);
}

// ---- texts and summaries

std::string BattleMode::format_race_time(double seconds) {
  // Records come from the profile file, which keeps any positive value: convert safely.
  const int tenths = std::max(eng::to_int(seconds * 10.0, eng::Rounding::NEAREST), 0);
  // Works in whole tenths so that rounding carries into seconds and minutes: 75.43 s is 754
  // tenths, shown as 01:15.4.
  return eng::sprintf("%02d:%02d.%d", tenths / 600, tenths % 600 / 10, tenths % 10);
}

std::optional<BattleMode::PauseSummary> BattleMode::pause_summary(int kills) const {
  if (mode == WAVES) {
    const bool beaten = wave > record_wave_at_start;
    // Read afresh from the profile, while beaten uses the value from the start of the battle.
    const int best = _profile ? _profile->get_best_wave(_arena_key) : 0;
    return PauseSummary{
        .caption = eng::sprintf("ВОЛНА  ·  УБИЙСТВ %d", kills),
        .value = std::to_string(std::max(wave, 1)),
        .record = beaten ? std::string("Новый рекорд!") : eng::sprintf("Рекорд: волна %d", best),
        .highlight = beaten};
  }
  if (mode == ARMS)
    return PauseSummary{
        .caption = eng::sprintf("ЭТАП %d ИЗ %d  ·  %s", stage + 1, stage_count(),
                                eng::to_upper(stage_weapon_name())),
        .value = format_race_time(elapsed),
        .record = record_time_at_start > 0.0
                      ? eng::sprintf("Лучшее время: %s", format_race_time(record_time_at_start))
                      : std::string("Лучшего времени пока нет"),
        .highlight = false};
  return std::nullopt;
}

BattleMode::ResultSummary BattleMode::result_summary(int /*kills*/,
                                                     double /*survived_seconds*/) const {
  ResultSummary r;
  r.kicker = "БОЙ ОКОНЧЕН  ·  " + eng::to_upper(title_of(mode));
  r.title = "ВЫ ПОГИБЛИ";
  if (mode == WAVES) {
    // A battle that ends before the first wave opens still reports wave 1.
    const int reached = std::max(wave, 1);
    const int record = record_wave_at_start;
    r.caption = "ДОШЛИ ДО ВОЛНЫ";
    r.value = std::to_string(reached);
    // A record of 7 with wave 5 reached reports 2 short; an equal wave counts as a repeat and is
    // not highlighted.
    if (reached > record) {
      r.record = record > 0 ? eng::sprintf("Новый рекорд!  Прежний — волна %d", record)
                            : std::string("Новый рекорд!");
      r.highlight = true;
    } else if (reached == record) {
      r.record = eng::sprintf("Повторён рекорд — волна %d", reached);
    } else {
      r.record = eng::sprintf("Рекорд: волна %d  ·  не хватило %d", record, record - reached);
    }
  } else if (mode == ARMS) {
    const double record = record_time_at_start;
    if (finished) {
      r.kicker = "ГОНКА ВООРУЖЕНИЙ ПРОЙДЕНА";
      r.title = "ПОБЕДА!";
      r.victory = true;
      r.footer = eng::sprintf("Этапов пройдено — %d из %d", stage_count(), stage_count());
      r.caption = "ВРЕМЯ ГОНКИ";
      r.value = format_race_time(finish_time);
      // Zero means no stored time, so a first win is a record without a comparison.
      if (record <= 0.0) {
        r.record = "Новый рекорд!  Первое прохождение";
        r.highlight = true;
      } else if (finish_time < record) {
        r.record = eng::sprintf("Новый рекорд!  Прежний — %s", format_race_time(record));
        r.highlight = true;
      } else {
        r.record = eng::sprintf("Лучшее время: %s  ·  медленнее на %.1f с",
                                format_race_time(record), finish_time - record);
      }
    } else {
      r.caption = eng::sprintf("ДОШЛИ ДО ЭТАПА  ·  %s", eng::to_upper(stage_weapon_name()));
      r.value = eng::sprintf("%d / %d", stage + 1, stage_count());
      r.record = record > 0.0 ? eng::sprintf("Лучшее время: %s", format_race_time(record))
                              : std::string("Лучшего времени пока нет — пройдите все этапы");
    }
  }
  return r;
}
