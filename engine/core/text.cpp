/*
 * Text helpers that work on UTF-8 bytes without a locale. Most character-level functions go
 * through for_each_char, which steps over the text with utf8_decode_at and reports for each piece
 * its code point, its bytes and whether they were valid; each caller then decides what becomes of
 * bad bytes. Case mapping adds range tables on top of that. The number, splitting and quoting
 * helpers work on bytes directly, which suits UTF-8 because bytes of multi-byte characters are
 * never in the ASCII range.
 */
#include "engine/core/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "engine/core/float_chars.h"

namespace eng {

// ---------------------------------------------------------------------------------------
// UTF-8

char32_t utf8_decode_at(std::string_view text, std::size_t pos, std::size_t* size) {
  *size = pos < text.size() ? 1 : 0;
  // Size is 0 here and nowhere else. Every failure further down leaves it at 1, so a caller that
  // adds size to pos always moves on and retries from the next byte.
  if (pos >= text.size()) return REPLACEMENT_CHARACTER;
  const auto b0 = static_cast<unsigned char>(text[pos]);
  if (b0 < 0x80) return b0;
  std::size_t len;
  char32_t cp;
  char32_t min;
  // The lead byte gives the length and the top bits; min is the smallest code point that needs
  // that length. For E2 82 AC, cp goes 0x2, then 0x82, then 0x20AC.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return REPLACEMENT_CHARACTER;  // continuation byte, C0/C1 overlong lead, or past U+10FFFF
  }
  // A sequence cut off by the end of the text is reported one byte at a time.
  if (pos + len > text.size()) return REPLACEMENT_CHARACTER;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(text[pos + i]);
    if ((b & 0xC0) != 0x80) return REPLACEMENT_CHARACTER;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Catches what the lead byte alone cannot: E0 80 80 is an overlong 0, ED A0 80 is the surrogate
  // 0xD800, and F4 90 80 80 is 0x110000.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return REPLACEMENT_CHARACTER;
  *size = len;
  return cp;
}

namespace {

// Calls fn(code_point, bytes, valid) for each character.
template <class Fn>
void for_each_char(std::string_view text, Fn&& fn) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t size;
    const char32_t cp = utf8_decode_at(text, pos, &size);
    // U+FFFD written properly in the text takes three bytes, so a replacement character of size 1
    // can only mean a decoding failure.
    const bool valid = !(cp == REPLACEMENT_CHARACTER && size == 1 &&
                         static_cast<unsigned char>(text[pos]) >= 0x80);
    fn(cp, text.substr(pos, size), valid);
    pos += size;
  }
}

}  // namespace

std::u32string utf8_decode(std::string_view text) {
  std::u32string out;
  // Each character takes at least one byte, so the byte count is an upper bound.
  out.reserve(text.size());
  for_each_char(text, [&](char32_t cp, std::string_view, bool) { out += cp; });
  return out;
}

void utf8_append(std::string& out, char32_t cp) {
  // Surrogates and values past the last code point are replaced, so what is appended is valid
  // UTF-8 whatever the caller passes.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT_CHARACTER;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string utf8_encode(std::u32string_view code_points) {
  std::string out;
  out.reserve(code_points.size());
  for (const char32_t cp : code_points) utf8_append(out, cp);
  return out;
}

bool utf8_is_valid(std::string_view text) {
  bool ok = true;
  for_each_char(text, [&](char32_t, std::string_view, bool valid) { ok = ok && valid; });
  return ok;
}

// Counts code points, not visible characters: a letter with a combining mark counts as two, and
// each invalid byte as one.
std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  for_each_char(text, [&](char32_t, std::string_view, bool) { ++n; });
  return n;
}

std::string utf8_substr(std::string_view text, std::size_t start, std::size_t count) {
  std::string out;
  std::size_t index = 0;
  for_each_char(text, [&](char32_t, std::string_view bytes, bool) {
    // Written as a subtraction because start + count could wrap round when count is the largest
    // size_t; the first test keeps index - start from going below zero. The original bytes are
    // copied, invalid ones included.
    if (index >= start && index - start < count) out.append(bytes);
    ++index;
  });
  return out;
}

std::string utf8_left(std::string_view text, std::size_t count) {
  return utf8_substr(text, 0, count);
}

// ---------------------------------------------------------------------------------------
// Cleaning

std::string trim(std::string_view text) {
  // Control bytes count as blanks along with the space. The unsigned casts matter: where char is
  // signed, bytes of non-ASCII letters would be negative and would be trimmed as well.
  std::size_t begin = 0, end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
  return std::string(text.substr(begin, end - begin));
}

// Includes newline and tab, and also invisible characters such as zero-width joiners, direction
// marks, the byte order mark and tag characters.
bool is_control_or_format(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x00AD || cp == 0x061C || cp == 0x180E ||
         (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E) ||
         (cp >= 0x2060 && cp <= 0x2064) || (cp >= 0x2066 && cp <= 0x206F) || cp == 0xFEFF ||
         (cp >= 0xFFF9 && cp <= 0xFFFB) || cp == 0xE0001 || (cp >= 0xE0020 && cp <= 0xE007F);
}

std::string strip_control(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_char(text, [&](char32_t cp, std::string_view bytes, bool valid) {
    // Invalid bytes are dropped too, so the result is valid UTF-8. Removing U+200D splits joined
    // emoji into their parts.
    if (valid && !is_control_or_format(cp)) out.append(bytes);
  });
  return out;
}

// ---------------------------------------------------------------------------------------
// Case

namespace {

// Ranges where upper and lower case alternate; first is the first upper-case letter.
struct AlternatingRange {
  // Both ends are inclusive. first must be an upper-case letter, because the case is read from
  // whether cp - first is even or odd.
  char32_t first, last;
};
// The ranges are split where the pattern breaks: upper case is even from 0x0100 but odd from
// 0x0139. Letters left in the gaps, such as U+0130, U+0131 and U+0178, are handled one by one in
// the mappings below.
constexpr AlternatingRange kAlternating[] = {
    {0x0100, 0x012F}, {0x0132, 0x0137}, {0x0139, 0x0148}, {0x014A, 0x0177}, {0x0179, 0x017E},
    {0x0460, 0x0481}, {0x048A, 0x04BF}, {0x04C1, 0x04CE}, {0x04D0, 0x052F},
};

// For an alternating range: is cp the upper (true) or lower (false) member of its pair?
const AlternatingRange* alternating(char32_t cp) {
  // Gives back the range that holds cp, or null when there is none; the caller works out the case
  // from it.
  for (const AlternatingRange& r : kAlternating) {
    if (cp >= r.first && cp <= r.last) return &r;
  }
  return nullptr;
}

}  // namespace

char32_t to_upper(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 32;
  if (cp < 0x80) return cp;
  // 0xF7 is the division sign, which would otherwise turn into the multiplication sign 0xD7. The
  // sharp s, 0xDF, lies below the range and stays as it is.
  if (cp >= 0x00E0 && cp <= 0x00FE && cp != 0x00F7) return cp - 32;
  if (cp == 0x00FF) return 0x0178;
  // One way only: to_lower('I') gives 'i', so changing case and back does not restore this letter
  // or the next one.
  if (cp == 0x0131) return 'I';
  if (cp == 0x017F) return 'S';
  if (cp >= 0x0430 && cp <= 0x044F) return cp - 32;
  if (cp >= 0x0450 && cp <= 0x045F) return cp - 80;  // ѐ-џ, ё included
  if (cp == 0x04CF) return 0x04C0;
  if (const AlternatingRange* r = alternating(cp)) {
    // An odd offset is a lower-case letter whose partner sits just before it: U+013A is 1 past
    // U+0139 and maps to it.
    return ((cp - r->first) % 2 == 1) ? cp - 1 : cp;
  }
  return cp;
}

char32_t to_lower(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp < 0x80) return cp;
  if (cp >= 0x00C0 && cp <= 0x00DE && cp != 0x00D7) return cp + 32;
  if (cp == 0x0178) return 0x00FF;
  if (cp == 0x0130) return 'i';
  if (cp >= 0x0410 && cp <= 0x042F) return cp + 32;
  if (cp >= 0x0400 && cp <= 0x040F) return cp + 80;  // Ѐ-Џ, Ё included
  if (cp == 0x04C0) return 0x04CF;
  if (const AlternatingRange* r = alternating(cp)) {
    // The mirror of to_upper: an even offset is an upper-case letter, and its partner is the next
    // code point.
    return ((cp - r->first) % 2 == 0) ? cp + 1 : cp;
  }
  return cp;
}

namespace {

template <class Map>
std::string map_case(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  // Re-encodes each mapped character, so the byte length may change: U+0131 takes two bytes and
  // its upper case 'I' takes one. Invalid bytes are copied as they stand and not turned into
  // U+FFFD.
  for_each_char(text, [&](char32_t cp, std::string_view bytes, bool valid) {
    if (valid) {
      utf8_append(out, map(cp));
    } else {
      out.append(bytes);
    }
  });
  return out;
}

bool is_ascii_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_ascii_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::string to_upper(std::string_view text) {
  // to_upper is overloaded, so its bare name could not be deduced as the Map argument; the lambda
  // selects the code point version.
  return map_case(text, [](char32_t cp) { return to_upper(cp); });
}

std::string to_lower(std::string_view text) {
  return map_case(text, [](char32_t cp) { return to_lower(cp); });
}

std::string to_snake_case(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 4);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (is_ascii_upper(c) && i > 0) {
      const char prev = text[i - 1];
      // "HTTPServer2Go" becomes "http_server2_go": the S follows a capital but precedes a small
      // letter, so it opens a word, and the G follows a digit. Non-ASCII bytes pass through
      // unchanged.
      const bool next_lower = i + 1 < text.size() && text[i + 1] >= 'a' && text[i + 1] <= 'z';
      // A word starts after a lower-case letter or digit, or where an acronym meets a word.
      if (is_ascii_lower_or_digit(prev) || (is_ascii_upper(prev) && next_lower)) out += '_';
    }
    out += is_ascii_upper(c) ? static_cast<char>(c + 32) : c;
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Numbers and counts

std::string_view plural_ru(std::int64_t n, std::string_view one, std::string_view few,
                           std::string_view many) {
  // The last two digits, taken without forming -n (which overflows for the minimum).
  const std::int64_t last_two = n < 0 ? -(n % 100) : n % 100;
  // Has to come before the last-digit tests, since 11 ends in 1 and 12 to 14 end in 2 to 4. So 21
  // takes one, 22 few, 25 many and 111 many; -21 is treated as 21.
  if (last_two >= 11 && last_two <= 14) return many;
  const std::int64_t last = last_two % 10;
  if (last == 1) return one;
  if (last >= 2 && last <= 4) return few;
  return many;
}

std::string decimal_comma(double value, int decimals) {
  std::string out = fmt::sprintf("%.*f", decimals, value);
  for (char& c : out) {
    if (c == '.') c = ',';
  }
  return out;
}

std::string minutes_seconds(double seconds) {
  // Capped far above any match length so the conversion to an integer stays defined.
  const double whole =
      std::isfinite(seconds) && seconds > 0.0 ? std::floor(std::min(seconds, 1e15)) : 0.0;
  // Part seconds are dropped, so 125.9 gives "2:05". Negative, NaN and infinite inputs give
  // "0:00". Minutes are not split into hours: 3600 gives "60:00".
  const auto total = static_cast<std::int64_t>(whole);
  return fmt::sprintf("%d:%02d", total / 60, total % 60);
}

namespace {

template <class T>
std::string shortest_float(T value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  char buf[64];
  const auto result = float_to_chars(buf, buf + sizeof buf, value);
  std::string out(buf, result.ptr);
  // Keeps a whole number recognisable as a float: "75" becomes "75.0". Text that already has a
  // point or an exponent is left alone.
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace

std::string float_to_text(double value) { return shortest_float(value); }
// A separate overload, because widening a float to double first would bring out digits that the
// float never held.
std::string float_to_text(float value) { return shortest_float(value); }

namespace {

// Drops one leading '+'; false when what is left cannot start a number (another sign,
// a blank, a letter such as the "inf" and "nan" that from_chars would take).
bool strip_plus(std::string_view& text) {
  // digits looks past the sign, while text keeps its '-' for the parser. The '+' is removed
  // because from_chars does not accept one. "+-5" fails since a sign is left after the plus.
  std::string_view digits = text;
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    digits = text;
  } else if (!text.empty() && text[0] == '-') {
    digits.remove_prefix(1);
  }
  return !digits.empty() && ((digits[0] >= '0' && digits[0] <= '9') || digits[0] == '.');
}

template <class T>
std::optional<T> parse_whole(std::string_view text) {
  if (!strip_plus(text)) return std::nullopt;
  T value{};
  // The lambda lets each type use its own parser, whose result types may differ, and still bind
  // ptr and ec once.
  const auto [ptr, ec] = [&] {
    if constexpr (std::is_floating_point_v<T>) {
      return float_from_chars(text.data(), text.data() + text.size(), value);
    } else {
      return std::from_chars(text.data(), text.data() + text.size(), value);
    }
  }();
  // The number must fill the whole text: "12abc" stops early and is refused, as is a value out of
  // range for T.
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int64_t> parse_int(std::string_view text) {
  return parse_whole<std::int64_t>(text);
}

std::optional<double> parse_float(std::string_view text) { return parse_whole<double>(text); }

// ---------------------------------------------------------------------------------------
// Splitting and quoting

std::vector<std::string> split(std::string_view text, std::string_view delimiter,
                               bool allow_empty) {
  std::vector<std::string> parts;
  // Searching for an empty delimiter would match at pos without ever advancing, so the loop below
  // would not end.
  if (delimiter.empty()) {
    if (allow_empty || !text.empty()) parts.emplace_back(text);
    return parts;
  }
  std::size_t pos = 0;
  while (true) {
    const std::size_t next = text.find(delimiter, pos);
    const std::string_view part =
        text.substr(pos, next == std::string_view::npos ? std::string_view::npos : next - pos);
    // "a,,b" gives "a", "", "b", or just "a" and "b" without allow_empty. Empty text gives one
    // empty part or none.
    if (allow_empty || !part.empty()) parts.emplace_back(part);
    if (next == std::string_view::npos) break;
    // After a delimiter at the very end pos equals text.size(), which substr accepts, and one last
    // empty part follows.
    pos = next + delimiter.size();
  }
  return parts;
}

std::string join(const std::vector<std::string>& parts, std::string_view delimiter) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // The delimiter goes between parts only, so joining the result of a split that kept its empty
    // parts, with the same non-empty delimiter, restores the text.
    if (i) out.append(delimiter);
    out += parts[i];
  }
  return out;
}

std::string escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          static constexpr char kHex[] = "0123456789ABCDEF";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string quote_text(std::string_view text) {
  // Escaping comes first so that the two outer quotes stay bare: a"b becomes "a\"b".
  std::string out = escape_text(text);
  out.insert(out.begin(), '"');
  out += '"';
  return out;
}

}  // namespace eng
