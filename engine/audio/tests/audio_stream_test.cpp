/*
 * Builds WAV files in memory and checks what AudioStream::from_wav makes of them. With its default
 * arguments float_wav gives a file that is accepted: mono 32-bit float at 44100 Hz. The tests then
 * alter one thing at a time, through an argument or by editing bytes at known offsets, and look at
 * the samples or at the error text.
 */
#include "engine/audio/audio_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace eng {
namespace {

// Writes the low byte first, as RIFF files need: 44100 (0xAC44) becomes 44 AC 00 00. The vector
// must already reach past at + 3, since nothing here grows it.
void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// The 44-byte header the sound packer writes, then the samples.
std::vector<std::uint8_t> float_wav(const std::vector<float>& samples, std::uint16_t format = 3,
                                    std::uint16_t channels = 1, std::uint32_t rate = 44100,
                                    std::uint16_t bits = 32) {
  // Samples take four bytes each whatever `channels` and `bits` say: those arguments change header
  // fields and leave the data as it is.
  const auto data_size = static_cast<std::uint32_t>(samples.size() * 4);
  std::vector<std::uint8_t> out(44 + data_size);
  std::memcpy(&out[0], "RIFF", 4);
  // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the data.
  put_u32(out, 4, 36 + data_size);
  std::memcpy(&out[8], "WAVEfmt ", 8);
  put_u32(out, 16, 16);
  put_u16(out, 20, format);
  put_u16(out, 22, channels);
  put_u32(out, 24, rate);
  put_u32(out, 28, rate * 4);
  put_u16(out, 32, 4);
  put_u16(out, 34, bits);
  std::memcpy(&out[36], "data", 4);
  put_u32(out, 40, data_size);
  // Without samples the vector ends at byte 44, so &out[44] would be out of range.
  if (data_size > 0) std::memcpy(&out[44], samples.data(), data_size);
  return out;
}

TEST(AudioStream, ReadsFloatWavUnchanged) {
  const std::vector<float> samples{0.0f, 0.5f, -0.25f, 1.0f, -1.0f};
  const auto bytes = float_wav(samples);
  ASSERT_EQ(bytes.size(), 44 + 4 * samples.size());

  std::string error;
  const auto stream = AudioStream::from_wav(bytes, &error);
  ASSERT_TRUE(stream) << error;
  ASSERT_EQ(stream->frame_count(), 5);
  EXPECT_EQ(std::vector<float>(stream->samples().begin(), stream->samples().end()), samples);
  EXPECT_DOUBLE_EQ(stream->length_seconds(), 5.0 / 44100.0);
}

TEST(AudioStream, SkipsUnknownChunksWithPadding) {
  auto bytes = float_wav({0.75f});
  // An odd-sized LIST chunk between format and data: 3 bytes of body and one pad byte.
  const std::uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Byte 36 is where the format chunk ends: 12 bytes of RIFF header, 8 of chunk header and 16 of
  // body.
  bytes.insert(bytes.begin() + 36, std::begin(list), std::end(list));
  // The file grew from 48 to 60 bytes, so the RIFF size has to become 52.
  put_u32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));

  const auto stream = AudioStream::from_wav(bytes);
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->frame_count(), 1);
  EXPECT_EQ(stream->samples()[0], 0.75f);
}

TEST(AudioStream, RejectsWhatItCannotPlay) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  auto truncated = float_wav({0.1f, 0.2f});
  // The data chunk still announces 8 bytes, but 7 are left.
  truncated.resize(truncated.size() - 1);
  auto no_data = float_wav({});
  // Cuts the file right after the format chunk, so the data header is gone too.
  no_data.resize(36);
  auto bad_magic = float_wav({0.1f});
  bad_magic[8] = 'X';
  const Case cases[] = {
      {"empty", {}},
      {"not wave", bad_magic},
      {"16-bit PCM", float_wav({0.1f}, 1, 1, 44100, 16)},
      {"stereo", float_wav({0.1f, 0.1f}, 3, 2)},
      {"48 kHz", float_wav({0.1f}, 3, 1, 48000)},
      {"data past the end", truncated},
      {"no data chunk", no_data},
  };
  for (const Case& c : cases) {
    // A new string for each case, so a message from an earlier one cannot pass for this one's.
    std::string error;
    EXPECT_FALSE(AudioStream::from_wav(c.bytes, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

TEST(AudioStream, NonFiniteSamplesBecomeSilence) {
  const float inf = std::numeric_limits<float>::infinity();
  const auto stream = AudioStream::from_wav(float_wav({0.5f, std::nanf(""), inf, -inf}));
  ASSERT_TRUE(stream);
  const auto s = stream->samples();
  EXPECT_EQ(s[0], 0.5f);
  EXPECT_EQ(s[1], 0.0f);
  EXPECT_EQ(s[2], 0.0f);
  EXPECT_EQ(s[3], 0.0f);
}

}  // namespace
}  // namespace eng
