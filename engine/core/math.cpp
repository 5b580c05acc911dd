/*
 * Implements the vector, rotation, transform, rectangle, box, plane and colour operations on float
 * types. Rotations exist as quaternions, 3x3 bases and Euler angles; reading a quaternion or
 * angles out of a basis goes through orthonormalized first, which strips scale and repairs
 * degenerate axes. Transform3D is built on the basis functions and carries the origin along. No
 * function keeps state between calls, so a result depends on its arguments alone.
 */
#include "engine/core/math.h"

#include <glm/matrix.hpp>

namespace eng {

namespace {

// Serves both as a length threshold and as a margin on cosines, where 1 - cos(angle) = 1e-6 means
// an angle of about 0.0014 radians.
constexpr float kTiny = 1e-6f;

bool is_finite(const Vector3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// A unit vector perpendicular to a unit vector: crossed with the world axis it leans on least.
Vector3 any_perpendicular(const Vector3& v) {
  // The smallest component of a unit vector is at most about 0.577, so the cross product is at
  // least about 0.816 long and normalises without trouble. Ties go to the earlier axis: (0, 1, 0)
  // is crossed with x and gives (0, 0, -1).
  const Vector3 a = glm::abs(v);
  const Vector3 helper = (a.x <= a.y && a.x <= a.z) ? VECTOR3_RIGHT
                         : (a.y <= a.z)             ? VECTOR3_UP
                                                    : VECTOR3_BACK;
  return glm::normalize(glm::cross(v, helper));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Vectors

Vector2 rotated(const Vector2& v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

Vector3 rotated(const Vector3& v, const Vector3& axis, float angle) {
  // Rodrigues' formula.
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  // The first two terms turn v around the axis, and the last restores the part along the axis that
  // the cosine shrank. A non-unit axis would scale the last two terms and distort the result.
  return v * c + glm::cross(axis, v) * s + axis * (glm::dot(axis, v) * (1.0f - c));
}

float angle_between(const Vector3& from, const Vector3& to) {
  // atan2 of |cross| and dot stays precise where acos(dot) loses digits.
  return std::atan2(glm::length(glm::cross(from, to)), glm::dot(from, to));
}

float signed_angle(const Vector3& from, const Vector3& to, const Vector3& axis) {
  const Vector3 n = safe_normalized(axis);
  // Both vectors are flattened into the plane normal to n. There the cross product is parallel to
  // n, so the two dot products below are |a||b| sin and |a||b| cos, and atan2 cancels the common
  // length. The inputs therefore need not be unit vectors.
  const Vector3 a = from - n * glm::dot(from, n);
  const Vector3 b = to - n * glm::dot(to, n);
  return std::atan2(glm::dot(glm::cross(a, b), n), glm::dot(a, b));
}

Vector3 slide(const Vector3& v, const Vector3& normal) { return v - normal * glm::dot(v, normal); }

// Taking the normal component away once would slide along the surface; taking it twice reverses
// it. With normal (0, 1, 0), (1, -1, 0) has dot -1 and becomes (1, 1, 0).
Vector3 bounce(const Vector3& v, const Vector3& normal) {
  return v - normal * (2.0f * glm::dot(v, normal));
}

Vector3 closest_point_on_segment(const Vector3& p, const Vector3& a, const Vector3& b) {
  const Vector3 ab = b - a;
  const float length_sq = glm::dot(ab, ab);
  // Keeps the division below away from 0 / 0; the bound is on the squared length, so it means a
  // segment of about 1e-6.
  if (length_sq <= 1e-12f) return a;
  return a + ab * std::clamp(glm::dot(p - a, ab) / length_sq, 0.0f, 1.0f);
}

void closest_points_between_segments(const Vector3& p1, const Vector3& q1, const Vector3& p2,
                                     const Vector3& q2, Vector3* on_first, Vector3* on_second) {
  // Minimise |(p1 + s d1) - (p2 + t d2)| over s, t in [0, 1]: solve for s on the infinite
  // lines, clamp it, take the t it implies, clamp that and recompute s from it.
  constexpr float kEpsilon = 1e-12f;
  const Vector3 d1 = q1 - p1;
  const Vector3 d2 = q2 - p2;
  const Vector3 r = p1 - p2;
  const float a = glm::dot(d1, d1);
  const float e = glm::dot(d2, d2);
  const float f = glm::dot(d2, r);
  float s = 0.0f;
  float t = 0.0f;
  if (a <= kEpsilon && e <= kEpsilon) {
    // both are points
  } else if (a <= kEpsilon) {
    // The first segment is a point, so s stays 0 and t is the projection of p1 onto the second
    // segment.
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = glm::dot(d1, r);
    if (e <= kEpsilon) {
      // The second segment is a point, so t stays 0 and s is the projection of p2 onto the first;
      // the minus sign comes from r running from p2 to p1.
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = glm::dot(d1, d2);
      const float denom = a * e - b * b;  // 0 for parallel segments: keep s = 0
      // denom is a * e times the squared sine of the angle between the segments, so comparing it
      // with a fraction of a * e tests the angle whatever the lengths.
      if (denom > kEpsilon * a * e) s = std::clamp((b * f - c * e) / denom, 0.0f, 1.0f);
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        // Once t is pinned to an end, the earlier s belongs to a point off the segment and must be
        // solved again. For (0,0,0)-(10,0,0) and (5,1,0)-(7,3,0), s is first 0.4 and t is -0.5;
        // with t = 0, s becomes 50 / 100 = 0.5, giving (5,0,0) and (5,1,0).
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  // Either output pointer may be null when that point is not wanted.
  if (on_first) *on_first = p1 + d1 * s;
  if (on_second) *on_second = p2 + d2 * t;
}

// ---------------------------------------------------------------------------------------
// Rotations

Quaternion quat_from_axis_angle(const Vector3& unit_axis, float angle) {
  return glm::angleAxis(angle, unit_axis);
}

Quaternion slerp(const Quaternion& from, const Quaternion& to, float weight) {
  Quaternion target = to;
  float cos_theta = glm::dot(from, to);
  if (cos_theta < 0.0f) {  // q and -q are the same rotation: take the shorter way
    target = -to;
    cos_theta = -cos_theta;
  }
  // For nearly equal rotations sin_theta approaches 0 and the divisions below would lose all
  // precision. A linear blend is almost the same curve there, but it leaves the unit sphere
  // slightly, hence the normalize.
  if (cos_theta > 1.0f - kTiny) {
    return glm::normalize(from * (1.0f - weight) + target * weight);
  }
  // For unit inputs theta now lies between about 0.0014 and pi/2, so its sine is not zero. At
  // theta = pi/2 and weight 0.5 both factors are 0.707.
  const float theta = std::acos(cos_theta);
  const float sin_theta = std::sin(theta);
  const float a = std::sin((1.0f - weight) * theta) / sin_theta;
  const float b = std::sin(weight * theta) / sin_theta;
  return from * a + target * b;
}

Quaternion shortest_arc(const Vector3& from, const Vector3& to) {
  const Vector3 f = safe_normalized(from);
  const Vector3 t = safe_normalized(to);
  if (f == VECTOR3_ZERO || t == VECTOR3_ZERO) return Quaternion();
  const float d = glm::dot(f, t);
  if (d >= 1.0f - kTiny) return Quaternion();
  // For opposite directions both the cross product and 1 + d vanish, so the formula below would
  // have nothing to normalise.
  if (d <= -1.0f + kTiny) return glm::angleAxis(static_cast<float>(PI), any_perpendicular(f));
  const Vector3 axis = glm::cross(f, t);
  // With d the cosine and |axis| the sine of the angle, (1 + cos, sin) is a multiple of (cos, sin)
  // of half the angle, so normalising gives the quaternion without trigonometry. From +x to +y it
  // is w = 1, z = 1, which becomes 0.707 each: a quarter turn about z.
  return glm::normalize(Quaternion(1.0f + d, axis.x, axis.y, axis.z));
}

Quaternion quat_from_euler(const Vector3& euler) {
  // The product applies right to left: roll first, then pitch, then yaw. basis_from_euler must
  // keep the same order, or the two forms of one set of angles would disagree.
  return glm::angleAxis(euler.y, VECTOR3_UP) * glm::angleAxis(euler.x, VECTOR3_RIGHT) *
         glm::angleAxis(euler.z, VECTOR3_BACK);
}

Vector3 get_euler(const Quaternion& q) { return get_euler(glm::mat3_cast(q)); }

Basis basis_from_axis_angle(const Vector3& unit_axis, float angle) {
  return glm::mat3_cast(glm::angleAxis(angle, unit_axis));
}

Basis basis_from_euler(const Vector3& euler) {
  const float cx = std::cos(euler.x), sx = std::sin(euler.x);
  const float cy = std::cos(euler.y), sy = std::sin(euler.y);
  const float cz = std::cos(euler.z), sz = std::sin(euler.z);
  // Ry * Rx * Rz, written out; glm takes columns.
  return Basis(Vector3(cy * cz + sy * sx * sz, cx * sz, -sy * cz + cy * sx * sz),
               Vector3(-cy * sz + sy * sx * cz, cx * cz, sy * sz + cy * sx * cz),
               Vector3(sy * cx, -sx, cy * cx));
}

Basis basis_from_scale(const Vector3& scale) {
  return Basis(Vector3(scale.x, 0, 0), Vector3(0, scale.y, 0), Vector3(0, 0, scale.z));
}

Basis basis_from_quat(const Quaternion& q) { return glm::mat3_cast(q); }

Quaternion quat_from_basis(const Basis& b) {
  return glm::normalize(glm::quat_cast(orthonormalized(b)));
}

Vector3 get_euler(const Basis& basis) {
  const Basis m = orthonormalized(basis);
  // Row r, column c of R = Ry * Rx * Rz is m[c][r]. Row 1 is (cx sz, cx cz, -sx).
  const float m12 = m[2][1];
  // At the poles cos(pitch) is 0, so the atan2 pairs of the general case shrink to (0, 0). Yaw and
  // roll then turn about the same line, and only their sum or difference can be read.
  if (m12 <= -(1.0f - kTiny)) {  // pitch +pi/2: row 0 is (cos(y - z), sin(y - z), 0)
    return {static_cast<float>(PI / 2), std::atan2(m[1][0], m[0][0]), 0.0f};
  }
  if (m12 >= 1.0f - kTiny) {  // pitch -pi/2: row 0 is (cos(y + z), -sin(y + z), 0)
    return {static_cast<float>(-PI / 2), std::atan2(-m[1][0], m[0][0]), 0.0f};
  }
  // With the poles handled, the asin argument is inside -1..1 and cx is positive. It cancels in
  // each atan2: m[2][0] and m[2][2] are sy * cx and cy * cx.
  return {std::asin(-m12), std::atan2(m[2][0], m[2][2]), std::atan2(m[0][1], m[1][1])};
}

Vector3 get_scale(const Basis& b) {
  return {glm::length(b[0]), glm::length(b[1]), glm::length(b[2])};
}

Basis orthonormalized(const Basis& b) {
  const Vector3 zero = VECTOR3_ZERO;
  // A NaN or infinite axis is replaced by zero before use, because the dot products below would
  // spread it to the other axes.
  Vector3 x = is_finite(b[0]) ? safe_normalized(b[0]) : zero;
  Vector3 y = is_finite(b[1]) ? safe_normalized(b[1] - x * glm::dot(x, b[1])) : zero;
  Vector3 z = is_finite(b[2])
                  ? safe_normalized(b[2] - x * glm::dot(x, b[2]) - y * glm::dot(y, b[2]))
                  : zero;
  // An axis also counts as missing when nothing is left of it after the earlier axes are taken
  // out.
  const bool hx = x != zero, hy = y != zero, hz = z != zero;
  if (!hx && !hy && !hz) return Basis(1.0f);
  // Rebuild missing axes right-handed from the ones that survived.
  if (hx && !hy && !hz) y = any_perpendicular(x);
  if (!hx && hy && !hz) z = any_perpendicular(y);
  if (!hx && !hy && hz) x = any_perpendicular(z);
  // At most one axis is still missing here, since a lone survivor was given a perpendicular
  // partner above. The cyclic order x = y * z, y = z * x, z = x * y (cross products) makes the
  // rebuilt basis right-handed; swapping operands would mirror it.
  if (x == zero) x = glm::cross(y, z);
  if (y == zero) y = glm::cross(z, x);
  if (z == zero) z = glm::cross(x, y);
  return Basis(x, y, z);
}

Basis rotated(const Basis& b, const Vector3& unit_axis, float angle) {
  return basis_from_axis_angle(unit_axis, angle) * b;
}

Basis rotated_local(const Basis& b, const Vector3& unit_axis, float angle) {
  return b * basis_from_axis_angle(unit_axis, angle);
}

// Multiplying on the left scales the rows, which shears a turned basis when the factors differ.
// scaled_local scales the columns, so perpendicular axes stay perpendicular.
Basis scaled(const Basis& b, const Vector3& scale) { return basis_from_scale(scale) * b; }

Basis scaled_local(const Basis& b, const Vector3& scale) { return b * basis_from_scale(scale); }

Basis basis_looking_at(const Vector3& direction, const Vector3& up) {
  if (!is_finite(direction) || glm::length(direction) < kTiny) return Basis(1.0f);
  // The third column is "back", so it is the negated direction.
  const Vector3 z = -glm::normalize(direction);
  const Vector3 u = (is_finite(up) ? safe_normalized(up) : VECTOR3_ZERO);
  const Vector3 up_dir = (u == VECTOR3_ZERO) ? VECTOR3_UP : u;
  Vector3 x = glm::cross(up_dir, z);
  // The length is the sine of the angle between up and the view direction; near zero there is no
  // right axis to normalise.
  if (glm::length(x) < kTiny) {
    // Looking along up: the helper is the axis a pitch toward that pole would leave as y
    // (+z looking up, -z looking down under the default up).
    Vector3 helper = glm::cross(VECTOR3_RIGHT, up_dir);
    // If up itself lies along x the first helper vanishes too, so another axis is crossed with it.
    if (glm::length(helper) < kTiny) helper = glm::cross(up_dir, VECTOR3_BACK);
    helper = glm::normalize(helper) * (glm::dot(-z, up_dir) > 0.0f ? 1.0f : -1.0f);
    // Looking straight up under the default up, helper is (0, 0, 1) and z is (0, -1, 0), so x is
    // (1, 0, 0): the same right axis as just before the pole, with no sudden roll.
    x = glm::cross(helper, z);
  }
  x = glm::normalize(x);
  // z and x are perpendicular unit vectors, so their cross product needs no normalising.
  return Basis(x, glm::cross(z, x), z);
}

Basis basis_slerp(const Basis& from, const Basis& to, float weight) {
  // Interpolating matrix entries directly would shrink the axes midway, so rotation and scale are
  // blended apart and the scale is put back on the right, along the blended axes. Shear is not
  // carried over, even at weight 0 or 1.
  const Quaternion q = slerp(quat_from_basis(from), quat_from_basis(to), weight);
  return glm::mat3_cast(q) * basis_from_scale(lerp(get_scale(from), get_scale(to), weight));
}

bool is_equal_approx(const Basis& a, const Basis& b, double tolerance) {
  return is_equal_approx(a[0], b[0], tolerance) && is_equal_approx(a[1], b[1], tolerance) &&
         is_equal_approx(a[2], b[2], tolerance);
}

// ---------------------------------------------------------------------------------------
// Transform3D

Transform3D Transform3D::inverse() const {
  const Basis t = glm::transpose(basis);
  // Undoing p -> basis * p + origin means subtracting the origin before turning back, so the new
  // origin is the negated old one seen through the inverse basis.
  return {t, t * -origin};
}

Transform3D Transform3D::affine_inverse() const {
  const Basis inv = glm::inverse(basis);
  return {inv, inv * -origin};
}

Transform3D Transform3D::operator*(const Transform3D& rhs) const {
  // The right-hand transform acts first: (a * b) maps p as a maps b's result. That is why
  // rhs.origin passes through the full xform.
  return {basis * rhs.basis, xform(rhs.origin)};
}

Vector3 Transform3D::xform_inv(const Vector3& p) const {
  return glm::transpose(basis) * (p - origin);
}

AABB Transform3D::xform(const AABB& box) const {
  // The centre is mapped directly, and each new half extent sums the absolute reach of the three
  // local axes, which avoids mapping eight corners. Half sizes of 1 turned 45 degrees about y give
  // an x extent of 0.707 + 0.707 = 1.414. Mapping back with the inverse yields a larger box, not
  // the original.
  const Vector3 half = box.size * 0.5f;
  const Vector3 center = xform(box.position + half);
  Vector3 extent;
  for (int row = 0; row < 3; ++row) {
    extent[row] = std::abs(basis[0][row]) * half.x + std::abs(basis[1][row]) * half.y +
                  std::abs(basis[2][row]) * half.z;
  }
  return {center - extent, extent * 2.0f};
}

Transform3D Transform3D::looking_at(const Vector3& target, const Vector3& up) const {
  // The basis is replaced by a pure rotation, so any scale it held is dropped.
  return {basis_looking_at(target - origin, up), origin};
}

Transform3D Transform3D::interpolate_with(const Transform3D& to, float weight) const {
  return {basis_slerp(basis, to.basis, weight), lerp(origin, to.origin, weight)};
}

Transform3D Transform3D::rotated(const Vector3& unit_axis, float angle) const {
  const Basis r = basis_from_axis_angle(unit_axis, angle);
  return {r * basis, r * origin};
}

Transform3D Transform3D::rotated_local(const Vector3& unit_axis, float angle) const {
  return {basis * basis_from_axis_angle(unit_axis, angle), origin};
}

Transform3D Transform3D::scaled(const Vector3& scale) const {
  return {eng::scaled(basis, scale), origin * scale};
}

Transform3D Transform3D::scaled_local(const Vector3& scale) const {
  return {eng::scaled_local(basis, scale), origin};
}

glm::mat4 Transform3D::to_mat4() const {
  glm::mat4 m(basis);
  m[3] = Vector4(origin, 1.0f);
  return m;
}

// The bottom row is discarded, so only affine matrices survive the conversion.
Transform3D Transform3D::from_mat4(const glm::mat4& m) { return {Basis(m), Vector3(m[3])}; }

bool Transform3D::is_equal_approx(const Transform3D& rhs, double tolerance) const {
  return eng::is_equal_approx(basis, rhs.basis, tolerance) &&
         eng::is_equal_approx(origin, rhs.origin, tolerance);
}

// ---------------------------------------------------------------------------------------
// Transform2D

Transform2D::Transform2D(float rotation, const Vector2& position)
    : x(std::cos(rotation), std::sin(rotation)),
      y(-std::sin(rotation), std::cos(rotation)),
      origin(position) {}

Transform2D Transform2D::from_scale(const Vector2& scale) {
  return {Vector2(scale.x, 0.0f), Vector2(0.0f, scale.y), Vector2(0.0f)};
}

Transform2D Transform2D::operator*(const Transform2D& rhs) const {
  // The axes are directions and go through the linear part alone; only the origin also picks up
  // this transform's offset.
  return {basis_xform(rhs.x), basis_xform(rhs.y), xform(rhs.origin)};
}

Transform2D Transform2D::affine_inverse() const {
  const float det = x.x * y.y - x.y * y.x;
  // A collapsed transform has no inverse; using 0 here sends every finite point to (0, 0) instead
  // of producing infinities.
  const float inv = det != 0.0f ? 1.0f / det : 0.0f;
  const Vector2 ix(y.y * inv, -x.y * inv);
  const Vector2 iy(-y.x * inv, x.x * inv);
  // The old offset is undone through the new axes. For scale 2 and origin (4, 6), det is 4, the
  // axes have length 0.5 and the origin becomes (-2, -3).
  return {ix, iy, -(ix * origin.x + iy * origin.y)};
}

// Lengths carry no sign, so a mirrored axis still reports a positive scale.
Vector2 Transform2D::get_scale() const { return {glm::length(x), glm::length(y)}; }

Transform2D Transform2D::rotated(float angle) const {
  return Transform2D(angle, Vector2(0.0f)) * *this;
}

Transform2D Transform2D::scaled(const Vector2& scale) const {
  return {x * scale, y * scale, origin * scale};
}

// ---------------------------------------------------------------------------------------
// Rect2, AABB, Plane

bool Rect2::has_point(const Vector2& p) const {
  // Half-open edges let neighbours tile: with spans 0..10 and 10..20, x = 10 belongs only to the
  // second.
  return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x &&
         p.y < position.y + size.y;
}

bool Rect2::intersects(const Rect2& other, bool include_borders) const {
  const Vector2 end = get_end(), other_end = other.get_end();
  if (include_borders) {
    return !(position.x > other_end.x || other.position.x > end.x || position.y > other_end.y ||
             other.position.y > end.y);
  }
  return !(position.x >= other_end.x || other.position.x >= end.x || position.y >= other_end.y ||
           other.position.y >= end.y);
}

bool Rect2::encloses(const Rect2& other) const {
  const Vector2 end = get_end(), other_end = other.get_end();
  return other.position.x >= position.x && other.position.y >= position.y && other_end.x <= end.x &&
         other_end.y <= end.y;
}

Rect2 Rect2::intersection(const Rect2& other) const {
  // Rectangles that merely touch count as apart here and give the zero rectangle at (0, 0), not a
  // thin one on the shared edge.
  if (!intersects(other)) return Rect2();
  const Vector2 p = glm::max(position, other.position);
  return {p, glm::min(get_end(), other.get_end()) - p};
}

Rect2 Rect2::merge(const Rect2& other) const {
  // An empty rectangle still contributes its position, so merging with a default Rect2 stretches
  // the result to (0, 0).
  const Vector2 p = glm::min(position, other.position);
  return {p, glm::max(get_end(), other.get_end()) - p};
}

Rect2 Rect2::expand(const Vector2& point) const {
  const Vector2 p = glm::min(position, point);
  return {p, glm::max(get_end(), point) - p};
}

Rect2 Rect2::grow_individual(float left, float top, float right, float bottom) const {
  // The size takes both sides' growth because position has moved back by left and top. Negative
  // amounts shrink without a floor: width 4 with -3 on each side becomes -2.
  return {{position.x - left, position.y - top}, {size.x + left + right, size.y + top + bottom}};
}

// A negative size extends backwards from position: x = 10 with width -4 becomes x = 6 with width
// 4.
Rect2 Rect2::abs() const { return {position + glm::min(size, Vector2(0.0f)), glm::abs(size)}; }

bool AABB::has_point(const Vector3& p) const {
  const Vector3 end = get_end();
  // Unlike Rect2::has_point, the far faces are inside.
  return p.x >= position.x && p.y >= position.y && p.z >= position.z && p.x <= end.x &&
         p.y <= end.y && p.z <= end.z;
}

bool AABB::intersects(const AABB& other) const {
  const Vector3 end = get_end(), other_end = other.get_end();
  for (int i = 0; i < 3; ++i) {
    // One axis with a gap is enough to separate the boxes, and boxes that only share a face count
    // as separate.
    if (position[i] >= other_end[i] || other.position[i] >= end[i]) return false;
  }
  return true;
}

AABB AABB::merge(const AABB& other) const {
  const Vector3 p = glm::min(position, other.position);
  return {p, glm::max(get_end(), other.get_end()) - p};
}

AABB AABB::expand(const Vector3& point) const {
  const Vector3 p = glm::min(position, point);
  return {p, glm::max(get_end(), point) - p};
}

AABB AABB::grow(float by) const { return {position - Vector3(by), size + Vector3(2.0f * by)}; }

AABB AABB::abs() const { return {position + glm::min(size, Vector3(0.0f)), glm::abs(size)}; }

// Returns the corner farthest along direction. Only the signs matter, so direction need not be
// normalised; a zero component takes the low side, which is equally far.
Vector3 AABB::get_support(const Vector3& direction) const {
  const Vector3 end = get_end();
  return {direction.x > 0.0f ? end.x : position.x, direction.y > 0.0f ? end.y : position.y,
          direction.z > 0.0f ? end.z : position.z};
}

Plane Plane::from_points(const Vector3& a, const Vector3& b, const Vector3& c) {
  // Collinear points give a zero normal and d = 0; every finite point is then at distance 0 and no
  // ray or segment hits the plane.
  const Vector3 n = safe_normalized(glm::cross(b - a, c - a));
  return {n, glm::dot(n, a)};
}

bool Plane::intersects_ray(const Vector3& from, const Vector3& dir, Vector3* hit) const {
  const float den = glm::dot(normal, dir);
  // den shrinks with the length of dir as well as with the angle, so a very short dir is also
  // treated as parallel.
  if (std::abs(den) < kTiny) return false;
  // Solves dot(normal, from + dir * t) = d. For the plane y = 0, from (0, 5, 0) and dir (0, -2,
  // 0), t is -5 / -2 = 2.5, counted in lengths of dir. Either side of the plane can be hit.
  const float t = (d - glm::dot(normal, from)) / den;
  if (t < 0.0f) return false;
  if (hit) *hit = from + dir * t;
  return true;
}

bool Plane::intersects_segment(const Vector3& a, const Vector3& b, Vector3* hit) const {
  const Vector3 seg = b - a;
  const float den = glm::dot(normal, seg);
  if (std::abs(den) < kTiny) return false;
  const float t = (d - glm::dot(normal, a)) / den;
  // t is a fraction of the segment, and both end points count as hits.
  if (t < 0.0f || t > 1.0f) return false;
  if (hit) *hit = a + seg * t;
  return true;
}

// ---------------------------------------------------------------------------------------
// Color

Color Color::from_hsv(float h, float s, float v, float alpha) {
  h = static_cast<float>(fposmod(h, 1.0f)) * 6.0f;
  // A tiny negative hue can round up to exactly 1 when wrapped, giving 6 here. The cap keeps it in
  // the last sector with f = 1, which yields the same red as hue 0.
  const int sector = std::min(static_cast<int>(h), 5);
  const float f = h - static_cast<float>(sector);
  // Within a sector one channel stays at v, one at the low value p, and one moves: q falls and t
  // rises with f. Hue 0.25 at full saturation and value gives 1.5, so sector 1, f = 0.5 and (0.5,
  // 1, 0).
  const float p = v * (1.0f - s);
  const float q = v * (1.0f - s * f);
  const float t = v * (1.0f - s * (1.0f - f));
  switch (sector) {
    case 0:
      return {v, t, p, alpha};
    case 1:
      return {q, v, p, alpha};
    case 2:
      return {p, v, t, alpha};
    case 3:
      return {p, q, v, alpha};
    case 4:
      return {t, p, v, alpha};
    default:
      return {v, p, q, alpha};
  }
}

// The weight is not clamped, so values outside 0..1 extrapolate.
Color Color::lerp(const Color& to, float w) const {
  return {r + (to.r - r) * w, g + (to.g - g) * w, b + (to.b - b) * w, a + (to.a - a) * w};
}

Color Color::lightened(float amount) const {
  // Covers a share of the distance to 1: 0.2 by 0.5 gives 0.6, while a glow value of 2 comes down
  // to 1.5.
  return {r + (1.0f - r) * amount, g + (1.0f - g) * amount, b + (1.0f - b) * amount, a};
}

Color Color::darkened(float amount) const {
  return {r * (1.0f - amount), g * (1.0f - amount), b * (1.0f - amount), a};
}

bool Color::is_equal_approx(const Color& rhs, double tolerance) const {
  return eng::is_equal_approx(r, rhs.r, tolerance) && eng::is_equal_approx(g, rhs.g, tolerance) &&
         eng::is_equal_approx(b, rhs.b, tolerance) && eng::is_equal_approx(a, rhs.a, tolerance);
}

}  // namespace eng
