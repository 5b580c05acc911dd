#pragma once
// Floating-point std::to_chars (shortest form) and std::from_chars (general format), also
// where the standard library lacks them: libc++ before 17, which the browser build uses,
// gets a stand-in on printf and strtod that gives the same texts and values.

#include <charconv>

namespace eng {

std::to_chars_result float_to_chars(char* first, char* last, double value);
std::to_chars_result float_to_chars(char* first, char* last, float value);
std::from_chars_result float_from_chars(const char* first, const char* last, double& value);

// The stand-ins themselves, built everywhere so that the tests hold them to the standard.
namespace portable {
std::to_chars_result float_to_chars(char* first, char* last, double value);
std::to_chars_result float_to_chars(char* first, char* last, float value);
std::from_chars_result float_from_chars(const char* first, const char* last, double& value);
}  // namespace portable

}  // namespace eng
