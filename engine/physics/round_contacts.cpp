/*
 * Finds the contact between a round shape, given as a segment p-q and a radius around it (a sphere
 * when p equals q), and a triangle, a box or another round shape. Each entry point reduces the
 * problem to the closest points between the bare segment and the other shape, then takes the
 * radius off the distance, so a negative distance is overlap depth. The normal points from the
 * other shape toward the segment, and the point lies on the other shape's surface. When the
 * segment itself touches or enters a triangle or box, the closest points give no direction, so a
 * separate branch picks a face to push out through. Nothing is kept between calls.
 */
#include "engine/physics/round_contacts.h"

#include <algorithm>
#include <cmath>

namespace eng::physics_detail {

namespace {

// Mostly compared with squared lengths, where it stands for a distance of 1e-6.
constexpr btScalar EPSILON = btScalar(1e-12);

// The point of triangle a-b-c closest to p (by Voronoi regions).
btVector3 closest_point_triangle(const btVector3& p, const btVector3& a, const btVector3& b,
                                 const btVector3& c) {
  // The dot products d1 to d6 place p relative to the corners and edges. Corners and edges are
  // ruled out first, so the barycentric blend at the end is reached only when p projects inside
  // the face.
  const btVector3 ab = b - a, ac = c - a, ap = p - a;
  const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const btVector3 bp = p - b;
  const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const btScalar vc = d1 * d4 - d3 * d2;
  // With a = (0,0,0), b = (4,0,0), c = (0,4,0) and p = (1,-1,0), d1 is 4, d3 is -12 and vc is -64,
  // so the answer lies 4/16 along ab, at (1,0,0).
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const btVector3 cp = p - c;
  const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const btScalar vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const btScalar va = d3 * d6 - d5 * d4;
  if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const btScalar denom = 1 / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

struct Closest {
  btVector3 on_segment;
  btVector3 on_other;
  btScalar distance_squared;
};

// Closest points of the segments p1-q1 and p2-q2.
void closest_segment_segment(const btVector3& p1, const btVector3& q1, const btVector3& p2,
                             const btVector3& q2, btVector3& c1, btVector3& c2) {
  const btVector3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const btScalar a = d1.dot(d1), e = d2.dot(d2), f = d2.dot(r);
  btScalar s = 0, t = 0;
  // A segment of no length counts as a point and keeps its parameter at 0, which avoids dividing
  // by its squared length.
  if (a <= EPSILON) {
    if (e > EPSILON) t = std::clamp(f / e, btScalar(0), btScalar(1));
  } else {
    const btScalar c = d1.dot(r);
    if (e <= EPSILON) {
      s = std::clamp(-c / a, btScalar(0), btScalar(1));
    } else {
      const btScalar b = d1.dot(d2);
      const btScalar denom = a * e - b * b;
      // Parallel segments have no unique closest pair, so s starts at 0 and the steps below settle
      // t and, if needed, s again.
      s = denom > EPSILON ? std::clamp((b * f - c * e) / denom, btScalar(0), btScalar(1)) : 0;
      t = (b * s + f) / e;
      // Clamping t moves the point on the second segment, so s must be solved again for that end.
      // For (0,0,0)-(4,0,0) against (1,1,0)-(3,3,0), s is first 0 and t is -0.5; t becomes 0 and s
      // becomes 4/16, the point (1,0,0).
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, btScalar(0), btScalar(1));
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, btScalar(0), btScalar(1));
      }
    }
  }
  c1 = p1 + d1 * s;
  c2 = p2 + d2 * t;
}

// Closest points of the segment p-q and the triangle a-b-c (zero distance when they cross).
Closest closest_segment_triangle(const btVector3& p, const btVector3& q, const btVector3& a,
                                 const btVector3& b, const btVector3& c) {
  const btVector3 n = (b - a).cross(c - a);
  if (n.length2() > EPSILON) {
    const btScalar dp = (p - a).dot(n), dq = (q - a).dot(n);
    // The ends must lie on opposite sides of the plane or on it. Requiring dp != dq keeps a
    // segment lying in the plane from dividing by zero; the end and edge tests below handle it.
    if (((dp <= 0 && dq >= 0) || (dp >= 0 && dq <= 0)) && dp != dq) {
      const btVector3 x = p + (q - p) * (dp / (dp - dq));
      // The crossing point is inside the triangle exactly when it is its own closest point, within
      // the tolerance.
      if ((closest_point_triangle(x, a, b, c) - x).length2() <= EPSILON) return {x, x, 0};
    }
  }
  // Without a crossing, the minimum lies at an end of the segment or on a triangle edge, so those
  // candidates are enough. Ties keep the earlier one.
  Closest best{p, closest_point_triangle(p, a, b, c), 0};
  best.distance_squared = (best.on_segment - best.on_other).length2();
  auto consider = [&](const btVector3& on_segment, const btVector3& on_other) {
    const btScalar d2 = (on_segment - on_other).length2();
    if (d2 < best.distance_squared) best = {on_segment, on_other, d2};
  };
  if ((q - p).length2() > EPSILON) {
    consider(q, closest_point_triangle(q, a, b, c));
    const btVector3* corners[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
      btVector3 on_segment, on_edge;
      closest_segment_segment(p, q, *corners[i], *corners[(i + 1) % 3], on_segment, on_edge);
      consider(on_segment, on_edge);
    }
  }
  return best;
}

// Squared distance from p + t d to the box, and its minimum over t in 0..1: the distance
// is convex in t and quadratic between the points where the line crosses a face plane.
btScalar closest_t_segment_box(const btVector3& p, const btVector3& d, const btVector3& half) {
  // Room for both ends plus at most two face crossings on each of three axes.
  btScalar breaks[8] = {0, 1};
  int count = 2;
  for (int i = 0; i < 3; ++i) {
    if (std::abs(d[i]) <= EPSILON) continue;
    for (btScalar side : {-half[i], half[i]}) {
      const btScalar t = (side - p[i]) / d[i];
      if (t > 0 && t < 1) breaks[count++] = t;
    }
  }
  // Sorting makes neighbouring breaks enclose one piece each. Equal breaks only give a piece of
  // zero length.
  for (int i = 1; i < count; ++i)  // a handful: insertion sort
    for (int j = i; j > 0 && breaks[j] < breaks[j - 1]; --j) std::swap(breaks[j], breaks[j - 1]);
  auto squared = [&](btScalar t) {
    btScalar sum = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar out = std::abs(p[i] + t * d[i]) - half[i];
      if (out > 0) sum += out * out;
    }
    return sum;
  };
  btScalar best_t = 0, best = squared(0);
  for (int k = 0; k + 1 < count; ++k) {
    // Within this piece each axis is inside, above or below its slab throughout.
    const btScalar mid = (breaks[k] + breaks[k + 1]) * btScalar(0.5);
    // Setting the derivative of the squared distance to zero gives t = num / den, summed over the
    // axes outside their slab. For p.x = 3, d.x = -4 and half.x = 1 alone, that is 8/16 = 0.5,
    // where x reaches the face at 1.
    btScalar num = 0, den = 0;
    for (int i = 0; i < 3; ++i) {
      const btScalar x = p[i] + mid * d[i];
      if (std::abs(x) <= half[i]) continue;
      const btScalar face = x > 0 ? half[i] : -half[i];
      num -= d[i] * (p[i] - face);
      den += d[i] * d[i];
    }
    // A den near zero means the distance does not change along this piece, so any t in it serves.
    const btScalar t = den > EPSILON ? std::clamp(num / den, breaks[k], breaks[k + 1]) : mid;
    for (btScalar candidate : {t, breaks[k + 1]}) {
      const btScalar value = squared(candidate);
      if (value < best) {
        best = value;
        best_t = candidate;
      }
    }
  }
  return best_t;
}

}  // namespace

RoundContact round_triangle_contact(const btVector3& p, const btVector3& q, btScalar radius,
                                    const btVector3& a, const btVector3& b, const btVector3& c) {
  const Closest closest = closest_segment_triangle(p, q, a, b, c);
  if (closest.distance_squared > EPSILON) {
    const btScalar d = std::sqrt(closest.distance_squared);
    return {d - radius, (closest.on_segment - closest.on_other) / d, closest.on_other};
  }
  // The segment crosses the triangle: out along the face, to the side the farther end of
  // the segment is on.
  btVector3 normal = (b - a).cross(c - a);
  if (normal.length2() <= EPSILON) return {radius, btVector3(0, 1, 0), closest.on_other};
  normal.normalize();
  const btScalar dp = (p - a).dot(normal), dq = (q - a).dot(normal);
  // For ends 3 above and 1 below the plane with radius 0.5, the normal stays upward and the
  // distance is -1 - 0.5 = -1.5: moving that far lifts the lower end to 0.5 above the plane.
  if ((std::abs(dp) > std::abs(dq) ? dp : dq) < 0) normal = -normal;
  const btScalar deepest = std::min((p - a).dot(normal), (q - a).dot(normal));
  return {deepest - radius, normal, closest.on_other};
}

// The box is centred on the origin and aligned to the axes, with half extents `half`, so p and q
// must be given in its own frame.
RoundContact round_box_contact(const btVector3& p, const btVector3& q, btScalar radius,
                               const btVector3& half) {
  const btVector3 d = q - p;
  const btVector3 on_segment = p + d * closest_t_segment_box(p, d, half);
  const btVector3 on_box(std::clamp(on_segment.x(), -half.x(), half.x()),
                         std::clamp(on_segment.y(), -half.y(), half.y()),
                         std::clamp(on_segment.z(), -half.z(), half.z()));
  const btScalar d2 = (on_segment - on_box).length2();
  if (d2 > EPSILON) {
    const btScalar distance = std::sqrt(d2);
    return {distance - radius, (on_segment - on_box) / distance, on_box};
  }
  // The segment reaches into the box: out through the face that needs the least push.
  RoundContact best{-BT_LARGE_FLOAT, btVector3(0, 1, 0), on_box};
  for (int i = 0; i < 3; ++i) {
    for (btScalar sign : {btScalar(-1), btScalar(1)}) {
      // To leave through a face the whole segment must pass it, so the end lying farther behind
      // that face sets the push.
      const bool p_deeper = sign * p[i] < sign * q[i];
      const btVector3& end = p_deeper ? p : q;
      const btScalar distance = sign * end[i] - half[i] - radius;
      // Distances here are negative, so the largest is the shortest way out. With half extents of
      // 1, radius 0.25 and a segment from (0,0.5,0) to (0,2,0), the +y face gives -0.75 and the x
      // faces -1.25, so +y wins.
      if (distance <= best.distance) continue;
      btVector3 normal(0, 0, 0);
      normal[i] = sign;
      btVector3 point(std::clamp(end.x(), -half.x(), half.x()),
                      std::clamp(end.y(), -half.y(), half.y()),
                      std::clamp(end.z(), -half.z(), half.z()));
      point[i] = sign * half[i];
      best = {distance, normal, point};
    }
  }
  return best;
}

RoundContact round_round_contact(const btVector3& p, const btVector3& q, btScalar radius,
                                 const btVector3& p2, const btVector3& q2, btScalar radius2) {
  btVector3 on_segment, on_other;
  closest_segment_segment(p, q, p2, q2, on_segment, on_other);
  const btScalar d2 = (on_segment - on_other).length2();
  // Crossing axes give no direction; any one pushes them apart.
  const btVector3 normal =
      d2 > EPSILON ? (on_segment - on_other) / std::sqrt(d2) : btVector3(0, 1, 0);
  // Axes 1 apart with radii 0.5 and 0.25 leave a gap of 0.25.
  const btScalar distance = std::sqrt(d2) - radius - radius2;
  return {distance, normal, on_other + normal * radius2};
}

}  // namespace eng::physics_detail
