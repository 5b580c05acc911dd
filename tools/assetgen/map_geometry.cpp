/*
 * Builds map solids out of flat polygons, smooth quads and ready-made surfaces, and checks
 * finished pieces for faces lying in the same plane. The shape functions fill a SolidBuilder,
 * which callers may merge and place before build turns it into arrays. Flat faces get their normal
 * and texture coordinates in build, from the corners as they stand by then, so placing a solid
 * also moves it through the texture. coplanar_overlaps works on the built arrays alone: it groups
 * triangles by plane, then clips pairs from different pieces against one another to measure shared
 * area.
 */
#include "tools/assetgen/map_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include "engine/scene3d/primitive_meshes.h"

namespace assetgen {

namespace {

constexpr float kPi = static_cast<float>(eng::PI);

// Two directions across a plane with normal n (unit), forming a right-handed frame with it.
void plane_axes(const Vector3& n, Vector3& a, Vector3& b) {
  // The helper axis must not be parallel to n, or the cross product would vanish; X takes over
  // once n is nearly vertical. As a x b = n, angles measured from a toward b run counter-clockwise
  // when seen from the tip of n, which the sorting in face() relies on.
  a = glm::normalize(glm::cross(std::abs(n.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0), n));
  b = glm::cross(n, a);
}

// The frame a flat face takes its texture coordinates from: u horizontal, v down the face.
void texture_axes(const Vector3& n, Vector3& u, Vector3& v) {
  // A face toward +Z gets u = +X and v = -Y, so the point (2, 3, 0) maps to (2, -3). Near-vertical
  // normals have no horizontal direction of their own and take X. The axes depend on the normal
  // alone, so coplanar faces with the same facing share one continuous mapping.
  u = std::abs(n.y) > 0.999f ? Vector3(1, 0, 0) : glm::normalize(glm::cross(Vector3(0, 1, 0), n));
  v = glm::cross(u, n);
}

Vector3 polygon_normal(const std::vector<Vector3>& p) {
  // Newell's method: robust for any planar polygon.
  Vector3 n(0.0f);
  for (size_t i = 0; i < p.size(); ++i) {
    const Vector3& a = p[i];
    const Vector3& b = p[(i + 1) % p.size()];
    // The sum's length is twice the polygon's area and its direction follows the winding: a
    // counter-clockwise unit square in XY gives (0, 0, 2). Polygons without area fall back to
    // straight up below, which avoids dividing by zero.
    n += Vector3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
  }
  const float length = glm::length(n);
  return length > 1e-12f ? n / length : Vector3(0, 1, 0);
}

}  // namespace

// Corners may come in any order, but they must form a convex polygon, since they are sorted by
// angle here and cut into a fan in build(). `outward` must not be zero; it need not be unit length
// or the exact normal, as it picks the sorting plane and the side to face.
SolidBuilder& SolidBuilder::face(std::vector<Vector3> corners, const Vector3& outward) {
  // Drop repeated corners, then order the rest around their centre.
  std::vector<Vector3> unique;
  for (const Vector3& c : corners) {
    const bool seen = std::any_of(unique.begin(), unique.end(),
                                  [&](const Vector3& u) { return glm::length(u - c) < 1e-6f; });
    if (!seen) unique.push_back(c);
  }
  // Shapes that collapse to a point or a line are dropped silently, so callers need not test for
  // zero-size sides.
  if (unique.size() < 3) return *this;
  Vector3 centre(0.0f);
  for (const Vector3& c : unique) centre += c;
  centre /= static_cast<float>(unique.size());
  Vector3 a, b;
  plane_axes(glm::normalize(outward), a, b);
  std::sort(unique.begin(), unique.end(), [&](const Vector3& p, const Vector3& q) {
    return std::atan2(glm::dot(p - centre, b), glm::dot(p - centre, a)) <
           std::atan2(glm::dot(q - centre, b), glm::dot(q - centre, a));
  });
  if (glm::dot(polygon_normal(unique), outward) < 0.0f) std::reverse(unique.begin(), unique.end());
  // Empty normals mark the face as flat for build().
  faces_.push_back({std::move(unique), {}, {}});
  return *this;
}

// Keeps the corners in the order given, unlike face(), so the caller must wind them
// counter-clockwise as seen from outside. The three lists run in parallel and need the same
// length.
SolidBuilder& SolidBuilder::curved_face(const std::vector<Vector3>& corners,
                                        const std::vector<Vector3>& normals,
                                        const std::vector<Vector2>& uvs) {
  faces_.push_back({corners, normals, uvs});
  return *this;
}

SolidBuilder& SolidBuilder::surface(const eng::SurfaceArrays& arrays) {
  surfaces_.push_back(arrays);
  return *this;
}

SolidBuilder& SolidBuilder::merge(const SolidBuilder& other) {
  faces_.insert(faces_.end(), other.faces_.begin(), other.faces_.end());
  surfaces_.insert(surfaces_.end(), other.surfaces_.begin(), other.surfaces_.end());
  return *this;
}

// Moves what has been added so far; faces added or merged later stay where they are. Turning
// normals by the basis and renormalising holds for rotations and uniform scale, not for uneven
// scale. Flat faces store no normals and need no step here.
SolidBuilder& SolidBuilder::place(const Transform3D& where) {
  for (Face& f : faces_) {
    for (Vector3& c : f.corners) c = where.xform(c);
    for (Vector3& n : f.normals) n = glm::normalize(where.basis * n);
  }
  for (eng::SurfaceArrays& a : surfaces_) {
    for (Vector3& p : a.positions) p = where.xform(p);
    for (Vector3& n : a.normals) n = glm::normalize(where.basis * n);
  }
  return *this;
}

// Faces do not share vertices, which keeps edges between flat faces hard. Leaves the builder
// unchanged, so it can be placed again and built once more.
MapPiece SolidBuilder::build(std::string part) const {
  MapPiece piece{std::move(part), {}};
  eng::SurfaceArrays& a = piece.arrays;
  for (const Face& f : faces_) {
    const int first = static_cast<int>(a.positions.size());
    const Vector3 n = polygon_normal(f.corners);
    Vector3 u, v;
    texture_axes(n, u, v);
    for (size_t i = 0; i < f.corners.size(); ++i) {
      const Vector3& p = f.corners[i];
      a.positions.push_back(p);
      a.normals.push_back(f.normals.empty() ? n : f.normals[i]);
      // Flat faces use distances along the texture axes, so one texture unit is one unit of length
      // whatever the size of the face.
      a.uvs.push_back(f.normals.empty() ? Vector2(glm::dot(p, u), glm::dot(p, v)) : f.uvs[i]);
    }
    // A fan from the first corner: four corners give (0, 1, 2) and (0, 2, 3).
    for (int i = 1; i + 1 < static_cast<int>(f.corners.size()); ++i)
      a.indices.insert(a.indices.end(), {first, first + i, first + i + 1});
  }
  for (const eng::SurfaceArrays& s : surfaces_) {
    const int first = static_cast<int>(a.positions.size());
    a.positions.insert(a.positions.end(), s.positions.begin(), s.positions.end());
    a.normals.insert(a.normals.end(), s.normals.begin(), s.normals.end());
    a.uvs.insert(a.uvs.end(), s.uvs.begin(), s.uvs.end());
    // The surface's indices count from its own first vertex and must be shifted past those already
    // in the piece. Its normals and texture coordinates need one entry per position, or later
    // parts would go out of step.
    for (const int i : s.indices) a.indices.push_back(first + i);
  }
  return piece;
}

SolidBuilder box_solid(const Vector3& min, const Vector3& max, float bevel) {
  const Vector3 centre = (min + max) * 0.5f, h = (max - min) * 0.5f;
  // Capped at 0.9 of the smallest half size so that the flat sides keep some area: a 2 x 1 x 1 box
  // asked for 0.6 gets 0.45.
  const float b = std::clamp(bevel, 0.0f, std::min({h.x, h.y, h.z}) * 0.9f);
  SolidBuilder s;
  // Corner (sx, sy, sz) of the box with its axis `full` at the full half size and the other
  // two pulled in by the bevel.
  auto corner = [&](Vector3 sign, int full) {
    Vector3 p = h - Vector3(b);
    p[full] = h[full];
    return centre + p * sign;
  };
  for (int axis = 0; axis < 3; ++axis) {
    const int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
    for (const float side : {-1.0f, 1.0f}) {
      std::vector<Vector3> corners;
      for (const float s1 : {-1.0f, 1.0f}) {
        for (const float s2 : {-1.0f, 1.0f}) {
          Vector3 sign(0.0f);
          sign[axis] = side;
          sign[o1] = s1;
          sign[o2] = s2;
          // The four corners arrive in zigzag order; face() sorts them.
          corners.push_back(corner(sign, axis));
        }
      }
      Vector3 out(0.0f);
      out[axis] = side;
      s.face(corners, out);
    }
  }
  // With no bevel the three points of a corner coincide and the six sides already close the box.
  // Otherwise 12 chamfers and 8 triangles join them, 26 faces in total.
  if (b > 0.0f) {
    // The chamfer along each edge, then the small triangle at each corner.
    for (int axis = 0; axis < 3; ++axis) {
      const int o1 = (axis + 1) % 3, o2 = (axis + 2) % 3;
      for (const float s1 : {-1.0f, 1.0f}) {
        for (const float s2 : {-1.0f, 1.0f}) {
          std::vector<Vector3> corners;
          for (const float t : {-1.0f, 1.0f}) {
            Vector3 sign(0.0f);
            sign[axis] = t;
            sign[o1] = s1;
            sign[o2] = s2;
            corners.push_back(corner(sign, o1));
            corners.push_back(corner(sign, o2));
          }
          // Both axes are pulled in by the same amount, so the chamfer lies at 45 degrees and this
          // diagonal is its exact normal, unnormalised.
          Vector3 out(0.0f);
          out[o1] = s1;
          out[o2] = s2;
          s.face(corners, out);
        }
      }
    }
    for (const float sx : {-1.0f, 1.0f}) {
      for (const float sy : {-1.0f, 1.0f}) {
        for (const float sz : {-1.0f, 1.0f}) {
          const Vector3 sign(sx, sy, sz);
          s.face({corner(sign, 0), corner(sign, 1), corner(sign, 2)}, sign);
        }
      }
    }
  }
  return s;
}

// The Vector2 y values are world z. The inner rectangle must lie within the outer one, though it
// need not be centred.
SolidBuilder ring_solid(const Vector2& outer_min, const Vector2& outer_max,
                        const Vector2& inner_min, const Vector2& inner_max, float y0, float y1) {
  SolidBuilder s;
  // Both outlines list their corners in the same order, so index k names matching corners and
  // sides.
  const Vector2 o[4] = {
      outer_min, {outer_max.x, outer_min.y}, outer_max, {outer_min.x, outer_max.y}};
  const Vector2 i[4] = {
      inner_min, {inner_max.x, inner_min.y}, inner_max, {inner_min.x, inner_max.y}};
  const Vector2 middle = (outer_min + outer_max) * 0.5f;
  for (int k = 0; k < 4; ++k) {
    const int n = (k + 1) % 4;
    // From the centre to the middle of the outer side. For a 4 x 2 ring round the origin, side 0
    // gives (0, -1), so its outer wall faces -Z and its inner wall +Z, into the opening.
    const Vector2 side = (o[k] + o[n]) * 0.5f - middle;
    const Vector3 out(side.x, 0.0f, side.y);
    // Outer and inner walls, then the band's top and bottom as one trapezoid a side.
    s.face({{o[k].x, y0, o[k].y}, {o[n].x, y0, o[n].y}, {o[n].x, y1, o[n].y}, {o[k].x, y1, o[k].y}},
           out);
    s.face({{i[k].x, y0, i[k].y}, {i[n].x, y0, i[n].y}, {i[n].x, y1, i[n].y}, {i[k].x, y1, i[k].y}},
           -out);
    // The trapezoids meet along the lines from outer to inner corner, so they cover the band
    // without overlapping.
    for (const float y : {y0, y1}) {
      s.face({{o[k].x, y, o[k].y}, {o[n].x, y, o[n].y}, {i[n].x, y, i[n].y}, {i[k].x, y, i[k].y}},
             {0.0f, y == y1 ? 1.0f : -1.0f, 0.0f});
    }
  }
  return s;
}

// The outline lies in XY, in either winding, and is extruded along Z to both sides of zero. It
// needs at least three corners and must be convex, as the end caps go through face().
SolidBuilder prism_solid(const std::vector<Vector2>& outline, float width) {
  SolidBuilder s;
  const float h = width * 0.5f;
  Vector2 middle(0.0f);
  for (const Vector2& p : outline) middle += p;
  middle /= static_cast<float>(outline.size());
  for (const float side : {-1.0f, 1.0f}) {
    std::vector<Vector3> cap;
    for (const Vector2& p : outline) cap.push_back({p.x, p.y, side * h});
    s.face(cap, {0, 0, side});
  }
  for (size_t i = 0; i < outline.size(); ++i) {
    const Vector2 p = outline[i], q = outline[(i + 1) % outline.size()];
    // Points from the middle of the outline toward the edge. This is rarely the exact normal, but
    // for a convex outline it lies on the outer side, which is what face() needs.
    const Vector2 mid = (p + q) * 0.5f - middle;
    s.face({{p.x, p.y, -h}, {q.x, q.y, -h}, {q.x, q.y, h}, {p.x, p.y, h}}, {mid.x, mid.y, 0.0f});
  }
  return s;
}

// Climbs toward +X from x = 0, centred on Z. With a rise of 0.2 and a depth of 0.3, step 2 has its
// tread at y = 0.4 from x = 0.3 to 0.6 and its riser from 0.2 to 0.4.
SolidBuilder stairs_solid(int steps, float rise, float depth, float width, float bottom) {
  SolidBuilder s;
  const float h = width * 0.5f, length = steps * depth;
  for (int k = 1; k <= steps; ++k) {
    const float x0 = (k - 1) * depth, x1 = k * depth, top = k * rise;
    // The first riser reaches down to `bottom`, which may lie below zero to sink the base; later
    // risers start at the tread before them.
    const float below = k == 1 ? bottom : (k - 1) * rise;
    s.face({{x0, top, -h}, {x1, top, -h}, {x1, top, h}, {x0, top, h}}, {0, 1, 0});
    s.face({{x0, below, -h}, {x0, top, -h}, {x0, top, h}, {x0, below, h}}, {-1, 0, 0});
    // The stepped side is not convex, so it is built as one rectangle per step, from the bottom up
    // to the tread.
    for (const float side : {-1.0f, 1.0f}) {
      s.face({{x0, bottom, side * h},
              {x1, bottom, side * h},
              {x1, top, side * h},
              {x0, top, side * h}},
             {0, 0, side});
    }
  }
  const float top = steps * rise;
  s.face({{length, bottom, -h}, {length, top, -h}, {length, top, h}, {length, bottom, h}},
         {1, 0, 0});
  s.face({{0, bottom, -h}, {length, bottom, -h}, {length, bottom, h}, {0, bottom, h}}, {0, -1, 0});
  return s;
}

SolidBuilder cylinder_solid(float radius, float height, int segments) {
  const Vector3 base(0.0f);
  SolidBuilder s;
  std::vector<Vector3> bottom, top;
  auto at = [&](int i) {
    const float a = 2.0f * kPi * i / segments;
    // The negative sine makes the order d0, d1, then up wind outward, which matters because
    // curved_face() does not reorder corners.
    return Vector3(std::cos(a), 0.0f, -std::sin(a));
  };
  for (int i = 0; i < segments; ++i) {
    const Vector3 d0 = at(i), d1 = at(i + 1);
    // Arc length around, so the texture keeps its size; the last seam closes the loop.
    const float u0 = radius * 2.0f * kPi * i / segments;
    // Uses i + 1 without wrapping, so the last quad ends at the full circumference instead of
    // running back to 0. With radius 0.5 and 8 segments a quad spans 0.39, and the last one ends
    // at 3.14.
    const float u1 = radius * 2.0f * kPi * (i + 1) / segments;
    s.curved_face(
        {base + d0 * radius, base + d1 * radius, base + d1 * radius + Vector3(0, height, 0),
         base + d0 * radius + Vector3(0, height, 0)},
        {d0, d1, d1, d0},
        {{u0, -base.y}, {u1, -base.y}, {u1, -base.y - height}, {u0, -base.y - height}});
    bottom.push_back(base + d0 * radius);
    top.push_back(base + d0 * radius + Vector3(0, height, 0));
  }
  // The caps are flat faces with vertices of their own, so the rim stays sharp while the wall is
  // shaded round.
  s.face(bottom, {0, -1, 0});
  s.face(top, {0, 1, 0});
  return s;
}

SolidBuilder ellipsoid_solid(const Vector3& radii, int segments) {
  eng::SurfaceArrays a = eng::sphere_arrays(1.0f, 2.0f, segments, segments / 2, false);
  for (size_t i = 0; i < a.positions.size(); ++i) {
    const Vector3 p = a.positions[i] * radii;
    // Normals of a stretched sphere scale by the inverse of the radii. With radii (2, 1, 1), the
    // normal (0.71, 0.71, 0) becomes (0.45, 0.89, 0), leaning toward the short axis. No radius may
    // be zero.
    const Vector3 n = glm::normalize(a.normals[i] / radii);
    const Vector3 d = glm::abs(n);
    a.positions[i] = p;
    a.normals[i] = n;
    // Projects along the normal's largest component, in units of length, so the texture scale
    // matches that of the flat faces.
    a.uvs[i] = d.x >= d.y && d.x >= d.z ? Vector2(p.z, -p.y)
               : d.y >= d.z             ? Vector2(p.x, p.z)
                                        : Vector2(p.x, -p.y);
  }
  // The tangents belonged to the unit sphere and its former texture coordinates.
  a.tangents.clear();
  SolidBuilder s;
  s.surface(a);
  return s;
}

// ---- the coplanarity check

namespace {

struct Triangle {
  int piece;
  std::array<Vector3, 3> p;
  Vector3 n;  // sign made canonical, so that opposite faces share a key
  float d;
};

using Polygon2 = std::vector<Vector2>;

// Positive for counter-clockwise polygons, negative for clockwise ones.
float signed_area(const Polygon2& p) {
  float a = 0.0f;
  for (size_t i = 0; i < p.size(); ++i) {
    const Vector2& u = p[i];
    const Vector2& w = p[(i + 1) % p.size()];
    a += u.x * w.y - w.x * u.y;
  }
  return 0.5f * a;
}

// Clips `subject` by the convex counter-clockwise polygon `clip`.
Polygon2 clip_convex(Polygon2 subject, const Polygon2& clip) {
  // Cuts the subject by one clip edge at a time and keeps what lies on its left. The subject may
  // wind either way, but a clockwise clip polygon would keep the wrong side.
  for (size_t i = 0; i < clip.size() && !subject.empty(); ++i) {
    const Vector2 a = clip[i], b = clip[(i + 1) % clip.size()];
    auto inside = [&](const Vector2& p) {
      return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) >= 0.0f;
    };
    Polygon2 out;
    for (size_t k = 0; k < subject.size(); ++k) {
      const Vector2 p = subject[k], q = subject[(k + 1) % subject.size()];
      const bool pin = inside(p), qin = inside(q);
      if (pin) out.push_back(p);
      if (pin != qin) {
        const float dp = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        const float dq = (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x);
        // The two ends lie on different sides here, so dp and dq differ and the divisor is not
        // zero. With dp = 1 and dq = -3 the crossing is a quarter of the way from p to q.
        out.push_back(p + (q - p) * (dp / (dp - dq)));
      }
    }
    subject = std::move(out);
  }
  return subject;
}

// A triangle's plane rounded to whole steps. Equality compares the four numbers themselves, so a
// hash collision costs time but cannot merge different planes.
struct Key {
  int nx, ny, nz, d;
  bool operator==(const Key&) const = default;
};
struct KeyHash {
  size_t operator()(const Key& k) const {
    size_t h = 1469598103934665603ull;
    for (const int v : {k.nx, k.ny, k.nz, k.d}) h = (h ^ static_cast<size_t>(v)) * 1099511628211ull;
    return h;
  }
};

}  // namespace

std::vector<CoplanarOverlap> coplanar_overlaps(const std::vector<MapPiece>& pieces,
                                               float plane_tolerance, float min_area) {
  std::vector<Triangle> tris;
  for (int i = 0; i < static_cast<int>(pieces.size()); ++i) {
    const eng::SurfaceArrays& a = pieces[i].arrays;
    for (size_t t = 0; t + 2 < a.indices.size(); t += 3) {
      Triangle tri{
          i,
          {a.positions[a.indices[t]], a.positions[a.indices[t + 1]], a.positions[a.indices[t + 2]]},
          {},
          0.0f};
      const Vector3 c = glm::cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]);
      // Slivers without area have no usable normal.
      if (glm::length(c) < 1e-9f) continue;
      tri.n = glm::normalize(c);
      // The sign comes from the first component clearly away from zero. Without the 0.01
      // threshold, rounding noise could give (1e-7, 1, 0) and (-1e-7, 1, 0) opposite signs.
      const float lead = std::abs(tri.n.x) > 0.01f   ? tri.n.x
                         : std::abs(tri.n.y) > 0.01f ? tri.n.y
                                                     : tri.n.z;
      if (lead < 0.0f) tri.n = -tri.n;
      // Must follow the flip: a face at y = 2 pointing down then gets normal (0, 1, 0) and d = 2,
      // just like one pointing up.
      tri.d = glm::dot(tri.n, tri.p[0]);
      tris.push_back(tri);
    }
  }
  // Buckets coarse enough that two faces within the tolerances land in neighbouring ones.
  const float normal_step = 1.0f / 50.0f, offset_step = 2.0f * plane_tolerance;
  auto key_of = [&](const Triangle& t) {
    return Key{static_cast<int>(std::lround(t.n.x / normal_step)),
               static_cast<int>(std::lround(t.n.y / normal_step)),
               static_cast<int>(std::lround(t.n.z / normal_step)),
               static_cast<int>(std::lround(t.d / offset_step))};
  };
  std::unordered_map<Key, std::vector<int>, KeyHash> buckets;
  for (int i = 0; i < static_cast<int>(tris.size()); ++i) buckets[key_of(tris[i])].push_back(i);

  const float parallel = std::cos(glm::radians(0.5f));
  std::map<std::pair<int, int>, CoplanarOverlap> found;
  for (int i = 0; i < static_cast<int>(tris.size()); ++i) {
    const Triangle& t = tris[i];
    const Key k = key_of(t);
    Vector3 a, b;
    plane_axes(t.n, a, b);
    // Both triangles are projected onto the axes of t's plane so that they can be clipped in 2D.
    const Polygon2 tp{{glm::dot(t.p[0], a), glm::dot(t.p[0], b)},
                      {glm::dot(t.p[1], a), glm::dot(t.p[1], b)},
                      {glm::dot(t.p[2], a), glm::dot(t.p[2], b)}};
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz)
          for (int dd = -1; dd <= 1; ++dd) {
            const auto it = buckets.find(Key{k.nx + dx, k.ny + dy, k.nz + dz, k.d + dd});
            if (it == buckets.end()) continue;
            for (const int j : it->second) {
              const Triangle& u = tris[j];
              // Taking j above i counts a pair of triangles once. Faces within the same piece are
              // not compared.
              if (j <= i || u.piece == t.piece || glm::dot(t.n, u.n) < parallel) continue;
              const bool near_plane = std::all_of(u.p.begin(), u.p.end(), [&](const Vector3& p) {
                return std::abs(glm::dot(t.n, p) - t.d) < plane_tolerance;
              });
              if (!near_plane) continue;
              Polygon2 up{{glm::dot(u.p[0], a), glm::dot(u.p[0], b)},
                          {glm::dot(u.p[1], a), glm::dot(u.p[1], b)},
                          {glm::dot(u.p[2], a), glm::dot(u.p[2], b)}};
              // `up` serves as the clip polygon and has to be counter-clockwise; `tp` may wind
              // either way because the area is taken as an absolute value.
              if (signed_area(up) < 0.0f) std::reverse(up.begin(), up.end());
              const float area = std::abs(signed_area(clip_convex(tp, up)));
              // Triangles that merely touch along an edge or at a corner share no area and add no
              // entry.
              if (area <= 0.0f) continue;
              const std::pair<int, int> pair{std::min(t.piece, u.piece),
                                             std::max(t.piece, u.piece)};
              // The first overlapping triangles of two pieces set the reported plane. Later ones
              // add their area to the same entry, even when they lie in another plane.
              auto [entry, fresh] =
                  found.try_emplace(pair, CoplanarOverlap{pair.first, pair.second, t.n, t.d, 0.0f});
              entry->second.area += area;
            }
          }
  }
  std::vector<CoplanarOverlap> out;
  // The limit applies to the summed area, so many small overlaps can pass it together. The map
  // keeps the results ordered by piece indices, lower index first.
  for (const auto& [pair, overlap] : found)
    if (overlap.area > min_area) out.push_back(overlap);
  return out;
}

}  // namespace assetgen
