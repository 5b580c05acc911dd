#include "engine/net/variant_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace eng {
namespace {

ByteArray encode(const Variant& v) {
  ByteArray out;
  EXPECT_TRUE(encode_variant(v, out)) << v.debug_text();
  return out;
}

Array key_order(const Variant& v) { return v.get_dictionary().keys(); }

Dictionary roster_entry(int slot) {
  return Dictionary{{"name", "[БОТ] Сокол"},
                    {"human", slot % 2 == 0},
                    {"team", slot < 5 ? 0 : 1},
                    {"outfit", ""},
                    {"skins", Dictionary{{"rifle", "factory"}, {"pistol", "gold_standard"}}},
                    {"kills", 12},
                    {"deaths", -3},
                    {"rank", 7},
                    {"xp", 1234567}};
}

TEST(VariantCodec, RoundTripsEveryCarriedType) {
  Array roster;
  for (int slot = 0; slot < 10; ++slot) roster.emplace_back(roster_entry(slot));
  ByteArray snapshot(269);
  for (std::size_t i = 0; i < snapshot.size(); ++i) snapshot[i] = static_cast<std::uint8_t>(i * 7);

  const Variant values[] = {
      Variant(),
      false,
      true,
      0,
      1,
      -1,
      63,
      64,
      -64,
      -65,
      std::numeric_limits<std::int64_t>::max(),
      std::numeric_limits<std::int64_t>::min(),
      0.0,
      -0.0,
      0.85,
      -1e300,
      std::numeric_limits<double>::denorm_min(),
      "",
      "Комната «Тарвен» заполнена: 10 из 10",
      "эмодзи \xF0\x9F\x98\x80",
      Vector3(1.5f, -2.25f, 1e-30f),
      ByteArray{},
      snapshot,
      Int32Array{},
      Int32Array{-1, 9999, std::numeric_limits<std::int32_t>::min(), 0},
      Array{},
      Array{1, "a", Array{Array{Vector3(0.0f)}}, Dictionary{}},
      Dictionary{},
      Dictionary{{3, "три"}, {"3", 3}, {-7, Variant()}, {"roster", roster}},
  };
  for (const Variant& v : values) {
    SCOPED_TRACE(v.debug_text());
    const ByteArray bytes = encode(v);
    Variant back = "sentinel";
    ASSERT_EQ(decode_variant(bytes, back), DecodeError::NONE);
    EXPECT_EQ(back, v);
    EXPECT_EQ(back.type(), v.type());
  }
  // A NUL is text like any other character.
  const std::string with_nul("a\0b", 3);
  Variant back;
  ASSERT_EQ(decode_variant(encode(with_nul), back), DecodeError::NONE);
  EXPECT_EQ(back.get_string(), with_nul);
  // Negative zero keeps its sign.
  ASSERT_EQ(decode_variant(encode(-0.0), back), DecodeError::NONE);
  EXPECT_TRUE(std::signbit(back.get_float()));
}

TEST(VariantCodec, KeepsDictionaryOrder) {
  const Dictionary d{{"z", 1}, {"a", 2}, {5, 3}, {"m", 4}};
  Variant back;
  ASSERT_EQ(decode_variant(encode(d), back), DecodeError::NONE);
  EXPECT_EQ(key_order(back), (Array{"z", "a", 5, "m"}));
}

TEST(VariantCodec, WireFormatIsCompact) {
  struct Case {
    Variant value;
    ByteArray bytes;
  };
  const Case cases[] = {
      {Variant(), {0}},
      {true, {2}},
      {-1, {3, 1}},
      {64, {3, 0x80, 1}},
      {1.0, {4, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
      {"ok", {5, 2, 'o', 'k'}},
      {Vector3(1.0f, 0.0f, -2.0f), {6, 0, 0, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0xC0}},
      {ByteArray{9, 8}, {7, 2, 9, 8}},
      {Int32Array{-2}, {8, 1, 0xFE, 0xFF, 0xFF, 0xFF}},
      {Array{1, Variant()}, {9, 2, 3, 2, 0}},
      {Dictionary{{"k", false}, {2, true}}, {10, 2, 5, 1, 'k', 1, 3, 4, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.debug_text());
    EXPECT_EQ(encode(c.value), c.bytes);
  }
  // A 42-byte client state as a call argument costs two bytes of framing.
  EXPECT_EQ(encode(ByteArray(42)).size(), 44u);
}

TEST(VariantCodec, RefusesWhatTheWireDoesNotCarry) {
  const Variant refused[] = {
      Vector2(1.0f, 2.0f),
      Color(),
      Float32Array{1.0f},
      std::nan(""),
      std::numeric_limits<double>::infinity(),
      Vector3(0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f),
      std::string("\xC3\x28"),  // broken UTF-8
      Array{1, 2, Array{Color()}},
      Dictionary{{"ok", 1}, {"bad", Vector2()}},
  };
  for (const Variant& v : refused) {
    SCOPED_TRACE(v.debug_text());
    ByteArray out{42};
    EXPECT_FALSE(encode_variant(v, out));
    EXPECT_EQ(out, ByteArray{42}) << "what was there before stays";
  }
}

TEST(VariantCodec, EncoderHoldsToTheLimits) {
  CodecLimits limits;
  limits.max_bytes = 100;
  limits.max_entries = 4;
  limits.max_string_bytes = 5;
  limits.max_depth = 2;
  struct Case {
    Variant value;
    bool fits;
  };
  const Case cases[] = {
      {ByteArray(98), true},
      {ByteArray(99), false},
      {"12345", true},
      {"123456", false},
      {Array{1, 2, 3, 4}, true},
      {Array{1, 2, 3, 4, 5}, false},
      {Int32Array(5), false},
      {Array{Array{}}, true},
      {Array{Array{Array{}}}, false},
      {Dictionary{{"123456", 1}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.debug_text());
    ByteArray out;
    EXPECT_EQ(encode_variant(c.value, out, limits), c.fits);
  }
}

ByteArray nested_arrays(int depth) {
  ByteArray bytes;
  for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {9, 1});
  bytes.push_back(0);
  return bytes;
}

TEST(VariantCodec, RejectsMalformedInputWhole) {
  struct Case {
    const char* what;
    ByteArray bytes;
    DecodeError error;
  };
  const Case cases[] = {
      {"empty", {}, DecodeError::TRUNCATED},
      {"unknown tag", {11}, DecodeError::BAD_TAG},
      {"tag 255", {255}, DecodeError::BAD_TAG},
      {"int cut short", {3, 0x80}, DecodeError::TRUNCATED},
      {"varint past 64 bits",
       {3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02},
       DecodeError::BAD_TAG},
      {"varint of 11 bytes",
       {3, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00},
       DecodeError::BAD_TAG},
      {"float cut short", {4, 0, 0, 0}, DecodeError::TRUNCATED},
      {"NaN", {4, 0, 0, 0, 0, 0, 0, 0xF8, 0x7F}, DecodeError::NOT_FINITE},
      {"infinite vector", {6, 0, 0, 0x80, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0}, DecodeError::NOT_FINITE},
      {"string longer than its input", {5, 5, 'a', 'b'}, DecodeError::TRUNCATED},
      {"overlong UTF-8", {5, 2, 0xC0, 0xAF}, DecodeError::BAD_TEXT},
      {"UTF-16 surrogate", {5, 3, 0xED, 0xA0, 0x80}, DecodeError::BAD_TEXT},
      {"lone continuation byte", {5, 1, 0x80}, DecodeError::BAD_TEXT},
      {"past U+10FFFF", {5, 4, 0xF4, 0x90, 0x80, 0x80}, DecodeError::BAD_TEXT},
      {"UTF-8 cut inside a character", {5, 2, 'a', 0xD0}, DecodeError::BAD_TEXT},
      {"byte array longer than its input", {7, 3, 1}, DecodeError::TRUNCATED},
      {"int32 array cut inside an element", {8, 1, 1, 2, 3}, DecodeError::TRUNCATED},
      {"array missing elements", {9, 3, 0, 0}, DecodeError::TRUNCATED},
      {"float key", {10, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}, DecodeError::BAD_KEY},
      {"nil key", {10, 1, 0, 0}, DecodeError::BAD_KEY},
      {"repeated key", {10, 2, 5, 1, 'k', 0, 5, 1, 'k', 0}, DecodeError::BAD_KEY},
      {"key without value", {10, 1, 3, 2}, DecodeError::TRUNCATED},
      {"trailing byte", {0, 0}, DecodeError::TRAILING_BYTES},
      {"bad value deep inside", {9, 1, 10, 1, 5, 1, 'a', 9, 1, 99}, DecodeError::BAD_TAG},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Variant out = "untouched";
    EXPECT_EQ(decode_variant(c.bytes, out), c.error);
    EXPECT_EQ(out, Variant("untouched"));
  }
}

TEST(VariantCodec, RejectsEveryTruncation) {
  Array roster;
  for (int slot = 0; slot < 10; ++slot) roster.emplace_back(roster_entry(slot));
  const ByteArray bytes =
      encode(Dictionary{{"roster", roster}, {"pings", Int32Array(10, 50)}, {"at", Vector3(1.0f)}});
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    Variant out = "untouched";
    ASSERT_NE(decode_variant(std::span(bytes).first(n), out), DecodeError::NONE) << n;
    ASSERT_EQ(out, Variant("untouched"));
  }
}

TEST(VariantCodec, RejectsDeepAndHugeInput) {
  const CodecLimits limits;  // the defaults: 64 KiB, depth 16, 4096 entries, 16 KiB strings
  Variant out;
  EXPECT_EQ(decode_variant(nested_arrays(16), out), DecodeError::NONE);
  EXPECT_EQ(decode_variant(nested_arrays(17), out), DecodeError::TOO_DEEP);
  // Far deeper than the stack would take if the depth were not checked first.
  EXPECT_EQ(decode_variant(nested_arrays(30000), out), DecodeError::TOO_DEEP);
  ByteArray deep_dicts;
  for (int i = 0; i < 17; ++i) deep_dicts.insert(deep_dicts.end(), {10, 1, 3, 0});
  deep_dicts.push_back(0);
  EXPECT_EQ(decode_variant(deep_dicts, out), DecodeError::TOO_DEEP);

  struct Case {
    const char* what;
    ByteArray bytes;
    DecodeError error;
  };
  const Case cases[] = {
      // Counts that would allocate gigabytes if they were believed.
      {"array of 2^40", {9, 0x80, 0x80, 0x80, 0x80, 0x80, 0x20}, DecodeError::TOO_MANY_ENTRIES},
      {"array of 4096 in a few bytes", {9, 0x80, 0x20, 0}, DecodeError::TRUNCATED},
      {"array of 4097", {9, 0x81, 0x20}, DecodeError::TOO_MANY_ENTRIES},
      {"dictionary of 4097", {10, 0x81, 0x20}, DecodeError::TOO_MANY_ENTRIES},
      {"int32 array of 4097", {8, 0x81, 0x20}, DecodeError::TOO_MANY_ENTRIES},
      {"string of 16 KiB + 1", {5, 0x81, 0x80, 0x01}, DecodeError::STRING_TOO_LONG},
      {"byte array of 2^60",
       {7, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x10},
       DecodeError::TOO_LARGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(decode_variant(c.bytes, out, limits), c.error);
  }

  ByteArray too_big(64 * 1024 + 1, 0);
  EXPECT_EQ(decode_variant(too_big, out), DecodeError::TOO_LARGE);
  // A full frame of one byte array is fine.
  ByteArray frame{7, 0xFC, 0xFF, 0x03};
  frame.resize(64 * 1024, 1);
  EXPECT_EQ(decode_variant(frame, out), DecodeError::NONE);
  EXPECT_EQ(out.get_byte_array().size(), 64u * 1024 - 4);
}

}  // namespace
}  // namespace eng
