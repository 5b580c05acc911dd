#pragma once
// SimplexNoise: smooth 2D simplex noise, values about -1 to 1, the same for a seed on every
// build. Coordinates are multiplied by frequency first.
//
//   SimplexNoise shake(rng.randi(), 1.0);
//   float n = shake.get_noise_2d(time * 18.0, 100.0);
//
// get_seamless_noise_2d samples a tile of width x height that wraps at its edges (for
// textures), by blending the four periodic copies of the plane.

#include <array>
#include <cstdint>

namespace eng {

class SimplexNoise {
 public:
  explicit SimplexNoise(std::uint64_t seed = 0, double frequency = 1.0);

  void set_seed(std::uint64_t seed);
  std::uint64_t get_seed() const { return seed_; }
  void set_frequency(double frequency) { frequency_ = frequency; }
  double get_frequency() const { return frequency_; }

  float get_noise_2d(double x, double y) const;
  float get_seamless_noise_2d(double x, double y, double width, double height) const;

 private:
  float raw_noise(double x, double y) const;  // at frequency 1

  std::uint64_t seed_ = 0;
  double frequency_ = 1.0;
  std::array<std::uint8_t, 512> perm_{};
};

}  // namespace eng
