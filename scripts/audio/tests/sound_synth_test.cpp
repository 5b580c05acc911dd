/*
 * Builds short buffers, adds layers or whole-buffer steps to them and measures the resulting
 * samples. The helpers at the top measure peak, frequency and power; power is unnormalised, so the
 * tests compare it only with other power from buffers of the same length. The layer_cases table
 * lets rules shared by the layer kinds run in one loop. Noise tests use fixed seeds, so their
 * thresholds meet the same samples on each run.
 */
#include "scripts/audio/sound_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int RATE = SoundSynth::RATE;

// Returns 0 for an empty span and skips NaN, because std::max(p, NaN) keeps p. A peak check
// therefore can't replace all_finite.
float peak(std::span<const float> x) {
  float p = 0.0f;
  for (const float s : x) p = std::max(p, std::fabs(s));
  return p;
}

// Largest |sample| within [from, to) seconds.
float peak_between(const SoundSynth& s, double from, double to) {
  const auto d = s.data();
  const auto a = static_cast<std::size_t>(from * RATE);
  // Only the end is clamped to the buffer; `from` has to lie inside it and not after `to`, or b -
  // a wraps around.
  const auto b = std::min(d.size(), static_cast<std::size_t>(to * RATE));
  return peak(d.subspan(a, b - a));
}

// Frequency from upward zero crossings over [from, to) seconds.
double crossing_frequency(const SoundSynth& s, double from, double to) {
  const auto d = s.data();
  const auto a = static_cast<std::size_t>(from * RATE);
  const auto b = std::min(d.size(), static_cast<std::size_t>(to * RATE));
  // −1 means no crossing found yet; real positions are never negative.
  double first = -1, last = -1;
  int crossings = 0;
  for (std::size_t i = a + 1; i < b; ++i) {
    if (d[i - 1] < 0 && d[i] >= 0) {
      // Places the crossing between two samples by straight line: values −1 and 3 give −1 / −4 =
      // 0.25, a quarter of a sample after i − 1. Whole-sample positions would be too coarse for
      // the short windows used below.
      const double t = (i - 1) + d[i - 1] / (d[i - 1] - d[i]);  // interpolated
      if (first < 0) first = t;
      last = t;
      ++crossings;
    }
  }
  // N crossings enclose N − 1 periods. Five crossings spanning 88.2 samples give 4 × 44100 / 88.2
  // = 2000 Hz. Fewer than two crossings give 0, so a window has to hold at least one full period
  // between crossings.
  return crossings > 1 ? (crossings - 1) * RATE / (last - first) : 0.0;
}

// Share of the signal's power near hz (Goertzel over the whole buffer).
double power_at(std::span<const float> x, double hz) {
  // Radians per sample. The recurrence then needs one multiplication by c per sample, and the last
  // two states are enough to compute the power.
  const double w = 2.0 * std::numbers::pi * hz / RATE;
  const double c = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (const float v : x) {
    const double s0 = v + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// Mean power over 32 frequencies spread across [lo, hi]: steadier than one bin for noise.
double band_power(std::span<const float> x, double lo, double hi) {
  double sum = 0;
  // Dividing by 31 makes the 32 points include both ends: 1400 to 1600 Hz is sampled about every
  // 6.5 Hz.
  for (int k = 0; k < 32; ++k) sum += power_at(x, lo + (hi - lo) * k / 31);
  return sum / 32;
}

bool all_finite(std::span<const float> x) {
  return std::all_of(x.begin(), x.end(), [](float v) { return std::isfinite(v); });
}

// One call of each layer kind, starting at `start`.
struct LayerCase {
  // Identifies the failing kind in the messages of the loops that share these cases.
  const char* name;
  std::function<void(SoundSynth&, double start)> add;
};
const std::vector<LayerCase>& layer_cases() {
  // Each entry keeps an overall gain of 0.5, which EachLayerContributesExactlyItsGain expects as
  // the peak; a new entry has to do the same.
  static const std::vector<LayerCase> cases = {
      {"noise",
       [](SoundSynth& s, double t) {
         s.noise({.start = t,
                  .tau = 0.02,
                  .gain = 0.5,
                  .lp = 3000,
                  .lp_end = 400,
                  .hp = 50,
                  .poles = 2});
       }},
      {"band",
       [](SoundSynth& s, double t) {
         s.band({.start = t, .tau = 0.02, .gain = 0.5, .freq = 2000, .freq_end = 800, .q = 2});
       }},
      {"tone",
       [](SoundSynth& s, double t) {
         s.tone({.start = t, .tau = 0.02, .gain = 0.5, .freq = 300, .freq_end = 100, .drive = 2});
       }},
      {"ring",
       [](SoundSynth& s, double t) {
         s.ring({.start = t,
                 .freqs = {1000, 2300},
                 .taus = {0.02, 0.01},
                 .gains = {1, 0.5},
                 .gain = 0.5});
       }},
      {"grains",
       [](SoundSynth& s, double t) {
         s.grains({.start = t, .length = 0.05, .rate = 400, .tau = 0.03, .gain = 0.5});
       }},
  };
  return cases;
}

TEST(SoundSynth, BufferLengthTruncatesAndHoldsAtLeastOneSample) {
  struct Case {
    double seconds;
    // 0.35 × 44100 is 15435 on paper, but the double product lands just below it and truncates to
    // 15434. Zero, negative and sub-sample durations are raised to one sample, so data().back() is
    // valid on any buffer.
    std::size_t samples;
  } cases[] = {{0.0, 1}, {-1.0, 1}, {0.00001, 1}, {0.1, 4410}, {0.35, 15434}, {3.2, 141120}};
  for (const Case& c : cases) {
    SoundSynth s(c.seconds);
    EXPECT_EQ(s.data().size(), c.samples) << c.seconds;
    EXPECT_EQ(peak(s.data()), 0.0f);
  }
  EXPECT_DOUBLE_EQ(SoundSynth(0.5).seconds(), 0.5);
}

// The spread is relative: 200 with 0.1 gives 180 to 220. The flags show that draws fall clearly on
// both sides of the centre, and a spread of 0 has to return the value unchanged.
TEST(SoundSynth, VaryStaysWithinItsSpread) {
  SoundSynth s(0.1, 42);
  bool above = false, below = false;
  for (int i = 0; i < 500; ++i) {
    const double v = s.vary(200, 0.1);
    EXPECT_GE(v, 180.0);
    EXPECT_LE(v, 220.0);
    above |= v > 205;
    below |= v < 195;
  }
  EXPECT_TRUE(above && below);
  EXPECT_EQ(s.vary(200, 0), 200);
}

TEST(SoundSynth, EachLayerContributesExactlyItsGain) {
  for (const LayerCase& c : layer_cases()) {
    SoundSynth s(0.2, 7);
    c.add(s, 0.01);
    // The gain is the layer's peak after its filters, envelope and drive, not a factor on the raw
    // source. Each layer gets a fresh buffer, so the buffer's peak is the layer's own.
    EXPECT_NEAR(peak(s.data()), 0.5f, 1e-6f) << c.name;
    EXPECT_TRUE(all_finite(s.data())) << c.name;
    // The layer starts at sample 441 and the window ends before sample 436, so rounding of the
    // start can't touch it.
    EXPECT_EQ(peak_between(s, 0, 0.0099), 0.0f) << c.name << " starts at its start";
  }
}

TEST(SoundSynth, LayerAtOrAfterTheEndAddsNothingAndDrawsNothing) {
  for (const LayerCase& c : layer_cases()) {
    // 0.1 is exactly the buffer's end and 0.2 lies beyond it.
    for (const double start : {0.1, 0.2}) {
      SoundSynth s(0.1, 11), reference(0.1, 11);
      c.add(s, start);
      EXPECT_EQ(peak(s.data()), 0.0f) << c.name;
      // Compares the next draw with that of an untouched synth of the same seed. A silent layer
      // that consumed a draw would shift the random values of everything added after it.
      EXPECT_EQ(s.vary(1, 1), reference.vary(1, 1)) << c.name << " made a draw";
    }
  }
}

TEST(SoundSynth, LayersAreCutAtTheBufferEnd) {
  // A 7-tau tail far beyond the end: the buffer keeps its length and the tail is simply cut.
  SoundSynth s(0.05, 3);
  s.noise({.start = 0.04, .tau = 1.0, .gain = 1, .lp = 2000});
  s.ring({.start = 0.04, .freqs = {500}, .taus = {1.0}, .gains = {1}, .gain = 1});
  EXPECT_EQ(s.data().size(), 2205u);
  EXPECT_GT(peak_between(s, 0.049, 0.05), 0.0f);
}

// Chains the layer kinds, vary and the whole-buffer steps, so a source of randomness outside the
// seed in any of them breaks the exact equality.
TEST(SoundSynth, SameSeedSameSamplesOtherSeedOtherSamples) {
  const auto build = [](std::uint64_t seed) {
    SoundSynth s(0.3, seed);
    s.noise({.start = 0, .tau = 0.02, .gain = 1, .hp = 1500});
    s.band({.start = s.vary(0.01, 0.5), .tau = 0.03, .gain = 0.5, .freq = s.vary(1200, 0.2)});
    s.tone({.start = 0, .tau = 0.05, .gain = 0.7, .freq = s.vary(150, 0.1), .freq_end = 50});
    s.ring({.start = 0.02,
            .freqs = {2000, 3100},
            .taus = {0.03, 0.02},
            .gains = {1, 0.6},
            .gain = 0.3});
    s.grains({.start = 0, .length = 0.2, .rate = 300, .tau = 0.1, .gain = 0.3});
    s.drive(2).echoes({{s.vary(0.05, 0.1), 0.3}}).highpass(40).fade_out(0.05).normalize(-1);
    return std::vector<float>(s.data().begin(), s.data().end());
  };
  EXPECT_EQ(build(5), build(5));
  EXPECT_NE(build(5), build(6));
}

// Starting at zero joins the tone to silence without a step, and the nonzero second sample shows
// that the forced rise is no longer than one sample.
TEST(SoundSynth, ToneRisesFromZeroEvenWithoutAttack) {
  SoundSynth s(0.01);
  s.tone({.start = 0, .tau = 0.01, .gain = 1, .freq = 1000, .attack = 0});
  EXPECT_EQ(s.data()[0], 0.0f);
  EXPECT_NE(s.data()[1], 0.0f);
}

TEST(SoundSynth, EnvelopeRisesLinearlyThenDecaysByTau) {
  // A 2 kHz tone with a 10 ms attack and a 40 ms decay.
  SoundSynth s(0.4);
  s.tone({.start = 0, .tau = 0.04, .gain = 1, .freq = 2000, .attack = 0.01});
  const float top = peak_between(s, 0.0095, 0.0105);
  // The crests of a 2 kHz wave are 0.25 ms apart, and the last one in this window is at 4.875 ms,
  // where the rise has reached 0.4875; hence 0.49 and not 0.5.
  EXPECT_NEAR(peak_between(s, 0.0045, 0.005) / top, 0.49, 0.03);             // half-way up the rise
  EXPECT_NEAR(peak_between(s, 0.0495, 0.0505) / top, std::exp(-1.0), 0.02);  // one tau later
  EXPECT_NEAR(peak_between(s, 0.0895, 0.0905) / top, std::exp(-2.0), 0.02);
  // Cut after the attack and seven time constants.
  const std::size_t end = static_cast<std::size_t>((0.01 + 7 * 0.04) * RATE);
  // Two neighbouring samples are summed because one alone could sit on a zero crossing. The
  // envelope here is about e^(−7), or 0.0009, so the cut is hardly audible but still measurable.
  EXPECT_GT(std::fabs(s.data()[end - 3]) + std::fabs(s.data()[end - 2]), 0.0f);
  EXPECT_EQ(peak(s.data().subspan(end)), 0.0f);
}

TEST(SoundSynth, ToneGlidesExponentiallyToItsEnd) {
  SoundSynth s(1.0);
  // The long tau keeps the level almost flat, so only the frequency changes during the
  // measurement.
  s.tone({.start = 0, .tau = 10, .gain = 1, .freq = 2000, .freq_end = 500, .f_tau = 0.1});
  // f(t) = end + (start − end) · e^(−t / f_tau), measured over short windows.
  for (const double t : {0.05, 0.1, 0.2, 0.4}) {
    // At t = 0.1 this is 500 + 1500 × 0.368, about 1052 Hz. The 4 ms window then holds about four
    // periods, enough for the crossing count but short enough that the glide nearly averages out.
    const double expected = 500 + 1500 * std::exp(-t / 0.1);
    EXPECT_NEAR(crossing_frequency(s, t - 0.002, t + 0.002), expected, expected * 0.03) << t;
  }
  // By 0.9 s the remaining glide is 1500 × e^(−9), under 0.2 Hz, so a longer window and a tight
  // tolerance work.
  EXPECT_NEAR(crossing_frequency(s, 0.9, 1.0), 500, 5);
}

TEST(SoundSynth, ToneLengthCutsWithAFadeToZero) {
  SoundSynth s(0.2);
  s.tone({.start = 0.01, .tau = 1, .gain = 1, .freq = 440, .length = 0.05});
  // The tone covers 2205 samples from sample 441, so its last one is 2645.
  const std::size_t last = 441 + 2205 - 1;
  EXPECT_EQ(s.data()[last], 0.0f);
  EXPECT_GT(peak_between(s, 0.05, 0.0555), 0.1f);  // just before the 10 ms fade
  // In the last 0.5 ms of a 10 ms fade at most about 5% of the level is left.
  EXPECT_LT(peak_between(s, 0.0595, 0.06), 0.06f);
  EXPECT_EQ(peak(s.data().subspan(last)), 0.0f);
}

// 600 Hz is the third harmonic of 200 Hz. Dividing by the power at 200 Hz removes the level, so
// the comparison sees only the change in wave shape.
TEST(SoundSynth, DrivenToneKeepsItsPeakAndFlattensTheWave) {
  SoundSynth clean(0.05), driven(0.05);
  clean.tone({.start = 0, .tau = 10, .gain = 1, .freq = 200});
  driven.tone({.start = 0, .tau = 10, .gain = 1, .freq = 200, .drive = 3});
  EXPECT_NEAR(peak(driven.data()), 1.0f, 1e-6f);
  // A soft-clipped sine carries more of its energy in the odd harmonics.
  EXPECT_GT(power_at(driven.data(), 600) / power_at(driven.data(), 200),
            10 * power_at(clean.data(), 600) / power_at(clean.data(), 200));
}

TEST(SoundSynth, BandCentresItsNoiseOnItsFrequency) {
  SoundSynth s(0.5, 1);
  s.band({.start = 0, .tau = 1, .gain = 1, .freq = 1500, .q = 4});
  // All three bands are 200 Hz wide, so their mean powers compare directly. Averaging also keeps
  // one weak or strong noise bin from deciding the result.
  const double at = band_power(s.data(), 1400, 1600);
  EXPECT_GT(at, 20 * band_power(s.data(), 400, 600));
  EXPECT_GT(at, 20 * band_power(s.data(), 4400, 4600));
}

TEST(SoundSynth, BandStaysFiniteAndBoundedForEveryQAtTheFrequencyLimit) {
  // Low q at a high centre used to drive the state-variable filter unstable.
  for (const double q : {0.1, 0.3, 0.4, 0.5, 0.6, 0.8, 1.0, 3.0, 10.0}) {
    // 44100 / 6.5, about 6785 Hz, is the band's highest centre; 15000 checks that a higher request
    // is held there.
    for (const double freq : {3000.0, 6000.0, 44100 / 6.5, 15000.0}) {
      SoundSynth s(0.3, 2);
      s.band({.start = 0, .tau = 0.1, .gain = 1, .freq = freq, .q = q});
      // The gain hides the loudness; a diverging filter leaves inf/NaN or nothing near the end.
      ASSERT_TRUE(all_finite(s.data())) << "q " << q << " at " << freq;
      EXPECT_NEAR(peak(s.data()), 1.0f, 1e-6f) << "q " << q << " at " << freq;
      // At 0.2 s the envelope is down to e^(−2), about 0.14. The 0.5 bound leaves room for noise
      // but catches an output that grows towards the end.
      EXPECT_LT(peak_between(s, 0.2, 0.3), 0.5f) << "q " << q << " at " << freq;
    }
  }
}

TEST(SoundSynth, FrequenciesAboveTheLimitsSoundAtTheLimits) {
  struct Case {
    const char* name;
    std::function<void(SoundSynth&, double)> add;
    double limit;
  } cases[] = {
      {"band",
       [](SoundSynth& s, double f) {
         s.band({.start = 0, .tau = 0.02, .gain = 1, .freq = f, .q = 1});
       },
       44100 / 6.5},
      {"noise",
       [](SoundSynth& s, double f) { s.noise({.start = 0, .tau = 0.02, .gain = 1, .lp = f}); },
       0.45 * 44100},
      {"ring",
       [](SoundSynth& s, double f) {
         s.ring({.start = 0, .freqs = {f}, .taus = {0.02}, .gains = {1}, .gain = 1});
       },
       0.45 * 44100},
  };
  for (const Case& c : cases) {
    // Equal seeds give both buffers the same noise, so exact equality holds only if 21000 Hz is
    // clamped to the limit before it affects anything else. 0.45 × 44100 is 19845 Hz.
    SoundSynth at_limit(0.1, 9), above(0.1, 9);
    c.add(at_limit, c.limit);
    c.add(above, 21000);
    EXPECT_TRUE(std::equal(at_limit.data().begin(), at_limit.data().end(), above.data().begin()))
        << c.name;
  }
}

TEST(SoundSynth, RingModesRingAtTheirFrequencies) {
  SoundSynth s(0.3, 4);
  s.ring({.start = 0, .freqs = {1000, 2630}, .taus = {0.1, 0.05}, .gains = {1, 0.5}, .gain = 1});
  const double low = power_at(s.data(), 1000), high = power_at(s.data(), 2630);
  EXPECT_GT(low, high);  // the louder, longer mode
  // 1800 Hz lies between the two modes and acts as the control: energy should gather at the modes,
  // not spread around them.
  EXPECT_GT(high, 50 * power_at(s.data(), 1800));
  // After 0.1 s the 1000 Hz mode has decayed by one tau to about 0.37, well above the 0.1 floor.
  EXPECT_GT(peak_between(s, 0.1, 0.11), 0.1f * peak_between(s, 0, 0.01));
}

TEST(SoundSynth, GrainsSpreadOverTheirLength) {
  SoundSynth s(0.5, 8);
  // The large tau keeps late grains as strong as early ones, so an empty window would mean missing
  // grains and not faded ones. Ten grains are expected per 50 ms, and e^(−10) is about 4.5e−5.
  s.grains({.start = 0, .length = 0.4, .rate = 200, .tau = 10, .gain = 1, .hp = 0});
  // A Poisson cloud of 200 grains per second leaves no 50 ms window empty (p < 1e-4).
  for (double t = 0.05; t < 0.4; t += 0.05) EXPECT_GT(peak_between(s, t, t + 0.05), 0.0f) << t;
  // The 10 ms margin lets a grain that starts just before 0.4 s finish.
  EXPECT_EQ(peak_between(s, 0.41, 0.5), 0.0f);
  // A rate of 0 gives no grains.
  SoundSynth none(0.5, 8);
  none.grains({.start = 0, .length = 0.4, .rate = 0, .tau = 1, .gain = 1});
  EXPECT_EQ(peak(none.data()), 0.0f);
}

TEST(SoundSynth, NormalizeAndDriveLeaveSilenceSilent) {
  SoundSynth s(0.05);
  // Both steps scale by the buffer's peak, and a peak of 0 would turn the zeros into NaN.
  s.normalize(-1).drive(3);
  EXPECT_EQ(peak(s.data()), 0.0f);
  EXPECT_TRUE(all_finite(s.data()));
}

TEST(SoundSynth, NormalizeAndDriveSetThePeak) {
  SoundSynth s(0.1, 3);
  s.noise({.start = 0, .tau = 0.02, .gain = 0.2});
  s.normalize(-6);
  EXPECT_NEAR(peak(s.data()), std::pow(10.0, -6.0 / 20), 1e-6);
  s.drive(2.5);
  // Drive brings the peak to full scale whatever it was before, here about 0.5 from −6 dB. A
  // chosen level therefore needs normalize after drive, not before.
  EXPECT_NEAR(peak(s.data()), 1.0f, 1e-6f);
}

TEST(SoundSynth, FadeOutEndsInExactlyZero) {
  for (const double fade : {0.01, 0.05, 1.0}) {  // the last one is longer than the buffer
    SoundSynth s(0.05, 1);
    s.noise({.start = 0, .tau = 10, .gain = 1});
    // Read before the fade, which changes the buffer in place.
    const float first = s.data()[0], middle = s.data()[1000];
    s.fade_out(fade);
    const int n = std::min(static_cast<int>(fade * RATE), 2205);
    EXPECT_EQ(s.data().back(), 0.0f) << fade;
    // The j-th of the last n samples is scaled by 1 − (j + 1) / n.
    const int j = 1000 - (2205 - n);
    EXPECT_FLOAT_EQ(s.data()[1000], j >= 0 ? middle * (1.0f - (j + 1.0f) / n) : middle) << fade;
    // When the fade covers the whole buffer, even the first sample already loses 1 / n.
    if (n == 2205) {
      EXPECT_FLOAT_EQ(s.data()[0], first * (1.0f - 1.0f / n));
    }
  }
}

TEST(SoundSynth, EchoTapsAreDelayedSmoothedCopiesOfTheDryBuffer) {
  // A click at the start, echoed twice: each tap reads the dry buffer, never the other echo.
  SoundSynth s(0.2);
  // The click lasts under 1 ms, so the echoes can't overlap it or each other.
  s.tone({.start = 0, .tau = 0.0001, .gain = 1, .freq = 5000, .attack = 0.0001});
  s.echoes({{0.05, 0.5}, {0.1, 0.25}}, 0.2);
  EXPECT_EQ(peak_between(s, 0.01, 0.05), 0.0f);
  const float first = peak_between(s, 0.05, 0.1), second = peak_between(s, 0.1, 0.15);
  EXPECT_GT(first, 0.0f);
  // 0.25 / 0.5 is 0.5. If the 0.05 s tap also read its own echo, another 0.5 × 0.5 would land at
  // 0.1 s and roughly double the ratio.
  EXPECT_NEAR(second / first, 0.5, 0.01);

  SoundSynth beyond(0.05);
  beyond.tone({.start = 0, .tau = 0.01, .gain = 1, .freq = 300});
  const std::vector<float> before(beyond.data().begin(), beyond.data().end());
  // A delay equal to the buffer's length, or longer, has no sample to land on, so the dry signal
  // stays bit for bit the same.
  beyond.echoes({{0.05, 1}, {0.2, 1}});
  EXPECT_TRUE(std::equal(before.begin(), before.end(), beyond.data().begin()));
}

TEST(SoundSynth, HighpassRemovesTheLowEnd) {
  SoundSynth s(0.5);
  s.tone({.start = 0, .tau = 10, .gain = 1, .freq = 40});
  s.tone({.start = 0, .tau = 10, .gain = 1, .freq = 4000});
  const double low = power_at(s.data(), 40), high = power_at(s.data(), 4000);
  s.highpass(1000);
  // A one-pole at 1000 Hz passes about 0.04 of the amplitude at 40 Hz, so about 0.0016 of the
  // power.
  EXPECT_LT(power_at(s.data(), 40) / low, 0.01);
  EXPECT_GT(power_at(s.data(), 4000) / high, 0.75);  // the one-pole's 0.92 at 4 kHz
}

TEST(SoundSynth, WavHeaderAndStream) {
  SoundSynth s(0.001, 1);
  s.tone({.start = 0, .tau = 0.01, .gain = 0.5, .freq = 1000});
  const std::size_t n = s.data().size();
  ASSERT_EQ(n, 44u);
  const std::vector<std::uint8_t> wav = s.to_wav();
  // A 44-byte header and 4 bytes per sample: 220 bytes here. The assertion stops the test before
  // the readers below could index past the end.
  ASSERT_EQ(wav.size(), 44 + 4 * n);
  const auto u32 = [&](std::size_t at) {
    // Each byte is widened to unsigned before its shift; a plain uint8_t would become a signed
    // int, and a high byte shifted by 24 could reach the sign bit.
    return std::uint32_t(wav[at]) | std::uint32_t(wav[at + 1]) << 8 |
           std::uint32_t(wav[at + 2]) << 16 | std::uint32_t(wav[at + 3]) << 24;
  };
  const auto u16 = [&](std::size_t at) { return std::uint16_t(wav[at] | wav[at + 1] << 8); };
  const auto tag = [&](std::size_t at) {
    return std::string(wav.begin() + at, wav.begin() + at + 4);
  };
  EXPECT_EQ(tag(0), "RIFF");
  // The RIFF size leaves out its own tag and size field: 220 − 8 = 212, or 36 + 176.
  EXPECT_EQ(u32(4), 36 + 4 * n);
  EXPECT_EQ(tag(8), "WAVE");
  EXPECT_EQ(tag(12), "fmt ");
  EXPECT_EQ(u32(16), 16u);
  // Format 3 is IEEE float; together with one channel and 32 bits it gives the block of 4 bytes
  // and 44100 × 4 = 176400 bytes per second checked below.
  EXPECT_EQ(u16(20), 3);
  EXPECT_EQ(u16(22), 1);
  EXPECT_EQ(u32(24), 44100u);
  EXPECT_EQ(u32(28), 176400u);
  EXPECT_EQ(u16(32), 4);
  EXPECT_EQ(u16(34), 32);
  EXPECT_EQ(tag(36), "data");
  EXPECT_EQ(u32(40), 4 * n);
  // The samples are stored as their raw float bytes, with no scaling or rounding.
  EXPECT_EQ(std::memcmp(wav.data() + 44, s.data().data(), 4 * n), 0);

  const auto stream = s.to_stream();
  ASSERT_NE(stream, nullptr);
  // The lengths have to match first, because this form of std::equal doesn't check the end of the
  // second range.
  ASSERT_EQ(stream->frame_count(), static_cast<std::int64_t>(n));
  EXPECT_TRUE(std::equal(s.data().begin(), s.data().end(), stream->samples().begin()));
}

}  // namespace
