#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace eng {

// Every stream and the mix run at this rate; nothing is resampled on load.
inline constexpr int kAudioMixRate = 44100;

// Immutable mono float samples. Shared by reference and never changed after creation, so a
// stream may be built on a worker thread and played from the main thread without a lock.
class AudioStream {
 public:
  // Non-finite samples become 0: one would reach the device as a full-scale click, and an
  // infinity would shut the limiter for its whole release time.
  static std::shared_ptr<const AudioStream> from_samples(std::vector<float> samples);

  // Reads an in-memory WAV file of 32-bit IEEE float mono samples at 44100 Hz. Returns null
  // on anything else or on malformed bytes, with the reason in `error` when given.
  static std::shared_ptr<const AudioStream> from_wav(std::span<const std::uint8_t> bytes,
                                                     std::string* error = nullptr);

  std::int64_t frame_count() const { return frames_; }
  double length_seconds() const { return static_cast<double>(frames_) / kAudioMixRate; }
  std::span<const float> samples() const {
    return {data_.data(), static_cast<std::size_t>(frames_)};
  }

  // The samples followed by kGuardFrames zeros, so the resampler may read past the end.
  const float* padded_data() const { return data_.data(); }
  static constexpr int kGuardFrames = 2;

 private:
  AudioStream(std::vector<float> data, std::int64_t frames)
      : data_(std::move(data)), frames_(frames) {}

  std::vector<float> data_;
  std::int64_t frames_ = 0;
};

}  // namespace eng
