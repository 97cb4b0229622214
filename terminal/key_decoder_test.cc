#include "terminal/key_decoder.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace term {
namespace {

std::string Ext(int scan) { return ExtendedKey(scan); }

// Feeds `bytes`, then reports a timeout, and returns every key decoded.
std::vector<std::string> Decode(std::string_view bytes) {
  KeyDecoder decoder;
  std::vector<std::string> keys;
  for (char c : bytes) decoder.Feed(static_cast<unsigned char>(c), keys);
  decoder.Timeout(keys);
  return keys;
}

struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> keys;
};

TEST(KeyDecoder, TableOfSequences) {
  const KeyCase cases[] = {
      {"xterm PgUp", "\x1b[5~", {Ext(73)}},
      {"xterm PgDn", "\x1b[6~", {Ext(81)}},
      {"PgUp with a modifier", "\x1b[5;5~", {Ext(73)}},
      {"rxvt shifted PgDn", "\x1b[6$", {Ext(81)}},
      {"rxvt ctrl PgUp", "\x1b[5^", {Ext(73)}},
      {"rxvt ctrl-shift PgDn", "\x1b[6@", {Ext(81)}},
      {"arrows",
       "\x1b[A\x1b[B\x1b[C\x1b[D",
       {Ext(72), Ext(80), Ext(77), Ext(75)}},
      {"application arrows", "\x1bOA\x1bOD", {Ext(72), Ext(75)}},
      {"home and end",
       "\x1b[H\x1b[F\x1bOH\x1bOF",
       {Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"vt220 and rxvt home and end",
       "\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {Ext(71), Ext(79), Ext(71), Ext(79)}},
      {"insert and delete", "\x1b[2~\x1b[3~", {Ext(82), Ext(83)}},
      {"F1 to F4 (SS3)",
       "\x1bOP\x1bOQ\x1bOR\x1bOS",
       {Ext(59), Ext(60), Ext(61), Ext(62)}},
      {"F1 with a modifier", "\x1b[1;2P", {Ext(59)}},
      {"SS3 F1 with a modifier", "\x1bO2P", {Ext(59)}},
      {"F1 to F5 (vt220)", "\x1b[11~\x1b[15~", {Ext(59), Ext(63)}},
      {"F6 to F10", "\x1b[17~\x1b[21~", {Ext(64), Ext(68)}},
      {"F11 and F12", "\x1b[23~\x1b[24~", {Ext(133), Ext(134)}},
      {"linux console F1 and F5", "\x1b[[A\x1b[[E", {Ext(59), Ext(63)}},
      {"keypad enter and digit", "\x1bOM\x1bOq", {"\r", "1"}},
      {"lone ESC after the timeout", "\x1b", {"\x1b"}},
      {"ESC then a letter", "\x1bx", {"\x1b", "x"}},
      {"two ESCs", "\x1b\x1b", {"\x1b", "\x1b"}},
      {"unknown sequence gives nothing", "\x1b[99~a", {"a"}},
      {"mouse report gives nothing", "\x1b[<0;3;4M", {}},
      {"cut sequence gives nothing", "\x1b[5", {}},
      {"CR is Enter", "\r", {"\r"}},
      {"LF is Enter", "\n", {"\r"}},
      {"CR LF is one Enter", "\r\n", {"\r"}},
      {"LF LF is two", "\n\n", {"\r", "\r"}},
      {"DEL is Backspace", "\x7f", {"\b"}},
      {"BS is Backspace", "\b", {"\b"}},
      {"plain letters", "aQ", {"a", "Q"}},
      {"UTF-8 with a CP437 glyph", "\xc3\xa9", {"\x82"}},
      {"UTF-8 box drawing", "\xe2\x95\x90", {"\xcd"}},
      {"UTF-8 CP437 lacks", "\xe2\x82\xac", {"?"}},
      {"four-byte UTF-8", "\xf0\x9f\x98\x80", {"?"}},
      {"stray continuation byte", "\x80", {"?"}},
      {"cut UTF-8 before a letter", "\xc3z", {"?", "z"}},
      {"cut UTF-8 at the timeout", "\xe2\x95", {"?"}},
  };
  for (const KeyCase& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << c.name;
  }
}

TEST(KeyDecoder, HoldsEscapeUntilTheTimeout) {
  KeyDecoder decoder;
  std::vector<std::string> keys;
  decoder.Feed(0x1b, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.Feed('[', keys);
  decoder.Feed('6', keys);
  EXPECT_TRUE(keys.empty());
  decoder.Feed('~', keys);
  EXPECT_EQ(keys, std::vector<std::string>{ExtendedKey(kScanPgDn)});
  EXPECT_FALSE(decoder.pending());
}

}  // namespace
}  // namespace term
