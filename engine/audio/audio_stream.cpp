/*
 * Builds streams from raw samples or from WAV bytes. Both routes end in `from_samples`, which
 * cleans the samples and adds the guard frames. `from_wav` walks the chunks once, checks the
 * format when it meets it and copies the first data chunk out, so a stream keeps no reference to
 * the caller's bytes. A refusal goes through `fail`, which returns null and fills in the reason
 * when one is wanted.
 */
#include "engine/audio/audio_stream.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace eng {

// WAV data is little-endian and copied as it is.
static_assert(std::endian::native == std::endian::little);

namespace {

std::uint32_t read_u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}

std::uint16_t read_u16(const std::uint8_t* p) { return std::uint16_t(p[0] | p[1] << 8); }

bool tag_is(const std::uint8_t* p, const char (&tag)[5]) { return std::memcmp(p, tag, 4) == 0; }

std::shared_ptr<const AudioStream> fail(std::string* error, const char* why) {
  if (error) *error = why;
  return nullptr;
}

}  // namespace

std::shared_ptr<const AudioStream> AudioStream::from_samples(std::vector<float> samples) {
  // Counted before the guard frames are added, so the length and `samples()` leave them out.
  const auto frames = static_cast<std::int64_t>(samples.size());
  for (float& s : samples) {
    if (!std::isfinite(s)) s = 0.0f;
  }
  samples.resize(samples.size() + kGuardFrames, 0.0f);
  // The constructor is private, which puts it out of reach of std::make_shared.
  return std::shared_ptr<const AudioStream>(new AudioStream(std::move(samples), frames));
}

std::shared_ptr<const AudioStream> AudioStream::from_wav(std::span<const std::uint8_t> bytes,
                                                         std::string* error) {
  const std::uint8_t* p = bytes.data();
  const std::size_t size = bytes.size();
  if (size < 12 || !tag_is(p, "RIFF") || !tag_is(p + 8, "WAVE"))
    return fail(error, "not a RIFF/WAVE file");

  bool have_format = false;
  // Chunks are walked in order; unknown ones (LIST, fact, ...) are skipped.
  for (std::size_t at = 12; at + 8 <= size;) {
    const std::uint8_t* chunk = p + at;
    const std::uint64_t chunk_size = read_u32(chunk + 4);
    const std::size_t body = at + 8;
    // Compared with what is left instead of added to `body`, so a huge size cannot wrap around.
    // The loop condition guarantees `body <= size`, so the subtraction cannot wrap either.
    if (chunk_size > size - body) return fail(error, "WAV chunk runs past the end of the data");

    if (tag_is(chunk, "fmt ")) {
      if (chunk_size < 16) return fail(error, "WAV format chunk too short");
      const std::uint8_t* f = p + body;
      const std::uint16_t format = read_u16(f);
      const std::uint16_t channels = read_u16(f + 2);
      const std::uint32_t rate = read_u32(f + 4);
      const std::uint16_t bits = read_u16(f + 14);
      if (format != 3 || bits != 32) return fail(error, "WAV samples are not 32-bit float");
      if (channels != 1) return fail(error, "WAV is not mono");
      if (rate != kAudioMixRate) return fail(error, "WAV sample rate is not 44100 Hz");
      have_format = true;
    } else if (tag_is(chunk, "data")) {
      if (!have_format) return fail(error, "WAV data comes before its format");
      // The division drops an incomplete last sample: 10 bytes give 2 floats. An empty chunk gives
      // a stream of no frames.
      std::vector<float> samples(chunk_size / sizeof(float));
      if (!samples.empty()) std::memcpy(samples.data(), p + body, samples.size() * sizeof(float));
      return from_samples(std::move(samples));
    }
    // A 5-byte chunk moves on by 6. Landing past the end just ends the loop.
    at = body + chunk_size + (chunk_size & 1);  // chunks are padded to even sizes
  }
  return fail(error, have_format ? "WAV has no data chunk" : "WAV has no format chunk");
}

}  // namespace eng
