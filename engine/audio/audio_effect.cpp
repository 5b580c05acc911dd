#include "engine/audio/audio_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_stream.h"
#include "engine/core/math.h"

namespace eng {

void AudioEffectHardLimiter::process(float* stereo, int frames) {
  const float ceiling = db_to_linear(ceiling_db());
  const float pre_gain = db_to_linear(pre_gain_db());
  const float release = std::max(release_seconds(), 1e-4f);
  // Per-frame factor that closes the gap to unity gain by e^-1 over the release time.
  const float recover = std::exp(-1.0f / (release * kAudioMixRate));

  float gain = gain_;
  for (int i = 0; i < frames; ++i) {
    float& l = stereo[2 * i];
    float& r = stereo[2 * i + 1];
    l *= pre_gain;
    r *= pre_gain;
    const float peak = std::max(std::fabs(l), std::fabs(r));
    gain = 1.0f - (1.0f - gain) * recover;
    if (peak * gain > ceiling) gain = ceiling / peak;
    l *= gain;
    r *= gain;
  }
  gain_ = gain;
}

}  // namespace eng
