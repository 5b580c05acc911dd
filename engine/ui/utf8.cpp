/*
 * Adapts the core text helpers to code point positions, so that cuts fall between code points.
 */
#include "engine/ui/utf8.h"

#include "engine/core/text.h"

namespace eng::utf8 {

char32_t next(std::string_view text, size_t& i) {
  size_t size = 0;
  const char32_t cp = utf8_decode_at(text, i, &size);
  i += size;
  return cp;
}

size_t length(std::string_view text) { return utf8_length(text); }

// Walks from the start, so cost grows with index; for "aйb", index 2 gives byte 3.
size_t offset_of(std::string_view text, size_t index) {
  size_t i = 0;
  for (size_t n = 0; n < index && i < text.size(); ++n) next(text, i);
  return i;
}

std::string_view prefix(std::string_view text, size_t n) {
  return text.substr(0, offset_of(text, n));
}

void append(std::string& out, char32_t cp) { utf8_append(out, cp); }

}  // namespace eng::utf8
