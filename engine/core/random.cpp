/*
 * Produces every kind of draw from randi(), the one place that steps the 64-bit state. Floats,
 * bounded integers, normal values and weighted picks are all built on its output, so the order and
 * number of calls decide what later draws return. Some integer draws consume a varying number of
 * steps because they reject values.
 */
#include "engine/core/random.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

namespace eng {

namespace {

// PCG32 (XSH RR) on one fixed stream: sequence number 54, the one of the generator's
// published reference output, so that output can check this code.
constexpr std::uint64_t kMultiplier = 6364136223846793005ull;
// Comes to 109. The increment must be odd for the state to pass through all 2^64 values before
// repeating.
constexpr std::uint64_t kIncrement = (54ull << 1u) | 1u;

}  // namespace

void RandomNumberGenerator::set_seed(std::uint64_t seed) {
  seed_ = seed;
  state_ = 0;
  // From state 0 this step leaves kIncrement in the state. The seed is then added and mixed by a
  // second step; both outputs are discarded.
  randi();
  state_ += seed;
  randi();
}

void RandomNumberGenerator::randomize() {
  std::random_device device;
  const auto now = static_cast<std::uint64_t>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count());
  const std::uint64_t entropy = (static_cast<std::uint64_t>(device()) << 32) ^ device();
  set_seed(entropy ^ (now * kMultiplier));
}

std::uint32_t RandomNumberGenerator::randi() {
  const std::uint64_t old = state_;
  state_ = old * kMultiplier + kIncrement;
  const auto xorshifted = static_cast<std::uint32_t>(((old >> 18u) ^ old) >> 27u);
  const auto rot = static_cast<std::uint32_t>(old >> 59u);
  // Rotates right by the state's top five bits. The mask matters when rot is 0: the left shift
  // becomes 0 instead of 32, which would be undefined for a 32-bit value.
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

float RandomNumberGenerator::randf() {
  // Keeps 24 bits, as many as a float holds exactly. The largest result is 16777215/16777216;
  // converting all 32 bits could round up to 1.
  return static_cast<float>(randi() >> 8) * (1.0f / 16777216.0f);
}

float RandomNumberGenerator::randf_range(float from, float to) {
  return from + (to - from) * randf();
}

std::uint64_t RandomNumberGenerator::bounded(std::uint64_t bound) {
  if (bound <= 0xFFFFFFFFull) {
    const auto b = static_cast<std::uint32_t>(bound);
    // Draws below the threshold are rejected so that the rest divide evenly. For a bound of 6 it
    // is 4: the values 0 to 3 are redrawn, and the 4294967292 left are a multiple of 6.
    const std::uint32_t threshold = static_cast<std::uint32_t>(-b) % b;  // 2^32 mod b
    while (true) {
      const std::uint32_t r = randi();
      if (r >= threshold) return r % b;
    }
  }
  const std::uint64_t threshold = (0 - bound) % bound;  // 2^64 mod bound
  while (true) {
    const std::uint64_t r = (static_cast<std::uint64_t>(randi()) << 32) | randi();
    if (r >= threshold) return r % bound;
  }
}

std::int64_t RandomNumberGenerator::randi_range(std::int64_t from, std::int64_t to) {
  if (from > to) std::swap(from, to);
  // Unsigned arithmetic: the span of the full int64 range wraps to 0.
  const std::uint64_t span = static_cast<std::uint64_t>(to) - static_cast<std::uint64_t>(from) + 1;
  const std::uint64_t offset =
      span == 0 ? (static_cast<std::uint64_t>(randi()) << 32) | randi() : bounded(span);
  // The addition wraps in unsigned arithmetic, which handles negative bounds: from -3 with offset
  // 5 gives 2.
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(from) + offset);
}

float RandomNumberGenerator::randfn(float mean, float deviation) {
  const float u1 = 1.0f - randf();  // (0, 1]: log stays finite
  const float u2 = randf();
  // u1 is at least 2^-24, so the radius stays below about 5.77 and no result lies further than
  // that many deviations from the mean.
  const double radius = std::sqrt(-2.0 * std::log(static_cast<double>(u1)));
  return mean + deviation * static_cast<float>(radius * std::cos(2.0 * std::numbers::pi * u2));
}

std::int64_t RandomNumberGenerator::rand_weighted(std::span<const float> weights) {
  double total = 0.0;
  for (const float w : weights) {
    if (w > 0.0f) total += w;
  }
  if (!(total > 0.0)) return -1;
  const double pick = static_cast<double>(randf()) * total;
  double running = 0.0;
  std::int64_t last_positive = -1;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    // Written as a negated test so that NaN is skipped too, matching the sum above. With weights
    // {1, 0, 3} and a draw of 0.5, pick is 2, the running sum goes 1 then 4, and index 2 is
    // returned.
    if (!(weights[i] > 0.0f)) continue;
    running += weights[i];
    last_positive = static_cast<std::int64_t>(i);
    if (pick < running) return last_positive;
  }
  return last_positive;  // rounding at the very top
}

RandomNumberGenerator& global_rng() {
  static RandomNumberGenerator rng = [] {
    RandomNumberGenerator r;
    r.randomize();
    return r;
  }();
  return rng;
}

}  // namespace eng
