#pragma once
// Binary form of the Variant values that cross the network.
//
//   ByteArray bytes;
//   if (!encode_variant(Dictionary{{"slot", 3}}, bytes)) ...   // a type the wire does not carry
//   Variant v;
//   if (decode_variant(bytes, v) != DecodeError::NONE) ...    // v untouched on any error
//
// Carried: nil, bool, int (64-bit), float (64-bit), string (UTF-8), Vector3 (3 x 32-bit),
// byte array, int32 array, Array, Dictionary (int and string keys, in order). Not carried:
// Vector2, Color, float32 arrays, objects.
//
// Everything read is untrusted: the decoder holds to hard limits, takes a value whole or
// not at all, and never reads past its input.
//
// Layout (little-endian): one tag byte, then
//   nil, false, true: nothing;   int: zigzag LEB128;   float: 8 bytes IEEE 754;
//   string, byte array: LEB128 length, bytes;   Vector3: 3 x 4 bytes IEEE 754;
//   int32 array: LEB128 count, 4 bytes each;   array: LEB128 count, values;
//   dictionary: LEB128 count, then key (an int or string value) and value per entry.

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/core/variant.h"

namespace eng {

struct CodecLimits {
  std::size_t max_bytes = 64 * 1024;  // the whole encoded value
  int max_depth = 16;                 // arrays and dictionaries inside one another
  std::size_t max_entries = 4096;     // elements of one array, dictionary or int32 array
  std::size_t max_string_bytes = 16 * 1024;
};

enum class DecodeError : std::uint8_t {
  NONE,
  TRUNCATED,         // the input ends inside a value
  TOO_LARGE,         // more than max_bytes
  TOO_DEEP,          // containers nested beyond max_depth
  TOO_MANY_ENTRIES,  // a container beyond max_entries
  STRING_TOO_LONG,   // a string beyond max_string_bytes
  BAD_TAG,           // an unknown type tag, or an integer that overflows
  BAD_TEXT,          // a string that is not valid UTF-8
  BAD_KEY,           // a dictionary key that is not an int or a string, or a repeated key
  NOT_FINITE,        // NaN or infinity in a float or vector
  TRAILING_BYTES,    // bytes left after the value
};

// Appends the encoding of `value` to `out`. Returns false and leaves `out` as it was for
// a value the wire does not carry (a type above, NaN or infinity) or that breaks `limits`.
bool encode_variant(const Variant& value, ByteArray& out, const CodecLimits& limits = {});

// Reads exactly one value filling all of `bytes`. On an error `out` is untouched.
DecodeError decode_variant(std::span<const std::uint8_t> bytes, Variant& out,
                           const CodecLimits& limits = {});

const char* decode_error_name(DecodeError error);

}  // namespace eng
