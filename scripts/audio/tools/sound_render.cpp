// sound_render [DIR] [ID]: renders every variant of every sound (or of one id) and prints
// measures to check a recipe against its description without listening: length, peak and
// loudness, the envelope (loudest moment, fall to −20 and −40 dB), the onsets of separate
// hits, the spectral centroid early and late, the share of energy per band, and the track
// of the strongest frequency; for one ID also the level and centroid through time. With DIR
// (or "-" for none), also writes DIR/<id>_<variant>.wav.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "scripts/audio/sound_bank.h"

namespace {

constexpr double RATE = SoundSynth::RATE;

void fft(std::vector<std::complex<double>>& a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
    const std::complex<double> step(std::cos(angle), std::sin(angle));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> w(1.0);
      for (std::size_t k = 0; k < len / 2; ++k) {
        const auto u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        w *= step;
      }
    }
  }
}

// Power spectrum of a Hann-windowed stretch starting at `from`, zero-padded to `size`.
std::vector<double> spectrum(std::span<const float> x, std::size_t from, std::size_t window,
                             std::size_t size) {
  std::vector<std::complex<double>> a(size);
  for (std::size_t i = 0; i < window && from + i < x.size(); ++i) {
    const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / (window - 1));
    a[i] = x[from + i] * hann;
  }
  fft(a);
  std::vector<double> p(size / 2);
  for (std::size_t k = 0; k < p.size(); ++k) p[k] = std::norm(a[k]);
  return p;
}

double centroid(const std::vector<double>& p, std::size_t size) {
  double num = 0, den = 0;
  for (std::size_t k = 1; k < p.size(); ++k) {
    num += p[k] * k * RATE / size;
    den += p[k];
  }
  return den > 0 ? num / den : 0;
}

// The strongest frequency above 25 Hz, with parabolic interpolation between bins.
double dominant(const std::vector<double>& p, std::size_t size) {
  std::size_t best = 0;
  for (std::size_t k = static_cast<std::size_t>(25.0 * size / RATE); k + 1 < p.size(); ++k) {
    if (p[k] > p[best]) best = k;
  }
  if (best == 0) return 0;
  const double l = std::log(p[best - 1] + 1e-30), c = std::log(p[best] + 1e-30),
               r = std::log(p[best + 1] + 1e-30);
  const double shift = 0.5 * (l - r) / (l - 2 * c + r);
  return (best + shift) * RATE / size;
}

double db(double v) { return v > 0 ? 10.0 * std::log10(v) : -200.0; }

void write_wav(const std::string& path, const SoundSynth& s) {
  const std::vector<std::uint8_t> wav = s.to_wav();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
}

void report(std::string_view id, int variant, const SoundSynth& s, bool detail) {
  const std::span<const float> x = s.data();
  double peak = 0, energy = 0;
  for (const float v : x) {
    peak = std::max(peak, static_cast<double>(std::fabs(v)));
    energy += static_cast<double>(v) * v;
  }
  // Envelope: RMS per 2 ms frame.
  const std::size_t hop = static_cast<std::size_t>(0.002 * RATE);
  std::vector<double> frames;
  for (std::size_t i = 0; i + hop <= x.size(); i += hop) {
    double e = 0;
    for (std::size_t k = 0; k < hop; ++k) e += static_cast<double>(x[i + k]) * x[i + k];
    frames.push_back(e / hop);
  }
  const std::size_t loudest =
      static_cast<std::size_t>(std::max_element(frames.begin(), frames.end()) - frames.begin());
  const auto last_above = [&](double below_db) {
    for (std::size_t f = frames.size(); f-- > 0;) {
      if (db(frames[f]) > db(frames[loudest]) + below_db) return (f + 1) * hop / RATE;
    }
    return 0.0;
  };
  // Onsets: a 2 ms frame at least 9 dB above the loudest of the previous 6 ms and within
  // 30 dB of the loudest frame.
  std::string onsets;
  for (std::size_t f = 3; f < frames.size(); ++f) {
    const double before = std::max({frames[f - 1], frames[f - 2], frames[f - 3]});
    if (db(frames[f]) > db(before) + 9 && db(frames[f]) > db(frames[loudest]) - 30) {
      onsets += std::to_string(static_cast<int>(f * hop / RATE * 1000)) + " ";
    }
  }
  // Spectra: the first 30 ms and from 30 ms on; energy per band over the whole sound.
  constexpr std::size_t size = 8192;
  const auto early = spectrum(x, 0, std::min<std::size_t>(1323, x.size()), size);
  std::vector<double> whole(size / 2, 0.0);
  std::vector<double> late(size / 2, 0.0);
  for (std::size_t at = 0; at < x.size(); at += 2048) {
    const auto p = spectrum(x, at, 2048, size);
    for (std::size_t k = 0; k < p.size(); ++k) {
      whole[k] += p[k];
      if (at >= 1323) late[k] += p[k];
    }
  }
  const double edges[] = {0, 200, 1000, 4000, RATE / 2};
  double bands[4] = {}, total = 0;
  for (std::size_t k = 1; k < whole.size(); ++k) {
    const double f = k * RATE / size;
    for (int b = 0; b < 4; ++b) {
      if (f >= edges[b] && f < edges[b + 1]) bands[b] += whole[k];
    }
    total += whole[k];
  }
  // Strongest frequency through time (46 ms windows).
  std::string track;
  for (const double t : {0.0, 0.02, 0.05, 0.1, 0.2, 0.4, 0.8, 1.2}) {
    const auto from = static_cast<std::size_t>(t * RATE);
    if (from + 2048 > x.size()) break;
    char item[32];
    std::snprintf(item, sizeof item, "%.0f@%.0f ", dominant(spectrum(x, from, 2048, size), size),
                  t * 1000);
    track += item;
  }
  std::printf(
      "%-16s #%d  %5.3f s  peak %5.2f dB  rms %6.1f dB  loudest %4.0f ms  -20dB %4.0f ms  -40dB "
      "%4.0f ms\n",
      std::string(id).c_str(), variant, x.size() / RATE, 20 * std::log10(peak),
      db(energy / x.size()), loudest * hop / RATE * 1000, last_above(-20) * 1000,
      last_above(-40) * 1000);
  std::printf(
      "    centroid early %5.0f Hz late %5.0f Hz  bands <200 %2.0f%% <1k %2.0f%% <4k %2.0f%% >4k "
      "%2.0f%%  last %g\n",
      centroid(early, size), centroid(late, size), 100 * bands[0] / total, 100 * bands[1] / total,
      100 * bands[2] / total, 100 * bands[3] / total, static_cast<double>(x.back()));
  std::printf("    onsets ms: %s\n    strongest Hz@ms: %s\n", onsets.c_str(), track.c_str());
  if (!detail) return;
  // Level of each 2 ms frame relative to the loudest, and the centroid of each 20 ms stretch.
  std::printf("    level dB per 2 ms:");
  for (std::size_t f = 0; f < frames.size(); ++f) {
    if (f % 25 == 0) std::printf("\n      %4zu ms:", f * 2);
    std::printf(" %3.0f", std::max(-99.0, db(frames[f]) - db(frames[loudest])));
  }
  std::printf("\n    centroid Hz per 20 ms:");
  for (std::size_t at = 0, k = 0; at + 882 <= x.size(); at += 882, ++k) {
    if (k % 10 == 0) std::printf("\n      %4zu ms:", k * 20);
    std::printf(" %5.0f", centroid(spectrum(x, at, 882, size), size));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = argc > 1 ? argv[1] : "";
  const std::string only = argc > 2 ? argv[2] : "";
  for (const SoundBank::Sound& sound : SoundBank::SOUNDS) {
    if (!only.empty() && sound.id != only) continue;
    for (int v = 0; v < sound.variants; ++v) {
      const SoundSynth s = SoundBank::make(sound.id, v);
      report(sound.id, v, s, !only.empty());
      if (!dir.empty() && dir != "-")
        write_wav(dir + "/" + std::string(sound.id) + "_" + std::to_string(v) + ".wav", s);
    }
  }
  return 0;
}
