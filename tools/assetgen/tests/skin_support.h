#pragma once
// Shared by the skin tests of the humanoid and the arms rig: the connected pieces of a skinned
// surface, their vertices' bones, and the outline of a piece along a bone.

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene3d/mesh.h"

namespace assetgen::test {

// The weight of `bone` on vertex v.
inline float weight_of(const eng::SurfaceArrays& a, size_t v, int bone) {
  float w = 0.0f;
  for (int k = 0; k < 4; ++k) {
    if (a.bones[v * 4 + k] == bone) w += a.weights[v * 4 + k];
  }
  return w;
}

// Every vertex's piece: vertices joined by triangles share one.
inline std::vector<int> pieces(const eng::SurfaceArrays& a) {
  std::vector<int> parent(a.positions.size());
  std::iota(parent.begin(), parent.end(), 0);
  auto find = [&](int v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  for (size_t i = 0; i + 2 < a.indices.size(); i += 3) {
    const int r = find(a.indices[i]);
    parent[find(a.indices[i + 1])] = r;
    parent[find(a.indices[i + 2])] = r;
  }
  for (size_t v = 0; v < parent.size(); ++v) parent[v] = find(static_cast<int>(v));
  return parent;
}

// Whether one piece of the surface carries the skin across from bone `a` to bone `b`: some of
// its vertices follow each bone (their heaviest weight), and some lie between, weighted at
// least `mixed` to both.
inline bool bridges(const eng::SurfaceArrays& s, int a, int b, float mixed = 0.25f) {
  const std::vector<int> piece = pieces(s);
  auto heaviest = [&](size_t v) {
    int best = 0;
    for (int k = 1; k < 4; ++k) {
      if (s.weights[v * 4 + k] > s.weights[v * 4 + best]) best = k;
    }
    return s.bones[v * 4 + best];
  };
  std::vector<int> on_a, on_b, between;
  for (size_t v = 0; v < s.positions.size(); ++v) {
    if (heaviest(v) == a) on_a.push_back(piece[v]);
    if (heaviest(v) == b) on_b.push_back(piece[v]);
    if (weight_of(s, v, a) >= mixed && weight_of(s, v, b) >= mixed) between.push_back(piece[v]);
  }
  for (const int p : between) {
    if (std::count(on_a.begin(), on_a.end(), p) && std::count(on_b.begin(), on_b.end(), p))
      return true;
  }
  return false;
}

// The outline of a piece of skin round the axis from `from` to `to`: at each of `stations`
// even stations, the largest distance from the axis where the piece's triangles (`positions`
// indexed by `indices`, only those whose first corner is in `keep`) cross the station's plane.
inline std::vector<float> outline_along(const std::vector<eng::Vector3>& positions,
                                        const std::vector<int32_t>& indices,
                                        const std::vector<bool>& keep, const eng::Vector3& from,
                                        const eng::Vector3& to, int stations) {
  const eng::Vector3 axis = glm::normalize(to - from);
  const float length = glm::length(to - from);
  std::vector<float> radius(stations, 0.0f);
  for (int i = 0; i < stations; ++i) {
    const float at = length * i / (stations - 1);
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
      if (!keep[indices[t]]) continue;
      const eng::Vector3 p[3] = {positions[indices[t]], positions[indices[t + 1]],
                                 positions[indices[t + 2]]};
      float d[3];
      for (int k = 0; k < 3; ++k) d[k] = glm::dot(p[k] - from, axis) - at;
      for (int k = 0; k < 3; ++k) {
        const int j = (k + 1) % 3;
        if ((d[k] < 0.0f) == (d[j] < 0.0f)) continue;
        const eng::Vector3 q = p[k] + (p[j] - p[k]) * (d[k] / (d[k] - d[j]));
        const eng::Vector3 off = q - from;
        radius[i] = std::max(radius[i], glm::length(off - axis * glm::dot(off, axis)));
      }
    }
  }
  return radius;
}

// The worst notch or bulge of an outline: how far any station stands out from the mean of its
// neighbours `step` stations away.
inline float worst_kink(const std::vector<float>& outline, int step) {
  float worst = 0.0f;
  for (int i = step; i + step < static_cast<int>(outline.size()); ++i) {
    const float mean = 0.5f * (outline[i - step] + outline[i + step]);
    worst = std::max(worst, std::abs(outline[i] - mean));
  }
  return worst;
}

}  // namespace assetgen::test
