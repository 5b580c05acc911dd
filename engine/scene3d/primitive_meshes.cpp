/*
 * Builds triangle surfaces by sampling parametric shapes on a grid. Each generator hands grid() a
 * function from (u, v) to a position and normal; grid() stores the vertices in a Builder and joins
 * neighbours into quads, and finish() adds tangents and gives the arrays away. Winding is settled
 * in Builder::triangle() from the normals, so a generator must supply outward normals but need not
 * care about corner order. Closed shapes repeat their first column at u = 1, giving the seam two
 * sets of texture coordinates.
 */
#include "engine/scene3d/primitive_meshes.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

constexpr float kPi = 3.14159265358979f;

/// Collects vertices and triangles, keeping every triangle counter-clockwise around the
/// normals of its corners, so no generator can get the winding wrong.
class Builder {
 public:
  int vertex(const Vector3& p, const Vector3& n, const Vector2& uv) {
    a_.positions.push_back(p);
    a_.normals.push_back(n);
    a_.uvs.push_back(uv);
    return static_cast<int>(a_.positions.size()) - 1;
  }

  void triangle(int i0, int i1, int i2) {
    const Vector3& p0 = a_.positions[i0];
    const Vector3 face = glm::cross(a_.positions[i1] - p0, a_.positions[i2] - p0);
    if (glm::dot(face, face) < 1e-16f) return;  // degenerate (poles, zero radius)
    const Vector3 normal = a_.normals[i0] + a_.normals[i1] + a_.normals[i2];
    // Exchanging two corners reverses the winding. The test uses the sum of the three normals, so
    // corners whose normals differ, as on a curved surface, still agree on a side.
    if (glm::dot(face, normal) < 0.0f) std::swap(i1, i2);
    a_.indices.insert(a_.indices.end(), {i0, i1, i2});
  }

  // Corners must run around the outline in either direction, since both triangles share the
  // diagonal from i0 to i2; a zigzag order would fold the quad.
  void quad(int i0, int i1, int i2, int i3) {
    triangle(i0, i1, i2);
    triangle(i0, i2, i3);
  }

  // Moves the arrays out, so a Builder is finished once. It comes after the last triangle because
  // the tangents are computed from the complete arrays.
  SurfaceArrays finish() {
    a_.tangents = generate_tangents(a_);
    return std::move(a_);
  }

 private:
  SurfaceArrays a_;
};

/// A grid of (columns + 1) × (rows + 1) vertices from `at(u, v)` with u, v in 0..1.
template <class Fn>
void grid(Builder& b, int columns, int rows, Fn&& at) {
  // Both counts must be at least 1, as they are divisors below; the generators clamp theirs before
  // calling.
  std::vector<int> ids;
  ids.reserve(static_cast<size_t>(columns + 1) * (rows + 1));
  for (int r = 0; r <= rows; ++r)
    for (int c = 0; c <= columns; ++c) {
      const float u = static_cast<float>(c) / columns, v = static_cast<float>(r) / rows;
      const auto [p, n] = at(u, v);
      ids.push_back(b.vertex(p, n, {u, v}));
    }
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      // Vertices lie row by row, columns + 1 to a row. With 2 columns, the cell at row 1, column 1
      // starts at 4 and has corners 4, 5, 8 and 7, in order around its outline.
      const int i = r * (columns + 1) + c;
      b.quad(ids[i], ids[i + 1], ids[i + columns + 2], ids[i + columns + 1]);
    }
}

struct PN {
  Vector3 p, n;
};

// A cap gets its own vertices with a flat normal, so shading breaks sharply at the rim instead of
// blending into the side. A radius of zero adds nothing, which leaves the tip of a cone without a
// cap.
void disc(Builder& b, float y, float radius, int segments, float facing) {
  if (radius <= 0.0f) return;
  const Vector3 n(0.0f, facing, 0.0f);
  const int centre = b.vertex({0.0f, y, 0.0f}, n, {0.5f, 0.5f});
  int previous = -1;
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.0f * kPi * s / segments;
    const int id = b.vertex({std::sin(a) * radius, y, std::cos(a) * radius}, n,
                            {0.5f + 0.5f * std::sin(a), 0.5f - 0.5f * std::cos(a) * facing});
    // The first pass only records a rim vertex; the last repeats the starting position to close
    // the circle.
    if (previous >= 0) b.triangle(centre, previous, id);
    previous = id;
  }
}

}  // namespace

SurfaceArrays box_arrays(const Vector3& size) {
  Builder b;
  const Vector3 h = size * 0.5f;
  struct Face {
    Vector3 n, u, v;
  };
  // Each face has its outward normal and the directions in which u and v grow. Faces share no
  // vertices, so the edges stay hard.
  const Face faces[] = {
      {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
      {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},   {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},
      {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},
  };
  for (const Face& f : faces) {
    grid(b, 1, 1, [&](float u, float v) {
      // The products are per component, so each unit axis picks up its own half extent. For size
      // (2, 4, 6), the +x face at u = 1, v = 0 gives (1, 2, -3).
      const Vector3 p = f.n * h + f.u * ((u - 0.5f) * 2.0f) * h + f.v * ((v - 0.5f) * 2.0f) * h;
      return PN{p, f.n};
    });
  }
  return b.finish();
}

SurfaceArrays plane_arrays(const Vector2& size, int subdivide_width, int subdivide_depth) {
  Builder b;
  grid(b, std::max(subdivide_width, 0) + 1, std::max(subdivide_depth, 0) + 1,
       [&](float u, float v) {
         return PN{{(u - 0.5f) * size.x, 0.0f, (v - 0.5f) * size.y}, {0, 1, 0}};
       });
  return b.finish();
}

SurfaceArrays quad_arrays(const Vector2& size) {
  Builder b;
  grid(b, 1, 1, [&](float u, float v) {
    // v runs downward, so v = 0 is the top edge.
    return PN{{(u - 0.5f) * size.x, (0.5f - v) * size.y, 0.0f}, {0, 0, 1}};
  });
  return b.finish();
}

SurfaceArrays sphere_arrays(float radius, float height, int radial_segments, int rings,
                            bool is_hemisphere) {
  Builder b;
  const int segments = std::max(radial_segments, 3);
  const int rows = std::max(rings, 2);
  // Height is independent of radius, so unequal values give an ellipsoid. A hemisphere keeps this
  // half height: height 1 makes a dome 0.5 tall, open at the equator.
  const float half = height * 0.5f;
  grid(b, segments, rows, [&](float u, float v) {
    // Latitude from the top pole down; a hemisphere stops at the equator.
    const float lat = (is_hemisphere ? 0.5f * v : v) * kPi;
    const float lon = u * 2.0f * kPi;
    // At a pole the whole row falls on one point. The triangles this flattens are dropped by
    // Builder::triangle(), while the row's vertices remain with their separate u values.
    const Vector3 d(std::sin(lat) * std::sin(lon), std::cos(lat), std::sin(lat) * std::cos(lon));
    const Vector3 p(d.x * radius, d.y * half, d.z * radius);
    // Normal of an ellipsoid: scale the direction by the inverse radii.
    const Vector3 n = glm::normalize(Vector3(
        d.x / std::max(radius, 1e-6f), d.y / std::max(half, 1e-6f), d.z / std::max(radius, 1e-6f)));
    return PN{p, n};
  });
  return b.finish();
}

SurfaceArrays capsule_arrays(float radius, float height, int radial_segments, int rings) {
  Builder b;
  const int segments = std::max(radial_segments, 3);
  const int half_rows = std::max(rings, 1) + 1;  // per hemisphere
  // Half the length of the straight wall: height 2 and radius 0.5 give 0.5. A height below twice
  // the radius gives 0, and the result is a sphere of the full radius, taller than asked.
  const float straight = std::max(height * 0.5f - radius, 0.0f);
  // Rows 0..half_rows: top hemisphere; then the same latitudes shifted down for the bottom.
  grid(b, segments, 2 * half_rows + 1, [&](float u, float v) {
    // Recovers the whole row number from v; rounding matters because the float product can fall
    // just under it. With 8 rings, half_rows is 9 and rows run 0 to 19. Rows 9 and 10 are both the
    // equator, shifted up and down, and the band between them is the straight wall.
    const int row = static_cast<int>(std::lround(v * (2 * half_rows + 1)));
    const bool top = row <= half_rows;
    const float lat = top ? (kPi * 0.5f) * row / half_rows
                          : kPi * 0.5f + (kPi * 0.5f) * (row - half_rows - 1) / half_rows;
    const float lon = u * 2.0f * kPi;
    const Vector3 d(std::sin(lat) * std::sin(lon), std::cos(lat), std::sin(lat) * std::cos(lon));
    return PN{d * radius + Vector3(0.0f, top ? straight : -straight, 0.0f), d};
  });
  return b.finish();
}

SurfaceArrays cylinder_arrays(float top_radius, float bottom_radius, float height,
                              int radial_segments, int rings, bool cap_top, bool cap_bottom) {
  Builder b;
  const int segments = std::max(radial_segments, 3);
  const float half = height * 0.5f;
  // Tilts the side normals to stay perpendicular to a tapering wall. Bottom radius 1, top 0 and
  // height 2 give 0.5: the wall goes 1 out for 2 down, and (1, 0.5) is at right angles to that.
  const float slope = height > 0.0f ? (bottom_radius - top_radius) / height : 0.0f;
  grid(b, segments, std::max(rings, 0) + 1, [&](float u, float v) {
    const float lon = u * 2.0f * kPi;
    const float r = top_radius + (bottom_radius - top_radius) * v;
    const Vector3 radial(std::sin(lon), 0.0f, std::cos(lon));
    return PN{radial * r + Vector3(0.0f, half - v * height, 0.0f),
              glm::normalize(radial + Vector3(0.0f, slope, 0.0f))};
  });
  // Passing the same clamped segment count puts the rim points at the same angles as the side's
  // columns, so no gaps open between them.
  if (cap_top) disc(b, half, top_radius, segments, 1.0f);
  if (cap_bottom) disc(b, -half, bottom_radius, segments, -1.0f);
  return b.finish();
}

SurfaceArrays torus_arrays(float inner_radius, float outer_radius, int rings, int ring_segments) {
  Builder b;
  // The tube's radius is half the gap between the radii, and its centre line runs midway: 0.5 and
  // 1 give 0.25 and 0.75. The absolute value lets the two radii come in either order.
  const float tube = std::abs(outer_radius - inner_radius) * 0.5f;
  const float centre = (outer_radius + inner_radius) * 0.5f;
  grid(b, std::max(rings, 3), std::max(ring_segments, 3), [&](float u, float v) {
    const float around = u * 2.0f * kPi, across = v * 2.0f * kPi;
    const Vector3 radial(std::sin(around), 0.0f, std::cos(around));
    const Vector3 n = radial * std::cos(across) + Vector3(0.0f, std::sin(across), 0.0f);
    return PN{radial * centre + n * tube, n};
  });
  return b.finish();
}

Ref<Mesh> make_mesh(SurfaceArrays arrays, Ref<Material> material, std::string name) {
  auto mesh = std::make_shared<Mesh>();
  // Copied here because the name is moved into the surface next; setting it afterwards would read
  // a moved-from string.
  mesh->resource_name = name;
  mesh->add_surface(PrimitiveType::Triangles, std::move(arrays), std::move(material),
                    std::move(name));
  return mesh;
}

}  // namespace eng
