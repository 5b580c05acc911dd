#pragma once

#include <span>
#include <vector>

namespace eng {

class AudioServer;

// Where the mix goes. A device pulls stereo frames from the server's `mix` on its own thread
// (or, for the null device, when asked).
class AudioDevice {
 public:
  virtual ~AudioDevice() = default;

  // Starts pulling from `server`; false when the device cannot be opened.
  virtual bool open(AudioServer& server) = 0;
  // Stops pulling; after it returns, `mix` is no longer called.
  virtual void close() = 0;
};

// A device without output: the mix advances only when `render` is called, which makes the
// mix readable and deterministic in tests.
class NullAudioDevice final : public AudioDevice {
 public:
  bool open(AudioServer& server) override;
  void close() override;

  // Mixes the next `frames` frames; interleaved stereo, valid until the next call.
  std::span<const float> render(int frames);

 private:
  AudioServer* server_ = nullptr;
  std::vector<float> buffer_;
};

}  // namespace eng
