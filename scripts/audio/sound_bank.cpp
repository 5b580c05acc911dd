/*
 * Turns the table of sound ids into finished audio streams on a worker task and hands them to the
 * main thread through one shared cache. An id is resolved to its position in SOUNDS, and that
 * position addresses both the cache entry and the recipe, so the two tables must keep one order.
 * Synthesis runs outside the lock; only entering a finished list and looking one up take the
 * mutex. The task handle has no lock of its own, which is why starting and waiting belong to one
 * thread.
 */
#include "scripts/audio/sound_bank.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/text.h"
#include "engine/core/threads.h"

// The process-wide state shared by the generation task and the main thread.
struct SoundBank::Cache {
  struct Entry {
    // Set after streams is filled, under the same lock, so a reader that sees true also sees the
    // complete list.
    bool ready = false;
    std::vector<Stream> streams;
  };
  std::mutex mutex;
  std::array<Entry, std::tuple_size_v<decltype(SOUNDS)>> entries;  // by table index, under mutex
  std::atomic<bool> done{false};  // set by the task once every id is entered
  eng::TaskHandle task;           // main thread only
};

SoundBank::Cache& SoundBank::cache() {
  // Never destroyed: a generation task may still be writing when static destructors run
  // (the shared worker pool can outlive any static made after it).
  static Cache& instance = *new Cache;
  return instance;
}

int SoundBank::index_of(std::string_view id) {
  // Sorted at compile time: a lookup on every play allocates nothing, and nothing here is
  // destroyed at exit while a generation task might still run.
  struct Key {
    std::string_view id;
    int index;
  };
  // Each key keeps its position from before the sort, because callers need the place in SOUNDS and
  // not the place in this array.
  static constexpr auto sorted = [] {
    std::array<Key, std::tuple_size_v<decltype(SOUNDS)>> keys{};
    for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = {SOUNDS[i].id, static_cast<int>(i)};
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.id < b.id; });
    return keys;
  }();
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), id,
                                   [](const Key& k, std::string_view v) { return k.id < v; });
  // lower_bound gives the first id not less than the one asked for, so equality must still be
  // checked: "hi" lands on "hit" and gives -1, while "zzz" lands on the end.
  return it != sorted.end() && it->id == id ? it->index : -1;
}

bool SoundBank::warm_up() {
  Cache& c = cache();
  // The handle stays valid after the task finishes, until wait() clears it; from then on the done
  // flag is what prevents a second generation.
  if (c.task.valid() || c.done.load(std::memory_order_acquire)) return false;
  c.task = eng::WorkerPool::shared().submit([] { _generate_all(); });
  return true;
}

std::span<const SoundBank::Stream> SoundBank::get_variants(std::string_view id) {
  const int index = index_of(id);
  if (index < 0) return {};
  Cache& c = cache();
  std::scoped_lock lock(c.mutex);
  const Cache::Entry& entry = c.entries[static_cast<std::size_t>(index)];
  if (!entry.ready) return {};
  // The span points into the cache entry and outlives the lock. That holds because a ready entry
  // is left alone; reset_for_tests breaks it, so no span may be kept across that call.
  return entry.streams;
}

void SoundBank::wait() {
  Cache& c = cache();
  if (!c.task.valid()) return;
  c.task.wait();
  c.task = {};
}

void SoundBank::reset_for_tests() {
  // This must come before taking the lock: the task needs the same mutex to enter its results, so
  // waiting while holding it would deadlock.
  wait();
  Cache& c = cache();
  std::scoped_lock lock(c.mutex);
  for (Cache::Entry& entry : c.entries) entry = {};
  c.done.store(false, std::memory_order_release);
}

void SoundBank::_generate_all() {
  Cache& c = cache();
  for (std::size_t i = 0; i < SOUNDS.size(); ++i) {
    const Sound& sound = SOUNDS[i];
    std::vector<Stream> streams;
    streams.reserve(static_cast<std::size_t>(sound.variants));
    // The whole list is built in a local vector before locking, so a lookup on the main thread
    // waits for a move at most and not for synthesis.
    for (int v = 0; v < sound.variants; ++v) streams.push_back(make(sound.id, v).to_stream());
    std::scoped_lock lock(c.mutex);
    Cache::Entry& entry = c.entries[i];
    if (entry.ready) continue;  // an id is entered once and never changed
    entry.streams = std::move(streams);
    entry.ready = true;
  }
  c.done.store(true, std::memory_order_release);
}

SoundSynth SoundBank::make(std::string_view id, int variant) {
  const int index = index_of(id);
  if (index < 0) {
    eng::log_warning(eng::sprintf("SoundBank: нет рецепта для «%s»", std::string(id)));
    return SoundSynth(0.01);
  }
  // The same id and variant give the same seed in each run. Variant 0 uses the plain hash and
  // variant 2 adds 15838; unsigned arithmetic wraps on overflow.
  const std::uint64_t seed = eng::fnv1a_64(id) + static_cast<std::uint64_t>(variant) * 7919u;
  SoundSynth s(SOUNDS[static_cast<std::size_t>(index)].seconds, seed);
  recipe(index)(s);
  return s;
}

SoundBank::Recipe SoundBank::recipe(int index) {
  struct Named {
    std::string_view id;
    Recipe recipe;
  };
  static constexpr std::array<Named, std::tuple_size_v<decltype(SOUNDS)>> RECIPES{{
      {"ak_shot", _ak_shot},
      {"deagle_shot", _deagle_shot},
      {"shotgun_shot", _shotgun_shot},
      {"dry_click", _dry_click},
      {"ak_mag_out", _ak_mag_out},
      {"ak_mag_in", _ak_mag_in},
      {"ak_bolt_back", _ak_bolt_back},
      {"ak_bolt_release", _ak_bolt_release},
      {"deagle_mag_out", _deagle_mag_out},
      {"deagle_mag_in", _deagle_mag_in},
      {"deagle_slide", _deagle_slide},
      {"shotgun_open", _shotgun_open},
      {"shotgun_eject", _shotgun_eject},
      {"shotgun_insert", _shotgun_insert},
      {"shotgun_close", _shotgun_close},
      {"weapon_draw", _weapon_draw},
      {"footstep", _footstep},
      {"land", _land},
      {"slide", _slide},
      {"hurt", _hurt},
      {"hit", _hit},
      {"hit_head", _hit_head},
      {"hit_kill", _hit_kill},
      {"pickup_health", _pickup_health},
      {"pickup_ammo", _pickup_ammo},
      {"combo_2", [](SoundSynth& s) { _combo(s, 2); }},
      {"combo_3", [](SoundSynth& s) { _combo(s, 3); }},
      {"combo_4", [](SoundSynth& s) { _combo(s, 4); }},
      {"rank_up", _rank_up},
      {"wave_start", _wave_start},
      {"boss_alarm", _boss_alarm},
      {"wave_clear", _wave_clear},
      {"countdown", _countdown},
      {"stage_up", _stage_up},
      {"victory", _victory},
      {"robot_death", _robot_death},
      {"bolt_launch", _bolt_launch},
      {"merc_shot", _merc_shot},
      {"bullet_whiz", _bullet_whiz},
      {"merc_death", _merc_death},
      {"body_fall", _body_fall},
      {"grenade_pin", _grenade_pin},
      {"grenade_throw", _grenade_throw},
      {"grenade_bounce", _grenade_bounce},
      {"explosion", _explosion},
  }};
  // The array takes its size from SOUNDS, so a forgotten row leaves a blank id at the end and
  // fails here at compile time, as does a swapped pair. Only ids are compared, not which function
  // stands beside them.
  static_assert(
      [] {
        for (std::size_t i = 0; i < SOUNDS.size(); ++i) {
          if (RECIPES[i].id != SOUNDS[i].id) return false;
        }
        return true;
      }(),
      "recipes must follow the order of SOUNDS");
  return RECIPES[static_cast<std::size_t>(index)].recipe;
}
