#pragma once
// SoundSynth: builds one variant of one sound effect into a mono float buffer at 44100 Hz.
// A recipe adds layers, runs the finishing chain and packs the result:
//
//   SoundSynth s(0.4, seed);
//   s.tone({.start = 0, .tau = 0.04, .gain = 0.7, .freq = s.vary(190, 0.06), .freq_end = 115});
//   s.ring({.start = 0.07, .freqs = {1650, 2700}, .taus = {0.03, 0.02}, .gains = {1, 0.7}, .gain =
//   0.7}); s.highpass(70).fade_out(0.04).normalize(-2); auto stream = s.to_stream();
//
// Times are in seconds, frequencies in hertz, gains are the linear peak amplitude that a
// layer contributes (each layer is scaled to exactly its gain), levels in decibels.
// Every random choice comes from the synthesizer's own generator, seeded at construction,
// so one recipe with one seed always gives the same samples. Noise layers read one fixed
// process-wide noise table rather than drawing fresh noise. A synthesizer is used by one
// thread at a time; the buffer never grows: layers are cut at its end.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "engine/audio/audio_stream.h"
#include "engine/core/random.h"

class SoundSynth {
 public:
  static constexpr int RATE = 44100;

  // Filtered noise burst. The low-pass (lp > 0) glides from lp to lp_end (< 0: no glide)
  // with time constant lp_tau; poles 2 doubles it. hp > 0 adds a one-pole high-pass.
  struct Noise {
    double start = 0, tau = 0, gain = 0;
    double lp = 0, lp_end = -1, lp_tau = 0.05, hp = 0, attack = 0;
    int poles = 1;
  };
  // Band-pass filtered noise burst; the centre glides from freq to freq_end.
  struct Band {
    double start = 0, tau = 0, gain = 0;
    double freq = 0, freq_end = -1, f_tau = 0.05, q = 1, attack = 0;
  };
  // Gliding sine; drive > 0 soft-clips it, length > 0 cuts it with a 10 ms fade.
  struct Tone {
    double start = 0, tau = 0, gain = 0;
    double freq = 0, freq_end = -1, f_tau = 0.03, attack = 0.0008, drive = 0, length = -1;
  };
  // Sum of decaying sinusoidal modes (struck metal or glass); mode m has freqs[m], taus[m]
  // and a relative amplitude gains[m].
  struct Ring {
    double start = 0;
    std::vector<double> freqs, taus, gains;
    double gain = 0, attack = 0.0004;
  };
  // Poisson cloud of tiny noise grains, `rate` per second over `length` seconds, their
  // amplitudes decaying with `tau`.
  struct Grains {
    double start = 0, length = 0, rate = 0, tau = 0, gain = 0;
    double hp = 2000, grain_tau = 0.0012;
  };
  struct Tap {
    double delay = 0, gain = 0;
  };

  explicit SoundSynth(double seconds, std::uint64_t seed = 0);

  // The buffer's length in seconds.
  double seconds() const { return static_cast<double>(data_.size()) / RATE; }
  // value × (1 + u), u uniform in [−spread, spread]: one draw.
  double vary(double value, double spread);

  SoundSynth& noise(const Noise& p);
  SoundSynth& band(const Band& p);
  SoundSynth& tone(const Tone& p);
  SoundSynth& ring(const Ring& p);
  SoundSynth& grains(const Grains& p);

  // Normalises to peak 1, then soft-clips every sample by tanh(amount × x) / tanh(amount).
  SoundSynth& drive(double amount);
  // Adds low-passed delayed copies of the dry buffer, one per tap.
  SoundSynth& echoes(std::initializer_list<Tap> taps, double damping = 0.25);
  SoundSynth& highpass(double hz);
  // Linear fade of the last fade_seconds to exactly 0.
  SoundSynth& fade_out(double fade_seconds);
  // Scales the buffer to the given peak level; a silent buffer stays silent.
  SoundSynth& normalize(double peak_db = -1);

  std::span<const float> data() const { return data_; }
  // The buffer as a WAV file of 32-bit float mono samples: a 44-byte header, then the data.
  std::vector<std::uint8_t> to_wav() const;
  // A playable stream of the buffer, through its WAV bytes.
  std::shared_ptr<const eng::AudioStream> to_stream() const;

 private:
  // Where a layer starts and how many samples it renders (count <= 0: nothing at all).
  struct Span {
    int i0 = 0, count = 0;
  };
  Span place(double start, int natural_length) const;
  // A fresh zeroed scratch of n samples.
  std::vector<float>& scratch(int n);
  // Adds scratch × gain / peak(scratch) to the buffer from i0 on.
  void mix(int i0, int count, double gain);
  int noise_offset() { return static_cast<int>(rng_.randi() & 65535u); }

  std::vector<float> data_;
  std::vector<float> scratch_;
  eng::RandomNumberGenerator rng_;
};
