#pragma once
// RandomNumberGenerator: a seedable PCG32 generator (64-bit state). The same seed gives the
// same sequence on every build and platform: every draw is computed here from integer
// arithmetic (no std:: distributions, whose results differ between libraries), except
// randfn, which also goes through std::log/std::cos.
//
//   RandomNumberGenerator rng(913);
//   float u = rng.randf();                 // [0, 1)
//   float a = rng.randf_range(-1.0f, 1.0f);
//   int64_t i = rng.randi_range(1, 6);     // inclusive
//   uint32_t bits = rng.randi();           // all 32 bits
//
// Classes that draw numbers take a RandomNumberGenerator& (or own one) so tests can seed
// them; global_rng() is the randomized process-wide default for code that is given none.
// A generator is not thread-safe: give each thread its own.

#include <cstdint>
#include <span>

namespace eng {

class RandomNumberGenerator {
 public:
  explicit RandomNumberGenerator(std::uint64_t seed = 0) { set_seed(seed); }

  // Restarts the sequence of this seed.
  void set_seed(std::uint64_t seed);
  std::uint64_t get_seed() const { return seed_; }
  // Seeds from the system's entropy and the clock.
  void randomize();
  // The position in the sequence, to save and restore.
  std::uint64_t get_state() const { return state_; }
  void set_state(std::uint64_t state) { state_ = state; }

  // Uniform 32 bits.
  std::uint32_t randi();
  // Uniform in [0, 1), in steps of 2^-24 (every value exact in a float).
  float randf();
  // Uniform in [from, to).
  float randf_range(float from, float to);
  // Uniform integer in [from, to], both included, without modulo bias; the bounds may come
  // in either order.
  std::int64_t randi_range(std::int64_t from, std::int64_t to);
  // Normally distributed (Box-Muller).
  float randfn(float mean = 0.0f, float deviation = 1.0f);
  // An index drawn with probability proportional to its weight (negative weights count as
  // 0); -1 when no weight is positive.
  std::int64_t rand_weighted(std::span<const float> weights);

 private:
  std::uint64_t bounded(std::uint64_t bound);  // uniform in [0, bound), bound > 0

  std::uint64_t seed_ = 0;
  std::uint64_t state_ = 0;
};

// The process-wide generator, randomized at first use.
RandomNumberGenerator& global_rng();

}  // namespace eng
