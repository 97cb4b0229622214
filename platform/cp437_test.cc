/*
 * Checks the CP437 conversions in both directions and the case folding built on the same bytes.
 * The glyph tests turn bytes into UTF-8, the typed tests turn UTF-8 back into bytes, and the round
 * trip joins the two. The folding tests take their letters through Utf8ToCp437 first, so they rest
 * on the decoder being right.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace dos {
namespace {

using namespace std::string_literals;

TEST(Cp437Glyphs, SpotChecks) {
  struct Case {
    std::string byte;
    const char* utf8;
  };
  // The s suffix keeps the zero byte: built from a plain C string, the first case would be empty
  // and test nothing.
  const Case cases[] = {
      {"\x00"s, " "},     {"\x01", "\u263A"}, {"\x1b", "\u2190"},
      {"\x0d", "\u266A"}, {"\x1a", "\u2192"}, {"\x7f", "\u2302"},
      {"A", "A"},         {"~", "~"},         {"\x80", "\u00C7"},
      {"\xb0", "\u2591"}, {"\xc9", "\u2554"}, {"\xe1", "\u00DF"},
      {"\xfe", "\u25A0"}, {"\xff", "\u00A0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Cp437ToUtf8(c.byte), c.utf8)
        << "byte " << static_cast<int>(static_cast<unsigned char>(c.byte[0]));
  }
  EXPECT_EQ(Cp437ToUtf8("a\x00\x01z"s), "a \u263Az");
}

TEST(Cp437Glyphs, NoByteComesOutAsAControlCharacter) {
  for (int b = 0; b < 256; ++b) {
    std::string utf8 = Cp437ToUtf8(std::string(1, static_cast<char>(b)));
    for (unsigned char c : utf8) {
      EXPECT_FALSE(c < 0x20 || c == 0x7f) << "byte " << b;
    }
  }
}

TEST(Cp437Glyphs, ControlsAsGlyphsChangesTheControlBytesAlone) {
  // Once the escape byte is an arrow and the bell a bullet, the "]0;x" between them is only
  // visible text.
  EXPECT_EQ(ControlsAsGlyphs("LIMIT\n=3\r\x1b]0;x\x07\x7f"s),
            "LIMIT\u25D9=3\u266A\u2190]0;x\u2022\u2302");
  EXPECT_EQ(ControlsAsGlyphs("a\x00\tb"s), "a \u25CBb");
  // UTF-8 text and the upper half of CP437 pass as they are.
  const std::string kept = "/srv/b\u00e4r/\x94\xff \u263A";
  // The lone bytes 0x94 and 0xFF are not valid UTF-8, yet they pass because only the byte's value
  // is tested.
  EXPECT_EQ(ControlsAsGlyphs(kept), kept);
}

TEST(Cp437Typed, RoundTripOfTheUpperHalfAndPrintableAscii) {
  for (int b = 0x20; b < 256; ++b) {
    // 0x7F, like the bytes below 0x20, is left out: its glyph has no way back and would return as
    // '?'.
    if (b == 0x7f) continue;
    std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Utf8ToCp437(Cp437ToUtf8(byte)), byte) << "byte " << b;
  }
}

TEST(Cp437Typed, MissingAndMalformedBecomeQuestionMarks) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string cp437;
  };
  // A literal is split where a hex digit follows an escape, which would otherwise swallow it. A
  // broken sequence costs one '?' and decoding resumes at the byte that broke it: E2 96 then 'A'
  // gives "?A". F0 82 96 91 decodes to U+2591, a glyph CP437 has, so only the shortest-form check
  // turns it into '?'.
  const Case cases[] = {
      {"no CP437 glyph", "\u20AC", "?"},
      {"smiley is a glyph only", "\u263A", "?"},
      {"mixed", "a\u00E9b\u4E2Dc",
       "a\x82"
       "b?c"},
      {"lone continuation byte",
       "a\x80"
       "b",
       "a?b"},
      {"truncated at the end", "a\xc3", "a?"},
      {"truncated before ASCII",
       "\xc3"
       "A",
       "?A"},
      {"truncated three-byte",
       "\xe2\x96"
       "A",
       "?A"},
      {"invalid lead byte", "\xff\xfe", "??"},
      {"overlong space", "\xc0\xa0", "?"},
      {"overlong slash", "\xe0\x80\xaf", "?"},
      {"overlong shade", "\xf0\x82\x96\x91", "?"},
      {"surrogate", "\xed\xa0\x80", "?"},
      {"past U+10FFFF", "\xf4\x90\x80\x80", "?"},
      {"four-byte emoji",
       "\xf0\x9f\x98\x80"
       "x",
       "?x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCp437(c.utf8), c.cp437) << c.what;
  }
}

TEST(Cp437Upper, FoldsTheLettersThatHaveBothCases) {
  struct Case {
    const char* lower;  // UTF-8
    const char* upper;
  };
  const Case pairs[] = {
      {"a", "A"}, {"z", "Z"}, {"ç", "Ç"}, {"ü", "Ü"}, {"é", "É"}, {"ä", "Ä"},
      {"å", "Å"}, {"æ", "Æ"}, {"ö", "Ö"}, {"ñ", "Ñ"}, {"σ", "Σ"}, {"φ", "Φ"},
  };
  std::string lowers;
  for (const Case& c : pairs) {
    const std::string lower = Utf8ToCp437(c.lower);
    const std::string upper = Utf8ToCp437(c.upper);
    ASSERT_EQ(lower.size(), 1u) << c.lower;
    ASSERT_EQ(upper.size(), 1u) << c.upper;
    // A letter missing from CP437 would decode to '?' on both sides, and the comparison below
    // would then pass without testing a letter.
    ASSERT_NE(lower, "?") << c.lower;
    ASSERT_NE(upper, "?") << c.upper;
    EXPECT_EQ(UpperCp437(lower[0]), upper[0]) << c.lower;
    EXPECT_EQ(UpperCp437(upper[0]), upper[0]) << c.upper;
    lowers += lower;
  }
  // Every other byte stays: capitals, letters whose other case CP437 lacks
  // (â à ê ÿ á ß µ α), digits, glyphs and controls.
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // From b to y only, because a and z are among the pairs and so already in `lowers`.
    const bool lower_az = b >= 'b' && b <= 'y';
    if (lowers.find(c) != std::string::npos || lower_az) continue;
    EXPECT_EQ(UpperCp437(c), c) << "byte " << b;
  }
  for (const char* kept : {"â", "à", "ê", "ÿ", "á", "ß", "µ", "α", "δ"}) {
    const std::string byte = Utf8ToCp437(kept);
    EXPECT_EQ(UpperCp437(byte), byte) << kept;
  }
  EXPECT_EQ(Cp437ToUtf8(UpperCp437(Utf8ToCp437("Öster Åsa, müller ç φ"))),
            "ÖSTER ÅSA, MÜLLER Ç Φ");
}

}  // namespace
}  // namespace dos
