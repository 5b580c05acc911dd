/*
 * Feeds an audio server's mix to SDL, whose own thread calls back for each block of samples and
 * gets them from the server's mix(). The server pointer is shared with that thread, so it is set
 * before playback starts and cleared only once the device has closed.
 */
#include "engine/sdl/sdl_audio_device.h"

#include <SDL2/SDL.h>

#include <string>

#include "engine/audio/audio_server.h"
#include "engine/core/log.h"

namespace eng {

SdlAudioDevice::~SdlAudioDevice() { close(); }

bool SdlAudioDevice::open(AudioServer& server) {
  close();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    log_warning(std::string("SdlAudioDevice: звук не открылся (") + SDL_GetError() +
                "), игра идёт без звука.");
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = kAudioMixRate;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = &SdlAudioDevice::callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // No allowed changes: SDL converts to whatever the hardware takes, so the callback always
  // sees stereo float at our rate.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device == 0) {
    log_warning(std::string("SdlAudioDevice: звук не открылся (") + SDL_GetError() +
                "), игра идёт без звука.");
    // Undone here because close() returns early while device_ is 0 and would leave the subsystem
    // counted as in use.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  // SDL opens a device paused, so no callback reads server_ before the unpause below.
  server_ = &server;
  device_ = device;
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void SdlAudioDevice::close() {
  // device_ is set only by a complete open, so closing twice does not quit the subsystem twice.
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for a callback under way
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device_ = 0;
  server_ = nullptr;
}

void SdlAudioDevice::callback(void* self, std::uint8_t* stream, int bytes) {
  auto* device = static_cast<SdlAudioDevice*>(self);
  // A stereo frame is two floats, 8 bytes: a block of 4096 bytes asks mix() for 512 frames.
  device->server_->mix(reinterpret_cast<float*>(stream),
                       bytes / static_cast<int>(2 * sizeof(float)));
}

}  // namespace eng
