#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/audio/audio_server.h"
#include "engine/sdl/sdl_audio_device.h"

namespace eng {
namespace {

// SDL's dummy driver pulls the mix in real time without sound hardware.
TEST(SdlAudioDevice, PullsTheMixUntilAVoiceRunsOut) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  AudioServer server;
  ASSERT_TRUE(server.set_device(std::make_unique<SdlAudioDevice>()));

  AudioVoice voice(server);
  voice.play(AudioStream::from_samples(std::vector<float>(kAudioMixRate / 20, 0.5f)));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (voice.is_playing() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(voice.is_playing());

  // Closing waits for the callback, so the server may go right after.
  EXPECT_FALSE(server.set_device(nullptr));
  EXPECT_EQ(server.device(), nullptr);
}

}  // namespace
}  // namespace eng
