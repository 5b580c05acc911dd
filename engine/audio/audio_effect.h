#pragma once

#include <atomic>

namespace eng {

// One stage of a bus's effect chain. Parameters are set from the main thread while the
// device thread runs `process`, so they are atomics; the processing state belongs to the
// device thread alone.
class AudioEffect {
 public:
  virtual ~AudioEffect() = default;

  // Device thread: filters `frames` interleaved stereo frames in place.
  virtual void process(float* stereo, int frames) = 0;
};

// Brick-wall peak limiter: the output never exceeds the ceiling. Gain drops at once on a
// peak and recovers exponentially with the release time.
class AudioEffectHardLimiter final : public AudioEffect {
 public:
  void set_ceiling_db(float db) { ceiling_db_.store(db, std::memory_order_relaxed); }
  float ceiling_db() const { return ceiling_db_.load(std::memory_order_relaxed); }
  void set_pre_gain_db(float db) { pre_gain_db_.store(db, std::memory_order_relaxed); }
  float pre_gain_db() const { return pre_gain_db_.load(std::memory_order_relaxed); }
  void set_release_seconds(float s) { release_seconds_.store(s, std::memory_order_relaxed); }
  float release_seconds() const { return release_seconds_.load(std::memory_order_relaxed); }

  void process(float* stereo, int frames) override;

 private:
  std::atomic<float> ceiling_db_{-0.1f};
  std::atomic<float> pre_gain_db_{0.0f};
  std::atomic<float> release_seconds_{0.1f};
  float gain_ = 1.0f;  // device thread
};

}  // namespace eng
