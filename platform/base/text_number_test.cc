/*
 * Checks number parsing in three ways. A parameterized table runs text through TextToNumber and
 * RoundToInt16 together, so it shows only the rounded result. A second table calls ScanNumber
 * directly, to see the length used and values that do not fit 16 bits. The last tests cover
 * fractions, which rounding would hide, and the doubles that are not finite.
 */
#include "platform/base/text_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <ostream>
#include <string>

namespace base {
namespace {

struct NumberCase {
  std::string text;
  std::optional<int16_t> rounded;  // nothing: out of the 16-bit range
};

// GoogleTest finds this overload by the argument's namespace and uses it to print the parameter,
// here as the quoted text.
void PrintTo(const NumberCase& c, std::ostream* os) {
  *os << '"' << c.text << '"';
}

class TextNumberRounded : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextNumberRounded, ConvertsAndRounds) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(RoundToInt16(TextToNumber(c.text)), c.rounded)
      << "text \"" << c.text << "\" value " << TextToNumber(c.text);
}

// Ties go to the even neighbour: "2.5" gives 2 but "3.5" gives 4. At the limits this makes
// "-32768.5" round to -32768, which fits, while "32767.5" rounds to 32768, which does not. Text
// without a number gives 0, not nothing.
INSTANTIATE_TEST_SUITE_P(
    TextNumber, TextNumberRounded,
    ::testing::Values(
        NumberCase{"3", 3}, NumberCase{" 12", 12}, NumberCase{"\t\n7", 7},
        NumberCase{"  \t 9 trailing", 9}, NumberCase{"\r5", 0},
        NumberCase{"2.5", 2}, NumberCase{"3.5", 4}, NumberCase{"-2.5", -2},
        NumberCase{"-3.5", -4}, NumberCase{"0.5", 0}, NumberCase{"1.5", 2},
        NumberCase{"2.51", 3}, NumberCase{"1e3", 1000},
        NumberCase{"1E+3", 1000}, NumberCase{"15e-1", 2},
        NumberCase{"1D2", 100}, NumberCase{"1d2", 100}, NumberCase{"3E", 3},
        NumberCase{"3E+", 3}, NumberCase{"3EX", 3}, NumberCase{".5", 0},
        NumberCase{"5.", 5}, NumberCase{"&H1F", 31}, NumberCase{"&h1f", 31},
        NumberCase{"&H1FG", 31}, NumberCase{"&O17", 15}, NumberCase{"&o17", 15},
        NumberCase{"&17", 0}, NumberCase{"&18", 0}, NumberCase{"&7", 0},
        NumberCase{" &17", 0}, NumberCase{"&O", 0}, NumberCase{"&O8", 0},
        NumberCase{"&H", 0}, NumberCase{"&HG", 0}, NumberCase{"&", 0},
        NumberCase{"X", 0}, NumberCase{"", 0}, NumberCase{"+", 0},
        NumberCase{"-", 0}, NumberCase{".", 0}, NumberCase{"+7", 7},
        NumberCase{"-.5", 0}, NumberCase{"- 5", 0}, NumberCase{"12abc", 12},
        NumberCase{"1,000", 1}, NumberCase{"32767", 32767},
        NumberCase{"-32768", -32768}, NumberCase{"32767.4", 32767},
        NumberCase{"40000", std::nullopt}, NumberCase{"-40000", std::nullopt},
        NumberCase{"32767.5", std::nullopt}, NumberCase{"-32768.5", -32768},
        NumberCase{"-32769", std::nullopt}, NumberCase{"1e400", std::nullopt}));

TEST(TextNumberScan, GivesTheValueAndTheLengthItUsed) {
  struct Case {
    std::string text;
    double value;
    size_t length;
  };
  // The length shows where scanning stopped: "3E+" uses 1 byte because the exponent has no digits,
  // and "&o178" uses 4 because 8 is not octal. " 5" gives length 0, since only TextToNumber skips
  // blanks.
  const Case cases[] = {
      {"12abc", 12, 2},
      {"-3.5x", -3.5, 4},
      {"+7", 7, 2},
      {"5.", 5, 2},
      {".25", 0.25, 3},
      {"1e3", 1000, 3},
      {"1D2,", 100, 3},
      {"2E-1", 0.2, 4},
      {"3E", 3, 1},
      {"3E+", 3, 1},
      {"3EX", 3, 1},
      {"&H1F", 31, 4},
      {"&h1fg", 31, 4},
      {"&O17", 15, 4},
      {"&o178", 15, 4},
      {"&HFFFF", 65535, 6},
      // No number: the length is 0 and the value 0.
      {"", 0, 0},
      {" 5", 0, 0},
      {"X", 0, 0},
      {"+", 0, 0},
      {"-.", 0, 0},
      {".", 0, 0},
      {"&", 0, 0},
      {"&17", 0, 0},
      {"&H", 0, 0},
      {"&HG", 0, 0},
      {"&O8", 0, 0},
      {"-&H1", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE('"' + c.text + '"');
    ScannedNumber number = ScanNumber(c.text);
    EXPECT_DOUBLE_EQ(number.value, c.value);
    EXPECT_EQ(number.length, c.length);
  }
}

TEST(TextNumberValue, KeepsTheFraction) {
  EXPECT_DOUBLE_EQ(TextToNumber("2.5"), 2.5);
  EXPECT_DOUBLE_EQ(TextToNumber("-.25x"), -0.25);
  // D marks an exponent just as E does: 1.5 times 10 to the power 1.
  EXPECT_DOUBLE_EQ(TextToNumber("1.5D1"), 15.0);
}

TEST(TextNumberValue, NanDoesNotRound) {
  // NaN compares false with both limits, so the range test alone would let it through to the cast.
  EXPECT_EQ(RoundToInt16(std::numeric_limits<double>::quiet_NaN()),
            std::nullopt);
  // Infinity stays infinite when rounded and is refused by the range test.
  EXPECT_EQ(RoundToInt16(std::numeric_limits<double>::infinity()),
            std::nullopt);
}

}  // namespace
}  // namespace base
