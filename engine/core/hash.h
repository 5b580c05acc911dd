#pragma once
// Fixed text hash: 64-bit FNV-1a over the UTF-8 bytes. The same on every build, platform and
// run (unlike std::hash), so it can seed generators and pick catalogue entries on every
// client alike: fnv1a_64("ak_shot"). Take it unsigned; never abs() of a signed cast.

#include <cstdint>
#include <string_view>

namespace eng {

inline constexpr std::uint64_t FNV1A_64_OFFSET = 14695981039346656037ull;
inline constexpr std::uint64_t FNV1A_64_PRIME = 1099511628211ull;

constexpr std::uint64_t fnv1a_64(std::string_view text, std::uint64_t hash = FNV1A_64_OFFSET) {
  for (const char c : text) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= FNV1A_64_PRIME;
  }
  return hash;
}

}  // namespace eng
