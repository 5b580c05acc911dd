#pragma once
// Math types and helpers for the whole engine and the game.
//
// Vector and matrix types are GLM's (float): Vector3 v{1, 2, 3}; v.x; glm::dot(a, b).
// Default-constructed values are zero vectors, identity bases and identity quaternions
// (engine_core sets GLM_FORCE_CTOR_INIT for every target that links it).
//
// World frame: y up, -z forward, +x right. Yaw turns about +y, positive to the left;
// pitch turns about the (yawed) x axis, positive upward. Euler angles are packed as
// Vector3(pitch, yaw, roll) and compose yaw outermost: R = Ry(yaw) * Rx(pitch) * Rz(roll).
//
// Basis is a glm::mat3 whose columns are the local x, y and z axes (basis[2] is "back";
// forward is -basis[2]). Transform3D{basis, origin} maps local points to the parent frame.
//
// Scalar helpers accept any mix of arithmetic types and compute in the widest floating
// type among them (double when all are integers): lerp(0.0f, 10.0f, 0.5f) is a float.

#if !defined(GLM_FORCE_CTOR_INIT) || !defined(GLM_FORCE_XYZW_ONLY)
#error "GLM must be configured by engine_core (link the engine_core target)"
#endif

#include <glm/ext/quaternion_float.hpp>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <algorithm>
#include <cmath>
#include <concepts>
#include <limits>
#include <numbers>
#include <type_traits>

namespace eng {

using Vector2 = glm::vec2;
using Vector3 = glm::vec3;
using Vector4 = glm::vec4;
using Vector2i = glm::ivec2;
using Vector3i = glm::ivec3;
using Quaternion = glm::quat;
using Basis = glm::mat3;

inline constexpr double PI = std::numbers::pi;
inline constexpr double TAU = 2.0 * std::numbers::pi;
// Tolerance of the approximate comparisons.
inline constexpr double CMP_EPSILON = 1e-5;

inline constexpr Vector3 VECTOR3_ZERO{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 VECTOR3_ONE{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 VECTOR3_UP{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 VECTOR3_DOWN{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 VECTOR3_RIGHT{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 VECTOR3_LEFT{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 VECTOR3_FORWARD{0.0f, 0.0f, -1.0f};
inline constexpr Vector3 VECTOR3_BACK{0.0f, 0.0f, 1.0f};

// ---------------------------------------------------------------------------------------
// Scalars

template <class T>
concept Arithmetic = std::is_arithmetic_v<T> && !std::same_as<T, bool>;

// The floating type a helper computes in: the widest floating argument, else double.
template <Arithmetic... T>
using Real =
    std::conditional_t<(std::is_floating_point_v<T> || ...), std::common_type_t<T...>, double>;

template <Arithmetic A, Arithmetic B, Arithmetic W>
constexpr Real<A, B, W> lerp(A from, B to, W weight) {
  using R = Real<A, B, W>;
  return R(from) + (R(to) - R(from)) * R(weight);
}

// The weight at which lerp(from, to, weight) gives value; 0 when from == to.
template <Arithmetic A, Arithmetic B, Arithmetic V>
constexpr Real<A, B, V> inverse_lerp(A from, B to, V value) {
  using R = Real<A, B, V>;
  if (R(from) == R(to)) return R(0);
  return (R(value) - R(from)) / (R(to) - R(from));
}

// Unlike std::clamp this takes mixed types and does not require lo <= hi (lo wins).
template <Arithmetic V, Arithmetic L, Arithmetic H>
constexpr std::common_type_t<V, L, H> clamp(V value, L lo, H hi) {
  using R = std::common_type_t<V, L, H>;
  R v = R(value);
  if (v > R(hi)) v = R(hi);
  if (v < R(lo)) v = R(lo);
  return v;
}

// How to_int rounds a value that is not whole.
enum class Rounding {
  TOWARD_ZERO,  // what a C++ cast does: 2.7 -> 2, -2.7 -> -2
  DOWN,         // floor: -2.1 -> -3
  UP,           // ceiling: 2.1 -> 3
  NEAREST,      // halves away from zero: 12.5 -> 13, -12.5 -> -13, 12.4 -> 12
};

// A number made whole without undefined behaviour, for anything shown with "%d" or stored as
// an integer: a value that is not finite gives 0, one beyond the integer type's range gives
// its nearest limit, anything else is rounded as asked.
//   to_int(12.5, Rounding::NEAREST) == 13;  to_int(1e300) == INT_MAX;  to_int(NAN) == 0
template <std::integral I = int, std::floating_point F>
I to_int(F value, Rounding rounding = Rounding::TOWARD_ZERO) {
  if (!std::isfinite(value)) return I(0);
  F whole = value;
  switch (rounding) {
    case Rounding::TOWARD_ZERO:
      whole = std::trunc(value);
      break;
    case Rounding::DOWN:
      whole = std::floor(value);
      break;
    case Rounding::UP:
      whole = std::ceil(value);
      break;
    case Rounding::NEAREST:
      whole = std::round(value);
      break;
  }
  // The limits as floats: the lowest is exact (zero or minus a power of two); the highest is
  // exact or rounds up to the next power of two, so "at or above" it means the limit or beyond.
  constexpr F lo = F(std::numeric_limits<I>::min());
  constexpr F hi = F(std::numeric_limits<I>::max());
  if (whole <= lo) return std::numeric_limits<I>::min();
  if (whole >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(whole);
}

template <Arithmetic T>
constexpr T sign(T value) {
  return value > T(0) ? T(1) : (value < T(0) ? T(-1) : T(0));
}

// Steps from toward to by at most delta, never overshooting.
template <Arithmetic A, Arithmetic B, Arithmetic D>
constexpr Real<A, B, D> move_toward(A from, B to, D delta) {
  using R = Real<A, B, D>;
  R diff = R(to) - R(from);
  if ((diff < R(0) ? -diff : diff) <= R(delta)) return R(to);
  return R(from) + (diff < R(0) ? -R(delta) : R(delta));
}

// 0 for x <= a, 1 for x >= b, else 3s^2 - 2s^3 with s = (x - a) / (b - a).
// Reversed edges (a > b) give the mirrored curve.
template <Arithmetic A, Arithmetic B, Arithmetic X>
constexpr Real<A, B, X> smoothstep(A a, B b, X x) {
  using R = Real<A, B, X>;
  if (R(a) == R(b)) return R(x) <= R(a) ? R(0) : R(1);
  R s = (R(x) - R(a)) / (R(b) - R(a));
  s = s < R(0) ? R(0) : (s > R(1) ? R(1) : s);
  return s * s * (R(3) - R(2) * s);
}

// Timeline ease-out 1 - (1 - s)^3 and ease-in s^2 (s expected in 0..1).
template <Arithmetic S>
constexpr Real<S> ease_out_cubic(S s) {
  using R = Real<S>;
  R u = R(1) - R(s);
  return R(1) - u * u * u;
}
template <Arithmetic S>
constexpr Real<S> ease_in_quad(S s) {
  using R = Real<S>;
  return R(s) * R(s);
}

// The power ease E(x, c), x clamped to 0..1: x^c for c >= 1 (ease-in), 1 - (1 - x)^(1/c)
// for 0 < c < 1 (ease-out), 0 for c = 0, and for c < 0 the in-out form
// (1/2)(2x)^(-c) below x = 1/2 and 1 - (1/2)(2 - 2x)^(-c) from 1/2 on.
template <Arithmetic X, Arithmetic C>
Real<X, C> ease(X x_in, C c_in) {
  using R = Real<X, C>;
  const R x = std::clamp(R(x_in), R(0), R(1));
  const R c = R(c_in);
  if (c >= R(1)) return std::pow(x, c);
  if (c > R(0)) return R(1) - std::pow(R(1) - x, R(1) / c);
  if (c == R(0)) return R(0);
  if (x < R(0.5)) return R(0.5) * std::pow(R(2) * x, -c);
  return R(1) - R(0.5) * std::pow(R(2) - R(2) * x, -c);
}

// Interface ease-out 1 - (1 - x)^(1/c), x clamped to 0..1 (c > 0).
template <Arithmetic X, Arithmetic C>
Real<X, C> ease_out(X x_in, C c) {
  using R = Real<X, C>;
  const R x = std::clamp(R(x_in), R(0), R(1));
  return R(1) - std::pow(R(1) - x, R(1) / R(c));
}

// Frame-rate independent smoothing: value = lerp(value, target, smooth_weight(rate, delta)).
template <Arithmetic A, Arithmetic D>
Real<A, D> smooth_weight(A rate, D delta) {
  using R = Real<A, D>;
  return R(1) - std::exp(-R(rate) * R(delta));
}

template <Arithmetic T>
constexpr Real<T> deg_to_rad(T degrees) {
  return Real<T>(degrees) * Real<T>(PI / 180.0);
}
template <Arithmetic T>
constexpr Real<T> rad_to_deg(T radians) {
  return Real<T>(radians) * Real<T>(180.0 / PI);
}

// Floating modulo whose result has the sign of y (fposmod(-1, 3) == 2).
template <Arithmetic X, Arithmetic Y>
Real<X, Y> fposmod(X x, Y y) {
  using R = Real<X, Y>;
  R value = std::fmod(R(x), R(y));
  if ((value < R(0) && R(y) > R(0)) || (value > R(0) && R(y) < R(0))) value += R(y);
  return value;
}

// Integer modulo with a non-negative result for positive m (posmod(-1, 3) == 2).
template <std::integral T>
constexpr T posmod(T x, T m) {
  T value = x % m;
  if ((value < 0 && m > 0) || (value > 0 && m < 0)) value += m;
  return value;
}

// Wraps value into [lo, hi).
template <Arithmetic V, Arithmetic L, Arithmetic H>
Real<V, L, H> wrapf(V value, L lo, H hi) {
  using R = Real<V, L, H>;
  const R range = R(hi) - R(lo);
  if (range == R(0)) return R(lo);
  return R(lo) + fposmod(R(value) - R(lo), range);
}

// Wraps an angle into (-pi, pi].
template <Arithmetic T>
Real<T> wrap_angle(T angle) {
  using R = Real<T>;
  R wrapped = fposmod(R(angle) + R(PI), R(TAU)) - R(PI);  // [-pi, pi)
  if (wrapped <= R(-PI)) wrapped += R(TAU);
  return wrapped;
}

// The shortest signed turn from one angle to another, in (-pi, pi].
template <Arithmetic A, Arithmetic B>
Real<A, B> angle_difference(A from, B to) {
  using R = Real<A, B>;
  return wrap_angle(R(to) - R(from));
}

// Interpolates angles along the shortest turn.
template <Arithmetic A, Arithmetic B, Arithmetic W>
Real<A, B, W> lerp_angle(A from, B to, W weight) {
  using R = Real<A, B, W>;
  return R(from) + angle_difference(R(from), R(to)) * R(weight);
}

// Decibels of a linear gain; -80 dB for gains at or below 1e-4 (and for 0).
template <Arithmetic T>
Real<T> linear_to_db(T linear) {
  using R = Real<T>;
  if (!(R(linear) > R(1e-4))) return R(-80);
  return R(20) * std::log10(R(linear));
}
// Linear gain of a level; 0 at or below -80 dB, the floor linear_to_db reports for silence.
template <Arithmetic T>
Real<T> db_to_linear(T db) {
  using R = Real<T>;
  if (!(R(db) > R(-80))) return R(0);
  return std::pow(R(10), R(db) / R(20));
}

template <Arithmetic A, Arithmetic B>
constexpr bool is_equal_approx(A a, B b, double tolerance = CMP_EPSILON) {
  using R = Real<A, B>;
  if (R(a) == R(b)) return true;  // also equal infinities
  const R diff = R(a) > R(b) ? R(a) - R(b) : R(b) - R(a);
  const R scale = std::max(R(a) < R(0) ? -R(a) : R(a), R(b) < R(0) ? -R(b) : R(b));
  return diff <= std::max(R(tolerance), R(tolerance) * scale);
}
template <Arithmetic T>
constexpr bool is_zero_approx(T value, double tolerance = CMP_EPSILON) {
  return (value < T(0) ? -value : value) <= T(tolerance);
}

// ---------------------------------------------------------------------------------------
// Vectors

template <glm::length_t L>
glm::vec<L, float> lerp(const glm::vec<L, float>& from, const glm::vec<L, float>& to, float w) {
  return from + (to - from) * w;
}

// Steps from toward to by at most delta (a distance).
template <glm::length_t L>
glm::vec<L, float> move_toward(const glm::vec<L, float>& from, const glm::vec<L, float>& to,
                               float delta) {
  const glm::vec<L, float> diff = to - from;
  const float len = glm::length(diff);
  if (len <= delta || len < 1e-6f) return to;
  return from + diff / len * delta;
}

// The unit vector, or fallback for a zero (or non-finite) vector; glm::normalize gives NaN.
template <glm::length_t L>
glm::vec<L, float> safe_normalized(const glm::vec<L, float>& v,
                                   const glm::vec<L, float>& fallback = glm::vec<L, float>(0.0f)) {
  const float len = glm::length(v);
  if (!(len > 1e-12f) || !std::isfinite(len)) return fallback;
  return v / len;
}

template <glm::length_t L>
bool is_equal_approx(const glm::vec<L, float>& a, const glm::vec<L, float>& b,
                     double tolerance = CMP_EPSILON) {
  for (glm::length_t i = 0; i < L; ++i)
    if (!is_equal_approx(a[i], b[i], tolerance)) return false;
  return true;
}

// Rotation of a 2D vector (counter-clockwise for positive angles).
Vector2 rotated(const Vector2& v, float angle);
// Rotation of v about a unit axis (right-handed: positive is counter-clockwise seen from
// the axis tip).
Vector3 rotated(const Vector3& v, const Vector3& axis, float angle);
// Unsigned angle between two vectors, 0..pi, robust near 0 and pi; 0 for a zero vector.
float angle_between(const Vector3& from, const Vector3& to);
// Angle from one vector to another, seen about axis (positive = counter-clockwise seen
// from the axis tip); the vectors are taken in the plane normal to the axis.
float signed_angle(const Vector3& from, const Vector3& to, const Vector3& axis);
// Removes the component along a unit normal (sliding along a surface).
Vector3 slide(const Vector3& v, const Vector3& normal);
// Reflects off a surface with a unit normal (a ball bouncing).
Vector3 bounce(const Vector3& v, const Vector3& normal);

// The point of segment [a, b] nearest p (a for a zero-length segment).
Vector3 closest_point_on_segment(const Vector3& p, const Vector3& a, const Vector3& b);
// The nearest pair of points of segments [p1, q1] and [p2, q2], one on each; degenerate
// (zero-length) segments count as points, parallel ones take the pair nearest p1's end.
void closest_points_between_segments(const Vector3& p1, const Vector3& q1, const Vector3& p2,
                                     const Vector3& q2, Vector3* on_first, Vector3* on_second);

// The quadratic Bezier curve from a to b with control point c at t (0..1):
// lerp(lerp(a, c, t), lerp(c, b, t), t).
template <glm::length_t L>
glm::vec<L, float> quadratic_bezier(const glm::vec<L, float>& a, const glm::vec<L, float>& c,
                                    const glm::vec<L, float>& b, float t) {
  const float u = 1.0f - t;
  return a * (u * u) + c * (2.0f * u * t) + b * (t * t);
}

// ---------------------------------------------------------------------------------------
// Rotations

Quaternion quat_from_axis_angle(const Vector3& unit_axis, float angle);
// Spherical interpolation along the shorter arc; nearly equal rotations blend linearly.
Quaternion slerp(const Quaternion& from, const Quaternion& to, float weight);
// The smallest rotation taking direction from onto direction to. Opposite directions turn
// half a turn about an axis perpendicular to from; a zero vector gives the identity.
Quaternion shortest_arc(const Vector3& from, const Vector3& to);
Quaternion quat_from_euler(const Vector3& euler);  // (pitch, yaw, roll), YXZ
Vector3 get_euler(const Quaternion& q);

Basis basis_from_axis_angle(const Vector3& unit_axis, float angle);
Basis basis_from_euler(const Vector3& euler);  // (pitch, yaw, roll), YXZ
Basis basis_from_scale(const Vector3& scale);
Basis basis_from_quat(const Quaternion& q);
// Rotation part of a basis (scale removed first).
Quaternion quat_from_basis(const Basis& b);
// (pitch, yaw, roll) of the basis's rotation (scale ignored). At pitch +-pi/2 the roll is
// folded into the yaw and returned as 0.
Vector3 get_euler(const Basis& b);
// Lengths of the three axes.
Vector3 get_scale(const Basis& b);
// Gram-Schmidt from x, then y, then z; degenerate axes are rebuilt from the others, and a
// basis with no usable axis becomes the identity.
Basis orthonormalized(const Basis& b);
// Rotation in the parent frame (R * b) and in the basis's own frame (b * R).
Basis rotated(const Basis& b, const Vector3& unit_axis, float angle);
Basis rotated_local(const Basis& b, const Vector3& unit_axis, float angle);
// Scaling in the parent frame (S * b) and of the basis's own axes (b * S).
Basis scaled(const Basis& b, const Vector3& scale);
Basis scaled_local(const Basis& b, const Vector3& scale);
// A rotation whose -z points along direction with y as close to up as possible.
// Degenerate input never gives NaN: a zero or non-finite direction gives the identity; a
// direction parallel to up (or a zero up) takes a perpendicular helper axis instead, the
// one that continues a pitch toward that pole under the default up.
Basis basis_looking_at(const Vector3& direction, const Vector3& up = VECTOR3_UP);
// Rotations slerped, axis lengths lerped.
Basis basis_slerp(const Basis& from, const Basis& to, float weight);
bool is_equal_approx(const Basis& a, const Basis& b, double tolerance = CMP_EPSILON);

// ---------------------------------------------------------------------------------------
// Geometry records

struct AABB;

struct Transform3D {
  Basis basis{1.0f};
  Vector3 origin{0.0f};

  Transform3D() = default;
  Transform3D(const Basis& b, const Vector3& o) : basis(b), origin(o) {}
  explicit Transform3D(const Vector3& o) : origin(o) {}

  // Inverse of a rigid transform (orthonormal basis): cheap transpose.
  Transform3D inverse() const;
  // Inverse of any invertible transform (scale, shear).
  Transform3D affine_inverse() const;
  Transform3D operator*(const Transform3D& rhs) const;
  Transform3D& operator*=(const Transform3D& rhs) { return *this = *this * rhs; }
  Vector3 xform(const Vector3& p) const { return basis * p + origin; }
  Vector3 operator*(const Vector3& p) const { return xform(p); }
  // Inverse mapping for rigid transforms: transpose(basis) * (p - origin).
  Vector3 xform_inv(const Vector3& p) const;
  AABB xform(const AABB& box) const;
  // Same origin, turned so that -z points at target (see basis_looking_at for the guards).
  Transform3D looking_at(const Vector3& target, const Vector3& up = VECTOR3_UP) const;
  Transform3D orthonormalized() const { return {eng::orthonormalized(basis), origin}; }
  // Rotation slerped, scale and origin lerped.
  Transform3D interpolate_with(const Transform3D& to, float weight) const;
  // Turned in the parent frame (about the parent's origin) or about the own axes.
  Transform3D rotated(const Vector3& unit_axis, float angle) const;
  Transform3D rotated_local(const Vector3& unit_axis, float angle) const;
  // Moved in the parent frame or along the own axes.
  Transform3D translated(const Vector3& offset) const { return {basis, origin + offset}; }
  Transform3D translated_local(const Vector3& offset) const {
    return {basis, origin + basis * offset};
  }
  Transform3D scaled(const Vector3& scale) const;
  Transform3D scaled_local(const Vector3& scale) const;

  glm::mat4 to_mat4() const;
  static Transform3D from_mat4(const glm::mat4& m);

  bool operator==(const Transform3D& rhs) const = default;
  bool is_equal_approx(const Transform3D& rhs, double tolerance = CMP_EPSILON) const;
};

// 2D affine transform: columns x, y and origin (canvas coordinates, y down).
struct Transform2D {
  Vector2 x{1.0f, 0.0f};
  Vector2 y{0.0f, 1.0f};
  Vector2 origin{0.0f, 0.0f};

  Transform2D() = default;
  Transform2D(const Vector2& x_axis, const Vector2& y_axis, const Vector2& o)
      : x(x_axis), y(y_axis), origin(o) {}
  Transform2D(float rotation, const Vector2& position);
  static Transform2D from_scale(const Vector2& scale);

  Vector2 xform(const Vector2& p) const { return x * p.x + y * p.y + origin; }
  Vector2 operator*(const Vector2& p) const { return xform(p); }
  // Applies only the linear part (directions, sizes).
  Vector2 basis_xform(const Vector2& v) const { return x * v.x + y * v.y; }
  Transform2D operator*(const Transform2D& rhs) const;
  Transform2D& operator*=(const Transform2D& rhs) { return *this = *this * rhs; }
  Transform2D affine_inverse() const;
  float get_rotation() const { return std::atan2(x.y, x.x); }
  Vector2 get_scale() const;
  Transform2D translated(const Vector2& offset) const { return {x, y, origin + offset}; }
  Transform2D translated_local(const Vector2& offset) const {
    return {x, y, origin + basis_xform(offset)};
  }
  Transform2D rotated(float angle) const;          // about the parent's origin
  Transform2D scaled(const Vector2& scale) const;  // in the parent frame

  bool operator==(const Transform2D& rhs) const = default;
};

// Axis-aligned 2D rectangle; the edges at position are inside, the far edges outside.
struct Rect2 {
  Vector2 position{0.0f};
  Vector2 size{0.0f};

  Rect2() = default;
  Rect2(const Vector2& p, const Vector2& s) : position(p), size(s) {}
  Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}

  Vector2 get_end() const { return position + size; }
  Vector2 get_center() const { return position + size * 0.5f; }
  float get_area() const { return size.x * size.y; }
  bool has_area() const { return size.x > 0.0f && size.y > 0.0f; }
  bool has_point(const Vector2& p) const;
  // Overlap of positive area (touching edges do not count, unless include_borders).
  bool intersects(const Rect2& other, bool include_borders = false) const;
  bool encloses(const Rect2& other) const;
  // The overlap, or an empty rectangle when there is none.
  Rect2 intersection(const Rect2& other) const;
  Rect2 merge(const Rect2& other) const;
  Rect2 expand(const Vector2& point) const;
  Rect2 grow(float by) const { return grow_individual(by, by, by, by); }
  Rect2 grow_individual(float left, float top, float right, float bottom) const;
  Rect2 abs() const;

  bool operator==(const Rect2& rhs) const = default;
};

struct AABB {
  Vector3 position{0.0f};
  Vector3 size{0.0f};

  AABB() = default;
  AABB(const Vector3& p, const Vector3& s) : position(p), size(s) {}

  Vector3 get_end() const { return position + size; }
  Vector3 get_center() const { return position + size * 0.5f; }
  float get_volume() const { return size.x * size.y * size.z; }
  bool has_point(const Vector3& p) const;
  bool intersects(const AABB& other) const;
  AABB merge(const AABB& other) const;
  AABB expand(const Vector3& point) const;
  AABB grow(float by) const;
  AABB abs() const;
  Vector3 get_support(const Vector3& direction) const;

  bool operator==(const AABB& rhs) const = default;
};

// Points p with dot(normal, p) == d; the normal side is "over".
struct Plane {
  Vector3 normal{0.0f, 1.0f, 0.0f};
  float d = 0.0f;

  Plane() = default;
  Plane(const Vector3& n, float dist) : normal(n), d(dist) {}
  Plane(const Vector3& n, const Vector3& point) : normal(n), d(glm::dot(n, point)) {}
  // Counter-clockwise a, b, c seen from the normal side.
  static Plane from_points(const Vector3& a, const Vector3& b, const Vector3& c);

  float distance_to(const Vector3& p) const { return glm::dot(normal, p) - d; }
  bool is_point_over(const Vector3& p) const { return distance_to(p) > 0.0f; }
  Vector3 project(const Vector3& p) const { return p - normal * distance_to(p); }
  // Hit of a ray or segment with the plane; false when parallel or missing.
  bool intersects_ray(const Vector3& from, const Vector3& dir, Vector3* hit) const;
  bool intersects_segment(const Vector3& a, const Vector3& b, Vector3* hit) const;

  bool operator==(const Plane& rhs) const = default;
};

// Linear RGBA with channels 0..1 (values above 1 allowed for glow).
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  constexpr Color() = default;
  constexpr Color(float red, float green, float blue, float alpha = 1.0f)
      : r(red), g(green), b(blue), a(alpha) {}

  // Hue 0..1 (wraps), saturation and value 0..1.
  static Color from_hsv(float h, float s, float v, float alpha = 1.0f);

  constexpr Color with_alpha(float alpha) const { return {r, g, b, alpha}; }
  Color lerp(const Color& to, float weight) const;
  // Each channel moved toward white (lightened) or black (darkened) by amount; alpha kept.
  Color lightened(float amount) const;
  Color darkened(float amount) const;
  Vector4 to_vector4() const { return {r, g, b, a}; }

  constexpr Color operator*(const Color& c) const { return {r * c.r, g * c.g, b * c.b, a * c.a}; }
  constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
  constexpr Color operator+(const Color& c) const { return {r + c.r, g + c.g, b + c.b, a + c.a}; }
  constexpr Color operator-(const Color& c) const { return {r - c.r, g - c.g, b - c.b, a - c.a}; }
  constexpr bool operator==(const Color& rhs) const = default;
  bool is_equal_approx(const Color& rhs, double tolerance = CMP_EPSILON) const;
};

inline Color lerp(const Color& from, const Color& to, float weight) {
  return from.lerp(to, weight);
}

}  // namespace eng
