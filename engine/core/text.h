#pragma once
// Text helpers. All text is UTF-8 in std::string.
//
//   eng::sprintf("%02d:%s", 5, "x")    // printf patterns through libfmt: %d %02d %.1f %s %+d
//   float_to_text(75.0)  == "75.0"     // shortest round-trip, whole numbers keep ".0"
//   quote_text("a\"b")   == "\"a\\\"b\""  // quoted with escapes; see escape_text

#include <fmt/printf.h>

#include <string>
#include <string_view>

namespace eng {

// printf-style formatting (libfmt's sprintf: type-safe, never reads past its arguments).
template <class... Args>
std::string sprintf(std::string_view pattern, const Args&... args) {
  return fmt::sprintf(pattern, args...);
}

// Shortest text that reads back to the same value, with ".0" on whole numbers ("75.0",
// "0.85", "-0.0", "1e+20"); "nan", "inf", "-inf" for the special values. The float overload
// is shortest for the float ("0.1", not "0.10000000149011612").
std::string float_to_text(double value);
std::string float_to_text(float value);

// Backslash escapes for a quoted literal: \" \\ \n \r \t, and \uXXXX for every other
// control character (U+0000-U+001F, U+007F), so an escaped text never holds a line break
// or a quote. Other bytes (UTF-8 sequences, even invalid ones) pass unchanged.
std::string escape_text(std::string_view text);
// escape_text in double quotes.
std::string quote_text(std::string_view text);

}  // namespace eng
