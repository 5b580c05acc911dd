/*
 * Builds skinned tubes in two stages. LimbPath::rings walks a joint chain and yields
 * cross-sections with a position, a frame, bone weights and a size taken from a profile; loft then
 * joins such rings into triangles, closes the ends and generates normals. The profile is a plain
 * function, and keyed_profile makes one from a table of sizes. Ring order matters, since loft
 * connects neighbours in the list and takes the first and last as the ends.
 */
#include "tools/assetgen/limbs.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace assetgen {

namespace {

constexpr float kPi = static_cast<float>(eng::PI);

// Raises the magnitude and puts the sign back, as a fractional power of a negative number is NaN.
float signed_power(float v, float p) { return std::copysign(std::pow(std::abs(v), p), v); }

// The shape's outline point at angle `a`, in the ring's (across, up) plane.
Vector2 outline(const Ring& ring, float a) {
  // Exponent 2 gives power 1, a plain ellipse. Exponent 4 gives 0.5, so at 45 degrees the point
  // moves from 0.71 to 0.84 of each half size, toward the corner. The floor of 0.5 keeps the
  // division finite.
  const float p = 2.0f / std::max(ring.exponent, 0.5f);
  return {signed_power(std::cos(a), p) * ring.half.x, signed_power(std::sin(a), p) * ring.half.y};
}

}  // namespace

eng::SurfaceArrays loft(const std::vector<Ring>& rings, int segments, Cap start, Cap end) {
  eng::SurfaceArrays out;
  if (rings.size() < 2) return out;
  const int n = std::max(segments, 3);
  std::vector<Vector3> axis_point;  // per vertex: the point its outward direction leaves from

  // Pushes to `positions` and `axis_point` together, so one index serves both. Weights are
  // rescaled to sum to one; an unused slot becomes bone 0 with weight 0, which keeps four entries
  // per vertex.
  auto add_vertex = [&](const Vector3& p, const Ring& weights_of, const Vector3& from) {
    out.positions.push_back(p);
    out.uvs.push_back({0, 0});
    float total = 0.0f;
    for (const Influence& i : weights_of.influences) total += i.bone >= 0 ? i.weight : 0.0f;
    for (const Influence& i : weights_of.influences) {
      const bool used = i.bone >= 0 && total > 0.0f;
      out.bones.push_back(used ? i.bone : 0);
      out.weights.push_back(used ? i.weight / total : 0.0f);
    }
    axis_point.push_back(from);
    return static_cast<int>(out.positions.size()) - 1;
  };
  auto add_ring = [&](const Ring& r, const Vector3& centre, float scale, const Ring& weights_of) {
    const int first = static_cast<int>(out.positions.size());
    for (int i = 0; i < n; ++i) {
      const Vector2 q = outline(r, 2.0f * kPi * i / n) * scale;
      add_vertex(centre + r.across * q.x + r.up * q.y, weights_of, centre);
    }
    return first;
  };
  // Keeps every triangle facing away from the axis it was built round.
  auto triangle = [&](int a, int b, int c) {
    const Vector3 face =
        glm::cross(out.positions[b] - out.positions[a], out.positions[c] - out.positions[a]);
    if (glm::dot(face, face) < 1e-20f) return;
    const Vector3 centroid = (out.positions[a] + out.positions[b] + out.positions[c]) / 3.0f;
    const Vector3 from = (axis_point[a] + axis_point[b] + axis_point[c]) / 3.0f;
    if (glm::dot(face, centroid - from) < 0.0f) std::swap(b, c);
    out.indices.insert(out.indices.end(), {a, b, c});
  };
  // The modulo joins the last vertex to the first, so the tube has no duplicated seam vertices.
  auto band = [&](int r0, int r1) {
    for (int i = 0; i < n; ++i) {
      const int j = (i + 1) % n;
      triangle(r0 + i, r0 + j, r1 + j);
      triangle(r0 + i, r1 + j, r1 + i);
    }
  };
  // A cap beyond `edge` (the first vertex of its ring) toward `outward`.
  auto cap = [&](const Ring& r, int edge, const Vector3& outward, Cap style) {
    if (style == Cap::Open) return;
    // With half sizes 2 and 3 the depth is 2: rings stand 0.77, 1.41 and 1.85 out, shrunk to 0.92,
    // 0.71 and 0.38, and the tip closes the dome at 2.
    const float depth = style == Cap::Round ? std::min(r.half.x, r.half.y) : 0.0f;
    int previous = edge;
    if (style == Cap::Round) {
      constexpr int kSteps = 3;
      for (int k = 1; k <= kSteps; ++k) {
        const float phi = 0.5f * kPi * k / (kSteps + 1);
        // Each ring's vertices leave from the cap's own centre, so the faces point outward.
        const int ring =
            add_ring(r, r.centre + outward * (depth * std::sin(phi)), std::cos(phi), r);
        for (int i = 0; i < n; ++i) axis_point[ring + i] = r.centre;
        band(previous, ring);
        previous = ring;
      }
    }
    // The tip's axis point lies one unit behind the end. On a flat cap the centroid and the ring
    // centre share a plane, so without this shift the facing test in `triangle` would give zero
    // and leave the winding to chance.
    const int tip = add_vertex(r.centre + outward * depth, r, r.centre - outward);
    for (int i = 0; i < n; ++i) triangle(previous + i, previous + (i + 1) % n, tip);
  };

  std::vector<int> firsts;
  for (const Ring& r : rings) firsts.push_back(add_ring(r, r.centre, 1.0f, r));
  for (size_t k = 0; k + 1 < rings.size(); ++k) band(firsts[k], firsts[k + 1]);
  cap(rings.front(), firsts.front(), -rings.front().along, start);
  cap(rings.back(), firsts.back(), rings.back().along, end);
  out.normals = eng::generate_normals(out);
  return out;
}

// Neighbouring joints must lie apart, because their difference is normalised. Fewer than two
// joints give no rings.
std::vector<Ring> LimbPath::rings(const Profile& profile, const Vector3& across) const {
  std::vector<Ring> out;
  const int segments = static_cast<int>(joints.size()) - 1;
  if (segments < 1) return out;
  std::vector<float> at_joint{0.0f};
  std::vector<Vector3> dir;
  for (int i = 0; i < segments; ++i) {
    const Vector3 d = joints[i + 1].at - joints[i].at;
    at_joint.push_back(at_joint.back() + glm::length(d));
    dir.push_back(glm::normalize(d));
  }
  const float total = at_joint.back();

  // Where the rings go: evenly within the lead-in and each segment, with one on every joint so
  // that bends keep their shape.
  std::vector<float> stops;
  auto spread = [&](float from, float to, bool include_end) {
    if (to <= from) return;
    // Rounds the count up so that gaps do not exceed `spacing`: a length of 0.25 at 0.1 takes 3
    // steps of 0.083. The end is left to the next stretch, which starts there, so joints get one
    // ring rather than two.
    const int steps = std::max(1, static_cast<int>(std::ceil((to - from) / spacing)));
    for (int k = 0; k < steps + (include_end ? 1 : 0); ++k)
      stops.push_back(from + (to - from) * k / steps);
  };
  spread(-lead_in, 0.0f, false);
  for (int i = 0; i < segments; ++i) spread(at_joint[i], at_joint[i + 1], i + 1 == segments);

  Vector3 reference = across;
  for (const float s : stops) {
    // A stop exactly on a joint belongs to the segment before it. Lead-in stops are negative and
    // stay on segment 0, extended backward.
    int seg = 0;
    while (seg + 1 < segments && s > at_joint[seg + 1]) ++seg;
    Ring r;
    r.centre = joints[seg].at + dir[seg] * (s - at_joint[seg]);

    // Weights: the segment's bone, crossing to the neighbours' near the joints.
    std::map<int, float> w;
    w[joints[seg].bone] = 1.0f;
    Vector3 along = dir[seg];
    for (int j = 1; j < segments; ++j) {
      if (blend <= 0.0f || std::abs(s - at_joint[j]) >= blend) continue;
      // With a blend of 0.04, a ring 0.02 past the joint has x = smoothstep(0.75) = 0.84, so the
      // new bone takes 0.84 and the old one 0.16. On the joint both take half. Adding into the map
      // keeps the sum at one when both segments share a bone.
      const float x = eng::smoothstep(0.0f, 1.0f, (s - at_joint[j] + blend) / (2.0f * blend));
      w.clear();
      w[joints[j - 1].bone] += 1.0f - x;
      w[joints[j].bone] += x;
      along = glm::normalize(glm::mix(dir[j - 1], dir[j], x));
    }
    if (root_bone >= 0 && root_blend > 0.0f && s < root_blend) {
      const float x = eng::smoothstep(0.0f, 1.0f, (s + root_blend) / (2.0f * root_blend));
      // Splits just the first bone's share with the root, so the total is unchanged and a share
      // already passed to the second segment stays there.
      const float own = w[joints[0].bone];
      w[joints[0].bone] = own * x;
      w[root_bone] += own * (1.0f - x);
    }
    // The heaviest first: readers that want one bone per vertex take the first.
    std::vector<Influence> sorted;
    for (const auto& [bone, weight] : w) {
      if (weight > 1e-4f) sorted.push_back({bone, weight});
    }
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Influence& a, const Influence& b) { return a.weight > b.weight; });
    for (size_t slot = 0; slot < sorted.size() && slot < 4; ++slot)
      r.influences[slot] = sorted[slot];

    r.along = along;
    // Removes the part of the previous ring's axis that runs along the new direction, which
    // carries the frame round bends without spin. If nothing is left, a world axis not parallel to
    // the chain replaces it.
    Vector3 a = reference - along * glm::dot(reference, along);
    if (glm::dot(a, a) < 1e-10f)
      a = glm::cross(along, std::abs(along.y) < 0.9f ? Vector3(0, 1, 0) : Vector3(1, 0, 0));
    r.across = glm::normalize(a);
    r.up = glm::cross(r.along, r.across);
    reference = r.across;
    const Section section = profile(s, total > 0.0f ? s / total : 0.0f);
    r.half = section.half;
    r.exponent = section.exponent;
    out.push_back(r);
  }
  return out;
}

// Needs at least one key, in ascending u. Sizes are held constant before the first key and after
// the last, and two keys at the same u make a step.
LimbPath::Profile keyed_profile(std::vector<std::array<float, 3>> keys, float exponent) {
  return [keys = std::move(keys), exponent](float, float u) {
    LimbPath::Section s;
    s.exponent = exponent;
    if (u <= keys.front()[0]) {
      s.half = {keys.front()[1], keys.front()[2]};
      return s;
    }
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
      if (u > keys[k + 1][0]) continue;
      const float t = (u - keys[k][0]) / std::max(keys[k + 1][0] - keys[k][0], 1e-6f);
      // The easing is level at both ends, so sizes pass through a key without a kink. A quarter of
      // the way between keys e is 0.156, so 0.06 easing to 0.04 gives about 0.057.
      const float e = eng::smoothstep(0.0f, 1.0f, t);
      s.half = {glm::mix(keys[k][1], keys[k + 1][1], e), glm::mix(keys[k][2], keys[k + 1][2], e)};
      return s;
    }
    s.half = {keys.back()[1], keys.back()[2]};
    return s;
  };
}

}  // namespace assetgen
