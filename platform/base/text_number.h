// Numbers read from text the way BASIC's VAL reads them.
#ifndef PLATFORM_BASE_TEXT_NUMBER_H_
#define PLATFORM_BASE_TEXT_NUMBER_H_

#include <cstdint>
#include <optional>
#include <string_view>

namespace bbs {

// The value of the longest numeric prefix of `text`, after leading spaces,
// tabs and line feeds: an optional sign, digits with an optional decimal point,
// and an optional exponent (E or D, optional sign, digits); or "&H" followed
// by hexadecimal digits, or "&O" (or "&") followed by octal digits. Text that
// does not begin with a number gives 0. A prefix too large for a double gives
// an infinity.
double TextToNumber(std::string_view text);

// `value` rounded to the nearest integer, ties to the even one, when that lies
// in -32768 to 32767; nothing otherwise (NaN included).
std::optional<int16_t> RoundToInt16(double value);

}  // namespace bbs

#endif  // PLATFORM_BASE_TEXT_NUMBER_H_
