/*
 * Computes seeded 2D simplex noise by summing three corner contributions on a triangle grid.
 * set_seed() shuffles the permutation table, which raw_noise() uses to pick each corner's
 * gradient. get_noise_2d() applies the frequency first, and get_seamless_noise_2d() blends four of
 * its samples.
 */
#include "engine/core/noise.h"

#include "engine/core/random.h"

#include <cmath>

namespace eng {

namespace {

// Twelve gradient directions (edges of a cube, projected on the plane).
constexpr double kGrad[12][2] = {
    {1, 1}, {-1, 1}, {1, -1}, {-1, -1}, {1, 0}, {-1, 0},
    {1, 0}, {-1, 0}, {0, 1},  {0, -1},  {0, 1}, {0, -1},
};

const double kF2 = 0.5 * (std::sqrt(3.0) - 1.0);  // skew to the square grid
const double kG2 = (3.0 - std::sqrt(3.0)) / 6.0;  // and back to the triangle grid

double corner(int gradient, double x, double y) {
  // Reaches zero at a distance of sqrt(0.5), about 0.707, so a corner fades out smoothly instead
  // of being cut off.
  double t = 0.5 - x * x - y * y;
  if (t < 0.0) return 0.0;
  t *= t;
  return t * t * (kGrad[gradient][0] * x + kGrad[gradient][1] * y);
}

}  // namespace

SimplexNoise::SimplexNoise(std::uint64_t seed, double frequency) : frequency_(frequency) {
  set_seed(seed);
}

void SimplexNoise::set_seed(std::uint64_t seed) {
  seed_ = seed;
  RandomNumberGenerator rng(seed);
  std::array<std::uint8_t, 256> p{};
  for (int i = 0; i < 256; ++i) p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  for (std::int64_t i = 255; i > 0; --i) {
    const auto j = static_cast<std::size_t>(rng.randi_range(0, i));
    std::swap(p[static_cast<std::size_t>(i)], p[j]);
  }
  // The second copy spares a wrap when indexing: the largest index raw_noise() can form is 255 + 1
  // + 255 = 511.
  for (std::size_t i = 0; i < 512; ++i) perm_[i] = p[i & 255];
}

float SimplexNoise::raw_noise(double x, double y) const {
  // For the point (1, 1), s is about 0.732, so the cell is (1, 1); t is about 0.423, leaving x0 =
  // y0 = 0.423. Such a tie takes the triangle with j1 = 1.
  const double s = (x + y) * kF2;
  const double fi = std::floor(x + s);
  const double fj = std::floor(y + s);
  const double t = (fi + fj) * kG2;
  const double x0 = x - (fi - t);
  const double y0 = y - (fj - t);
  // Which of the cell's two triangles.
  const int i1 = x0 > y0 ? 1 : 0;
  const int j1 = 1 - i1;
  const double x1 = x0 - i1 + kG2, y1 = y0 - j1 + kG2;
  const double x2 = x0 - 1.0 + 2.0 * kG2, y2 = y0 - 1.0 + 2.0 * kG2;
  // Lattice coordinates wrap at 256; fmod keeps huge inputs out of integer overflow.
  const int ii = static_cast<int>(std::fmod(fi, 256.0) + 256.0) & 255;
  // Adding 256 makes negative cells positive before the mask: -1 becomes 255.
  const int jj = static_cast<int>(std::fmod(fj, 256.0) + 256.0) & 255;
  const int g0 = perm_[static_cast<std::size_t>(ii + perm_[static_cast<std::size_t>(jj)])] % 12;
  const int g1 =
      perm_[static_cast<std::size_t>(ii + i1 + perm_[static_cast<std::size_t>(jj + j1)])] % 12;
  const int g2 =
      perm_[static_cast<std::size_t>(ii + 1 + perm_[static_cast<std::size_t>(jj + 1)])] % 12;
  // Scaled so that the extremes come near -1 and 1.
  return static_cast<float>(70.0 * (corner(g0, x0, y0) + corner(g1, x1, y1) + corner(g2, x2, y2)));
}

float SimplexNoise::get_noise_2d(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y)) return 0.0f;
  return raw_noise(x * frequency_, y * frequency_);
}

float SimplexNoise::get_seamless_noise_2d(double x, double y, double width, double height) const {
  // The negated comparisons also catch NaN sizes, which fall back to plain noise.
  if (!(width > 0.0) || !(height > 0.0)) return get_noise_2d(x, y);
  const double u = x / width, v = y / height;
  const double a = get_noise_2d(x, y), b = get_noise_2d(x - width, y);
  const double c = get_noise_2d(x, y - height), d = get_noise_2d(x - width, y - height);
  // At x = 0 only a and c count, at x = width only b and d, and both pairs sample the same points,
  // so the edges meet.
  return static_cast<float>(a * (1 - u) * (1 - v) + b * u * (1 - v) + c * (1 - u) * v + d * u * v);
}

}  // namespace eng
