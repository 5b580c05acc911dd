/*
 * Checks the mixer by its output. Most tests play short synthetic streams, render a chosen number
 * of frames through a null device on the calling thread, and compare samples, peaks or counts of
 * non-zero frames with values worked out by hand. The capacity test needs no rendering, and the
 * last test calls `mix` from a thread of its own while the main thread changes voices.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <thread>

#include "engine/audio/audio_device.h"
#include "engine/audio/audio_server.h"

namespace eng {
namespace {

std::shared_ptr<const AudioStream> constant(float value, int frames) {
  return AudioStream::from_samples(std::vector<float>(frames, value));
}

std::shared_ptr<const AudioStream> sine(float hz, double seconds) {
  std::vector<float> s(static_cast<std::size_t>(seconds * kAudioMixRate));
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<float>(
        std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kAudioMixRate));
  }
  return AudioStream::from_samples(std::move(s));
}

float peak(std::span<const float> mix) {
  float p = 0.0f;
  for (float s : mix) p = std::max(p, std::fabs(s));
  return p;
}

// Counts frames where either channel is non-zero. This equals the playing time only for streams
// without zero samples, which is why the duration tests use `constant` and not `sine`.
int audible_frames(std::span<const float> mix) {
  int n = 0;
  for (std::size_t i = 0; i < mix.size(); i += 2) n += (mix[i] != 0.0f || mix[i + 1] != 0.0f);
  return n;
}

class Mixer : public ::testing::Test {
 protected:
  Mixer() {
    auto device = std::make_unique<NullAudioDevice>();
    // Taken before the move, since the server owns the device from then on. The pointer holds as
    // long as no other device is set.
    null = device.get();
    EXPECT_TRUE(server.set_device(std::move(device)));
  }

  AudioServer server;
  NullAudioDevice* null = nullptr;
};

TEST_F(Mixer, PlaysAStreamOnceAtUnityGain) {
  AudioVoice voice(server);
  voice.play(constant(0.5f, 1000));
  EXPECT_TRUE(voice.is_playing());

  // Long enough to cross several mix blocks and run past the end of the stream.
  const auto mix = null->render(2048);
  for (int i = 0; i < 1000; ++i) {
    ASSERT_EQ(mix[2 * i], 0.5f) << i;
    ASSERT_EQ(mix[2 * i + 1], 0.5f) << i;
  }
  EXPECT_EQ(audible_frames(mix), 1000);
  EXPECT_FALSE(voice.is_playing());
  EXPECT_EQ(AudioServer::get(), &server);
}

TEST_F(Mixer, PitchScalesTheDuration) {
  struct Case {
    float pitch;
    int frames;
  };
  // Out-of-range pitches are clamped to 0.5 .. 2.
  const Case cases[] = {{1.0f, 1000}, {2.0f, 500}, {0.5f, 2000},
                        {1.5f, 667},  {4.0f, 500}, {0.1f, 2000}};
  // A voice sounds while its read position is below 1000, so pitch 1.5 gives 1000 / 1.5 rounded
  // up, 667 frames. At pitch 0.5 the last position is 999.5, halfway between the last sample and a
  // guard zero, which is still non-zero and counts.
  const auto stream = constant(1.0f, 1000);
  for (const Case& c : cases) {
    AudioVoice voice(server);
    voice.set_pitch_scale(c.pitch);
    voice.play(stream);
    EXPECT_EQ(audible_frames(null->render(4096)), c.frames) << "pitch " << c.pitch;
    EXPECT_FALSE(voice.is_playing());
  }
}

TEST_F(Mixer, ResamplesBetweenSamples) {
  AudioVoice voice(server);
  voice.set_pitch_scale(0.5f);
  voice.play(AudioStream::from_samples({0.0f, 1.0f, 0.0f}));
  const auto mix = null->render(8);
  // Output frame i reads position i / 2. Position 1.5 blends 1 and 0 into 0.5, and position 2.5
  // already reads a guard frame.
  const float expected[] = {0.0f, 0.5f, 1.0f, 0.5f, 0.0f, 0.0f};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(mix[2 * i], expected[i]) << i;
}

TEST_F(Mixer, VoiceGainAndBusVolumeMultiply) {
  // About -6.02 dB, a factor of 0.5, so the channels should come out at 0.25 * 0.5 and 1 * 0.5.
  // The test reads the very first frame, so settings made before a voice's first mix must apply
  // without a ramp.
  server.set_bus_volume_db(0, 20.0f * std::log10(0.5f));
  AudioVoice voice(server);
  voice.set_gain(0.25f, 1.0f);
  voice.play(constant(1.0f, 100));
  const auto mix = null->render(64);
  EXPECT_FLOAT_EQ(mix[0], 0.125f);
  EXPECT_FLOAT_EQ(mix[1], 0.5f);
}

TEST_F(Mixer, MutedMasterIsSilentUntilUnmuted) {
  const int master = server.get_bus_index("Master");
  ASSERT_EQ(master, 0);
  server.set_bus_mute(master, true);
  AudioVoice voice(server);
  voice.play(constant(1.0f, 44100));
  EXPECT_EQ(peak(null->render(4096)), 0.0f);
  // Muting silences the bus but does not end the voices on it.
  EXPECT_TRUE(voice.is_playing());

  server.set_bus_mute(master, false);
  null->render(AudioServer::kMixBlock);  // the fade back in
  EXPECT_FLOAT_EQ(peak(null->render(256)), 1.0f);
}

TEST_F(Mixer, OtherBusesFeedMaster) {
  const int sfx = server.add_bus("Sfx");
  ASSERT_EQ(sfx, 1);
  EXPECT_EQ(server.add_bus("Sfx"), -1);
  EXPECT_EQ(server.get_bus_index("Sfx"), sfx);
  EXPECT_EQ(server.get_bus_index("Music"), -1);
  EXPECT_EQ(server.bus_name(sfx), "Sfx");
  EXPECT_EQ(server.bus_name(7), "") << "an index that names no bus";
  EXPECT_EQ(server.bus_name(-1), "");

  server.set_bus_volume_db(sfx, 20.0f * std::log10(0.5f));
  server.set_bus_volume_db(0, 20.0f * std::log10(0.5f));
  AudioVoice voice(server);
  voice.set_bus(sfx);
  voice.play(constant(1.0f, 44100));
  // The voice passes both volumes, 0.5 * 0.5.
  EXPECT_FLOAT_EQ(null->render(16)[0], 0.25f);

  server.set_bus_mute(sfx, true);
  // The mute fades out during this block, so silence is only checked after it.
  null->render(AudioServer::kMixBlock);
  EXPECT_EQ(peak(null->render(256)), 0.0f);
}

TEST_F(Mixer, GainChangesRampOverOneBlock) {
  AudioVoice voice(server);
  voice.play(constant(1.0f, 44100));
  // The voice must have been mixed once at full gain, or there would be nothing to ramp down from.
  null->render(16);
  voice.set_gain(0.0f, 0.0f);
  const auto ramp = null->render(AudioServer::kMixBlock);
  EXPECT_FLOAT_EQ(ramp[0], 1.0f);
  for (int i = 1; i < AudioServer::kMixBlock; ++i) ASSERT_LT(ramp[2 * i], ramp[2 * i - 2]) << i;
  // An even ramp from 1 would leave 1/512, about 0.002, in the last frame. Exact silence is only
  // due in the next block.
  EXPECT_LT(ramp[2 * AudioServer::kMixBlock - 2], 0.01f);
  EXPECT_EQ(peak(null->render(64)), 0.0f);
}

TEST_F(Mixer, HardLimiterKeepsALoudSumUnderItsCeiling) {
  // Four full-scale sines in phase: a +12 dB sum.
  const auto tone = sine(220.0f, 1.0);
  std::vector<AudioVoice> voices;
  for (int i = 0; i < 4; ++i) {
    voices.emplace_back(server);
    voices.back().play(tone);
  }
  // The sum peaks near 4, which shows that the mixer itself does not clip and that the limiter
  // added below has work to do.
  EXPECT_GT(peak(null->render(4410)), 3.9f);

  EXPECT_EQ(server.find_bus_effect<AudioEffectHardLimiter>(0), nullptr);
  auto limiter = std::make_shared<AudioEffectHardLimiter>();
  limiter->set_ceiling_db(-0.5f);
  ASSERT_TRUE(server.add_bus_effect(0, limiter));
  EXPECT_EQ(server.find_bus_effect<AudioEffectHardLimiter>(0), limiter.get());
  EXPECT_EQ(server.bus_effect_count(0), 1);

  const float ceiling = std::pow(10.0f, -0.5f / 20.0f);
  // The tones have used 4410 of their 44100 frames, so these 22050 are still full of signal.
  const auto mix = null->render(kAudioMixRate / 2);
  EXPECT_LE(peak(mix), ceiling * (1.0f + 1e-6f));
  // The lower bound catches a limiter that meets the ceiling by turning the mix down too far.
  EXPECT_GT(peak(mix), ceiling * 0.99f);
}

TEST_F(Mixer, PauseHoldsThePlaceAndStopEnds) {
  AudioVoice voice(server);
  voice.play(constant(1.0f, 1000));
  null->render(400);
  voice.set_paused(true);
  // The peak covers the first frame too, so a pause has to cut at once and not fade.
  EXPECT_EQ(peak(null->render(2000)), 0.0f);
  EXPECT_TRUE(voice.is_playing());
  EXPECT_NEAR(voice.playback_position(), 400.0 / kAudioMixRate, 1e-9);

  voice.set_paused(false);
  // 400 of the 1000 frames were played before the pause, and the paused render must not have used
  // up any.
  EXPECT_EQ(audible_frames(null->render(2000)), 600);

  voice.play(constant(1.0f, 1000), 500.0 / kAudioMixRate);
  EXPECT_EQ(audible_frames(null->render(2000)), 500);

  // Stopped before any mix has seen it, so not one frame may be heard.
  voice.play(constant(1.0f, 1000));
  voice.stop();
  EXPECT_FALSE(voice.is_playing());
  EXPECT_EQ(peak(null->render(2000)), 0.0f);
}

TEST(MixerVoices, CapacityIsFixedAndSlotsAreReused) {
  AudioServer server(2);
  AudioVoice a(server);
  auto b = std::make_unique<AudioVoice>(server);
  // The other two voices hold both slots, so this one gets none.
  AudioVoice c(server);
  EXPECT_TRUE(a.valid());
  EXPECT_TRUE(b->valid());
  EXPECT_FALSE(c.valid());
  c.play(constant(1.0f, 10));  // does nothing
  EXPECT_FALSE(c.is_playing());

  // Destroying the voice frees the slot that `d` takes next.
  b.reset();
  EXPECT_EQ(server.voices_in_use(), 1);
  AudioVoice d(server);
  EXPECT_TRUE(d.valid());
  AudioVoice moved = std::move(d);
  // Reading the moved-from voice is deliberate: if it stayed valid, both objects would release the
  // same slot.
  EXPECT_FALSE(d.valid());
  EXPECT_TRUE(moved.valid());
  EXPECT_EQ(server.voices_in_use(), 2);
}

// The device thread mixes without pause while the main thread keeps replacing and dropping
// streams: a stream freed under a running mix shows up here (under the address sanitizer).
TEST(MixerThreads, StreamsOutliveTheMixThatReadsThem) {
  AudioServer server(8);
  std::atomic<bool> done{false};
  std::atomic<int> mixes{0};
  std::thread device([&] {
    std::vector<float> out(2 * 256);
    while (!done.load()) {
      server.mix(out.data(), 256);
      mixes.fetch_add(1);
    }
  });

  std::vector<AudioVoice> voices;
  // Both minimums must be met, so the two threads overlap enough even when the scheduler favours
  // one of them.
  for (int round = 0; round < 2000 || mixes.load() < 500; ++round) {
    // Refills the place left by an erase further down. The vector never exceeds the server's 8
    // slots.
    if (voices.size() < 8) voices.emplace_back(server);
    AudioVoice& v = voices[round % voices.size()];
    v.set_pitch_scale(0.5f + static_cast<float>(round % 7) * 0.25f);
    v.play(constant(0.1f, 256 + round % 2000));  // the only reference: the server keeps it alive
    if (round % 5 == 0) v.stop();
    // Erasing the front moves the later voices down by move assignment and releases one slot while
    // mixes are running.
    if (round % 97 == 0) voices.erase(voices.begin());
  }
  voices.clear();
  // The first mix to finish after this may have begun before the voices were released; the second
  // must have begun afterwards. Waiting for two makes sure a whole mix runs without them.
  const int before = mixes.load();
  while (mixes.load() < before + 2) std::this_thread::yield();
  done = true;
  // The thread uses the server and both atomics, so it has to end before they go out of scope.
  device.join();
  EXPECT_EQ(server.voices_in_use(), 0);
}

}  // namespace
}  // namespace eng
