/*
 * Renders the bank's sounds directly with SoundBank::make, without warming up the bank, and checks
 * the samples. The SOUNDS table drives the main loops, so a new entry is covered without a new
 * test, but the id and variant totals have to change with it. One test rebuilds a recipe by hand
 * from SoundSynth calls, and another asks for an id that has no recipe.
 */
#include "scripts/audio/sound_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/core/log.h"

namespace {

// Silence gives log10(0), minus infinity, which fails the −3 dB floor. NaN samples are skipped,
// because std::max keeps p when the comparison with NaN is false, so callers check for finite
// samples first.
double peak_db(std::span<const float> x) {
  float p = 0.0f;
  for (const float s : x) p = std::max(p, std::fabs(s));
  return 20.0 * std::log10(p);
}

// Copies the samples out, so they outlive the synth and compare by value with ==.
std::vector<float> samples(const SoundSynth& s) { return {s.data().begin(), s.data().end()}; }

TEST(SoundBank, TheVocabularyHas45IdsAnd95Variants) {
  std::set<std::string_view> ids;
  int variants = 0;
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    // The set drops duplicates, so a repeated id leaves the count below 45 even though its
    // variants are still summed.
    ids.insert(sound.id);
    variants += sound.variants;
  }
  EXPECT_EQ(ids.size(), 45u);
  EXPECT_EQ(variants, 95);
}

// Every variant of every id: its duration, finite samples, a peak at the finish's level (no
// finish goes above −0.3 dB or below −3 dB) and a tail faded to exactly 0. The recipes given
// to the number also have their exact level.
TEST(SoundBank, EveryVariantIsFiniteOfItsDurationAndAtItsLevel) {
  const std::map<std::string_view, double> exact_levels = {
      {"ak_shot", -1},  {"ak_mag_in", -2}, {"footstep", -1}, {"hit", -1},
      {"hit_head", -1}, {"hit_kill", -1},  {"rank_up", -1},  {"explosion", -0.3},
  };
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    std::vector<std::vector<float>> variants;
    for (int v = 0; v < sound.variants; ++v) {
      const SoundSynth s = SoundBank::make(sound.id, v);
      const std::string what = std::string(sound.id) + " #" + std::to_string(v);
      ASSERT_EQ(s.data().size(), static_cast<std::size_t>(sound.seconds * SoundSynth::RATE))
          << what;
      ASSERT_TRUE(std::all_of(s.data().begin(), s.data().end(), [](float x) {
        return std::isfinite(x);
      })) << what;
      const double level = peak_db(s.data());
      EXPECT_LE(level, -0.3 + 1e-4) << what;
      EXPECT_GE(level, -3.0 - 1e-4) << what;
      if (const auto it = exact_levels.find(sound.id); it != exact_levels.end()) {
        // The 1e-4 dB tolerance absorbs float rounding in the samples.
        EXPECT_NEAR(level, it->second, 1e-4) << what;
      }
      EXPECT_EQ(s.data().back(), 0.0f) << what;
      variants.push_back(samples(s));
    }
    // Variants differ only through their seeds, and they do differ.
    for (std::size_t a = 0; a < variants.size(); ++a) {
      for (std::size_t b = a + 1; b < variants.size(); ++b) {
        EXPECT_NE(variants[a], variants[b]) << sound.id << " #" << a << " and #" << b;
      }
    }
  }
}

TEST(SoundBank, MakeIsTheSameEveryTime) {
  for (const char* id : {"ak_shot", "footstep", "explosion", "victory"}) {
    EXPECT_EQ(samples(SoundBank::make(id, 1)), samples(SoundBank::make(id, 1))) << id;
  }
}

// Every random draw comes from one seeded sequence, so the layers have to be added in the recipe's
// order: moving the noise after the vary call would change both.
TEST(SoundBank, HitIsTheTickSeededByTheIdHashAndVariant) {
  // hash("hit") + 2 × 7919, then the tick's four layers and the hit's finish.
  SoundSynth s(0.1, eng::fnv1a_64("hit") + 2 * 7919);
  s.noise({.start = 0, .tau = 0.0012, .gain = 0.55, .hp = 3000});
  s.tone({.start = 0,
          .tau = 0.014,
          .gain = 0.85,
          .freq = s.vary(2350, 0.03),
          .freq_end = 2150,
          .f_tau = 0.01,
          .attack = 0.0003});
  s.tone({.start = 0,
          .tau = 0.007,
          .gain = 0.3,
          .freq = 4700,
          .freq_end = 4300,
          .f_tau = 0.01,
          .attack = 0.0003});
  s.tone({.start = 0, .tau = 0.01, .gain = 0.25, .freq = 900, .freq_end = 600, .f_tau = 0.008});
  s.highpass(300).fade_out(0.01).normalize(-1);
  const SoundSynth hit = SoundBank::make("hit", 2);
  EXPECT_EQ(hit.data().size(), 4410u);
  EXPECT_EQ(samples(hit), samples(s));
}

// The capture is created before make runs so that it sees the warning. The result is still a
// usable buffer of 441 zeros, 0.01 s at 44100 Hz.
TEST(SoundBank, AnIdWithoutARecipeWarnsAndIsSilent) {
  eng::LogCapture logs;
  const SoundSynth s = SoundBank::make("trumpet");
  EXPECT_TRUE(logs.contains(eng::LogLevel::WARNING, "SoundBank: нет рецепта для «trumpet»"));
  EXPECT_EQ(s.data().size(), 441u);
  EXPECT_TRUE(std::all_of(s.data().begin(), s.data().end(), [](float x) { return x == 0.0f; }));
}

}  // namespace
