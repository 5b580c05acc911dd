/*
 * Checks the math helpers against values worked out by hand: scalar curves and wrapping, rounding
 * into integer types, decibels, rotations, transforms, boxes and planes, segment distances, curves
 * and colors. Many tests run a table of cases through one loop and put the inputs into the failure
 * message, so a new case is just a new row. Where several rotations would be right, the tests
 * compare what the result does to a vector, or use expect_rotation, instead of fixing its
 * components.
 */
#include "engine/core/math.h"
#include "engine/core/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace eng {
namespace {

constexpr double kPi = PI;

TEST(Scalars, SmoothstepEdgesAndInterior) {
  struct Case {
    double a, b, x, expected;
  };
  // With t = (x - a) / (b - a) clamped to 0..1, the curve is t * t * (3 - 2t): t = 0.25 gives
  // 0.0625 * 2.5 = 0.15625. Edges 1 and 0 with x = 0.25 give t = 0.75 and so 0.84375. Equal edges
  // would divide by zero, so they act as a step that is 0 at the edge and 1 above it.
  const Case cases[] = {
      {0, 1, -1, 0},     {0, 1, 0, 0},          {0, 1, 1, 1},   {0, 1, 2, 1},
      {0, 1, 0.5, 0.5},  {0, 1, 0.25, 0.15625}, {2, 4, 3, 0.5}, {1, 1, 1, 0},
      {1, 1, 1.0001, 1}, {1, 0, 0.25, 0.84375},  // reversed edges mirror the curve
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(smoothstep(c.a, c.b, c.x), c.expected, 1e-12)
        << "smoothstep(" << c.a << ", " << c.b << ", " << c.x << ")";
  }
}

TEST(Scalars, PowerEaseBranches) {
  struct Case {
    double x, c, expected;
  };
  const Case cases[] = {
      {0.5, 0.0, 0.0},                              // c = 0
      {1.0, 0.0, 0.0},           {0.5, 2.0, 0.25},  // c >= 1: x^c
      {0.5, 1.0, 0.5},           {0.5, 0.5, 0.75},  // 0 < c < 1: 1 - (1 - x)^(1/c)
      {0.25, 0.5, 1.0 - 0.5625}, {0.5, -2.0, 0.5},  // c < 0 at the seam, both halves agree
      {0.25, -2.0, 0.125},                          // below 1/2: (1/2)(2x)^-c
      {0.75, -2.0, 0.875},                          // from 1/2: 1 - (1/2)(2 - 2x)^-c
      {-1.0, 2.0, 0.0},                             // x clamped
      {2.0, 0.5, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(ease(c.x, c.c), c.expected, 1e-12) << "ease(" << c.x << ", " << c.c << ")";
  }
  // The in-out form is continuous at 1/2 from both sides.
  EXPECT_NEAR(ease(0.5 - 1e-9, -3.0), ease(0.5, -3.0), 1e-6);
}

TEST(Scalars, TimelineAndInterfaceEases) {
  EXPECT_DOUBLE_EQ(ease_out_cubic(0.5), 0.875);
  EXPECT_DOUBLE_EQ(ease_in_quad(0.5), 0.25);
  EXPECT_NEAR(ease_out(0.5, 0.5), 0.75, 1e-12);  // 1 - (1 - x)^(1/c)
  // ease_out keeps its one formula for c above 1 as well: this gives about 0.293, where ease(0.5,
  // 2.0) switches to x^c and gives 0.25.
  EXPECT_NEAR(ease_out(0.5, 2.0), 1.0 - std::sqrt(0.5), 1e-12);
  EXPECT_DOUBLE_EQ(ease_out(1.5, 0.6), 1.0);  // clamped
}

TEST(Scalars, SmoothingWeightIsFrameRateIndependent) {
  EXPECT_DOUBLE_EQ(smooth_weight(10.0, 0.0), 0.0);
  // Two half steps reach as far as one full step.
  double one = 0.0, two = 0.0;
  // The gap left by a step must multiply over steps. An exponential weight leaves e^-0.8 after
  // 0.1, and e^-0.4 twice after two steps of 0.05, which is the same. A plain rate * delta would
  // leave 0.2 against 0.6 * 0.6 = 0.36.
  one = lerp(one, 1.0, smooth_weight(8.0, 0.1));
  two = lerp(two, 1.0, smooth_weight(8.0, 0.05));
  two = lerp(two, 1.0, smooth_weight(8.0, 0.05));
  EXPECT_NEAR(one, two, 1e-12);
}

TEST(Scalars, MoveTowardNeverOvershoots) {
  EXPECT_DOUBLE_EQ(move_toward(0.0, 10.0, 3.0), 3.0);
  EXPECT_DOUBLE_EQ(move_toward(0.0, -10.0, 3.0), -3.0);
  // Only 1 is left to go and the step is 3, so the result is the target and not 12.
  EXPECT_DOUBLE_EQ(move_toward(9.0, 10.0, 3.0), 10.0);
  EXPECT_DOUBLE_EQ(move_toward(5.0, 5.0, 0.0), 5.0);
  EXPECT_EQ(move_toward(Vector3(0, 0, 0), Vector3(0, 0, 1), 5.0f), Vector3(0, 0, 1));
}

TEST(Scalars, WrapAngleRangeIsHalfOpenAtMinusPi) {
  struct Case {
    double in, expected;
  };
  // The range is (-pi, pi], so -pi and -3 pi both come back as +pi.
  const Case cases[] = {
      {kPi, kPi}, {-kPi, kPi},  {3 * kPi, kPi},         {-3 * kPi, kPi},
      {0.5, 0.5}, {-0.5, -0.5}, {2 * kPi + 0.25, 0.25}, {-2 * kPi - 0.25, -0.25},
  };
  for (const Case& c : cases) {
    const double w = wrap_angle(c.in);
    EXPECT_NEAR(w, c.expected, 1e-9) << "wrap_angle(" << c.in << ")";
    // The bounds need their own strict checks, because the 1e-9 tolerance above would accept a
    // value just outside them.
    EXPECT_GT(w, -kPi);
    EXPECT_LE(w, kPi);
  }
  // The float nearest to pi is slightly larger than the double pi, so comparing it with the double
  // limit would count it as past the end and wrap it.
  const float wf = wrap_angle(static_cast<float>(kPi));
  EXPECT_GT(wf, 3.0f);  // float pi stays at +pi instead of flipping to -pi
  // The arguments are from and to: going from 0.1 to just below a full turn is a short step back
  // through 0, not 6.08 forward.
  EXPECT_NEAR(angle_difference(0.1, 2 * kPi - 0.1), -0.2, 1e-9);
}

TEST(Scalars, ModuloAndClamp) {
  // The result takes the sign of the divisor, so -1 becomes 2, where std::fmod would return -1.
  EXPECT_DOUBLE_EQ(fposmod(-1.0, 3.0), 2.0);
  EXPECT_DOUBLE_EQ(fposmod(4.0, 3.0), 1.0);
  EXPECT_EQ(posmod(-1, 3), 2);
  EXPECT_DOUBLE_EQ(wrapf(1.25, 0.0, 1.0), 0.25);
  EXPECT_EQ(clamp(5, 0, 3), 3);
  EXPECT_EQ(clamp(-5, 0, 3), 0);
  EXPECT_DOUBLE_EQ(inverse_lerp(2.0, 4.0, 3.0), 0.5);
  // Equal ends leave no span to divide by, and the answer is then 0.
  EXPECT_DOUBLE_EQ(inverse_lerp(2.0, 2.0, 3.0), 0.0);
}

struct ToIntCase {
  double value;
  Rounding rounding;
  int expected;
};

TEST(Scalars, ToIntRoundsAsAskedAndNeverLeavesTheRange) {
  constexpr int MAX = std::numeric_limits<int>::max();
  constexpr int MIN = std::numeric_limits<int>::min();
  constexpr double INF = std::numeric_limits<double>::infinity();
  // Halves round away from zero: 12.5 gives 13 and -12.5 gives -13. NaN and both infinities give
  // 0, while finite values beyond the range stop at its nearest end. The rows next to the limits
  // show that rounding counts: 2147483646.6 reaches MAX with NEAREST but MAX - 1 with DOWN. The
  // conversion must be guarded, since casting an out-of-range floating value to an integer is
  // undefined in C++.
  const ToIntCase cases[] = {
      {2.7, Rounding::TOWARD_ZERO, 2},
      {-2.7, Rounding::TOWARD_ZERO, -2},
      {-2.1, Rounding::DOWN, -3},
      {2.9, Rounding::DOWN, 2},
      {2.1, Rounding::UP, 3},
      {-2.9, Rounding::UP, -2},
      {69.0, Rounding::UP, 69},
      {12.5, Rounding::NEAREST, 13},
      {12.4, Rounding::NEAREST, 12},
      {-12.5, Rounding::NEAREST, -13},
      {0.5, Rounding::NEAREST, 1},
      {std::nan(""), Rounding::NEAREST, 0},
      {INF, Rounding::UP, 0},
      {-INF, Rounding::DOWN, 0},
      {1e300, Rounding::NEAREST, MAX},
      {-1e300, Rounding::TOWARD_ZERO, MIN},
      {2147483647.0, Rounding::NEAREST, MAX},
      {2147483646.6, Rounding::NEAREST, MAX},
      {2147483646.6, Rounding::DOWN, MAX - 1},
      {-2147483648.0, Rounding::UP, MIN},
      {-2147483648.7, Rounding::UP, MIN},
  };
  for (const ToIntCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " rounding " << static_cast<int>(c.rounding));
    EXPECT_EQ(to_int(c.value, c.rounding), c.expected);
  }
  // Floats, whose top of the int range rounds up to 2^31, and a wider integer type.
  EXPECT_EQ(to_int(3e9f), MAX);
  // Floats just below 2^31 are 128 apart, so this is the largest one that fits an int. It must
  // convert exactly and not be cut to MAX.
  EXPECT_EQ(to_int(2147483520.0f), 2147483520);
  EXPECT_EQ(to_int(-3e9f, Rounding::NEAREST), MIN);
  EXPECT_EQ(to_int<std::int64_t>(1e300), std::numeric_limits<std::int64_t>::max());
  // 9.2e18 is still below 2^63, about 9.223e18, so it passes through unchanged, while 1e300 and
  // -1e19 stop at the ends.
  EXPECT_EQ(to_int<std::int64_t>(9.2e18), static_cast<std::int64_t>(9.2e18));
  EXPECT_EQ(to_int<std::int64_t>(-1e19), std::numeric_limits<std::int64_t>::min());
}

TEST(Scalars, DecibelsHaveASilenceFloor) {
  EXPECT_DOUBLE_EQ(linear_to_db(0.0), -80.0);
  // 20 * log10(1e-4) is exactly -80, so the floor meets the curve here without a jump. Zero and
  // negative input, which have no logarithm, land on it too.
  EXPECT_DOUBLE_EQ(linear_to_db(1e-4), -80.0);
  EXPECT_DOUBLE_EQ(linear_to_db(-1.0), -80.0);
  EXPECT_NEAR(linear_to_db(1.0), 0.0, 1e-12);
  EXPECT_NEAR(linear_to_db(0.5), -6.0206, 1e-4);
  // The floor maps back to true silence and not to 1e-4, so a gain of 1e-4 does not survive the
  // round trip while 0.3 does.
  EXPECT_DOUBLE_EQ(db_to_linear(-80.0), 0.0);
  EXPECT_NEAR(db_to_linear(-6.0206), 0.5, 1e-5);
  EXPECT_NEAR(db_to_linear(linear_to_db(0.3)), 0.3, 1e-12);
}

// ---------------------------------------------------------------------------------------

void expect_rotation(const Basis& b) {
  // A determinant of +1 excludes mirrored bases, which unit columns alone would let through.
  // Together with unit lengths it also forces the columns to be perpendicular, so no dot products
  // are checked.
  EXPECT_NEAR(glm::determinant(b), 1.0f, 1e-4f);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(b[i].x) && std::isfinite(b[i].y) && std::isfinite(b[i].z));
    EXPECT_NEAR(glm::length(b[i]), 1.0f, 1e-4f);
  }
}

TEST(Rotations, EulerMeansYawLeftPitchUp) {
  const float quarter = static_cast<float>(kPi / 2);
  // Yaw +90 degrees turns forward (-z) to the left (-x).
  const Basis yaw = basis_from_euler(Vector3(0, quarter, 0));
  EXPECT_TRUE(is_equal_approx(yaw * VECTOR3_FORWARD, VECTOR3_LEFT));
  // Pitch +90 degrees turns forward up.
  const Basis pitch = basis_from_euler(Vector3(quarter, 0, 0));
  EXPECT_TRUE(is_equal_approx(pitch * VECTOR3_FORWARD, VECTOR3_UP));
  // Yaw is outermost: a pitched view that is then yawed still looks up and to the left.
  const Basis both = basis_from_euler(Vector3(0.3f, quarter, 0));
  // Pitch acts first and gives (0, sin 0.3, -cos 0.3), then yaw carries -z to -x. In the opposite
  // order the view would already lie along x, the pitch axis, and would stay at (-1, 0, 0).
  EXPECT_TRUE(is_equal_approx(both * VECTOR3_FORWARD,
                              Vector3(-std::cos(0.3f), std::sin(0.3f), 0.0f), 1e-5));
  EXPECT_TRUE(is_equal_approx(basis_from_quat(quat_from_euler(Vector3(0.3f, 1.1f, -0.4f))),
                              basis_from_euler(Vector3(0.3f, 1.1f, -0.4f))));
}

TEST(Rotations, EulerRoundTripIncludingPoles) {
  const Vector3 angles[] = {
      {0.3f, 1.1f, -0.4f}, {-1.2f, -2.9f, 2.5f}, {0.0f, 3.0f, 0.0f},
      {1.5f, 0.2f, 0.1f},  {0.0f, 0.0f, 0.0f},
  };
  // The angles themselves can be compared only because these pitches stay inside +-pi/2 (1.5
  // against 1.5708) and yaw and roll inside +-pi. Outside those ranges another triple can describe
  // the same rotation.
  for (const Vector3& e : angles) {
    const Vector3 back = get_euler(basis_from_euler(e));
    EXPECT_TRUE(is_equal_approx(back, e, 1e-4)) << e.x << " " << e.y << " " << e.z;
  }
  // At the poles roll folds into yaw but the rotation is the same.
  for (const float pole : {static_cast<float>(kPi / 2), static_cast<float>(-kPi / 2)}) {
    const Basis b = basis_from_euler(Vector3(pole, 0.7f, 0.2f));
    const Vector3 e = get_euler(b);
    // Yaw and roll turn about the same line at a pole, so only their combination can be recovered.
    // The convention is to report roll as 0, which is why the rotation is compared below and not
    // the angles.
    EXPECT_FLOAT_EQ(e.z, 0.0f);
    EXPECT_TRUE(is_equal_approx(basis_from_euler(e), b, 1e-4));
  }
  // Scale does not leak into the angles.
  const Basis scaled_b =
      scaled_local(basis_from_euler(Vector3(0.3f, 1.1f, -0.4f)), Vector3(2, 3, 4));
  EXPECT_TRUE(is_equal_approx(get_euler(scaled_b), Vector3(0.3f, 1.1f, -0.4f), 1e-4));
}

TEST(Rotations, LookingAtPointsMinusZAndGuardsDegenerateInput) {
  const Basis b = basis_looking_at(Vector3(1, 0, 0));
  // The third column is the local +z axis, so the viewing direction is its negative.
  EXPECT_TRUE(is_equal_approx(-b[2], Vector3(1, 0, 0)));
  EXPECT_TRUE(is_equal_approx(b[1], VECTOR3_UP));
  expect_rotation(b);

  // A zero or NaN direction has nothing to aim at, and the answer is exactly the identity, not a
  // basis full of NaN.
  EXPECT_EQ(basis_looking_at(Vector3(0, 0, 0)), Basis(1.0f));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(basis_looking_at(Vector3(nan, 0, 0)), Basis(1.0f));

  // Straight up and straight down continue a pitch from looking forward: x stays +x.
  const Basis up = basis_looking_at(Vector3(0, 5, 0));
  // Here the direction is parallel to the default up vector, so their cross product is zero and
  // cannot supply the x axis.
  expect_rotation(up);
  EXPECT_TRUE(is_equal_approx(-up[2], VECTOR3_UP));
  EXPECT_TRUE(is_equal_approx(up[0], VECTOR3_RIGHT));
  const Basis down = basis_looking_at(Vector3(0, -5, 0));
  expect_rotation(down);
  EXPECT_TRUE(is_equal_approx(-down[2], VECTOR3_DOWN));
  EXPECT_TRUE(is_equal_approx(down[0], VECTOR3_RIGHT));
  // A zero or odd up vector still gives a rotation.
  expect_rotation(basis_looking_at(Vector3(1, 2, 3), Vector3(0, 0, 0)));
  expect_rotation(basis_looking_at(Vector3(1, 0, 0), Vector3(2, 0, 0)));

  // The target is a point, not a direction: from (1, 1, 1) to (1, 1, -4) is (0, 0, -5), already
  // straight along -z, so the basis stays the identity.
  const Transform3D t = Transform3D(Vector3(1, 1, 1)).looking_at(Vector3(1, 1, -4));
  EXPECT_TRUE(is_equal_approx(t.basis, Basis(1.0f)));
  EXPECT_EQ(t.origin, Vector3(1, 1, 1));
}

TEST(Rotations, ShortestArcIncludingOpposite) {
  const Vector3 pairs[][2] = {
      {{1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0.3f, 0.2f, -0.9f}},
      {{1, 0, 0}, {-1, 0, 0}}, {{0, 1, 0}, {0, -1, 0}},
      {{0, 0, 2}, {0, 0, 5}},
  };
  for (const auto& p : pairs) {
    const Quaternion q = shortest_arc(p[0], p[1]);
    // Opposite vectors have no unique axis, and any perpendicular one is right, so only the turned
    // vector is compared. The inputs need not be unit length, hence the normalizing on both sides.
    EXPECT_TRUE(is_equal_approx(q * glm::normalize(p[0]), glm::normalize(p[1]), 1e-5));
  }
  EXPECT_EQ(shortest_arc(Vector3(0), Vector3(1, 0, 0)), Quaternion());
}

TEST(Rotations, SignedAngleAboutAxis) {
  // The sign follows the right-hand rule about the axis, which agrees with positive yaw turning
  // left.
  EXPECT_NEAR(signed_angle(VECTOR3_FORWARD, VECTOR3_LEFT, VECTOR3_UP), kPi / 2, 1e-6);
  EXPECT_NEAR(signed_angle(VECTOR3_FORWARD, VECTOR3_RIGHT, VECTOR3_UP), -kPi / 2, 1e-6);
  // Components along the axis are ignored.
  EXPECT_NEAR(signed_angle(Vector3(0, 5, -1), Vector3(-1, -3, 0), VECTOR3_UP), kPi / 2, 1e-6);
  // The cosine of 1e-4 is 1 - 5e-9, which rounds to 1 in float, so an acos of a float dot product
  // would return 0 here and fail.
  EXPECT_NEAR(angle_between(Vector3(1, 0, 0), Vector3(1, 1e-4f, 0)), 1e-4, 1e-8);
}

TEST(Rotations, SlerpTakesTheShortWay) {
  const Quaternion a = quat_from_axis_angle(VECTOR3_UP, 0.1f);
  const Quaternion b = -quat_from_axis_angle(VECTOR3_UP, 0.3f);  // same rotation, far sign
  // The negated b has a negative dot product with a. Without flipping one sign the blend would go
  // the long way round instead of to the angle 0.2.
  const Quaternion mid = slerp(a, b, 0.5f);
  EXPECT_TRUE(
      is_equal_approx(mid * VECTOR3_FORWARD, rotated(VECTOR3_FORWARD, VECTOR3_UP, 0.2f), 1e-5));
  // Equal inputs make the sine in the slerp formula zero, so this case must not divide by it.
  EXPECT_TRUE(is_equal_approx(slerp(a, a, 0.5f) * VECTOR3_RIGHT, a * VECTOR3_RIGHT));
}

TEST(Rotations, OrthonormalizeStripsScaleAndSurvivesDegenerateAxes) {
  const Basis skewed(Vector3(2, 0, 0), Vector3(1, 3, 0), Vector3(0, 0, 0.5f));
  const Basis o = orthonormalized(skewed);
  expect_rotation(o);
  // The x axis keeps its direction, and y loses its part along x: (1, 3, 0) becomes (0, 3, 0) and
  // then unit length.
  EXPECT_TRUE(is_equal_approx(o, Basis(1.0f)));
  // The second column is parallel to the first and vanishes once that part is removed, so a
  // replacement axis has to be found. The next line leaves only y to build from.
  expect_rotation(orthonormalized(Basis(Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(0, 0, 1))));
  expect_rotation(orthonormalized(Basis(Vector3(0), Vector3(0, 1, 0), Vector3(0))));
  EXPECT_EQ(orthonormalized(Basis(0.0f)), Basis(1.0f));
}

TEST(Transforms, InverseComposeAndInterpolate) {
  const Transform3D t(
      scaled_local(basis_from_euler(Vector3(0.2f, 0.9f, -0.3f)), Vector3(2, 1, 0.5f)),
      Vector3(1, 2, 3));
  const Vector3 p(0.3f, -4, 7);
  // This transform has uneven scale, so only the affine inverse undoes it. The rotation-only r
  // below may also use xform_inv and inverse.
  EXPECT_TRUE(is_equal_approx(t.affine_inverse().xform(t.xform(p)), p, 1e-4));
  EXPECT_TRUE((t * t.affine_inverse()).is_equal_approx(Transform3D(), 1e-4));

  const Transform3D r(basis_from_euler(Vector3(0.2f, 0.9f, -0.3f)), Vector3(1, 2, 3));
  EXPECT_TRUE(is_equal_approx(r.xform_inv(r.xform(p)), p, 1e-4));
  EXPECT_TRUE(r.inverse().is_equal_approx(r.affine_inverse(), 1e-5));

  const Transform3D a(Basis(1.0f), Vector3(0, 0, 0));
  const Transform3D b(basis_from_axis_angle(VECTOR3_UP, 1.0f), Vector3(2, 0, 0));
  // The origin moves on a straight line while the rotation turns at its own rate, so half way is
  // (1, 0, 0) with 0.5 radians.
  const Transform3D half = a.interpolate_with(b, 0.5f);
  EXPECT_TRUE(
      half.is_equal_approx(Transform3D(basis_from_axis_angle(VECTOR3_UP, 0.5f), Vector3(1, 0, 0))));

  // Parent-frame rotation also turns the origin; local rotation does not.
  const Transform3D moved(Vector3(1, 0, 0));
  EXPECT_TRUE(is_equal_approx(moved.rotated(VECTOR3_UP, static_cast<float>(kPi / 2)).origin,
                              Vector3(0, 0, -1)));
  EXPECT_EQ(moved.rotated_local(VECTOR3_UP, 1.0f).origin, Vector3(1, 0, 0));
  EXPECT_TRUE(Transform3D::from_mat4(t.to_mat4()).is_equal_approx(t));
}

TEST(Geometry, RectsBoxesAndPlanes) {
  const Rect2 r(0, 0, 10, 5);
  // The near edges belong to the rectangle and the far ones do not, so two rectangles side by side
  // never share a point. Touching edges count as an intersection only when the extra flag is true.
  EXPECT_TRUE(r.has_point({0, 0}));
  EXPECT_FALSE(r.has_point({10, 2}));  // far edge outside
  EXPECT_FALSE(r.intersects(Rect2(10, 0, 5, 5)));
  EXPECT_TRUE(r.intersects(Rect2(10, 0, 5, 5), true));
  EXPECT_TRUE(r.intersects(Rect2(9, 4, 5, 5)));
  EXPECT_EQ(r.grow(1), Rect2(-1, -1, 12, 7));
  // The union runs from x = -2 to 10 and from y = 0 to 13, which gives the size 12 by 13.
  EXPECT_EQ(r.merge(Rect2(-2, 3, 1, 10)), Rect2(-2, 0, 12, 13));
  EXPECT_EQ(r.intersection(Rect2(5, 2, 10, 10)), Rect2(5, 2, 5, 3));

  const AABB box(Vector3(-1), Vector3(2));
  const Transform3D turn(basis_from_axis_angle(VECTOR3_UP, static_cast<float>(kPi / 4)),
                         Vector3(0));
  const AABB turned = turn.xform(box);
  // The second AABB argument is a size, so the box spans -1 to 1. Turned by 45 degrees its corners
  // reach sqrt(2) on x, and the enclosing box grows to 2 * sqrt(2) while y keeps its 2.
  EXPECT_NEAR(turned.size.x, 2 * std::sqrt(2.0f), 1e-5f);
  EXPECT_NEAR(turned.size.y, 2.0f, 1e-5f);
  EXPECT_EQ(box.merge(AABB(Vector3(2), Vector3(1))), AABB(Vector3(-1), Vector3(4)));

  const Plane ground(VECTOR3_UP, 1.0f);
  Vector3 hit;
  EXPECT_TRUE(ground.intersects_ray(Vector3(0, 5, 0), Vector3(0, -1, 0), &hit));
  EXPECT_EQ(hit, Vector3(0, 1, 0));
  EXPECT_FALSE(ground.intersects_ray(Vector3(0, 5, 0), Vector3(1, 0, 0), &hit));
  // The plane is y = 1 and the segment stops at y = 2, so it misses although a ray in the same
  // direction would hit.
  EXPECT_FALSE(ground.intersects_segment(Vector3(0, 5, 0), Vector3(0, 2, 0), &hit));
  const Plane p = Plane::from_points(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
  // The normal follows the right-hand rule over the point order: x cross y is +z, which is back.
  // Swapping two points would flip it.
  EXPECT_TRUE(is_equal_approx(p.normal, VECTOR3_BACK));
}

TEST(Geometry, ClosestPointsOfSegments) {
  EXPECT_TRUE(is_equal_approx(
      closest_point_on_segment(Vector3(1, 5, 0), Vector3(0, 0, 0), Vector3(4, 0, 0)),
      Vector3(1, 0, 0)));
  EXPECT_TRUE(is_equal_approx(
      closest_point_on_segment(Vector3(-3, 1, 0), Vector3(0, 0, 0), Vector3(4, 0, 0)),
      Vector3(0, 0, 0)))
      << "clamped to the start";
  EXPECT_TRUE(is_equal_approx(
      closest_point_on_segment(Vector3(9, 9, 9), Vector3(2, 2, 2), Vector3(2, 2, 2)),
      Vector3(2, 2, 2)))
      << "a zero-length segment is its point";

  struct Case {
    const char* what;
    Vector3 p1, q1, p2, q2;
    Vector3 on_first, on_second;
  };
  // In the parallel row many pairs are equally close, so the expected points fix a convention and
  // not just a distance. The two point rows have a segment of zero length, where dividing by its
  // squared length would fail.
  const Case cases[] = {
      {"crossing above each other",
       {-1, 0, 0},
       {1, 0, 0},
       {0, 2, -1},
       {0, 2, 1},
       {0, 0, 0},
       {0, 2, 0}},
      {"nearest at an end of the second",
       {0, 0, 0},
       {4, 0, 0},
       {2, 1, 0},
       {2, 5, 0},
       {2, 0, 0},
       {2, 1, 0}},
      {"both clamped to ends", {0, 0, 0}, {1, 0, 0}, {3, 1, 0}, {3, 4, 0}, {1, 0, 0}, {3, 1, 0}},
      {"parallel overlap keeps the first's start",
       {0, 0, 0},
       {4, 0, 0},
       {-1, 1, 0},
       {5, 1, 0},
       {0, 0, 0},
       {0, 1, 0}},
      {"first is a point", {1, 3, 0}, {1, 3, 0}, {0, 0, 0}, {4, 0, 0}, {1, 3, 0}, {1, 0, 0}},
      {"second is a point", {0, 0, 0}, {4, 0, 0}, {5, 2, 0}, {5, 2, 0}, {4, 0, 0}, {5, 2, 0}},
  };
  for (const Case& c : cases) {
    Vector3 a, b;
    closest_points_between_segments(c.p1, c.q1, c.p2, c.q2, &a, &b);
    EXPECT_TRUE(is_equal_approx(a, c.on_first, 1e-4)) << c.what;
    EXPECT_TRUE(is_equal_approx(b, c.on_second, 1e-4)) << c.what;
  }

  // Against a fine search over both segments.
  RandomNumberGenerator rng(7);
  for (int round = 0; round < 200; ++round) {
    Vector3 v[4];
    for (Vector3& x : v)
      x = Vector3(rng.randf_range(-2, 2), rng.randf_range(-2, 2), rng.randf_range(-2, 2));
    Vector3 a, b;
    closest_points_between_segments(v[0], v[1], v[2], v[3], &a, &b);
    float best = 1e9f;
    for (int i = 0; i <= 200; ++i)
      for (int j = 0; j <= 200; ++j)
        best = std::min(best,
                        glm::distance(lerp(v[0], v[1], i / 200.0f), lerp(v[2], v[3], j / 200.0f)));
    // Grid points lie on the segments, so the true minimum cannot exceed the best of them beyond
    // float error. The lower bound catches points off the segments: a segment here is at most 4 *
    // sqrt(3), about 6.93, long, so half a grid step is about 0.017, and two of those stay below
    // 0.05.
    EXPECT_LE(glm::distance(a, b), best + 1e-4f);
    EXPECT_GE(glm::distance(a, b), best - 0.05f);
  }
}

TEST(Geometry, QuadraticBezier) {
  const Vector2 a(0.8f, -0.05f), c(0.76f, 0.6f), b(0.0f, 0.96f);
  EXPECT_TRUE(is_equal_approx(quadratic_bezier(a, c, b, 0.0f), a));
  EXPECT_TRUE(is_equal_approx(quadratic_bezier(a, c, b, 1.0f), b));
  const float t = 0.3f;
  EXPECT_TRUE(is_equal_approx(quadratic_bezier(a, c, b, t), lerp(lerp(a, c, t), lerp(c, b, t), t)));
  // At t = 0.5 the weights are 1/4, 1/2 and 1/4, so the curve reaches only half the height of its
  // control point: y = 1, not 2.
  const Vector3 mid = quadratic_bezier(Vector3(0, 0, 0), Vector3(1, 2, 0), Vector3(2, 0, 0), 0.5f);
  EXPECT_TRUE(is_equal_approx(mid, Vector3(1, 1, 0)));
}

TEST(Geometry, ColorHelpers) {
  EXPECT_TRUE(Color::from_hsv(0.0f, 1, 1).is_equal_approx(Color(1, 0, 0)));
  EXPECT_TRUE(Color::from_hsv(1.0f / 3, 1, 1).is_equal_approx(Color(0, 1, 0)));
  // Hue 1 wraps round to red like hue 0, and the fourth argument is alpha.
  EXPECT_TRUE(Color::from_hsv(1.0f, 1, 1, 0.5f).is_equal_approx(Color(1, 0, 0, 0.5f)));
  // Lightening covers part of the way to white: 0.2 + 0.8 * 0.5 = 0.6. Darkening scales the
  // channels toward black and leaves alpha alone.
  EXPECT_TRUE(Color(0.2f, 0.4f, 0.6f).lightened(0.5f).is_equal_approx(Color(0.6f, 0.7f, 0.8f)));
  EXPECT_TRUE(
      Color(0.2f, 0.4f, 0.6f, 0.5f).darkened(0.5f).is_equal_approx(Color(0.1f, 0.2f, 0.3f, 0.5f)));
  EXPECT_EQ(lerp(Color(0, 0, 0, 0), Color(1, 1, 1, 1), 0.5f), Color(0.5f, 0.5f, 0.5f, 0.5f));
}

}  // namespace
}  // namespace eng
