/*
 * Multiplies a level taken from the distance by a pan factor for each ear, taken from the
 * direction.
 */
#include "engine/audio/positional_gain.h"

#include <algorithm>

namespace eng {

StereoGain positional_gain(const Transform3D& listener, const Vector3& source, float unit_size,
                           float max_distance) {
  const Vector3 offset = source - listener.origin;
  const float distance = glm::length(offset);
  // Negated so that a NaN distance is silent too.
  if (!(distance <= max_distance)) return {};

  // The floor keeps a zero or negative unit size from making the level zero or negative.
  const float unit = std::max(unit_size, 1e-3f);
  const float level = distance > unit ? unit / distance : 1.0f;

  // Measured along the listener's own right axis, so a scaled camera pans the same.
  const Vector3 right = listener.basis[0];
  const float right_length = glm::length(right);
  float pan = 0.0f;
  // Without a usable direction the pan stays centred.
  if (distance > 1e-4f && right_length > 1e-6f) {
    pan = std::clamp(glm::dot(offset, right) / (distance * right_length), -1.0f, 1.0f);
  }
  // A pan of 0.5 gives factors of 0.5 left and 1 right.
  return {level * std::min(1.0f, 1.0f - pan), level * std::min(1.0f, 1.0f + pan)};
}

}  // namespace eng
