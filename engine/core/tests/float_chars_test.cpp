/*
 * Holds the portable number conversions against std::to_chars and std::from_chars, which serve as
 * the reference. Writing is compared as text over chosen edge values and random bit patterns.
 * Reading is compared by error code, by the place where parsing stopped and by the resulting
 * value.
 */
#include "engine/core/float_chars.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace eng {
namespace {

// Without a format argument to_chars gives the shortest text that reads back as the same value of
// type T. The type matters: 0.1f is "0.1" as a float but would need many more digits as a double.
// No terminating NUL is written, so the end comes from the returned pointer.
template <class T>
std::string standard_text(T value) {
  char buf[64];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

template <class T>
std::string portable_text(T value) {
  char buf[64];
  const auto result = portable::float_to_chars(buf, buf + sizeof buf, value);
  EXPECT_EQ(result.ec, std::errc());
  return std::string(buf, result.ptr);
}

// The browser build writes numbers with the stand-in: files it saves must read the same
// on the desktop and back, so its texts are the standard's, character for character.
TEST(PortableFloatChars, WritesTheStandardsShortestTexts) {
  // Many values sit where the notation changes. The shorter form wins and a tie goes to the fixed
  // one: 1e-4 is "1e-04" (5 characters against 6), while 0.0001234 and 1.234e-04 both take 9, so
  // the fixed form is written. 5e-324 is the smallest subnormal.
  const double doubles[] = {0.0,
                            -0.0,
                            1.0,
                            0.1,
                            0.5,
                            -2.25,
                            1e15,
                            1e16,
                            123456789.0,
                            1e-4,
                            0.0001234,
                            1e-5,
                            3.0e-7,
                            1e21,
                            1.5e300,
                            5e-324,
                            0.3,
                            2.0 / 3.0,
                            std::numeric_limits<double>::max(),
                            100.0,
                            1234.5678,
                            65536.0};
  for (const double v : doubles) EXPECT_EQ(portable_text(v), standard_text(v)) << v;
  const float floats[] = {0.0f, 1.0f, 0.1f, 0.7f, 1e-3f, 16777216.0f, 3.4e38f, 1e-45f, 0.333333f};
  for (const float v : floats) EXPECT_EQ(portable_text(v), standard_text(v)) << v;

  // A fixed seed makes a failure repeatable. Random bits rather than random numbers spread the
  // values over the whole range of exponents, subnormals included.
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const double d = std::bit_cast<double>(random());
    if (std::isfinite(d)) {
      EXPECT_EQ(portable_text(d), standard_text(d)) << d;
    }
    // Keeps the low 32 bits of a 64-bit draw. The pattern may be an infinity or a NaN, which the
    // next line skips.
    const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (std::isfinite(f)) {
      EXPECT_EQ(portable_text(f), standard_text(f)) << f;
    }
  }
  EXPECT_EQ(portable_text(std::numeric_limits<double>::infinity()), "inf");
  EXPECT_EQ(portable_text(-std::numeric_limits<double>::infinity()), "-inf");
}

// Partial matches matter as much as whole ones: "1e+" reads as 1 and stops before the 'e', and
// "0x1p3" reads as 0 and stops before the 'x'. Leading blanks are not skipped, so "  1" is an
// error.
TEST(PortableFloatChars, ReadsTheGeneralFormatAsTheStandardDoes) {
  const std::string_view texts[] = {
      "0",   "12.5",  "-3",  ".5",    "5.",    "1e10",   "1E-3",  "2.5e+4",   "1e",     "1e+",
      "7x",  "0x1p3", "",    "-",     ".",     "e5",     "1e400", "-1e400",   "1e-400", "12abc",
      "  1", "inf",   "nan", "1.2.3", "00012", "-.25e1", "-INF",  "Infinity", "nan(1)"};
  for (const std::string_view text : texts) {
    double expected = -42.0;
    double got = -42.0;
    const auto want = std::from_chars(text.data(), text.data() + text.size(), expected);
    const auto have = portable::float_from_chars(text.data(), text.data() + text.size(), got);
    EXPECT_EQ(have.ec, want.ec) << text;
    EXPECT_EQ(have.ptr - text.data(), want.ptr - text.data()) << text;
    // NaN compares unequal to itself, so both sides are tested for being NaN instead.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(got)) << text;
    } else {
      EXPECT_EQ(got, expected) << text;
    }
  }
}

}  // namespace
}  // namespace eng
