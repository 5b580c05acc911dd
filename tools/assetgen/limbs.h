#pragma once
// Continuous skinned limbs: one smooth tube per limb, lofted through cross-sections (rings)
// along its bone chain, every ring weighted to the bones around it so that a bending joint
// stretches the skin smoothly instead of opening or folding a seam.
//
//   LimbPath arm;
//   arm.joints = {{at_shoulder, upper}, {at_elbow, fore}, {at_wrist, -1}};
//   arm.root_bone = shoulder;  // the skin starts crossing from its parent
//   arm.blend = 0.04f;         // and crosses the elbow over 8 cm
//   const auto sleeve = loft(arm.rings(profile, {0, 0, 1}), 16, Cap::Round, Cap::Round);
//
// Units are whatever the caller's are; bone indices are the skeleton's.

#include <array>
#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/scene3d/mesh.h"

namespace assetgen {

using eng::Vector2;
using eng::Vector3;

struct Influence {
  int bone = -1;
  float weight = 0.0f;
};

// One cross-section: a superellipse (exponent 2 an ellipse, larger a rounded rectangle) of
// half sizes `half` along `across` and `up`, around `centre`, facing `along`.
struct Ring {
  Vector3 centre;
  Vector3 along, across, up;  // orthonormal
  Vector2 half;
  float exponent = 2.0f;
  std::array<Influence, 4> influences{};  // unused entries: bone -1
};

enum class Cap { Open, Flat, Round };

// The tube through `rings` (at least two), `segments` vertices round each; its ends open,
// closed flat or rounded (a half-ellipsoid as deep as the end's smaller half size). Smooth
// normals, bones and weights (four per vertex, normalised).
eng::SurfaceArrays loft(const std::vector<Ring>& rings, int segments, Cap start, Cap end);

// A chain of joints for loft(): segment i runs from joints[i] to joints[i + 1] on
// joints[i].bone. Rings are spaced along it; near every inner joint the weights cross from one
// segment's bone to the next over `blend` on either side, and round the first joint they cross
// from `root_bone` (when set) over `root_blend` on either side.
struct LimbPath {
  struct Joint {
    Vector3 at;
    int bone = -1;  // of the segment that starts here (the last joint's is unused)
  };
  std::vector<Joint> joints;
  int root_bone = -1;
  float root_blend = 0.0f;
  float blend = 0.0f;     // half width of the weight crossing at inner joints
  float spacing = 0.02f;  // between rings
  float lead_in = 0.0f;   // how far the tube starts before the first joint (root or not)

  // Half sizes and exponent at a distance `s` along the chain (0 at the first joint; negative
  // in the lead-in), `u` the same as a share of the chain's length.
  struct Section {
    Vector2 half;
    float exponent = 2.0f;
  };
  using Profile = std::function<Section(float s, float u)>;

  // Rings along the chain; `across` is the first ring's reference for its `across` axis,
  // carried along the chain without twist.
  std::vector<Ring> rings(const Profile& profile, const Vector3& across) const;
};

// A profile through (u, half x, half z) keys, eased between them (u in 0..1 of the chain).
LimbPath::Profile keyed_profile(std::vector<std::array<float, 3>> keys, float exponent = 2.0f);

}  // namespace assetgen
