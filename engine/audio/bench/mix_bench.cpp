/*
 * Measures the cost of `mix` alone: voices, stream and limiter are set up once outside the timed
 * loop, and `mix` is called directly with no device attached.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/audio/audio_server.h"

namespace eng {
namespace {

// 32 voices at different pitches and gains, through the Master limiter, for one second of
// audio in device-sized blocks.
void BM_Mix32VoicesOneSecond(benchmark::State& state) {
  AudioServer server(64);
  auto limiter = std::make_shared<AudioEffectHardLimiter>();
  limiter->set_ceiling_db(-0.5f);
  server.add_bus_effect(0, limiter);

  // Two seconds of tone outlast a pass: the fastest voice runs at 0.88 + 31 * 0.0075 = 1.1125, so
  // it uses little more than one second and no voice falls silent early.
  std::vector<float> samples(2 * kAudioMixRate);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] =
        static_cast<float>(std::sin(2.0 * std::numbers::pi * 330.0 * double(i) / kAudioMixRate));
  }
  const auto stream = AudioStream::from_samples(std::move(samples));

  std::vector<AudioVoice> voices;
  for (int i = 0; i < 32; ++i) {
    voices.emplace_back(server);
    voices.back().set_pitch_scale(0.88f + 0.0075f * static_cast<float>(i));
    voices.back().set_gain(0.1f, 0.05f + 0.003f * static_cast<float>(i));
  }

  constexpr int kDeviceBlock = 512;
  std::vector<float> out(2 * kDeviceBlock);
  for (auto _ : state) {
    // Restarting the voices makes each iteration mix the same stretch of the stream.
    for (auto& v : voices) v.play(stream);
    for (int done = 0; done < kAudioMixRate; done += kDeviceBlock) {
      server.mix(out.data(), kDeviceBlock);
      benchmark::DoNotOptimize(out.data());
    }
  }
  // An item is one frame of one voice.
  state.SetItemsProcessed(state.iterations() * 32 * kAudioMixRate);
}
BENCHMARK(BM_Mix32VoicesOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace eng
