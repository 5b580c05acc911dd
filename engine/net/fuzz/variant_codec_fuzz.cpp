// libFuzzer target: arbitrary bytes into the Variant decoder. It must never crash, and
// whatever it accepts must encode again and read back equal.

#include <cstddef>
#include <cstdint>

#include "engine/net/variant_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const eng::CodecLimits limits;
  eng::Variant value;
  if (eng::decode_variant({data, size}, value, limits) != eng::DecodeError::NONE) return 0;
  eng::ByteArray again;
  if (!eng::encode_variant(value, again, limits)) __builtin_trap();
  eng::Variant back;
  if (eng::decode_variant(again, back, limits) != eng::DecodeError::NONE) __builtin_trap();
  if (!(back == value)) __builtin_trap();
  return 0;
}
