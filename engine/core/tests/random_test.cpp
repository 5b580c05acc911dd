#include "engine/core/hash.h"
#include "engine/core/noise.h"
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace eng {
namespace {

TEST(Random, SameSeedSameSequenceAcrossEveryDraw) {
  RandomNumberGenerator a(913), b(913), c(914);
  bool differs = false;
  for (int i = 0; i < 200; ++i) {
    const std::uint32_t x = a.randi();
    EXPECT_EQ(x, b.randi());
    differs = differs || x != c.randi();
    EXPECT_EQ(a.randf(), b.randf());
    EXPECT_EQ(a.randi_range(-5, 5), b.randi_range(-5, 5));
    EXPECT_EQ(a.randfn(), b.randfn());
  }
  EXPECT_TRUE(differs);
  // Reseeding restarts, and the state can be saved and restored.
  a.set_seed(913);
  RandomNumberGenerator fresh(913);
  EXPECT_EQ(a.randi(), fresh.randi());
  const std::uint64_t saved = a.get_state();
  const std::uint32_t next = a.randi();
  a.set_state(saved);
  EXPECT_EQ(a.randi(), next);
}

TEST(Random, MatchesTheReferenceSequence) {
  // PCG32's published output for seed 42 on stream 54; the synthesizer's noise table and
  // every seeded recipe depend on the sequence staying exactly this.
  RandomNumberGenerator rng(42);
  for (const std::uint32_t expected :
       {0xa15c02b7u, 0x7b47f409u, 0xba1d3330u, 0x83d2f293u, 0xbfa4784bu, 0xcbed606eu}) {
    EXPECT_EQ(rng.randi(), expected);
  }
}

TEST(Random, RangesStayInsideTheirBounds) {
  RandomNumberGenerator rng(7);
  std::vector<int> seen(7, 0);
  for (int i = 0; i < 7000; ++i) {
    const float f = rng.randf();
    EXPECT_GE(f, 0.0f);
    EXPECT_LT(f, 1.0f);
    const float r = rng.randf_range(-2.0f, 3.0f);
    EXPECT_GE(r, -2.0f);
    EXPECT_LE(r, 3.0f);
    const std::int64_t k = rng.randi_range(3, 9);
    ASSERT_GE(k, 3);
    ASSERT_LE(k, 9);
    ++seen[static_cast<std::size_t>(k - 3)];
  }
  for (const int count : seen) EXPECT_GT(count, 800);  // ~1000 each
  EXPECT_EQ(rng.randi_range(5, 5), 5);
  const std::int64_t swapped = rng.randi_range(10, 8);
  EXPECT_TRUE(swapped >= 8 && swapped <= 10);
  // The full int64 range does not overflow.
  (void)rng.randi_range(INT64_MIN, INT64_MAX);
}

TEST(Random, NormalAndWeightedDraws) {
  RandomNumberGenerator rng(3);
  double sum = 0.0, sum_sq = 0.0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double x = rng.randfn(2.0f, 0.5f);
    ASSERT_TRUE(std::isfinite(x));
    sum += x;
    sum_sq += x * x;
  }
  const double mean = sum / n;
  EXPECT_NEAR(mean, 2.0, 0.02);
  EXPECT_NEAR(std::sqrt(sum_sq / n - mean * mean), 0.5, 0.02);

  const float weights[] = {0.0f, 3.0f, -1.0f, 1.0f};
  int picks[4] = {};
  for (int i = 0; i < 4000; ++i) ++picks[rng.rand_weighted(weights)];
  EXPECT_EQ(picks[0], 0);
  EXPECT_EQ(picks[2], 0);
  EXPECT_NEAR(picks[1] / 4000.0, 0.75, 0.04);
  const float none[] = {0.0f, -2.0f};
  EXPECT_EQ(rng.rand_weighted(none), -1);
}

TEST(Hash, Fnv1a64KnownVectors) {
  static_assert(fnv1a_64("") == 0xcbf29ce484222325ull);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a_64("foobar"), 0x85944171f73967e8ull);
  // UTF-8 bytes are hashed as unsigned bytes.
  EXPECT_EQ(fnv1a_64("\xd0\x98"),
            ((0xcbf29ce484222325ull ^ 0xd0) * 0x100000001b3ull ^ 0x98) * 0x100000001b3ull);
}

TEST(Noise, SmoothSeededAndBounded) {
  const SimplexNoise a(11), b(11), c(12);
  float lo = 0.0f, hi = 0.0f;
  bool seed_matters = false;
  for (int i = 0; i < 2000; ++i) {
    const double x = i * 0.173, y = i * 0.051 - 30.0;
    const float v = a.get_noise_2d(x, y);
    EXPECT_EQ(v, b.get_noise_2d(x, y));
    seed_matters = seed_matters || v != c.get_noise_2d(x, y);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    // Smooth: a tiny step moves the value a little.
    EXPECT_NEAR(a.get_noise_2d(x + 1e-3, y), v, 0.02f);
  }
  EXPECT_TRUE(seed_matters);
  EXPECT_GE(lo, -1.0f);
  EXPECT_LE(hi, 1.0f);
  EXPECT_LT(lo, -0.5f);  // it does use its range
  EXPECT_GT(hi, 0.5f);
  // Frequency scales the coordinates.
  const SimplexNoise fast(11, 2.0);
  EXPECT_EQ(fast.get_noise_2d(1.5, 0.25), a.get_noise_2d(3.0, 0.5));
  // Far from the origin (a long shake time) it still gives finite values.
  EXPECT_TRUE(std::isfinite(a.get_noise_2d(1e12, 100.0)));
}

TEST(Noise, SeamlessTileWrapsAtItsEdges) {
  const SimplexNoise n(5, 0.04);
  for (int i = 0; i <= 128; i += 16) {
    EXPECT_NEAR(n.get_seamless_noise_2d(0, i, 128, 128), n.get_seamless_noise_2d(128, i, 128, 128),
                1e-6);
    EXPECT_NEAR(n.get_seamless_noise_2d(i, 0, 128, 128), n.get_seamless_noise_2d(i, 128, 128, 128),
                1e-6);
  }
}

}  // namespace
}  // namespace eng
