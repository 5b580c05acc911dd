#pragma once
// DisplayModel: measuring a weapon's display model (a meshes-only copy of the weapon). The
// bodies fit a weapon to its hold by the model's depth and find its muzzle among its
// triangles; the weapon stand fits it into its place. The weapons offer these as their own
// class-level operations.
//
//   eng::AABB box = DisplayModel::model_bounds(*model);          // in the model's frame
//   eng::Transform3D at = DisplayModel::_transform_in(*model, *mesh);
//
// Main thread only.

#include "engine/core/math.h"

namespace eng {
class Node;
class Node3D;
}  // namespace eng

class DisplayModel {
 public:
  // The union of the boxes of every mesh node under root that has a mesh, each taken through
  // the mesh's transform relative to root; the empty box at the origin when there is none.
  static eng::AABB model_bounds(const eng::Node3D& root);
  // The product of the local transforms of node and of its 3D ancestors up to, not including,
  // root; other ancestors add nothing. The identity for root itself.
  static eng::Transform3D _transform_in(const eng::Node& root, const eng::Node& node);
};
