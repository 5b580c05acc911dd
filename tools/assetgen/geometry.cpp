/*
 * Builds the triangle meshes that models are put together from, and merges them into single
 * surfaces. The shape functions keep no state: each returns its own arrays centred on the origin,
 * with front faces wound counter-clockwise seen from outside. SurfaceBuilder is where parts meet:
 * every add appends to the same arrays, shifting the part's indices past the vertices already
 * there. Build comes last, because tangents are worked out from the finished positions, normals
 * and texture coordinates.
 */
#include "tools/assetgen/geometry.h"

#include <algorithm>
#include <cmath>

#include "engine/scene3d/primitive_meshes.h"

namespace assetgen {

Transform3D frame_yz(const Vector3& origin, const Vector3& y_dir, const Vector3& z_hint) {
  const Vector3 y = glm::normalize(y_dir);
  // Only the part of the hint across y counts. A hint parallel to y leaves nothing, so a world
  // axis stands in: Z, or X when y itself lies close to Z. That axis need not be square to y,
  // hence the second projection before normalizing.
  Vector3 z = z_hint - y * glm::dot(z_hint, y);
  if (glm::dot(z, z) < 1e-10f) z = std::abs(y.z) < 0.9f ? Vector3(0, 0, 1) : Vector3(1, 0, 0);
  z = glm::normalize(z - y * glm::dot(z, y));
  return {Basis(glm::cross(y, z), y, z), origin};
}

// The two points must differ. Crossing toward_x with y gives Z, and frame_yz then crosses y with
// Z, so +X ends up as toward_x without its part along the segment. From (0,0,0) to (0,2,0) with
// the default hint, the axes come out as the world axes and the origin as (0,1,0).
Transform3D segment_frame(const Vector3& a, const Vector3& b, const Vector3& toward_x) {
  const Vector3 y = glm::normalize(b - a);
  return frame_yz((a + b) * 0.5f, y, glm::cross(toward_x, y));
}

eng::SurfaceArrays box(const Vector3& size) { return eng::box_arrays(size); }

eng::SurfaceArrays capsule(float radius, float length) {
  // The length includes both caps, so it cannot be less than two radii: radius 0.1 with length
  // 0.15 becomes length 0.2, a plain sphere.
  return eng::capsule_arrays(radius, std::max(length, 2.0f * radius), 12, 3);
}

eng::SurfaceArrays cylinder(float radius, float length, int segments) {
  return eng::cylinder_arrays(radius, radius, length, segments, 1, true, true);
}

eng::SurfaceArrays cone(float radius, float length, int segments) {
  return eng::cylinder_arrays(0.0f, radius, length, segments, 1, false, true);
}

eng::SurfaceArrays ellipsoid(const Vector3& radii, bool upper_half_only) {
  eng::SurfaceArrays unit = eng::sphere_arrays(1.0f, 2.0f, 16, 8, upper_half_only);
  SurfaceBuilder b;
  // Scaling goes through the builder so that the normals get the inverse transpose; a sphere's own
  // normals would be wrong on unequal radii. No radius may be zero, as the scale is inverted.
  b.add(unit, Transform3D(eng::basis_from_scale(radii), Vector3(0)), -1, SurfaceBuilder::Uv::Keep);
  return b.build();
}

eng::SurfaceArrays prism(const std::vector<Vector2>& outline, float depth) {
  eng::SurfaceArrays a;
  const int n = static_cast<int>(outline.size());
  const float h = depth * 0.5f;
  auto vertex = [&](Vector3 p, Vector3 normal) {
    a.positions.push_back(p);
    a.normals.push_back(normal);
    a.uvs.push_back({p.x, p.y});
    return static_cast<int>(a.positions.size()) - 1;
  };
  // Caps as fans (outlines are convex or star-shaped about their first corner).
  for (const float side : {1.0f, -1.0f}) {
    const int first = static_cast<int>(a.positions.size());
    for (const Vector2& p : outline) vertex({p.x, p.y, side * h}, {0, 0, side});
    for (int i = 1; i + 1 < n; ++i) {
      if (side > 0)
        a.indices.insert(a.indices.end(), {first, first + i, first + i + 1});
      else
        a.indices.insert(a.indices.end(), {first, first + i + 1, first + i});
    }
  }
  // Each wall has four vertices of its own, so its flat normal does not blend with the caps or its
  // neighbours; a square outline gives 8 cap and 16 wall vertices. The normal points outward only
  // for a counter-clockwise outline: a bottom edge running along +X gets (0,-1,0). Consecutive
  // points must differ.
  for (int i = 0; i < n; ++i) {
    const Vector2 p = outline[i], q = outline[(i + 1) % n];
    const Vector2 edge = q - p;
    const Vector3 normal = glm::normalize(Vector3(edge.y, -edge.x, 0.0f));
    const int v0 = vertex({p.x, p.y, -h}, normal), v1 = vertex({q.x, q.y, -h}, normal);
    const int v2 = vertex({q.x, q.y, h}, normal), v3 = vertex({p.x, p.y, h}, normal);
    a.indices.insert(a.indices.end(), {v0, v1, v2, v0, v2, v3});
  }
  return a;
}

SurfaceBuilder& SurfaceBuilder::add(const eng::SurfaceArrays& part, const Transform3D& place,
                                    int bone, Uv uv) {
  // The inverse transpose keeps normals square to the surface under uneven scaling. It needs an
  // invertible basis, so a placement may not flatten a part.
  const Basis normal_matrix = glm::transpose(glm::inverse(place.basis));
  // A mirroring placement turns the winding over; swap two corners to keep fronts outside.
  const bool flip = glm::determinant(place.basis) < 0.0f;
  // Taken before any vertex is appended: with 24 vertices already held, the part's index 3 becomes
  // 27.
  const int base = static_cast<int>(arrays_.positions.size());
  for (size_t i = 0; i < part.positions.size(); ++i) {
    const Vector3 p = place.xform(part.positions[i]);
    const Vector3 n =
        glm::normalize(normal_matrix * (part.normals.empty() ? Vector3(0, 1, 0) : part.normals[i]));
    arrays_.positions.push_back(p);
    arrays_.normals.push_back(n);
    if (uv == Uv::Keep && i < part.uvs.size()) {
      arrays_.uvs.push_back(part.uvs[i]);
    } else {
      // The two axes across the normal's largest component are used, so the texture is stretched
      // least. With 0.5 metres per unit, a point 1 metre along an axis gets coordinate 2.
      const Vector3 a = glm::abs(n);
      const Vector2 q = a.x >= a.y && a.x >= a.z ? Vector2(p.z, p.y)
                        : a.y >= a.z             ? Vector2(p.x, p.z)
                                                 : Vector2(p.x, p.y);
      arrays_.uvs.push_back(q / uv_metres_);
    }
    if (bone >= 0) {
      arrays_.bones.insert(arrays_.bones.end(), {bone, 0, 0, 0});
      arrays_.weights.insert(arrays_.weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
  }
  // A part without indices is read as consecutive vertex triples; one or two left over at the end
  // are dropped.
  const size_t count = part.indices.empty() ? part.positions.size() : part.indices.size();
  for (size_t i = 0; i + 2 < count; i += 3) {
    int t[3];
    for (int k = 0; k < 3; ++k)
      t[k] = part.indices.empty() ? static_cast<int>(i + k) : part.indices[i + k];
    if (flip) std::swap(t[1], t[2]);
    for (int k = 0; k < 3; ++k) arrays_.indices.push_back(base + t[k]);
  }
  return *this;
}

SurfaceBuilder& SurfaceBuilder::add_skinned(const eng::SurfaceArrays& part,
                                            const Transform3D& place, Uv uv) {
  // Passing -1 keeps add from writing rigid bindings. The part's own entries then line up with the
  // vertices just appended, provided it carries four per vertex. Bone numbers are copied as they
  // are, so they must already be those of the target skeleton.
  add(part, place, -1, uv);
  arrays_.bones.insert(arrays_.bones.end(), part.bones.begin(), part.bones.end());
  arrays_.weights.insert(arrays_.weights.end(), part.weights.begin(), part.weights.end());
  return *this;
}

// Indices and texture coordinates stay as they are. A mirroring transform would therefore turn the
// faces inside out, while projected textures keep the scale they had when the parts were added.
void SurfaceBuilder::transform_all(const Transform3D& by) {
  const Basis normal_matrix = glm::transpose(glm::inverse(by.basis));
  for (Vector3& p : arrays_.positions) p = by.xform(p);
  for (Vector3& n : arrays_.normals) n = glm::normalize(normal_matrix * n);
}

eng::SurfaceArrays SurfaceBuilder::build() const {
  // Tangents go on a copy, so the builder can take more parts and be built again.
  eng::SurfaceArrays out = arrays_;
  out.tangents = eng::generate_tangents(out);
  return out;
}

}  // namespace assetgen

namespace assetgen {

eng::SurfaceArrays rounded_box(const Vector3& size, float radius, int segments) {
  const Vector3 half = size * 0.5f;
  // The radius is held to half the smallest side, where the flat part along that axis shrinks to
  // nothing.
  const float r = std::min(radius, std::min({half.x, half.y, half.z}));
  if (r <= 0.0f) return box(size);
  const int s = std::max(segments, 1);
  const Vector3 inner = half - Vector3(r);
  // Grid stops along one axis of a face: the rounded band in equal turns at both ends, the
  // flat part between them in one step.
  auto stops = [&](float in) {
    std::vector<float> out;
    for (int k = -s; k <= s; ++k) {
      // The tangent makes the steps equal in angle once the points are pulled onto the shell. Each
      // face covers 45 degrees of a rounded edge and its neighbour the rest. With in = 0.4, r =
      // 0.1 and s = 2, the stops are -0.5, -0.441, -0.4, 0.4, 0.441 and 0.5; k = 0 adds both ends
      // of the flat part.
      const float turn = r * std::tan(0.25f * static_cast<float>(eng::PI) * std::abs(k) / s);
      if (k <= 0) out.push_back(-(in + turn));
      if (k >= 0) out.push_back(in + turn);
    }
    return out;
  };
  eng::SurfaceArrays a;
  auto add_triangle = [&](int i0, int i1, int i2) {
    const Vector3 face =
        glm::cross(a.positions[i1] - a.positions[i0], a.positions[i2] - a.positions[i0]);
    // Where the inner box has no extent, the two middle stops coincide and their quads have no
    // area, so those triangles are left out.
    if (glm::dot(face, face) > 1e-16f) a.indices.insert(a.indices.end(), {i0, i1, i2});
  };
  // Each face: its normal axis and the two axes of its grid, right-handed with the outward
  // normal so that the quads wind counter-clockwise seen from outside.
  const int axes[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
  for (const auto& ax : axes) {
    for (const float side : {1.0f, -1.0f}) {
      // Swapping u and v on the negative side keeps u cross v pointing outward.
      const int n = ax[0], u = side > 0 ? ax[1] : ax[2], v = side > 0 ? ax[2] : ax[1];
      const std::vector<float> us = stops(inner[u]), vs = stops(inner[v]);
      const int first = static_cast<int>(a.positions.size());
      for (const float cv : vs) {
        for (const float cu : us) {
          Vector3 q(0);
          q[n] = side * half[n];
          q[u] = cu;
          q[v] = cv;
          // The cube's point pulled onto the rounded shell round the inner box.
          const Vector3 core = glm::clamp(q, -inner, inner);
          // Never a zero vector, since q lies r beyond the inner box along n. Faces meeting at an
          // edge compute the same point and normal there, so shading is smooth although the
          // vertices are separate.
          const Vector3 out = glm::normalize(q - core);
          a.positions.push_back(core + out * r);
          a.normals.push_back(out);
          a.uvs.push_back({cu, cv});
        }
      }
      const int cols = static_cast<int>(us.size());
      for (int j = 0; j + 1 < static_cast<int>(vs.size()); ++j) {
        for (int i = 0; i + 1 < cols; ++i) {
          const int c0 = first + j * cols + i, c1 = c0 + 1, c2 = c0 + cols + 1, c3 = c0 + cols;
          add_triangle(c0, c1, c2);
          add_triangle(c0, c2, c3);
        }
      }
    }
  }
  return a;
}

eng::SurfaceArrays tapered(eng::SurfaceArrays part, float bottom, float top) {
  if (part.positions.empty()) return part;
  float low = part.positions[0].y, high = low;
  for (const Vector3& p : part.positions) low = std::min(low, p.y), high = std::max(high, p.y);
  const float span = std::max(high - low, 1e-6f);
  const float slope = (top - bottom) / span;  // d(scale)/dy
  for (size_t i = 0; i < part.positions.size(); ++i) {
    Vector3& p = part.positions[i];
    // For bottom 1, top 0.5 and Y from -1 to 1, the slope is -0.25 and k at Y = 0 is 0.75. Both
    // factors should be above zero, because the normals are divided by k.
    const float k = bottom + (p.y - low) * slope;
    if (i < part.normals.size()) {
      // The inverse transpose of (x, y, z) -> (k x, y, k z) with k depending on y.
      const Vector3 n = part.normals[i];
      // Must run before p is scaled, as it uses the original x and z. In the example above, a
      // normal (1,0,0) at (1,0,0) becomes (1.33,0.33,0) before normalizing: it tilts up as the
      // part narrows.
      part.normals[i] =
          glm::normalize(Vector3(n.x / k, n.y - slope * (p.x * n.x + p.z * n.z) / k, n.z / k));
    }
    p.x *= k;
    p.z *= k;
  }
  return part;
}

}  // namespace assetgen

namespace assetgen {

eng::SurfaceArrays bevelled_prism(const std::vector<Vector2>& outline, float depth, float bevel) {
  const int n = static_cast<int>(outline.size());
  // The cap leaves a wall of at least a tenth of the depth between the two chamfers. Only the
  // depth limits the bevel, so the outline itself must be wide enough to be inset by it.
  const float b = std::min(bevel, 0.45f * depth);
  if (b <= 0.0f || n < 3) return prism(outline, depth);
  std::vector<Vector2> normal(n), inset(n);
  for (int i = 0; i < n; ++i) {
    const Vector2 e = outline[(i + 1) % n] - outline[i];
    normal[i] = glm::normalize(Vector2(e.y, -e.x));
  }
  for (int i = 0; i < n; ++i) {
    // The corner moved in along its bisector so that both edges move in by the bevel.
    const Vector2 a = normal[(i + n - 1) % n], c = normal[i];
    // At a square corner with normals (0,-1) and (1,0) the miter is (1,-1), which moves both edges
    // by exactly one bevel. The miter grows without bound as a corner sharpens, so the floor and
    // the length limit hold it back below about 39 degrees.
    Vector2 miter = (a + c) / std::max(1.0f + glm::dot(a, c), 0.2f);
    if (glm::length(miter) > 3.0f) miter = glm::normalize(miter) * 3.0f;
    inset[i] = outline[i] - miter * b;
  }
  const float h = depth * 0.5f, hb = h - b;
  eng::SurfaceArrays out;
  auto vertex = [&](const Vector2& p, float z, const Vector3& nrm) {
    out.positions.push_back({p.x, p.y, z});
    out.normals.push_back(nrm);
    out.uvs.push_back(p);
    return static_cast<int>(out.positions.size()) - 1;
  };
  for (const float side : {1.0f, -1.0f}) {
    const int first = static_cast<int>(out.positions.size());
    for (const Vector2& p : inset) vertex(p, side * h, {0, 0, side});
    for (int i = 1; i + 1 < n; ++i) {
      if (side > 0)
        out.indices.insert(out.indices.end(), {first, first + i, first + i + 1});
      else
        out.indices.insert(out.indices.end(), {first, first + i + 1, first + i});
    }
  }
  // One quad per edge: the wall, and the chamfer on each cap.
  auto quad = [&](const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3) {
    // The corners run along the edge first and then toward +Z, so the cross product points outward
    // for walls and both chamfers; the calls below must keep that order.
    const Vector3 nrm = glm::normalize(glm::cross(p1 - p0, p2 - p0));
    const int v0 = vertex({p0.x, p0.y}, p0.z, nrm), v1 = vertex({p1.x, p1.y}, p1.z, nrm);
    const int v2 = vertex({p2.x, p2.y}, p2.z, nrm), v3 = vertex({p3.x, p3.y}, p3.z, nrm);
    out.indices.insert(out.indices.end(), {v0, v1, v2, v0, v2, v3});
  };
  for (int i = 0; i < n; ++i) {
    const int j = (i + 1) % n;
    const Vector2 p = outline[i], q = outline[j], pi = inset[i], qi = inset[j];
    quad({p, -hb}, {q, -hb}, {q, hb}, {p, hb});
    quad({p, hb}, {q, hb}, {qi, h}, {pi, h});
    quad({pi, -h}, {qi, -h}, {q, -hb}, {p, -hb});
  }
  return out;
}

}  // namespace assetgen
