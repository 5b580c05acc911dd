/*
 * Turns game events into sounds. Signals from the player, the weapons and the spawners reach the
 * on_ handlers, which choose an id; play and play_at look the id up, pick a variant, take a voice
 * from one of two ring-shaped pools and start it. The voices exist once _ready has run, and a play
 * before that returns null. Footsteps and landings come from no signal: the physics step derives
 * them from the player's motion. Code without a pointer to the node goes through play_ui and
 * play_world, which use the instance that entered the tree last.
 */
#include "scripts/audio/game_audio.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>

#include "engine/audio/audio_effect.h"
#include "engine/audio/audio_server.h"
#include "engine/core/scene_tree.h"
#include "scripts/audio/player_motion.h"
#include "scripts/enemy.h"
#include "scripts/enemy_spawner.h"
#include "scripts/grenade_weapon.h"
#include "scripts/loot_spawner.h"
#include "scripts/player.h"
#include "scripts/weapon.h"
#include "scripts/weapon_slots.h"

namespace {

constexpr std::size_t SOUND_COUNT = SoundBank::SOUNDS.size();

// The entry's place in a table, -1 when the table lacks the id. (An index, not a pointer: the
// sanitizers' checks make a null pointer test unusable in a constant expression.)
template <class Entry, std::size_t N>
constexpr int find_entry(const std::array<Entry, N>& table, std::string_view id) {
  for (std::size_t i = 0; i < N; ++i) {
    if (table[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// The tables resolved once per sound of the bank, so a play looks its id up only once. A sound
// the tables lack still plays, at the default level and spread.
struct SoundTuning {
  float level_db;
  float world_level_db;
  float spread;
};
// A sound found in LEVELS gets the same level for plain and positional play; one that is missing
// gets two separate defaults. The result runs parallel to SoundBank::SOUNDS, so the index from
// sound_index fits both.
constexpr std::array<SoundTuning, SOUND_COUNT> resolve_tuning() {
  std::array<SoundTuning, SOUND_COUNT> out{};
  for (std::size_t i = 0; i < SOUND_COUNT; ++i) {
    const int level = find_entry(GameAudio::LEVELS, SoundBank::SOUNDS[i].id);
    const int spread = find_entry(GameAudio::PITCH_JITTER, SoundBank::SOUNDS[i].id);
    const float db = level < 0 ? 0.0f : GameAudio::LEVELS[static_cast<std::size_t>(level)].db;
    out[i] = {level < 0 ? GameAudio::DEFAULT_LEVEL_DB : db,
              level < 0 ? GameAudio::DEFAULT_WORLD_LEVEL_DB : db,
              spread < 0 ? GameAudio::DEFAULT_PITCH_JITTER
                         : GameAudio::PITCH_JITTER[static_cast<std::size_t>(spread)].spread};
  }
  return out;
}
constexpr std::array<SoundTuning, SOUND_COUNT> TUNING = resolve_tuning();

// The id's place in SoundBank::SOUNDS, -1 for an id that is no sound.
constexpr int sound_index(std::string_view id) {
  for (std::size_t i = 0; i < SOUND_COUNT; ++i) {
    if (SoundBank::SOUNDS[i].id == id) return static_cast<int>(i);
  }
  return -1;
}
constexpr int HIT_SOUND = sound_index("hit");
// preview_volume uses this index unchecked, so a bank without "hit" has to fail the build.
static_assert(HIT_SOUND >= 0);

// "a" + separator + "b" in `buffer` without allocating; empty when it does not fit, which no
// sound id would.
std::string_view join(std::array<char, 64>& buffer, std::string_view a, std::string_view b) {
  // The 1 is the underscore: "ak" and "shot" make the 7 characters of "ak_shot". The returned view
  // points into the caller's buffer and must not outlive it.
  if (a.size() + 1 + b.size() > buffer.size()) return {};
  char* out = std::copy(a.begin(), a.end(), buffer.data());
  *out++ = '_';
  out = std::copy(b.begin(), b.end(), out);
  return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

}  // namespace

GameAudio::GameAudio(std::string name) : Node3D(std::move(name)) {
  _rng.randomize();
  // -1 means no variant of that sound has been heard, so its first pick is drawn from all of them.
  _last_variant.fill(-1);
}

// ---- playing

const SoundBank::Stream* GameAudio::_pick_variant(int sound) {
  const std::span<const SoundBank::Stream> variants =
      SoundBank::get_variants(SoundBank::SOUNDS[static_cast<std::size_t>(sound)].id);
  // Without variants there is nothing to play, and the memory of the last pick stays as it was.
  if (variants.empty()) return nullptr;
  const auto n = static_cast<std::int64_t>(variants.size());
  int& last = _last_variant[static_cast<std::size_t>(sound)];
  std::int64_t pick = 0;
  if (n > 1 && last < 0) {
    pick = _rng.randi_range(0, n - 1);
  } else if (n > 1) {
    // Any variant but the last one heard.
    pick = _rng.randi_range(0, n - 2);
    // Skips over the last variant while keeping the others equally likely. With n = 4 and last = 1
    // the draw is 0 to 2: 0 stays 0, 1 becomes 2 and 2 becomes 3.
    if (pick >= last) ++pick;
  }
  last = static_cast<int>(pick);
  return &variants[static_cast<std::size_t>(pick)];
}

float GameAudio::_pitch(int sound) {
  const float spread = TUNING[static_cast<std::size_t>(sound)].spread;
  // A spread of 0.05 gives a pitch scale between 0.95 and 1.05.
  return 1.0f + _rng.randf_range(-spread, spread);
}

// Searches the ring from the cursor for a free voice and leaves the cursor just past the one it
// takes. With 4 voices, the cursor at 2 and voice 2 busy, it takes a free voice 3 and the cursor
// wraps to 0. The pool must not be empty, because the index is taken modulo its size; both callers
// check that first.
template <class Voice>
Voice* GameAudio::_take(Pool<Voice>& pool) {
  const int n = static_cast<int>(pool.voices.size());
  Voice* voice = nullptr;
  for (int i = 0; i < n && !voice; ++i) {
    const int k = (pool.cursor + i) % n;
    if (!pool.voices[static_cast<std::size_t>(k)]->is_playing()) {
      voice = pool.voices[static_cast<std::size_t>(k)];
      pool.cursor = (k + 1) % n;
    }
  }
  if (!voice) {
    // Every voice is busy: the one at the cursor, after the most recently started, is cut.
    voice = pool.voices[static_cast<std::size_t>(pool.cursor)];
    voice->stop();
    pool.cursor = (pool.cursor + 1) % n;
  }
  // A new sound on the slide's voice: the slide is over, and its fade must not touch this one.
  if constexpr (std::is_same_v<Voice, eng::AudioStreamPlayer>) {
    if (voice == _slide_voice) _forget_slide();
  }
  return voice;
}

// Returns null for an unknown id, before the voices exist, or when the sound has no variant. The
// voice stays in the pool and may be cut for a later sound, so a caller that keeps the pointer
// must check what it is playing.
eng::AudioStreamPlayer* GameAudio::play(std::string_view id, float volume_db) {
  const int sound = sound_index(id);
  if (sound < 0 || _voices.voices.empty()) return nullptr;
  // The variant comes before the voice: _take may cut a playing sound, which must not happen for a
  // play that then fails.
  const SoundBank::Stream* stream = _pick_variant(sound);
  if (!stream) return nullptr;
  eng::AudioStreamPlayer* voice = _take(_voices);
  voice->set_stream(*stream);
  voice->set_volume_db(TUNING[static_cast<std::size_t>(sound)].level_db + volume_db);
  voice->set_pitch_scale(_pitch(sound));
  voice->play();
  return voice;
}

eng::AudioStreamPlayer3D* GameAudio::play_at(std::string_view id, const eng::Vector3& at,
                                             float volume_db, float unit_size, float max_distance) {
  const int sound = sound_index(id);
  if (sound < 0 || _world.voices.empty()) return nullptr;
  const SoundBank::Stream* stream = _pick_variant(sound);
  if (!stream) return nullptr;
  // The voice is silent by now, so moving it cannot carry an older sound to the new place.
  eng::AudioStreamPlayer3D* voice = _take(_world);  // stopped
  voice->set_global_position(at);
  voice->set_unit_size(unit_size);
  voice->set_max_distance(max_distance);
  voice->set_stream(*stream);
  voice->set_volume_db(TUNING[static_cast<std::size_t>(sound)].world_level_db + volume_db);
  voice->set_pitch_scale(_pitch(sound));
  voice->play();
  return voice;
}

void GameAudio::play_ui(std::string_view id, float volume_db) {
  if (GameAudio* audio = current.get(); audio && audio->is_inside_tree())
    audio->play(id, volume_db);
}

void GameAudio::play_world(std::string_view id, const eng::Vector3& at, float volume_db,
                           float unit_size, float max_distance) {
  if (GameAudio* audio = current.get(); audio && audio->is_inside_tree())
    audio->play_at(id, at, volume_db, unit_size, max_distance);
}

// Uses a voice outside the pools, so a preview neither cuts a game sound nor is cut by one. Calls
// closer together than PREVIEW_INTERVAL are dropped, as when a slider is being dragged.
void GameAudio::preview_volume() {
  if (!_preview || !is_inside_tree()) return;
  const double now = static_cast<double>(get_tree()->get_ticks_usec()) / 1e6;
  if (now - _last_preview < PREVIEW_INTERVAL) return;
  const SoundBank::Stream* stream = _pick_variant(HIT_SOUND);
  if (!stream) return;
  // Stamped only once there is a stream, so a failed attempt does not use up the interval.
  _last_preview = now;
  _preview->set_stream(*stream);
  _preview->set_volume_db(TUNING[static_cast<std::size_t>(HIT_SOUND)].level_db);
  // No jitter here: successive previews should not differ in pitch.
  _preview->set_pitch_scale(1.0f);
  _preview->play();
}

// Silences both pools but not the preview voice. A hit flush already queued still runs, finds
// weight 0 and plays nothing.
void GameAudio::stop_all() {
  for (eng::AudioStreamPlayer* voice : _voices.voices) voice->stop();
  for (eng::AudioStreamPlayer3D* voice : _world.voices) voice->stop();
  _forget_slide();
  _pending_hit = 0;
  _reset_steps();
}

// ---- reactions

void GameAudio::on_fired(std::string_view sound_prefix) {
  std::array<char, 64> id;
  play(join(id, sound_prefix, "shot"));
}

void GameAudio::on_reload_step(std::string_view sound_prefix, std::string_view step) {
  std::array<char, 64> id;
  play(join(id, sound_prefix, step));
}

void GameAudio::on_dry_fired() { play("dry_click"); }

// Merges all hits reported before the deferred flush into the weightiest one: body 1, head 2, kill
// 3, kill by headshot 4. Pellets weighing 1, 2 and 1 give a single "hit_head".
void GameAudio::on_hit_confirmed(bool killed, bool headshot) {
  if (!is_inside_tree()) return;
  const int weight = (killed ? 3 : 1) + (headshot ? 1 : 0);
  // Must be tested before the weight is raised: zero means no flush is queued for this batch yet.
  if (_pending_hit == 0) get_tree()->call_deferred(this, [this] { _flush_hit(); });
  _pending_hit = std::max(_pending_hit, weight);
}

void GameAudio::_flush_hit() {
  // Cleared as it is read, so that the next hit queues a flush of its own.
  const int weight = std::exchange(_pending_hit, 0);
  switch (weight) {
    case 1:
      play("hit");
      break;
    case 2:
      play("hit_head");
      break;
    case 3:
      play("hit_kill");
      break;
    case 4:
      play("hit_kill");
      play("hit_head", -3.0f);
      break;
    default:  // dropped by stop_all
      break;
  }
}

void GameAudio::on_pin_pulled() { play("grenade_pin"); }

void GameAudio::on_thrown() { play("grenade_throw"); }

void GameAudio::on_weapon_changed(bool switching) {
  if (switching) play("weapon_draw");
}

void GameAudio::on_damaged() { play("hurt"); }

void GameAudio::on_slide_started() {
  // An earlier slide may still be fading on another voice; its tween has to end before the fields
  // are reused for this one.
  _forget_slide();
  if (eng::AudioStreamPlayer* voice = play("slide")) {
    _slide_voice = voice;
    _slide_stream = voice->get_stream();
  }
}

// A slide that runs its course lets its sound ring out; an interrupted one is faded and then
// stopped. The stream comparison makes sure the voice still carries the slide.
void GameAudio::on_slide_ended(bool interrupted) {
  eng::AudioStreamPlayer* voice = _slide_voice;
  const bool holds_slide = voice && voice->is_playing() && voice->get_stream() == _slide_stream;
  if (!interrupted || !holds_slide) {
    _forget_slide();
    return;
  }
  if (_slide_fade) _slide_fade->kill();
  _slide_fade = create_tween();
  // The fade is relative to the voice's present level. The lowered volume does not leak into later
  // sounds, since each play sets the volume afresh.
  _slide_fade->tween_property(
      voice, [voice] { return voice->get_volume_db(); },
      [voice](float db) { voice->set_volume_db(db); }, voice->get_volume_db() + SLIDE_FADE_DB,
      SLIDE_FADE_TIME);
  _slide_fade->tween_callback(this, [this, voice] {
    if (voice->get_stream() == _slide_stream) voice->stop();
    _slide_voice = nullptr;
    _slide_stream.reset();
  });
}

void GameAudio::_forget_slide() {
  if (_slide_fade) {
    _slide_fade->kill();
    _slide_fade.reset();
  }
  _slide_voice = nullptr;
  _slide_stream.reset();
}

void GameAudio::on_enemy_died(std::string_view death_sound, const eng::Vector3& position) {
  play_at(death_sound.empty() ? std::string_view("robot_death") : death_sound,
          position + eng::Vector3(0.0f, 1.0f, 0.0f));
}

void GameAudio::on_picked_up(int kind) {
  if (!is_inside_tree()) return;
  // Several reports of one kind in one frame (an ammunition pickup filling the gun and the
  // grenades) are one sound.
  const auto key = static_cast<std::int64_t>(get_tree()->get_frame_count()) * 4 + kind;
  if (key == _last_pickup_key) return;
  _last_pickup_key = key;
  play(kind == 0 ? "pickup_health" : "pickup_ammo");
}

void GameAudio::on_combo(int count) {
  if (count < 2) return;
  // Counts of 4 and above share one sound.
  play(count == 2 ? "combo_2" : count == 3 ? "combo_3" : "combo_4");
}

void GameAudio::on_rank_up() { play("rank_up"); }

// ---- lifecycle

void GameAudio::_enter_tree() { current = this; }

// The pool sizes and the stride are read here, so they need their values before the node becomes
// ready.
void GameAudio::_ready() {
  SoundBank::warm_up();
  _add_limiter();
  _make_voices();
  _reset_steps();
  _subscribe();
}

// Connects whatever sources are set and skips the rest. Weapons are taken from the direct children
// of the slots at this moment. The lambdas capture the raw pointer of the very object whose signal
// they serve.
void GameAudio::_subscribe() {
  if (WeaponSlots* s = slots.get()) {
    s->weapon_changed.connect(this, [this, s](int) { on_weapon_changed(s->is_switching()); });
    for (eng::Node* child : s->get_children()) {
      auto* w = dynamic_cast<Weapon*>(child);
      if (w == nullptr) continue;
      w->fired.connect(this, [this, w] { on_fired(w->sound_prefix); });
      w->reload_step.connect(
          this, [this, w](std::string_view step) { on_reload_step(w->sound_prefix, step); });
      w->dry_fired.connect(this, &GameAudio::on_dry_fired);
      w->hit_confirmed.connect(this,
                               [this](bool killed, bool headshot, float, const eng::Vector3&) {
                                 on_hit_confirmed(killed, headshot);
                               });
      // A grenade has the general weapon connections as well; these two come on top.
      if (auto* grenade = dynamic_cast<GrenadeWeapon*>(w)) {
        grenade->pin_pulled.connect(this, &GameAudio::on_pin_pulled);
        grenade->thrown.connect(this, [this](bool) { on_thrown(); });
      }
    }
  }
  if (auto* p = dynamic_cast<Player*>(player.get())) {
    p->damaged.connect(this, [this](float, std::optional<eng::Vector3>) { on_damaged(); });
    p->slide_started.connect(this, &GameAudio::on_slide_started);
    p->slide_ended.connect(this, &GameAudio::on_slide_ended);
  }
  if (EnemySpawner* spawner = enemies.get())
    spawner->enemy_died.connect(this, [this](Enemy* enemy) {
      on_enemy_died(enemy->death_sound, enemy->get_global_position());
    });
  if (LootSpawner* spawner = loot.get())
    spawner->picked_up.connect(
        this, [this](Pickup::Kind kind, float, Weapon*) { on_picked_up(static_cast<int>(kind)); });
}

void GameAudio::_exit_tree() {
  // Another instance may have entered the tree already and taken over; its registration must
  // survive this one's exit.
  if (current.get() == this) current.reset();
  // The generation task must not outlive the scene that started it.
  SoundBank::wait();
}

void GameAudio::_add_limiter() {
  eng::AudioServer* server = eng::AudioServer::get();
  if (!server) return;
  const int master = server->get_bus_index("Master");
  // One limiter on the master bus is enough; the check keeps a second instance from stacking
  // another.
  if (master < 0 || server->find_bus_effect<eng::AudioEffectHardLimiter>(master)) return;
  auto limiter = std::make_shared<eng::AudioEffectHardLimiter>();
  limiter->set_ceiling_db(LIMITER_CEILING_DB);
  server->add_bus_effect(master, std::move(limiter));
}

void GameAudio::_make_voices() {
  // The lower bounds also keep the pools from being empty, which _take relies on.
  const int plain = std::clamp(voices, 4, 48);
  const int positional = std::clamp(world_voices, 2, 32);
  for (int i = 0; i < plain; ++i) {
    _voices.voices.push_back(
        add_child(std::make_unique<eng::AudioStreamPlayer>("Voice" + std::to_string(i))));
  }
  for (int i = 0; i < positional; ++i) {
    auto voice = std::make_unique<eng::AudioStreamPlayer3D>("World" + std::to_string(i));
    // Detached from this node's transform, so moving the node does not shift sounds placed in the
    // world.
    voice->set_as_top_level(true);
    voice->set_unit_size(DEFAULT_UNIT_SIZE);
    voice->set_max_distance(DEFAULT_MAX_DISTANCE);
    _world.voices.push_back(add_child(std::move(voice)));
  }
  auto preview = std::make_unique<eng::AudioStreamPlayer>("Preview");
  // Keeps the preview working while the tree is paused.
  preview->set_process_mode(ProcessMode::ALWAYS);
  _preview = add_child(std::move(preview));
}

// ---- footsteps and landings

void GameAudio::_reset_steps() {
  _airborne = false;
  _fall_speed = 0.0f;
  // After a reset the first step falls after about a third of a stride, so setting off is heard
  // soon.
  _step_left = 0.35f * stride;
}

// Measures the ground covered and plays a step each time a stride is used up. Air time, slides and
// standing still adjust the remaining distance instead. A missing, paused, disabled or dead player
// resets everything.
void GameAudio::_physics_process(double delta) {
  eng::Node* node = player.get();
  const auto* source = dynamic_cast<const PlayerMotion*>(node);
  if (!source || !node->can_process() || !node->is_physics_processing()) {
    _reset_steps();
    return;
  }
  const PlayerMotion::State motion = source->motion();
  if (motion.dead) {
    _reset_steps();
    return;
  }
  if (!motion.on_floor) {
    _airborne = true;
    // Keeps the greatest downward speed of the flight, because the velocity on the landing tick
    // may already have been cancelled by the floor.
    _fall_speed = std::max(_fall_speed, -motion.velocity.y);
    return;
  }
  if (_airborne) {
    _airborne = false;
    if (_fall_speed >= land_speed) {
      // Landing exactly at land_speed plays at -6 dB, 3 units faster at -3 dB, and 6 or more
      // faster at full level.
      const float hardness = std::clamp((_fall_speed - land_speed) / 6.0f, 0.0f, 1.0f);
      play("land", -6.0f * (1.0f - hardness));
      _step_left = 0.6f * stride;
    }
    _fall_speed = 0.0f;
  }
  if (motion.sliding) {
    _step_left = 0.5f * stride;
    return;
  }
  const float speed = std::hypot(motion.velocity.x, motion.velocity.z);
  if (speed < min_step_speed) {
    // Shortens the wait for the next step but never lengthens it, so slowing down briefly does not
    // push back a step that was nearly due.
    _step_left = std::min(_step_left, 0.35f * stride);
    return;
  }
  _step_left -= speed * static_cast<float>(delta);
  if (_step_left > 0.0f) return;
  // Adds the stride rather than assigning it, so the overshoot counts: with a stride of 2 and
  // -0.05 left, the next step is due after 1.95.
  _step_left += stride;
  const float full = motion.move_speed > 0.0f ? motion.move_speed : DEFAULT_MOVE_SPEED;
  // Half of full speed is about 6 dB quieter. The clamp limits the drop to about 7 dB and gives no
  // boost above full speed.
  float db = step_volume_db + 20.0f * std::log10(std::clamp(speed / full, 0.45f, 1.0f));
  if (motion.crouching) db += crouch_step_db;
  play("footstep", db);
}
