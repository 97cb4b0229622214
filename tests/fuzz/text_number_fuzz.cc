// Text to number on arbitrary bytes, the rounding to a 16-bit integer, and the
// round trip of every 16-bit integer through number to text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/text.h"
#include "platform/base/text_number.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

bool SameValue(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || a == b;
}

void CheckRounding(double value) {
  std::optional<int16_t> rounded = base::RoundToInt16(value);
  if (std::isnan(value)) {
    Check(!rounded, "NaN does not round");
    return;
  }
  double nearest = std::nearbyint(value);
  bool fits = nearest >= -32768.0 && nearest <= 32767.0;
  Check(rounded.has_value() == fits, "a value rounds exactly when it fits");
  if (!rounded) return;
  Check(*rounded == nearest, "rounding goes to the nearest integer");
  Check(std::fabs(value - *rounded) <= 0.5, "rounding moves at most one half");
  if (std::fabs(value - *rounded) == 0.5) {
    Check(*rounded % 2 == 0, "a tie goes to the even integer");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (int n = -32768; n <= 32767; ++n) {
    std::string text = base::NumberToText(n);
    Check(text[0] == (n < 0 ? '-' : ' '), "a sign or a space comes first");
    Check(text.back() != ' ', "no trailing space");
    double value = base::TextToNumber(text);
    Check(value == n, "number to text and back gives the number");
    std::optional<int16_t> rounded = base::RoundToInt16(value);
    Check(rounded && *rounded == n, "and it rounds to itself");
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  const double value = base::TextToNumber(text);
  Check(!std::isnan(value), "text never reads as NaN");
  CheckRounding(value);

  // Blanks in front are skipped; a byte that cannot extend a number changes
  // nothing at the end.
  Check(SameValue(base::TextToNumber(" \t\n" + std::string(text)), value),
        "leading blanks are skipped");
  Check(SameValue(base::TextToNumber(std::string(text) + "x"), value),
        "the rest after the number is ignored");
  // Within the longest numeric prefix, a minus sign in front negates.
  if (!text.empty() && ((text[0] >= '0' && text[0] <= '9') || text[0] == '.')) {
    Check(SameValue(base::TextToNumber("-" + std::string(text)), -value),
          "a minus sign negates");
  }

  // The rounding of any double made from the input's bytes.
  if (size >= sizeof(double)) {
    double raw;
    std::memcpy(&raw, data, sizeof raw);
    CheckRounding(raw);
  }

  // Every 16-bit integer from the input, as number to text and back.
  if (size >= 2) {
    int16_t n = static_cast<int16_t>(data[0] | (data[1] << 8));
    Check(base::RoundToInt16(base::TextToNumber(base::NumberToText(n))) == n,
          "round trip");
  }
  return 0;
}
