#pragma once
// Text helpers. All text is UTF-8 in std::string; "characters" are Unicode code points.
//
//   eng::sprintf("%02d:%s", 5, "x")          // printf patterns through libfmt: %d %02d %.1f %s %+d
//   utf8_length("Игрок") == 5;  utf8_left("Игрок", 2) == "Иг"
//   to_upper("Волны штурма") == "ВОЛНЫ ШТУРМА"
//   plural_ru(n, "убийство", "убийства", "убийств")
//   decimal_comma(4.44, 1) == "4,4";  minutes_seconds(725) == "12:05"
//   float_to_text(75.0) == "75.0";  quote_text("a\"b") == "\"a\\\"b\""
//
// Invalid UTF-8 never breaks these helpers: a byte that does not start a valid sequence
// counts as one character of its own, and cuts never split a valid sequence.

#include <fmt/printf.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// printf-style formatting (libfmt's sprintf: type-safe, never reads past its arguments).
template <class... Args>
std::string sprintf(std::string_view pattern, const Args&... args) {
  return fmt::sprintf(pattern, args...);
}

// ---------------------------------------------------------------------------------------
// UTF-8

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes the character at text[pos]; stores its byte length in *size (at least 1 when pos
// is inside the text). Invalid or truncated sequences, overlong forms and surrogates decode
// as REPLACEMENT_CHARACTER with size 1.
char32_t utf8_decode_at(std::string_view text, std::size_t pos, std::size_t* size);
std::u32string utf8_decode(std::string_view text);
void utf8_append(std::string& out, char32_t code_point);
std::string utf8_encode(std::u32string_view code_points);
bool utf8_is_valid(std::string_view text);

std::size_t utf8_length(std::string_view text);
// Characters [start, start + count) as bytes of the original text.
std::string utf8_substr(std::string_view text, std::size_t start,
                        std::size_t count = std::string_view::npos);
// The first count characters.
std::string utf8_left(std::string_view text, std::size_t count);

// ---------------------------------------------------------------------------------------
// Cleaning

// Removes blanks and control characters (every byte up to U+0020) at both ends.
std::string trim(std::string_view text);
// Removes control characters (U+0000-U+001F, U+007F, U+0080-U+009F), Unicode format
// characters (zero-width and joiner marks, bidirectional embeddings, overrides and isolates,
// the byte-order mark, the soft hyphen, tags), the line and paragraph separators, and bytes
// of invalid UTF-8. The result is valid UTF-8 with no invisible or line-breaking characters.
std::string strip_control(std::string_view text);
bool is_control_or_format(char32_t code_point);

// ---------------------------------------------------------------------------------------
// Case: Latin (ASCII, Latin-1 Supplement, Latin Extended-A) and Cyrillic, Ё/ё included.
// Other characters, and invalid bytes, are kept as they are.

char32_t to_upper(char32_t code_point);
char32_t to_lower(char32_t code_point);
std::string to_upper(std::string_view text);
std::string to_lower(std::string_view text);
// "ShotgunShell" -> "shotgun_shell", "HTTPServer" -> "http_server" (ASCII letters and digits).
std::string to_snake_case(std::string_view text);

// ---------------------------------------------------------------------------------------
// Numbers and counts

// The Russian plural form of a count: last two digits 11-14 -> many; else last digit 1 ->
// one, 2-4 -> few, other -> many. Negative counts follow their absolute value.
std::string_view plural_ru(std::int64_t n, std::string_view one, std::string_view few,
                           std::string_view many);

// Fixed decimals with a decimal comma: decimal_comma(4.44, 1) == "4,4".
std::string decimal_comma(double value, int decimals);
// Whole seconds as "m:ss", minutes unbounded (725 -> "12:05"); the fraction is dropped and
// negative or non-finite input gives "0:00".
std::string minutes_seconds(double seconds);

// Shortest text that reads back to the same value, with ".0" on whole numbers ("75.0",
// "0.85", "-0.0", "1e+20"); "nan", "inf", "-inf" for the special values. The float overload
// is shortest for the float ("0.1", not "0.10000000149011612").
std::string float_to_text(double value);
std::string float_to_text(float value);

// Strict parsing of a whole text (no blanks, no trailing characters): "12" -> 12,
// "+5" -> 5, "0x1" / "12a" / "" / " 1" -> nothing. parse_float takes decimal and exponent
// forms of finite values only ("nan", "inf" and out-of-range values give nothing).
std::optional<std::int64_t> parse_int(std::string_view text);
std::optional<double> parse_float(std::string_view text);

// ---------------------------------------------------------------------------------------
// Splitting and quoting

std::vector<std::string> split(std::string_view text, std::string_view delimiter,
                               bool allow_empty = true);
std::string join(const std::vector<std::string>& parts, std::string_view delimiter);

// Backslash escapes for a quoted literal: \" \\ \n \r \t, and \uXXXX for every other
// control character (U+0000-U+001F, U+007F), so an escaped text never holds a line break
// or a quote. Other bytes (UTF-8 sequences, even invalid ones) pass unchanged.
std::string escape_text(std::string_view text);
// escape_text in double quotes.
std::string quote_text(std::string_view text);

}  // namespace eng
