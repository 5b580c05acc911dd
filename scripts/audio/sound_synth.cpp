#include "scripts/audio/sound_synth.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr double TWO_PI = 2.0 * std::numbers::pi;
constexpr int NOISE_SIZE = 65536;
constexpr unsigned NOISE_MASK = NOISE_SIZE - 1;
// Filters are retuned every this many samples; the exp/sin of a cutoff is the costly part.
constexpr int FILTER_STEP = 16;
constexpr double LOWPASS_LIMIT = 0.45 * SoundSynth::RATE;
constexpr double BAND_LIMIT = SoundSynth::RATE / 6.5;
constexpr int TONE_END_FADE = 441;  // 10 ms

using NoiseTable = std::array<float, NOISE_SIZE>;

// Every run of the program gets the same table. A function-local static is filled once,
// before its first read, from whichever thread gets there first; an array of floats has
// nothing to destroy at exit, where a generation task might still be reading it.
const NoiseTable& noise_table() {
  static const NoiseTable table = [] {
    NoiseTable t;
    eng::RandomNumberGenerator rng(913);
    for (float& v : t) v = rng.randf_range(-1.0f, 1.0f);
    return t;
  }();
  return table;
}

int samples_of(double seconds) { return static_cast<int>(seconds * SoundSynth::RATE); }

// A value moving toward `end` by a constant factor of the remaining span per advance; an end
// below 0 means no glide. Advanced once per `step` samples.
class Glide {
 public:
  Glide(double from, double to, double tau, int step)
      : end_(to < 0 ? from : to),
        span_(from - end_),
        factor_(std::exp(-step / (std::max(tau, 0.0001) * SoundSynth::RATE))) {}
  double value() const { return end_ + span_; }
  void advance() { span_ *= factor_; }

 private:
  double end_, span_, factor_;
};

// Linear rise over `att` samples from 0, then exponential decay with time constant tau.
class Envelope {
 public:
  Envelope(int att, double tau) : att_(att), decay_(std::exp(-1.0 / (tau * SoundSynth::RATE))) {}
  double at(int i) {
    if (i < att_) return static_cast<double>(i) / att_;
    const double e = env_;
    env_ *= decay_;
    return e;
  }

 private:
  int att_;
  double decay_;
  double env_ = 1.0;
};

// One-pole high-pass; hz <= 0 passes the signal unchanged.
class HighPass {
 public:
  explicit HighPass(double hz) : on_(hz > 0), b_(std::exp(-TWO_PI * hz / SoundSynth::RATE)) {}
  double operator()(double x) {
    if (!on_) return x;
    y_ = b_ * (y_ + x - x_prev_);
    x_prev_ = x;
    return y_;
  }

 private:
  bool on_;
  double b_;
  double y_ = 0.0, x_prev_ = 0.0;
};

// The j-th of the last n samples is scaled by 1 − (j + 1) / n, so the last becomes exactly 0.
void fade_tail(std::span<float> samples, int requested) {
  const int n = std::min<int>(requested, static_cast<int>(samples.size()));
  if (n <= 0) return;
  float* tail = samples.data() + samples.size() - n;
  for (int j = 0; j < n; ++j) tail[j] *= static_cast<float>(1.0 - static_cast<double>(j + 1) / n);
}

float peak_of(std::span<const float> samples) {
  float peak = 0.0f;
  for (const float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

// The largest Chamberlin coefficient f that keeps the filter stable at this damping, with a
// margin. The filter's poles leave the unit circle where f² + 2·f·damp reaches 4, which low q
// at a high centre does (q 0.5 at the band limit already diverges).
double stable_band_coefficient(double damp) { return 0.9 * (std::sqrt(damp * damp + 4.0) - damp); }

void put_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_u16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

SoundSynth::SoundSynth(double seconds, std::uint64_t seed)
    : data_(static_cast<std::size_t>(std::max(samples_of(seconds), 1)), 0.0f), rng_(seed) {
  noise_table();
}

double SoundSynth::vary(double value, double spread) {
  return value * (1.0 + rng_.randf_range(static_cast<float>(-spread), static_cast<float>(spread)));
}

SoundSynth::Span SoundSynth::place(double start, int natural_length) const {
  // A negative start would write before the buffer; such a layer starts at 0.
  const int i0 = std::max(samples_of(start), 0);
  return {i0, std::min(natural_length, static_cast<int>(data_.size()) - i0)};
}

std::vector<float>& SoundSynth::scratch(int n) {
  scratch_.assign(static_cast<std::size_t>(n), 0.0f);
  return scratch_;
}

void SoundSynth::mix(int i0, int count, double gain) {
  const float peak = peak_of({scratch_.data(), static_cast<std::size_t>(count)});
  if (!(peak > 0.0f)) return;
  const auto scale = static_cast<float>(gain / peak);
  float* out = data_.data() + i0;
  for (int i = 0; i < count; ++i) out[i] += scratch_[i] * scale;
}

SoundSynth& SoundSynth::noise(const Noise& p) {
  const Span span = place(p.start, samples_of(p.attack + 7.0 * p.tau));
  if (span.count <= 0) return *this;
  std::vector<float>& out = scratch(span.count);
  const NoiseTable& table = noise_table();
  unsigned at = static_cast<unsigned>(noise_offset());

  const bool lowpass = p.lp > 0;
  Glide cutoff(p.lp, p.lp_end, p.lp_tau, FILTER_STEP);
  double a = 0.0, s1 = 0.0, s2 = 0.0;
  HighPass highpass(p.hp);
  Envelope env(samples_of(p.attack), p.tau);
  for (int i = 0; i < span.count; ++i) {
    double x = table[at++ & NOISE_MASK];
    if (lowpass) {
      if (i % FILTER_STEP == 0) {
        a = 1.0 - std::exp(-TWO_PI * std::min(cutoff.value(), LOWPASS_LIMIT) / RATE);
        cutoff.advance();
      }
      s1 += a * (x - s1);
      if (p.poles > 1) {
        s2 += a * (s1 - s2);
        x = s2;
      } else {
        x = s1;
      }
    }
    out[i] = static_cast<float>(highpass(x) * env.at(i));
  }
  mix(span.i0, span.count, p.gain);
  return *this;
}

SoundSynth& SoundSynth::band(const Band& p) {
  const Span span = place(p.start, samples_of(p.attack + 7.0 * p.tau));
  if (span.count <= 0) return *this;
  std::vector<float>& out = scratch(span.count);
  const NoiseTable& table = noise_table();
  unsigned at = static_cast<unsigned>(noise_offset());

  Glide centre(p.freq, p.freq_end, p.f_tau, FILTER_STEP);
  const double damp = 1.0 / std::max(p.q, 0.3);
  const double f_max = stable_band_coefficient(damp);
  double f = 0.0, low = 0.0, bp = 0.0;
  Envelope env(samples_of(p.attack), p.tau);
  for (int i = 0; i < span.count; ++i) {
    if (i % FILTER_STEP == 0) {
      f = std::min(2.0 * std::sin(std::numbers::pi * std::min(centre.value(), BAND_LIMIT) / RATE),
                   f_max);
      centre.advance();
    }
    const double x = table[at++ & NOISE_MASK];
    low += f * bp;
    const double high = x - low - damp * bp;
    bp += f * high;
    out[i] = static_cast<float>(bp * env.at(i));
  }
  mix(span.i0, span.count, p.gain);
  return *this;
}

SoundSynth& SoundSynth::tone(const Tone& p) {
  Span span = place(p.start, samples_of(p.attack + 7.0 * p.tau));
  if (p.length > 0) span.count = std::min(span.count, samples_of(p.length));
  if (span.count <= 0) return *this;
  std::vector<float>& out = scratch(span.count);

  Glide freq(p.freq, p.freq_end, p.f_tau, 1);
  const bool driven = p.drive > 0;
  const double drive_norm = driven ? 1.0 / std::tanh(p.drive) : 0.0;
  Envelope env(std::max(samples_of(p.attack), 1), p.tau);
  double phase = 0.0;
  for (int i = 0; i < span.count; ++i) {
    phase += TWO_PI * freq.value() / RATE;
    if (phase >= TWO_PI) phase -= TWO_PI;  // keeps the phase precise over long notes
    freq.advance();
    double s = std::sin(phase);
    if (driven) s = std::tanh(p.drive * s) * drive_norm;
    out[i] = static_cast<float>(s * env.at(i));
  }
  if (p.length > 0) fade_tail(out, TONE_END_FADE);
  mix(span.i0, span.count, p.gain);
  return *this;
}

SoundSynth& SoundSynth::ring(const Ring& p) {
  const std::size_t modes = std::min({p.freqs.size(), p.taus.size(), p.gains.size()});
  double longest = 0.0;
  for (std::size_t m = 0; m < modes; ++m) longest = std::max(longest, p.taus[m]);
  const Span span = place(p.start, samples_of(p.attack + 7.0 * longest));
  if (span.count <= 0) return *this;
  std::vector<float>& out = scratch(span.count);

  const int att = std::max(samples_of(p.attack), 1);
  for (std::size_t m = 0; m < modes; ++m) {
    const double w = TWO_PI * std::min(p.freqs[m], LOWPASS_LIMIT) / RATE;
    const double p0 = TWO_PI * rng_.randf();
    // y(n) = 2 cos w · y(n−1) − y(n−2): a sine without a sine call per sample.
    const double c = 2.0 * std::cos(w);
    double y1 = std::sin(p0), y2 = std::sin(p0 - w);
    double env = p.gains[m];
    const double decay = std::exp(-1.0 / (p.taus[m] * RATE));
    const int n = std::min(span.count, samples_of(7.0 * p.taus[m]) + att);
    for (int i = 0; i < n; ++i) {
      const double y = c * y1 - y2;
      y2 = y1;
      y1 = y;
      if (i < att) {
        out[i] += static_cast<float>(y * env * i / att);
      } else {
        out[i] += static_cast<float>(y * env);
        env *= decay;
      }
    }
  }
  mix(span.i0, span.count, p.gain);
  return *this;
}

SoundSynth& SoundSynth::grains(const Grains& p) {
  const int i0 = std::max(samples_of(p.start), 0);
  const int count =
      std::min(static_cast<int>(data_.size()) - i0, samples_of(p.length + 8.0 * p.grain_tau));
  if (count <= 0) return *this;
  std::vector<float>& out = scratch(count);
  const NoiseTable& table = noise_table();

  const int grain_length = samples_of(7.0 * p.grain_tau);
  const double grain_decay = std::exp(-1.0 / (p.grain_tau * RATE));
  const auto interval = [&] { return -std::log(std::max<double>(rng_.randf(), 0.0001)) / p.rate; };
  double t = 0.3 * interval();
  // A rate of 0 or below gives no grains (below 0 the times would never reach the end).
  while (p.rate > 0 && t < p.length) {
    double env = rng_.randf_range(0.25f, 1.0f) * std::exp(-t / p.tau);
    unsigned at = static_cast<unsigned>(noise_offset());
    const double next = interval();
    const int j0 = samples_of(t);
    const int n = std::min(grain_length, count - j0);
    for (int k = 0; k < n; ++k) {
      out[j0 + k] += static_cast<float>(table[at++ & NOISE_MASK] * env);
      env *= grain_decay;
    }
    t += next;
  }
  if (p.hp > 0) {
    HighPass highpass(p.hp);
    for (float& s : out) s = static_cast<float>(highpass(s));
  }
  mix(i0, count, p.gain);
  return *this;
}

SoundSynth& SoundSynth::drive(double amount) {
  normalize(0.0);
  if (!(amount > 0)) return *this;  // tanh(0) would divide by zero
  const double norm = 1.0 / std::tanh(amount);
  for (float& s : data_) s = static_cast<float>(std::tanh(amount * s) * norm);
  return *this;
}

SoundSynth& SoundSynth::echoes(std::initializer_list<Tap> taps, double damping) {
  const std::vector<float> dry = data_;
  const int n = static_cast<int>(data_.size());
  for (const Tap& tap : taps) {
    const int d = samples_of(tap.delay);
    if (d < 0) continue;  // an echo before its sound: nothing to read
    double s1 = 0.0, s2 = 0.0;
    for (int i = d; i < n; ++i) {
      s1 += damping * (dry[i - d] - s1);
      s2 += damping * (s1 - s2);
      data_[i] += static_cast<float>(s2 * tap.gain);
    }
  }
  return *this;
}

SoundSynth& SoundSynth::highpass(double hz) {
  if (hz <= 0) return *this;
  HighPass filter(hz);
  for (float& s : data_) s = static_cast<float>(filter(s));
  return *this;
}

SoundSynth& SoundSynth::fade_out(double fade_seconds) {
  fade_tail(data_, samples_of(fade_seconds));
  return *this;
}

SoundSynth& SoundSynth::normalize(double peak_db) {
  const float peak = peak_of(data_);
  if (!(peak > 0.0f)) return *this;
  const auto scale = static_cast<float>(std::pow(10.0, peak_db / 20.0) / peak);
  for (float& s : data_) s *= scale;
  return *this;
}

std::vector<std::uint8_t> SoundSynth::to_wav() const {
  static_assert(std::endian::native == std::endian::little, "WAV samples are copied as they are");
  const auto data_size = static_cast<std::uint32_t>(data_.size() * sizeof(float));
  std::uint8_t h[44];
  std::memcpy(h, "RIFF", 4);
  put_u32(h + 4, 36 + data_size);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put_u32(h + 16, 16);
  put_u16(h + 20, 3);  // IEEE float
  put_u16(h + 22, 1);
  put_u32(h + 24, RATE);
  put_u32(h + 28, RATE * 4);
  put_u16(h + 32, 4);
  put_u16(h + 34, 32);
  std::memcpy(h + 36, "data", 4);
  put_u32(h + 40, data_size);
  const auto* samples = reinterpret_cast<const std::uint8_t*>(data_.data());
  std::vector<std::uint8_t> wav;
  wav.reserve(sizeof h + data_size);
  wav.insert(wav.end(), h, h + sizeof h);
  wav.insert(wav.end(), samples, samples + data_size);
  return wav;
}

std::shared_ptr<const eng::AudioStream> SoundSynth::to_stream() const {
  return eng::AudioStream::from_wav(to_wav());
}
