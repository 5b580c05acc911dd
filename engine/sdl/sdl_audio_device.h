#pragma once

#include <cstdint>

#include "engine/audio/audio_device.h"

namespace eng {

// The mix played through SDL2 audio: stereo float at 44100 Hz, pulled by SDL's audio thread
// in blocks of 512 frames. SDL converts when the hardware wants another format or rate.
class SdlAudioDevice final : public AudioDevice {
 public:
  SdlAudioDevice() = default;
  ~SdlAudioDevice() override;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  // Warns with SDL's reason and returns false when no audio device can be opened.
  bool open(AudioServer& server) override;
  void close() override;

 private:
  static void callback(void* self, std::uint8_t* stream, int bytes);

  AudioServer* server_ = nullptr;
  std::uint32_t device_ = 0;  // SDL_AudioDeviceID, 0 when closed
};

}  // namespace eng
