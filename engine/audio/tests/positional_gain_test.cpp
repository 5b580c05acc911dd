#include "engine/audio/positional_gain.h"

#include <gtest/gtest.h>

namespace eng {

namespace {

TEST(PositionalGain, FallsWithDistanceAndStopsAtTheMaximum) {
  const Transform3D listener;
  struct Case {
    Vector3 source;
    float unit, max, level;
  };
  const Case cases[] = {
      {{0, 0, -1}, 1, 50, 1.0f},     // at the unit distance: full level
      {{0, 0, -0.2f}, 1, 50, 1.0f},  // closer is not louder
      {{0, 0, -4}, 1, 50, 0.25f},    // four units: -12 dB
      {{0, 0, 24}, 6, 90, 0.25f},    // behind, same law
      {{0, 0, -90}, 6, 90, 6.0f / 90.0f},
      {{0, 0, -90.5f}, 6, 90, 0.0f},  // beyond the maximum: silent
      {{0, 0, 0}, 6, 90, 1.0f},
  };
  for (const Case& c : cases) {
    const StereoGain g = positional_gain(listener, c.source, c.unit, c.max);
    EXPECT_FLOAT_EQ(g.left, c.level) << c.source.z;
    EXPECT_FLOAT_EQ(g.right, c.level) << c.source.z;
  }
}

TEST(PositionalGain, PansByTheListenersSide) {
  const StereoGain left = positional_gain(Transform3D(), {-3, 0, 0}, 1, 50);
  EXPECT_FLOAT_EQ(left.left, 1.0f / 3.0f);
  EXPECT_FLOAT_EQ(left.right, 0.0f);

  const StereoGain front_right = positional_gain(Transform3D(), {2, 0, -2}, 1, 50);
  EXPECT_GT(front_right.right, front_right.left);
  EXPECT_GT(front_right.left, 0.0f);

  // Turned a quarter left (now facing -x): a source at -x is straight ahead, one at -z is
  // on the right, and moving the listener moves the frame.
  const Transform3D turned(basis_from_euler({0, PI / 2, 0}), {10, 0, 0});
  const StereoGain ahead = positional_gain(turned, {7, 0, 0}, 1, 50);
  EXPECT_NEAR(ahead.left, ahead.right, 1e-6f);
  const StereoGain right = positional_gain(turned, {10, 0, -5}, 1, 50);
  EXPECT_NEAR(right.left, 0.0f, 1e-6f);
  EXPECT_NEAR(right.right, 0.2f, 1e-6f);
}

}  // namespace
}  // namespace eng
