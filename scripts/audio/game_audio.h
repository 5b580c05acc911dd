#pragma once
// GameAudio: the game's one sound node, a 3D node of the main scene. When it becomes ready it
// starts the sound bank's generation, puts one hard limiter on the bus "Master" and makes its
// voices: a pool of plain ones ("Voice%d"), a pool of positional ones ("World%d", placed in
// world space) and "Preview", which keeps playing while the tree is paused. Game code plays a
// sound by its id without holding the node:
//
//   GameAudio::play_ui("wave_start");                                // interface cue
//   GameAudio::play_world("explosion", at, 0.0f, 16.0f, 220.0f);     // heard from the camera
//   if (GameAudio* audio = GameAudio::current.get()) audio->play("hit_kill");
//
// The nodes that make sounds connect their signals to its reactions (on_fired, on_hit_confirmed,
// on_slide_started...); the player's movement is read each physics step through PlayerMotion
// (footsteps and landings). A sound that is not generated yet, or an id that is no sound, plays
// nothing: nothing is queued, logged or retried. Every voice is made once; a play allocates
// nothing and never waits. Leaving the tree waits for the bank's generation to finish.
// Main thread only.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/audio/audio_stream_player.h"
#include "engine/audio/audio_stream_player_3d.h"
#include "engine/core/node3d.h"
#include "engine/core/object.h"
#include "engine/core/random.h"
#include "engine/core/tween.h"
#include "scripts/audio/sound_bank.h"

class EnemySpawner;
class LootSpawner;
class WeaponSlots;

class GameAudio : public eng::Node3D {
 public:
  struct SoundLevel {
    std::string_view id;
    float db;  // relative to the generated sound's own peak
  };
  struct SoundSpread {
    std::string_view id;
    float spread;  // 0.03 = pitch within ±3 %
  };

  // The base level of every sound id.
  // clang-format off
  static constexpr std::array<SoundLevel, 45> LEVELS{{
      {"ak_shot", -6},         {"deagle_shot", -3},      {"shotgun_shot", -2.5},
      {"dry_click", -7},       {"ak_mag_out", -9},       {"ak_mag_in", -8},
      {"ak_bolt_back", -10},   {"ak_bolt_release", -7},  {"deagle_mag_out", -10},
      {"deagle_mag_in", -8},   {"deagle_slide", -7},     {"shotgun_open", -8},
      {"shotgun_eject", -10},  {"shotgun_insert", -9},   {"shotgun_close", -7},
      {"weapon_draw", -12},    {"footstep", 0},          {"land", -9},
      {"slide", -9},           {"hurt", -5},             {"hit", -7},
      {"hit_head", -8},        {"hit_kill", -7},         {"pickup_health", -8},
      {"pickup_ammo", -8},     {"combo_2", -18},         {"combo_3", -17.5},
      {"combo_4", -17},        {"rank_up", -11},         {"wave_start", -10},
      {"boss_alarm", -8},      {"wave_clear", -12},      {"countdown", -16},
      {"stage_up", -12},       {"victory", -10},         {"robot_death", -2},
      {"bolt_launch", -6},     {"merc_shot", -4},        {"bullet_whiz", -6},
      {"merc_death", -6},      {"body_fall", -5},        {"grenade_pin", -9},
      {"grenade_throw", -8},   {"grenade_bounce", -4},   {"explosion", 0},
  }};
  // The pitch spread of every sound id.
  static constexpr std::array<SoundSpread, 45> PITCH_JITTER{{
      {"ak_shot", 0.035f},       {"deagle_shot", 0.03f},    {"shotgun_shot", 0.03f},
      {"dry_click", 0.05f},      {"ak_mag_out", 0.03f},     {"ak_mag_in", 0.03f},
      {"ak_bolt_back", 0.03f},   {"ak_bolt_release", 0.03f}, {"deagle_mag_out", 0.03f},
      {"deagle_mag_in", 0.03f},  {"deagle_slide", 0.03f},   {"shotgun_open", 0.03f},
      {"shotgun_eject", 0.03f},  {"shotgun_insert", 0.03f}, {"shotgun_close", 0.03f},
      {"weapon_draw", 0.05f},    {"footstep", 0.08f},       {"land", 0.05f},
      {"slide", 0.06f},          {"hurt", 0.06f},           {"hit", 0.02f},
      {"hit_head", 0.03f},       {"hit_kill", 0.03f},       {"pickup_health", 0.03f},
      {"pickup_ammo", 0.03f},    {"combo_2", 0.03f},        {"combo_3", 0.03f},
      {"combo_4", 0.03f},        {"rank_up", 0.03f},        {"wave_start", 0.03f},
      {"boss_alarm", 0.03f},     {"wave_clear", 0.03f},     {"countdown", 0.03f},
      {"stage_up", 0.03f},       {"victory", 0.03f},        {"robot_death", 0.08f},
      {"bolt_launch", 0.08f},    {"merc_shot", 0.05f},      {"bullet_whiz", 0.12f},
      {"merc_death", 0.06f},     {"body_fall", 0.08f},      {"grenade_pin", 0.04f},
      {"grenade_throw", 0.05f},  {"grenade_bounce", 0.1f},  {"explosion", 0.06f},
  }};
  // clang-format on
  // For an id missing from the tables.
  static constexpr float DEFAULT_LEVEL_DB = -8.0f;        // plain voices
  static constexpr float DEFAULT_WORLD_LEVEL_DB = -6.0f;  // positional voices
  static constexpr float DEFAULT_PITCH_JITTER = 0.03f;

  static constexpr float DEFAULT_UNIT_SIZE = 6.0f;      // metres
  static constexpr float DEFAULT_MAX_DISTANCE = 90.0f;  // metres
  static constexpr float LIMITER_CEILING_DB = -0.5f;
  static constexpr double PREVIEW_INTERVAL = 0.12;  // seconds
  static constexpr double SLIDE_FADE_TIME = 0.12;   // seconds
  static constexpr float SLIDE_FADE_DB = -30.0f;
  // The full running speed when the player gives none, m/s.
  static constexpr float DEFAULT_MOVE_SPEED = 5.5f;

  // The live node: set on entering the tree, cleared on leaving it while it is still this one.
  static inline eng::Weak<GameAudio> current;

  // The local player; its movement is read through PlayerMotion. Without it, no footsteps.
  // When it is the game's Player, its hurt and slide sounds are heard too.
  eng::Weak<eng::Node> player;
  // The player's weapon slots: a weapon change during a switch is heard, and every weapon
  // under them (its shots, reload steps, dry clicks and confirmed hits).
  eng::Weak<WeaponSlots> slots;
  // The enemy spawner (each enemy's death sound where it died) and the loot spawner (the
  // pickup sounds).
  eng::Weak<EnemySpawner> enemies;
  eng::Weak<LootSpawner> loot;

  // Pool sizes, read when the node becomes ready.
  int voices = 20;        // plain voices, 4 to 48
  int world_voices = 18;  // positional voices, 2 to 32
  // Шаги
  float stride = 2.0f;            // metres travelled per footstep
  float min_step_speed = 1.0f;    // slowest horizontal speed that makes steps, m/s
  float step_volume_db = -13.0f;  // footstep level at full speed
  float crouch_step_db = -8.0f;   // added while crouching
  float land_speed = 3.5f;        // slowest fall speed that makes a landing sound, m/s

  explicit GameAudio(std::string name = "GameAudio");

  // Plays one variant of the sound on a plain voice at its base level + volume_db; the voice,
  // or null when the sound has no generated variant (or the node is not ready).
  eng::AudioStreamPlayer* play(std::string_view id, float volume_db = 0.0f);
  // The positional twin of play: at `at` in world space, full level within unit_size metres,
  // silent beyond max_distance.
  eng::AudioStreamPlayer3D* play_at(std::string_view id, const eng::Vector3& at,
                                    float volume_db = 0.0f, float unit_size = DEFAULT_UNIT_SIZE,
                                    float max_distance = DEFAULT_MAX_DISTANCE);
  // play and play_at of the current node when it is inside the tree; otherwise nothing.
  static void play_ui(std::string_view id, float volume_db = 0.0f);
  static void play_world(std::string_view id, const eng::Vector3& at, float volume_db = 0.0f,
                         float unit_size = DEFAULT_UNIT_SIZE,
                         float max_distance = DEFAULT_MAX_DISTANCE);

  // A short "hit" on the preview voice, also heard in a paused tree; at most once per
  // PREVIEW_INTERVAL of the tree's monotonic clock (later calls within it are ignored).
  void preview_volume();
  // Stops both pools (not the preview), ends the slide sound, drops a pending hit sound and
  // starts the footsteps afresh.
  void stop_all();

  // ---- reactions, connected by the nodes that make the sounds
  // A weapon: fired, reload_step(step), dry_fired, hit_confirmed(killed, headshot, ...).
  void on_fired(std::string_view sound_prefix);
  void on_reload_step(std::string_view sound_prefix, std::string_view step);
  void on_dry_fired();
  // Confirmations of one frame are merged and heard once, at the end of the frame, as the
  // strongest of them.
  void on_hit_confirmed(bool killed, bool headshot);
  // The grenade weapon: pin_pulled, thrown.
  void on_pin_pulled();
  void on_thrown();
  // The weapon slots' weapon_changed, with their is_switching at that moment: a change
  // outside a switch (a reset) is silent.
  void on_weapon_changed(bool switching);
  // The player: damaged, slide_started, slide_ended(interrupted).
  void on_damaged();
  void on_slide_started();
  void on_slide_ended(bool interrupted);
  // The enemy spawner's enemy_died: the enemy's death sound (robot_death when empty) 1 m above
  // its position.
  void on_enemy_died(std::string_view death_sound, const eng::Vector3& position);
  // The loot spawner's picked_up, with the pickup's kind (0 health, 1 ammunition): two reports
  // of one kind in one frame sound once.
  void on_picked_up(int kind);
  // The kill-series tracker's combo(count).
  void on_combo(int count);
  // The rank tracker's rank_up.
  void on_rank_up();

  // Forgets the current node.
  static void reset_for_tests() { current.reset(); }

 protected:
  void _enter_tree() override;
  void _ready() override;
  void _exit_tree() override;
  void _physics_process(double delta) override;

 private:
  template <class Voice>
  struct Pool {
    std::vector<Voice*> voices;  // children of this node
    int cursor = 0;
  };

  // One variant of the sound at this index of SoundBank::SOUNDS; null while not generated.
  const SoundBank::Stream* _pick_variant(int sound);
  template <class Voice>
  Voice* _take(Pool<Voice>& pool);
  float _pitch(int sound);
  void _add_limiter();
  void _make_voices();
  void _flush_hit();
  void _forget_slide();
  void _reset_steps();
  // Start-up: the signals of the references that are set.
  void _subscribe();

  Pool<eng::AudioStreamPlayer> _voices;
  Pool<eng::AudioStreamPlayer3D> _world;
  eng::AudioStreamPlayer* _preview = nullptr;
  eng::RandomNumberGenerator _rng;
  std::array<int, SoundBank::SOUNDS.size()> _last_variant;  // -1: never played
  int _pending_hit = 0;                                     // 0: none
  float _step_left = 0.0f;                                  // metres to the next footstep
  bool _airborne = false;
  float _fall_speed = 0.0f;
  double _last_preview = -1.0;  // seconds of the tree's clock
  eng::AudioStreamPlayer* _slide_voice = nullptr;
  SoundBank::Stream _slide_stream;
  eng::Ref<eng::Tween> _slide_fade;
  std::int64_t _last_pickup_key = -1;
};
