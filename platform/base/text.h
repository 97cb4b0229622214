// Text helpers for CP437 strings of 8-bit characters. They know nothing of the
// BBS or of DOS, so every layer may use them.
#ifndef PLATFORM_BASE_TEXT_H_
#define PLATFORM_BASE_TEXT_H_

#include <string>
#include <string_view>

namespace base {

// `text` without the space characters (32 only; tabs stay) at both ends.
std::string_view TrimView(std::string_view text);
std::string Trim(std::string_view text);

// `text` without its leading spaces (32 only).
std::string_view TrimLeftView(std::string_view text);

// `text` without its trailing spaces (32 only).
std::string_view TrimRightView(std::string_view text);

// Whether `c` is one of the blanks that BASIC's VAL and INPUT skip: space,
// tab or line feed.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// `text` without its leading blanks (see IsBlank).
std::string_view TrimLeftBlanksView(std::string_view text);

// `text` without the blanks (see IsBlank) at both ends.
std::string_view TrimBlanksView(std::string_view text);

// Whether `c` is a letter a to z or A to Z.
constexpr bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `c` is a digit 0 to 9.
constexpr bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// `c` upper-cased when it is a letter a to z; every other byte unchanged.
constexpr char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// `text` with the letters a to z upper-cased; every other byte unchanged.
std::string UpperCase(std::string_view text);

// Whether `a` and `b` are equal once the letters a to z are upper-cased.
bool EqualsUpperCased(std::string_view a, std::string_view b);

// A number in decimal with a leading space when it is zero or more and a minus
// sign when it is below zero, no trailing space: " 5", "-3".
std::string NumberToText(long number);

// `text` cut to `width` characters or padded on the right with spaces to it.
std::string FitToWidth(std::string_view text, size_t width);

// `text` cut to `width` characters or padded on the left with spaces to it.
std::string RightAligned(std::string_view text, size_t width);

}  // namespace base

#endif  // PLATFORM_BASE_TEXT_H_
