#pragma once
// UTF-8 stepping for text layout and editing, over the core text helpers: decode, count and
// cut by code points.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace eng::utf8 {

// Decodes the code point at text[i] and advances i. Malformed bytes decode as U+FFFD,
// one byte at a time, so broken input never stalls or reads past the end.
char32_t next(std::string_view text, size_t& i);

// Number of code points.
size_t length(std::string_view text);

// Byte offset of the code point with the given index (text.size() past the end).
size_t offset_of(std::string_view text, size_t index);

// The first n code points.
std::string_view prefix(std::string_view text, size_t n);

void append(std::string& out, char32_t cp);

}  // namespace eng::utf8
