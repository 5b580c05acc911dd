#pragma once
// Small geometry helpers shared by every model family: parts placed by a transform, merged
// into one surface, bound rigidly to a bone, with texture coordinates projected in metres.

#include <vector>

#include "engine/core/math.h"
#include "engine/scene3d/mesh.h"

namespace assetgen {

using eng::Basis;
using eng::Transform3D;
using eng::Vector2;
using eng::Vector3;

// A frame whose +Y runs from a to b, centred between them. `toward_x` picks the turn about
// that axis (it only needs to be roughly across the segment).
Transform3D segment_frame(const Vector3& a, const Vector3& b, const Vector3& toward_x = {1, 0, 0});
// A frame at `origin` with the given +Y and +Z directions (made orthonormal, Y kept).
Transform3D frame_yz(const Vector3& origin, const Vector3& y, const Vector3& z);

// Unit-sized parts, shaped around the origin; place them with a transform.
eng::SurfaceArrays box(const Vector3& size);
eng::SurfaceArrays capsule(float radius, float length);  // along Y, caps included in length
eng::SurfaceArrays cylinder(float radius, float length, int segments = 12);  // along Y, capped
eng::SurfaceArrays cone(float radius, float length, int segments = 12);      // tip at +Y
eng::SurfaceArrays ellipsoid(const Vector3& radii, bool upper_half_only = false);
// An extruded polygon (counter-clockwise in XY) between z = -depth/2 and +depth/2.
eng::SurfaceArrays prism(const std::vector<Vector2>& outline, float depth);

class SurfaceBuilder {
 public:
  // Texture coordinates: projected from the placed position along the dominant axis of each
  // vertex normal, one unit per `uv_metres` (the same texel size on every part), or kept as
  // the part made them.
  enum class Uv { Projected, Keep };

  explicit SurfaceBuilder(float uv_metres = 0.5f) : uv_metres_(uv_metres) {}

  // Appends `part` moved by `place` (any affine transform: normals follow), every vertex bound
  // with full weight to `bone` (-1: not skinned; a surface mixes neither).
  SurfaceBuilder& add(const eng::SurfaceArrays& part, const Transform3D& place, int bone = -1,
                      Uv uv = Uv::Projected);
  // Appends `part` moved by `place`, keeping the bones and weights it carries (four a vertex).
  SurfaceBuilder& add_skinned(const eng::SurfaceArrays& part, const Transform3D& place = {},
                              Uv uv = Uv::Projected);
  // Moves everything added so far (used to express metre-sized parts in other units).
  void transform_all(const Transform3D& by);

  bool empty() const { return arrays_.positions.empty(); }
  // The merged arrays, with tangents.
  eng::SurfaceArrays build() const;

 private:
  float uv_metres_;
  eng::SurfaceArrays arrays_;
};

}  // namespace assetgen

namespace assetgen {

// A box whose edges and corners are rounded to `radius` in `segments` steps (smooth normals):
// hard-surface parts that catch the light along their edges.
eng::SurfaceArrays rounded_box(const Vector3& size, float radius, int segments = 2);
// `part` narrowed or widened across X and Z, from `bottom` times at its lowest Y to `top` times
// at its highest (normals follow).
eng::SurfaceArrays tapered(eng::SurfaceArrays part, float bottom, float top);

}  // namespace assetgen

namespace assetgen {

// prism() with its cap edges chamfered by `bevel` (at most 0.45 × depth): the outline's
// corners stay sharp in the side view, the edges that face the eye catch the light.
eng::SurfaceArrays bevelled_prism(const std::vector<Vector2>& outline, float depth, float bevel);

}  // namespace assetgen
