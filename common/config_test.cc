/*
 * Checks how configuration files are read and how single lines are interpreted, on files built in
 * memory. NumberedLines makes a file in which each line's text tells its number, so a line taken
 * from the wrong place shows at once. Read passes such bytes through a StringSource and a
 * LineReader to ReadConfig; tests that care about the reader's position or the optional lines
 * build that chain themselves. The tests for switches, the sysop number and the lockout limit need
 * no file and work on plain strings.
 */
#include "common/config.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace bbs {
namespace {

// A configuration file of `count` lines "L1".."Ln", each ended by CR LF.
std::string NumberedLines(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += "L" + std::to_string(i) + "\r\n";
  return bytes;
}

// The source and the reader end with this call; the Config holds strings of its own and can be
// returned.
Config Read(const std::string& bytes, int line_count) {
  StringSource source(bytes);
  LineReader reader(source);
  return ReadConfig(reader, line_count);
}

TEST(ConfigRead, FourteenLinesServeTheNotifierOnly) {
  std::string bytes = NumberedLines(14);
  Config config = Read(bytes, 14);
  EXPECT_EQ(config.BbsDir(), "L1");
  EXPECT_EQ(config.LogFile(), "L14");
  // Asking for a line that was not read gives an empty text and does not fail; only the reading
  // below does.
  EXPECT_EQ(config.LockoutLimit(), "");
  EXPECT_THROW(Read(bytes, 15), dos::Failure);
}

TEST(ConfigRead, NamedLinesByNumber) {
  Config config = Read(NumberedLines(15), 15);
  // The order follows the line numbers: entry i must be the text of line i + 1. The pointers lead
  // into config, which has to stay unchanged while they are used.
  const std::vector<const std::string*> named = {&config.BbsDir(),
                                                 &config.SysFileDir(),
                                                 &config.AnsiScreenFile(),
                                                 &config.AsciiScreenFile(),
                                                 &config.RipScreenFile(),
                                                 &config.LabelColour(),
                                                 &config.ValueColour(),
                                                 &config.SysopNumber(),
                                                 &config.SysopScreenSwitch(),
                                                 &config.RipSwitch(),
                                                 &config.DataSwitch(),
                                                 &config.LogSwitch(),
                                                 &config.DataFile(),
                                                 &config.LogFile(),
                                                 &config.LockoutLimit()};
  for (size_t i = 0; i < named.size(); ++i) {
    EXPECT_EQ(*named[i], "L" + std::to_string(i + 1));
  }
  // One below and one above the valid range of 1 to 15.
  EXPECT_EQ(config.Line(0), "");
  EXPECT_EQ(config.Line(16), "");
}

TEST(ConfigRead, ExtraLinesAreIgnored) {
  std::string bytes = NumberedLines(20);
  StringSource source(bytes);
  LineReader reader(source);
  Config config = ReadConfig(reader, 15);
  EXPECT_EQ(config.LockoutLimit(), "L15");
  EXPECT_EQ(config.Line(16), "");
  EXPECT_EQ(reader.ReadLine(), "L16");  // nothing past line 15 was taken
}

TEST(ConfigRead, LinesAreKeptExactlyAsRead) {
  std::string bytes = NumberedLines(15);
  bytes.replace(0, 2, "  C:\\BBS  ");
  bytes.replace(bytes.find("L5"), 2, "");
  Config config = Read(bytes, 15);
  EXPECT_EQ(config.BbsDir(), "  C:\\BBS  ");
  EXPECT_EQ(config.RipScreenFile(), "");
}

TEST(ConfigRead, LastLineWithoutLineEnd) {
  std::string bytes = NumberedLines(14) + "L15";
  EXPECT_EQ(Read(bytes, 15).LockoutLimit(), "L15");
}

TEST(ConfigRead, TooShortFails) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Each case is read with 14 lines wanted. Ctrl-Z ends the file, so the L14 after it does not
  // count. LF alone does not end a line, so the fifteen letters do not make up fourteen lines.
  const Case cases[] = {
      {"empty file", ""},
      {"thirteen lines", NumberedLines(13)},
      {"Ctrl-Z before the last line", NumberedLines(13) + "\x1aL14\r\n"},
      {"LF-only line ends", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\n"},
  };
  for (const Case& c : cases) {
    EXPECT_THROW(Read(c.bytes, 14), dos::Failure) << c.what;
  }
}

TEST(ConfigSwitch, OnOnlyForTheLiteralTrimmedAndUpperCased) {
  struct Case {
    const char* line;
    bool on;
  };
  // Spaces around the whole line are trimmed, but a tab is not, and spaces around the equals sign
  // stay in the text and spoil the match.
  const Case cases[] = {
      {"DAT=YES", true},    {"dat=yes", true}, {"  Dat=Yes  ", true},
      {"DAT = YES", false}, {"DAT=Y", false},  {"DAT=YES\t", false},
      {"\tDAT=YES", false}, {"", false},       {"DAT=YESS", false},
      {"DAT=NO", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SwitchIsOn(c.line, "DAT=YES"), c.on) << "\"" << c.line << "\"";
  }
}

TEST(ConfigSysopNumber, LastCharacterOfTheTrimmedLine) {
  EXPECT_EQ(SysopNumberOf("12"), "2");
  EXPECT_EQ(SysopNumberOf(" 7 "), "7");
  EXPECT_EQ(SysopNumberOf("1"), "1");
  EXPECT_EQ(SysopNumberOf(""), "");
  EXPECT_EQ(SysopNumberOf("   "), "");
  // Trimming leaves the tab, which is then the last character.
  EXPECT_EQ(SysopNumberOf("3\t"), "\t");
}

TEST(ConfigLockoutLimit, NinthCharacterOnIsTheNumber) {
  struct Case {
    const char* line;
    std::optional<int16_t> limit;
    bool has_number;  // without one the limit is 0
  };
  // "Limit = 7" has eight characters before the 7, while "LIMIT=3" has only seven in all, so
  // nothing is left to read. Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. 40000
  // and -32769 are numbers but lie outside -32768 to 32767, hence no limit although has_number is
  // true.
  const Case cases[] = {
      {"ABCDEFGH3", 3, true},
      {"ABCDEFGH 12", 12, true},
      {"ABCDEFGH2.5", 2, true},
      {"ABCDEFGH3.5", 4, true},
      {"ABCDEFGHX", 0, false},
      {"   ABCDEFGH5", 5, true},
      {"Limit = 7", 7, true},
      {"ABCD FGH9", 9, true},
      {"ABCDEFGH0", 0, true},
      {"ABCDEFGH\t-0", 0, true},
      {"ABCDEFGH&H1F", 31, true},
      {"SHORT", 0, false},
      {"ABCDEFGH", 0, false},
      {"", 0, false},
      {"3", 0, false},  // the slips: no eight characters first
      {"LIMIT=3", 0, false},
      {"ABCDEFGH   ", 0, false},
      {"ABCDEFGH.", 0, false},
      {"\tABCDEFGH5", 0, false},  // the tab is free text; "H5" gives 0
      {"ABCDEFGH40000", std::nullopt, true},
      {"ABCDEFGH-32769", std::nullopt, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LockoutLimitOf(c.line), c.limit) << "\"" << c.line << "\"";
    // The limit alone cannot tell a written 0 from a missing number; this second answer can.
    EXPECT_EQ(LockoutLimitHasNumber(c.line), c.has_number)
        << "\"" << c.line << "\"";
  }
}

TEST(ConfigRead, LineSixteenIsReadOnlyWhenTheFileHasIt) {
  struct Case {
    std::string bytes;
    size_t lines;
  };
  // The lines column is how many lines the Config should hold, at most 15 + 1. "\x1a" is a literal
  // of its own because the D and A of DAYS are hex digits and would otherwise join the escape.
  const Case cases[] = {
      {NumberedLines(15), 15},
      {NumberedLines(15) + "\x1a" + "DAYS = 3\r\n", 15},
      {NumberedLines(16), 16},
      {NumberedLines(15) + "DAYS = 3", 16},  // no line end
      {NumberedLines(18), 16},
  };
  for (const Case& c : cases) {
    StringSource source(c.bytes);
    LineReader reader(source);
    Config config = ReadConfig(reader, 15, 1);
    EXPECT_EQ(config.Line(16).empty(), c.lines == 15);
    EXPECT_EQ(config.Line(17), "");
  }
  // The optional line does not loosen the rule for the first 15: a file of 14 still fails.
  const std::string short_file = NumberedLines(14);
  StringSource source(short_file);
  LineReader reader(source);
  EXPECT_THROW(ReadConfig(reader, 15, 1), dos::Failure);
}

}  // namespace
}  // namespace bbs
