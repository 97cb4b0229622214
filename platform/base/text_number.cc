#include "platform/base/text_number.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/base/text.h"

namespace base {
namespace {

// The value of the digit `c` in `base` (8, 10 or 16); -1 when it is none.
int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// How many digits in `base` follow from `pos` on.
size_t CountDigits(std::string_view text, size_t pos, int base) {
  size_t end = pos;
  while (end < text.size() && DigitValue(text[end], base) >= 0) ++end;
  return end - pos;
}

bool IsSign(char c) { return c == '+' || c == '-'; }

// "&H" or "&O" and digits, at the start of `text`, which begins with "&".
ScannedNumber ScanRadixNumber(std::string_view text) {
  if (text.size() < 2) return {};
  const char letter = UpperAscii(text[1]);
  const int base = letter == 'H' ? 16 : letter == 'O' ? 8 : 0;
  if (base == 0) return {};
  const size_t digits = CountDigits(text, 2, base);
  if (digits == 0) return {};
  double value = 0;
  for (char c : text.substr(2, digits)) {
    value = value * base + DigitValue(c, base);
  }
  return {value, 2 + digits};
}

// Sign, digits, decimal point and exponent, at the start of `text`.
ScannedNumber ScanDecimalNumber(std::string_view text) {
  size_t pos = 0;
  if (pos < text.size() && IsSign(text[pos])) ++pos;
  size_t digits = CountDigits(text, pos, 10);
  pos += digits;
  if (pos < text.size() && text[pos] == '.') {
    const size_t fraction = CountDigits(text, pos + 1, 10);
    digits += fraction;
    pos += 1 + fraction;
  }
  if (digits == 0) return {};
  const size_t mantissa_end = pos;
  if (pos < text.size() &&
      (UpperAscii(text[pos]) == 'E' || UpperAscii(text[pos]) == 'D')) {
    size_t exponent = pos + 1;
    if (exponent < text.size() && IsSign(text[exponent])) ++exponent;
    const size_t exponent_digits = CountDigits(text, exponent, 10);
    if (exponent_digits > 0) pos = exponent + exponent_digits;
  }
  // strtod reads exactly this prefix once its exponent marker is an "e".
  std::string number(text.substr(0, pos));
  if (pos > mantissa_end) number[mantissa_end] = 'e';
  return {std::strtod(number.c_str(), nullptr), pos};
}

}  // namespace

ScannedNumber ScanNumber(std::string_view text) {
  if (!text.empty() && text[0] == '&') return ScanRadixNumber(text);
  return ScanDecimalNumber(text);
}

double TextToNumber(std::string_view text) {
  return ScanNumber(TrimLeftBlanksView(text)).value;
}

std::optional<int16_t> RoundToInt16(double value) {
  if (std::isnan(value)) return std::nullopt;
  double rounded = std::nearbyint(value);  // the default mode: ties to even
  if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
  return static_cast<int16_t>(rounded);
}

}  // namespace base
