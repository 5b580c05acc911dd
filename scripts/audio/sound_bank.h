#pragma once
// SoundBank: the game's sound vocabulary. Every sound id has a fixed number of variants and
// a recipe that builds one variant with a SoundSynth. warm_up() generates every variant of
// every id once per process, on one background task of the worker pool, in table order; the
// finished streams stay in one process-wide cache. Playback asks for an id's variants and
// gets nothing until that id is done:
//
//   SoundBank::warm_up();                               // at start-up, returns at once
//   auto variants = SoundBank::get_variants("ak_shot"); // empty until generated
//   SoundBank::wait();                                  // on shutdown
//
// The cache is guarded by one mutex, held only to enter one id's finished list or to look
// one id up; an entered list never changes, so the returned span stays valid for the life of
// the process and is read without the lock. warm_up() and wait() belong to the main thread.

#include <array>
#include <memory>
#include <span>
#include <string_view>

#include "engine/audio/audio_stream.h"
#include "scripts/audio/sound_synth.h"

class SoundBank {
 public:
  struct Sound {
    std::string_view id;
    int variants = 0;
    double seconds = 0;  // the synthesizer's duration
  };
  using Stream = std::shared_ptr<const eng::AudioStream>;

  // In generation order, which is the order in which the sounds become playable.
  // clang-format off
  static constexpr std::array<Sound, 45> SOUNDS{{
      {"ak_shot", 5, 0.62},        {"deagle_shot", 3, 1.05},    {"shotgun_shot", 3, 1.15},
      {"dry_click", 3, 0.12},      {"ak_mag_out", 2, 0.35},     {"ak_mag_in", 2, 0.4},
      {"ak_bolt_back", 1, 0.3},    {"ak_bolt_release", 2, 0.45}, {"deagle_mag_out", 2, 0.3},
      {"deagle_mag_in", 2, 0.35},  {"deagle_slide", 2, 0.4},    {"shotgun_open", 2, 0.45},
      {"shotgun_eject", 2, 0.7},   {"shotgun_insert", 2, 0.32}, {"shotgun_close", 2, 0.5},
      {"weapon_draw", 2, 0.3},     {"footstep", 6, 0.24},       {"land", 2, 0.4},
      {"slide", 2, 0.85},          {"hurt", 3, 0.35},           {"hit", 3, 0.1},
      {"hit_head", 2, 0.45},       {"hit_kill", 2, 0.22},       {"pickup_health", 1, 0.75},
      {"pickup_ammo", 1, 0.55},    {"combo_2", 1, 0.36},        {"combo_3", 1, 0.4},
      {"combo_4", 1, 0.46},        {"rank_up", 1, 1.9},         {"wave_start", 1, 1.6},
      {"boss_alarm", 1, 2.6},      {"wave_clear", 1, 1.5},      {"countdown", 1, 0.22},
      {"stage_up", 1, 0.9},        {"victory", 1, 3.0},         {"robot_death", 2, 1.2},
      {"bolt_launch", 2, 0.5},     {"merc_shot", 4, 0.8},       {"bullet_whiz", 3, 0.26},
      {"merc_death", 2, 0.6},      {"body_fall", 2, 0.7},       {"grenade_pin", 2, 0.4},
      {"grenade_throw", 2, 0.45},  {"grenade_bounce", 4, 0.3},  {"explosion", 3, 3.2},
  }};
  // clang-format on

  // Starts the generation task unless one is outstanding or the bank is already done.
  // Returns whether it started one.
  static bool warm_up();
  // The id's streams in variant order, or empty while the id is not generated or unknown.
  static std::span<const Stream> get_variants(std::string_view id);
  // Blocks until the outstanding generation task (if any) has finished.
  static void wait();
  // One finished variant of an id. The seed is hash(id) + variant × 7919. An id without a
  // recipe logs a warning and gives 0.01 s of silence.
  static SoundSynth make(std::string_view id, int variant = 0);

  // Waits for the task, then forgets every generated sound and the done state.
  static void reset_for_tests();

 private:
  using Recipe = void (*)(SoundSynth&);
  struct Cache;
  static Cache& cache();
  static int index_of(std::string_view id);
  static Recipe recipe(int index);
  static void _generate_all();

  // Shared building blocks.
  static void _tick(SoundSynth& s);
  static void _brass(SoundSynth& s, double at, double freq, double tau, double gain);

  // Weapons.
  static void _ak_shot(SoundSynth& s);
  static void _deagle_shot(SoundSynth& s);
  static void _shotgun_shot(SoundSynth& s);
  static void _dry_click(SoundSynth& s);
  static void _ak_mag_out(SoundSynth& s);
  static void _ak_mag_in(SoundSynth& s);
  static void _ak_bolt_back(SoundSynth& s);
  static void _ak_bolt_release(SoundSynth& s);
  static void _deagle_mag_out(SoundSynth& s);
  static void _deagle_mag_in(SoundSynth& s);
  static void _deagle_slide(SoundSynth& s);
  static void _shotgun_open(SoundSynth& s);
  static void _shotgun_eject(SoundSynth& s);
  static void _shotgun_insert(SoundSynth& s);
  static void _shotgun_close(SoundSynth& s);
  static void _weapon_draw(SoundSynth& s);
  // Body, movement and hits.
  static void _footstep(SoundSynth& s);
  static void _land(SoundSynth& s);
  static void _slide(SoundSynth& s);
  static void _hurt(SoundSynth& s);
  static void _hit(SoundSynth& s);
  static void _hit_head(SoundSynth& s);
  static void _hit_kill(SoundSynth& s);
  // Interface and modes.
  static void _pickup_health(SoundSynth& s);
  static void _pickup_ammo(SoundSynth& s);
  static void _combo(SoundSynth& s, int count);
  static void _rank_up(SoundSynth& s);
  static void _wave_start(SoundSynth& s);
  static void _boss_alarm(SoundSynth& s);
  static void _wave_clear(SoundSynth& s);
  static void _countdown(SoundSynth& s);
  static void _stage_up(SoundSynth& s);
  static void _victory(SoundSynth& s);
  // Enemies, grenades and explosions.
  static void _robot_death(SoundSynth& s);
  static void _bolt_launch(SoundSynth& s);
  static void _merc_shot(SoundSynth& s);
  static void _bullet_whiz(SoundSynth& s);
  static void _merc_death(SoundSynth& s);
  static void _body_fall(SoundSynth& s);
  static void _grenade_pin(SoundSynth& s);
  static void _grenade_throw(SoundSynth& s);
  static void _grenade_bounce(SoundSynth& s);
  static void _explosion(SoundSynth& s);
};
