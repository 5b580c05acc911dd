#pragma once

#include "engine/core/math.h"

namespace eng {

struct StereoGain {
  float left = 0.0f;
  float right = 0.0f;
};

// The level a source at `source` reaches the listener (the current camera) with: full within
// `unit_size`, then falling with the inverse of the distance (-6 dB per doubling), and silence
// beyond `max_distance`. Panned by the side of the listener the source is on: the far ear fades
// out as the source moves round to the near side; straight ahead or behind both ears hear it.
StereoGain positional_gain(const Transform3D& listener, const Vector3& source, float unit_size,
                           float max_distance);

}  // namespace eng
