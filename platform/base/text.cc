/*
 * Trims, upper-cases, compares and pads text byte by byte, without the locale. The functions that
 * return a view give a part of the caller's text, valid only as long as its bytes are; those that
 * return a string give a copy.
 */
#include "platform/base/text.h"

namespace base {

std::string_view TrimView(std::string_view text) {
  return TrimRightView(TrimLeftView(text));
}

std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string_view TrimLeftView(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  // With nothing but spaces, `first` is npos, and substr would throw for a start past the end.
  return first == std::string_view::npos ? std::string_view()
                                         : text.substr(first);
}

std::string_view TrimRightView(std::string_view text) {
  size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view()
                                        : text.substr(0, last + 1);
}

std::string_view TrimLeftBlanksView(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view TrimBlanksView(std::string_view text) {
  text = TrimLeftBlanksView(text);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

bool EqualsUpperCased(std::string_view a, std::string_view b) {
  // Upper-casing keeps the length, so unequal sizes settle it, and the loop may index both texts
  // with `i`.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

std::string NumberToText(long number) {
  // to_string writes the minus sign itself.
  return (number < 0 ? "" : " ") + std::to_string(number);
}

std::string FitToWidth(std::string_view text, size_t width) {
  std::string fitted(text.substr(0, width));
  fitted.resize(width, ' ');
  return fitted;
}

std::string RightAligned(std::string_view text, size_t width) {
  // Returning here also keeps the unsigned subtraction below from wrapping round.
  if (text.size() >= width) return std::string(text.substr(0, width));
  return std::string(width - text.size(), ' ') + std::string(text);
}

}  // namespace base
