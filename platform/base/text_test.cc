/*
 * Checks the text helpers mostly at their edges: empty text, text of nothing but spaces, the
 * characters next to each accepted range, and bytes above 0x7F, which are negative where char is
 * signed. The two trimming families are tested apart because they disagree on tabs and line feeds.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

using namespace std::string_literals;

TEST(TextTrim, RemovesSpacesOnlyAtBothEnds) {
  EXPECT_EQ(Trim("  a b  "), "a b");
  EXPECT_EQ(Trim("\t a \t"), "\t a \t");
  EXPECT_EQ(Trim(" \ta"), "\ta");
  EXPECT_EQ(Trim("    "), "");
  EXPECT_EQ(Trim(""), "");
  // A zero byte is ordinary content; the `s` literal keeps it inside the string.
  EXPECT_EQ(Trim(" \0 "s), "\0"s);
  EXPECT_EQ(TrimView("x  "), "x");
  EXPECT_EQ(TrimLeftView("  x  "), "x  ");
  EXPECT_EQ(TrimLeftView("   "), "");
  EXPECT_EQ(TrimLeftView("\t x"), "\t x");
  // Trimming stops at the tab, so the space before the tab stays too.
  EXPECT_EQ(TrimRightView("  x \t "), "  x \t");
  EXPECT_EQ(TrimRightView("   "), "");
}

TEST(TextTrimBlanks, RemovesSpacesTabsAndLineFeeds) {
  EXPECT_EQ(TrimBlanksView(" \t\n5 \n\t"), "5");
  EXPECT_EQ(TrimBlanksView("\r5\r"), "\r5\r");  // a carriage return stays
  EXPECT_EQ(TrimBlanksView(" \t "), "");
  EXPECT_EQ(TrimLeftBlanksView("\n\t a b "), "a b ");
  EXPECT_TRUE(IsBlank('\n'));
  EXPECT_FALSE(IsBlank('\v'));
}

TEST(TextUpperCase, ChangesTheLettersAToZOnly) {
  EXPECT_EQ(UpperCase("john smith-42_z{`"), "JOHN SMITH-42_Z{`");
  // CP437 letters such as 0x81 (u umlaut) and 0xE1 (sharp s) stay as they are.
  EXPECT_EQ(UpperCase("\x81\xe1\xa0\xff"), "\x81\xe1\xa0\xff");
  EXPECT_EQ(UpperAscii('a'), 'A');
  EXPECT_EQ(UpperAscii('z'), 'Z');
  EXPECT_EQ(UpperAscii('{'), '{');
  EXPECT_EQ(UpperAscii('\x81'), '\x81');
  EXPECT_TRUE(EqualsUpperCased("John Smith", "JOHN SMITH"));
  EXPECT_FALSE(EqualsUpperCased("\x81", "\x9a"));  // no CP437 case folding
  EXPECT_FALSE(EqualsUpperCased("JOHN", "JOHN "));
  EXPECT_FALSE(EqualsUpperCased("[", "{"));  // '{' is not '[' upper-cased
}

TEST(TextLetters, AsciiLettersAndDigitsOnly) {
  // A string, not a plain literal, whose closing zero byte the loop would also visit and fail on.
  for (char c : "azAZ"s) EXPECT_TRUE(IsAsciiLetter(c)) << c;
  // The first four are the ASCII neighbours of A, Z, a and z, and so catch a range that is one too
  // wide.
  for (char c : "@[`{09 \x81\xe1"s) EXPECT_FALSE(IsAsciiLetter(c)) << c;
  for (char c : "0189"s) EXPECT_TRUE(IsAsciiDigit(c)) << c;
  // "/" and ":" are the neighbours of 0 and 9.
  for (char c : "/:a \0"s) EXPECT_FALSE(IsAsciiDigit(c)) << c;
}

TEST(TextNumberToText, LeadingSpaceUnlessNegative) {
  EXPECT_EQ(NumberToText(0), " 0");
  EXPECT_EQ(NumberToText(5), " 5");
  EXPECT_EQ(NumberToText(-3), "-3");
  EXPECT_EQ(NumberToText(32767), " 32767");
  EXPECT_EQ(NumberToText(-32768), "-32768");
}

TEST(TextFitToWidth, CutsOrPads) {
  EXPECT_EQ(FitToWidth("abc", 5), "abc  ");
  EXPECT_EQ(FitToWidth("abcdef", 3), "abc");
  EXPECT_EQ(FitToWidth("abc", 3), "abc");
  EXPECT_EQ(FitToWidth("", 2), "  ");
  // Width 0 cuts everything.
  EXPECT_EQ(FitToWidth("abc", 0), "");
}

TEST(TextRightAligned, CutsOrPadsOnTheLeft) {
  EXPECT_EQ(RightAligned("abc", 5), "  abc");
  // Text that is too long loses its right end, as in FitToWidth, although padding goes on the
  // left.
  EXPECT_EQ(RightAligned("abcdef", 3), "abc");
  EXPECT_EQ(RightAligned("abc", 3), "abc");
  EXPECT_EQ(RightAligned("", 2), "  ");
}

}  // namespace
}  // namespace base
