/*
 * Turns polygons into triangle indices and rectangles into rounded outlines, working on plain
 * points with no drawing state. Triangulation clips ears from a ring of indices and leaves the
 * caller's points untouched. For a rounded box, radii are first fitted to the rectangle, then
 * segment counts are chosen, then the outline is built from those arrays. The outline takes its
 * arc points from a shared table of quarter circles.
 */
#include "engine/ui/canvas_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/ui/style_box.h"

namespace eng {

namespace {

// Twice the signed area of triangle abc. Its sign matches the shoelace sum in triangulate_polygon,
// so on a positively wound ring a positive value marks a convex corner.
float cross(const Vector2& a, const Vector2& b, const Vector2& c) {
  return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool inside_triangle(const Vector2& p, const Vector2& a, const Vector2& b, const Vector2& c) {
  // Strictly inside or on an edge (for a counter-clockwise triangle in the positive sense).
  return cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f && cross(c, a, p) >= 0.0f;
}

constexpr int kMaxCornerSegments = 12;

// Unit points of a quarter circle from angle 0 to 90 degrees in n steps, made once.
const Vector2* quarter_arc(int n) {
  // Built on the first call and kept for the whole run, so the returned pointers stay valid. Row n
  // holds n + 1 usable points; row 0 is just (1, 0).
  static const auto table = [] {
    std::array<std::array<Vector2, kMaxCornerSegments + 1>, kMaxCornerSegments + 1> t{};
    for (int steps = 0; steps <= kMaxCornerSegments; ++steps)
      for (int k = 0; k <= steps; ++k) {
        const double a = steps > 0 ? PI / 2.0 * k / steps : 0.0;
        t[steps][k] = Vector2(static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)));
      }
    return t;
  }();
  return table[static_cast<size_t>(n)].data();
}

}  // namespace

bool triangulate_polygon(std::span<const Vector2> points, std::vector<uint32_t>& indices) {
  const size_t n = points.size();
  if (n < 3) return false;
  double area2 = 0.0;
  for (size_t i = 0, j = n - 1; i < n; j = i++)
    area2 += static_cast<double>(points[j].x) * points[i].y -
             static_cast<double>(points[i].x) * points[j].y;
  if (std::abs(area2) < 1e-12) return false;

  // Work on a positively wound index ring.
  std::vector<uint32_t> ring(n);
  // A negative area reverses the order, so the ear test below only has to look for positive turns.
  for (size_t i = 0; i < n; ++i) ring[i] = static_cast<uint32_t>(area2 > 0 ? i : n - 1 - i);
  const size_t start = indices.size();
  size_t guard = 0;
  size_t i = 0;
  while (ring.size() > 3) {
    const size_t m = ring.size();
    const size_t ia = (i + m - 1) % m, ib = i % m, ic = (i + 1) % m;
    const Vector2 &a = points[ring[ia]], &b = points[ring[ib]], &c = points[ring[ic]];
    const float turn = cross(a, b, c);
    bool ear = false;
    // The tolerance grows with the squared length of a-c, so long thin corners are judged relative
    // to their size.
    if (std::abs(turn) <= 1e-9f * (1.0f + glm::dot(c - a, c - a))) {
      // Collinear (or repeated) vertex: drop it without a triangle.
      ring.erase(ring.begin() + static_cast<ptrdiff_t>(ib));
      guard = 0;
      continue;
    }
    if (turn > 0.0f) {
      ear = true;
      for (size_t k = 0; k < m && ear; ++k) {
        if (k == ia || k == ib || k == ic) continue;
        const Vector2& p = points[ring[k]];
        // Vertices repeated at a corner's position lie on the candidate's edge and would otherwise
        // block a valid ear.
        if (p == a || p == b || p == c) continue;
        if (inside_triangle(p, a, b, c)) ear = false;
      }
    }
    if (ear) {
      indices.insert(indices.end(), {ring[ia], ring[ib], ring[ic]});
      ring.erase(ring.begin() + static_cast<ptrdiff_t>(ib));
      guard = 0;
      if (i >= ring.size()) i = 0;
    } else {
      i = (i + 1) % m;
      // More than a full lap without an ear means no progress is possible. Only indices added by
      // this call are rolled back.
      if (++guard > m) {
        indices.resize(start);
        return false;
      }
    }
  }
  const Vector2 &a = points[ring[0]], &b = points[ring[1]], &c = points[ring[2]];
  if (cross(a, b, c) > 0.0f) indices.insert(indices.end(), {ring[0], ring[1], ring[2]});
  return indices.size() > start;
}

// One factor scales all four radii, which keeps their proportions. For a 100 by 40 rectangle with
// radii of 30, the sides need 60 but have 40, so each radius becomes 20.
void fit_corner_radii(const Rect2& rect, float radii[4]) {
  for (int c = 0; c < 4; ++c) radii[c] = std::max(radii[c], 0.0f);
  const float w = std::max(rect.size.x, 0.0f), h = std::max(rect.size.y, 0.0f);
  float f = 1.0f;
  auto fit = [&](float a, float b, float limit) {
    if (a + b > limit) f = std::min(f, limit / (a + b));
  };
  fit(radii[CORNER_TOP_LEFT], radii[CORNER_TOP_RIGHT], w);
  fit(radii[CORNER_BOTTOM_LEFT], radii[CORNER_BOTTOM_RIGHT], w);
  fit(radii[CORNER_TOP_LEFT], radii[CORNER_BOTTOM_LEFT], h);
  fit(radii[CORNER_TOP_RIGHT], radii[CORNER_BOTTOM_RIGHT], h);
  if (f < 1.0f)
    for (int c = 0; c < 4; ++c) radii[c] *= f;
}

void rounded_rect_outline(const Rect2& rect, const float radii[4], const int segments[4],
                          std::vector<Vector2>& out) {
  const Vector2 p0 = rect.position, p1 = rect.get_end();
  // Corner centres and the angle each arc starts at, clockwise on screen (y down).
  const Vector2 centres[4] = {
      {p0.x + radii[0], p0.y + radii[0]},
      {p1.x - radii[1], p0.y + radii[1]},
      {p1.x - radii[2], p1.y - radii[2]},
      {p0.x + radii[3], p1.y - radii[3]},
  };
  for (int c = 0; c < 4; ++c) {
    const int n = std::clamp(segments[c], 0, kMaxCornerSegments);
    const Vector2* arc = quarter_arc(n);
    for (int k = 0; k <= n; ++k) {
      // The quarter from angle 0 to 90 degrees, turned to this corner.
      Vector2 d = arc[k];
      // Each pass is a quarter turn. Top-left takes two, so its arc runs from (-1, 0) to (0, -1),
      // left edge to top edge; bottom-right takes none.
      for (int turn = 0; turn < (c + 2) % 4; ++turn) d = Vector2(-d.y, d.x);
      out.push_back(centres[c] + d * radii[c]);
    }
  }
}

// Grows with the square root of the radius: 16 pixels gives ceil(6.4) = 7 segments, and 100 pixels
// is capped at 12.
int corner_segments(float radius_pixels) {
  if (radius_pixels <= 0.0f) return 0;
  return std::clamp(static_cast<int>(std::ceil(std::sqrt(radius_pixels) * 1.6f)), 2, 12);
}

}  // namespace eng
