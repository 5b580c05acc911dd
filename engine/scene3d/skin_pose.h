#pragma once
// What a skinned mesh needs from its skeleton. The animation module implements it (a
// skeleton bound to a skin); the renderer only reads it.

#include <span>

#include "engine/core/math.h"

namespace eng {

class SkinPoseProvider {
 public:
  virtual ~SkinPoseProvider() = default;
  /// False when the skeleton is gone (the mesh then draws in its bind pose, placed by the
  /// mesh instance). Otherwise `world` is the skeleton's world transform for this frame and
  /// `bones` one matrix per skin bind: bone final pose (skeleton space) × bind pose.
  virtual bool skin_pose(Transform3D& world, std::span<const Transform3D>& bones) = 0;
};

}  // namespace eng
