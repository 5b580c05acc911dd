#pragma once

#include <functional>
#include <optional>

#include "engine/core/math.h"

namespace eng {

// Where positional voices are heard from: the current camera. Whoever keeps the current
// camera sets the provider; with none, or when it has no camera to offer, the listener stands
// at the origin facing -z. Main thread only.
class AudioListener {
 public:
  using Provider = std::function<std::optional<Transform3D>()>;

  // Replaces the provider; an empty one puts the listener back at the origin.
  static void set_provider(Provider provider);
  static Transform3D transform();
};

struct StereoGain {
  float left = 0.0f;
  float right = 0.0f;
};

// The level a source at `source` reaches the listener with: full within `unit_size`, then
// falling with the inverse of the distance (-6 dB per doubling), and silence beyond
// `max_distance`. Panned by the side of the listener the source is on: the far ear fades out
// as the source moves round to the near side; straight ahead or behind both ears hear it.
StereoGain positional_gain(const Transform3D& listener, const Vector3& source, float unit_size,
                           float max_distance);

}  // namespace eng
