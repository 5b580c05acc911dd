#include "engine/core/float_chars.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace eng {

#if defined(__cpp_lib_to_chars)
std::to_chars_result float_to_chars(char* first, char* last, double value) {
  return std::to_chars(first, last, value);
}
std::to_chars_result float_to_chars(char* first, char* last, float value) {
  return std::to_chars(first, last, value);
}
std::from_chars_result float_from_chars(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}
#else
std::to_chars_result float_to_chars(char* first, char* last, double value) {
  return portable::float_to_chars(first, last, value);
}
std::to_chars_result float_to_chars(char* first, char* last, float value) {
  return portable::float_to_chars(first, last, value);
}
std::from_chars_result float_from_chars(const char* first, const char* last, double& value) {
  return portable::float_from_chars(first, last, value);
}
#endif

namespace {

// The shortest form: the fewest significant digits that read back as the same value, written
// plainly or with an exponent, whichever is shorter (plainly on a tie), as to_chars does.
template <class T>
std::to_chars_result shortest(char* first, char* last, T value) {
  // NaN compares unequal even to itself, so the digit search below could not settle on it, and
  // neither kind has digits to lay out.
  if (std::isnan(value) || std::isinf(value)) {
    const char* text =
        std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : (value < 0 ? "-inf" : "inf");
    const std::size_t n = std::strlen(text);
    if (static_cast<std::size_t>(last - first) < n) return {last, std::errc::value_too_large};
    std::memcpy(first, text, n);
    return {first + n, std::errc()};
  }
  char sci[64];
  // Nine significant digits identify any float and 17 any double, so the last pass leaves a text
  // that reads back even if no shorter one did.
  const int max_digits = sizeof(T) == sizeof(float) ? 9 : 17;
  for (int digits = 1; digits <= max_digits; ++digits) {
    std::snprintf(sci, sizeof sci, "%.*e", digits - 1, static_cast<double>(value));
    // A float is read back as a float: 0.1f is settled with one digit, but compared as a double it
    // would need many more.
    const bool same = sizeof(T) == sizeof(float) ? std::strtof(sci, nullptr) == value
                                                 : std::strtod(sci, nullptr) == value;
    if (same) break;
  }
  // sci is [-]d[.ddd]e(+|-)xx: lay the same digits out plainly too.
  const std::string text = sci;
  const std::size_t e = text.find('e');
  const bool negative = text[0] == '-';
  std::string mantissa = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
  mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
  const int exponent = std::atoi(text.c_str() + e + 1);
  std::string plain = negative ? "-" : "";
  const int count = static_cast<int>(mantissa.size());
  // 1500 gives the digits 15 and exponent 3, and 2 <= 4 makes it whole. The digits found can be
  // fewer than the number has, so printf writes them all from the value, sign included.
  if (exponent >= 0 && count <= exponent + 1) {
    // A whole number is written with all its digits, exactly.
    char whole[400];
    // The largest double has 309 digits, so 400 characters hold it with its sign and terminator.
    std::snprintf(whole, sizeof whole, "%.0f", static_cast<double>(value));
    plain = whole;
  } else if (exponent >= 0) {
    // 1234.5 has the digits 12345 and exponent 3: four digits go before the point, the rest after
    // it.
    plain += mantissa.substr(0, static_cast<std::size_t>(exponent + 1));
    plain += '.';
    plain += mantissa.substr(static_cast<std::size_t>(exponent + 1));
  } else {
    plain += "0.";
    // 0.001 has exponent -3, so two zeros come before the 1.
    plain.append(static_cast<std::size_t>(-exponent - 1), '0');
    plain += mantissa;
  }
  // 0.001 ties with 1e-03 at five characters and stays plain; 0.0001 is longer than 1e-04 and
  // loses.
  const std::string& out = plain.size() <= text.size() ? plain : text;
  // The length is checked before copying, so a buffer that is too small is left untouched. No
  // terminating null is written.
  if (static_cast<std::size_t>(last - first) < out.size())
    return {last, std::errc::value_too_large};
  std::memcpy(first, out.data(), out.size());
  return {first + out.size(), std::errc()};
}

}  // namespace

namespace portable {

std::to_chars_result float_to_chars(char* first, char* last, double value) {
  return shortest(first, last, value);
}
std::to_chars_result float_to_chars(char* first, char* last, float value) {
  return shortest(first, last, value);
}

std::from_chars_result float_from_chars(const char* first, const char* last, double& value) {
  // The longest prefix of the general format: [-]digits[.digits][(e|E)[+|-]digits], at
  // least one digit in the mantissa; an exponent without digits is not part of it.
  const char* p = first;
  if (p != last && *p == '-') ++p;
  const auto starts = [&](std::string_view word) {
    if (static_cast<std::size_t>(last - p) < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(p[i])) != word[i]) return false;
    return true;
  };
  const bool minus = p != first;
  if (starts("inf")) {
    value = minus ? -HUGE_VAL : HUGE_VAL;
    // The longer word decides how much is consumed: "infinite" yields infinity but takes three
    // characters.
    return {p + (starts("infinity") ? 8 : 3), std::errc()};
  }
  if (starts("nan")) {
    value = minus ? -std::nan("") : std::nan("");
    const char* end = p + 3;
    if (end != last && *end == '(') {  // nan(n-char-sequence)
      const char* q = end + 1;
      while (q != last && (std::isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
      if (q != last && *q == ')') end = q + 1;
    }
    return {end, std::errc()};
  }
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const char* digits_at = p;
  while (p != last && is_digit(*p)) ++p;
  bool any = p != digits_at;
  if (p != last && *p == '.') {
    const char* fraction = ++p;
    while (p != last && is_digit(*p)) ++p;
    any = any || p != fraction;
  }
  // Both "5." and ".5" pass, but a lone point or a leading plus fails here with value unchanged.
  if (!any) return {first, std::errc::invalid_argument};
  if (p != last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q != last && (*q == '+' || *q == '-')) ++q;
    const char* exponent = q;
    while (q != last && is_digit(*q)) ++q;
    if (q != exponent) p = q;
  }
  // strtod needs a terminated string and would itself accept more, such as hexadecimal. The copy
  // holds it to the prefix found above, so "0x10" reads as 0 and stops at the x.
  const std::string text(first, p);
  errno = 0;
  const double parsed = std::strtod(text.c_str(), nullptr);
  // ERANGE may also be set for a tiny result that is not zero, and that value is kept. Otherwise
  // value stays unchanged, though the returned pointer is past the number.
  if (errno == ERANGE && (std::isinf(parsed) || parsed == 0.0))
    return {p, std::errc::result_out_of_range};
  value = parsed;
  return {p, std::errc()};
}

}  // namespace portable

}  // namespace eng
