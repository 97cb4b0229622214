// Numbers read from text the way BASIC's VAL reads them.
//
// The notation: an optional sign, digits with an optional decimal point (at
// least one digit, before or after it), and an optional exponent (E or D in
// either case, an optional sign, at least one digit); or "&H" (or "&h")
// followed by hexadecimal digits; or "&O" (or "&o") followed by octal digits.
// An "&" that is not followed by one of these letters and at least one digit
// begins no number. The "&H" and "&O" forms have no sign and give the value as
// written, so "&HFFFF" is 65535.
#ifndef PLATFORM_BASE_TEXT_NUMBER_H_
#define PLATFORM_BASE_TEXT_NUMBER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace base {

struct ScannedNumber {
  double value = 0;   // an infinity when too large for a double
  size_t length = 0;  // the bytes that the number takes; 0 when none
};

// The longest number in the notation above at the very start of `text`
// (nothing is skipped), and the bytes it takes. Text that does not begin with
// a number gives the value 0 and the length 0. An exponent marker without
// digits is not part of the number: "3E+" gives 3 and the length 1.
ScannedNumber ScanNumber(std::string_view text);

// The value of the number that `text` begins with after its leading blanks
// (space, tab, line feed); what follows it is ignored. Text that does not
// begin with a number gives 0.
double TextToNumber(std::string_view text);

// `value` rounded to the nearest integer, ties to the even one, when that lies
// in -32768 to 32767; nothing otherwise (NaN included).
std::optional<int16_t> RoundToInt16(double value);

}  // namespace base

#endif  // PLATFORM_BASE_TEXT_NUMBER_H_
