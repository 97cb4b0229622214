#include "platform/base/text_number.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace bbs {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

double RadixNumber(std::string_view digits, int base) {
  double value = 0;
  for (char c : digits) {
    int digit = DigitValue(c, base);
    if (digit < 0) break;
    value = value * base + digit;
  }
  return value;
}

}  // namespace

double TextToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n')) {
    ++i;
  }
  text.remove_prefix(i);

  if (!text.empty() && text[0] == '&') {
    if (text.size() > 1 && (text[1] == 'H' || text[1] == 'h')) {
      return RadixNumber(text.substr(2), 16);
    }
    if (text.size() > 1 && (text[1] == 'O' || text[1] == 'o')) {
      return RadixNumber(text.substr(2), 8);
    }
    return RadixNumber(text.substr(1), 8);
  }

  std::string number;
  size_t pos = 0;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    number += text[pos++];
  }
  size_t digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    number += text[pos++];
    ++digits;
  }
  if (pos < text.size() && text[pos] == '.') {
    number += text[pos++];
    while (pos < text.size() && IsDigit(text[pos])) {
      number += text[pos++];
      ++digits;
    }
  }
  if (digits == 0) return 0;
  if (pos < text.size() && (text[pos] == 'E' || text[pos] == 'e' ||
                            text[pos] == 'D' || text[pos] == 'd')) {
    size_t exp = pos + 1;
    std::string exponent = "e";
    if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) {
      exponent += text[exp++];
    }
    size_t exp_digits = 0;
    while (exp < text.size() && IsDigit(text[exp])) {
      exponent += text[exp++];
      ++exp_digits;
    }
    if (exp_digits > 0) number += exponent;
  }
  return std::strtod(number.c_str(), nullptr);
}

std::optional<int16_t> RoundToInt16(double value) {
  if (std::isnan(value)) return std::nullopt;
  double rounded = std::nearbyint(value);  // the default mode: ties to even
  if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
  return static_cast<int16_t>(rounded);
}

}  // namespace bbs
