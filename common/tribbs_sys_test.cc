/*
 * Checks both ways of reading TRIBBS.SYS over texts held in memory. Most inputs come from
 * NumberedLines, where each line spells its own number, so a value read from the wrong position
 * shows at once. Reading one more line afterwards shows where the reader was left.
 */
#include "common/tribbs_sys.h"

#include <string>

#include "gtest/gtest.h"
#include "platform/failure.h"

namespace bbs {
namespace {

// Lines "L1" to "L<count>", each ended by CR LF.
std::string NumberedLines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "L" + std::to_string(i) + "\r\n";
  return text;
}

TEST(CallerInfoRead, TakesItsNineLinesByPosition) {
  std::string text = NumberedLines(20);
  StringSource bytes(text);
  LineReader reader(bytes);
  CallerInfo info = ReadCallerInfo(reader);
  EXPECT_EQ(info.caller_number, "L1");
  EXPECT_EQ(info.caller_name, "L2");
  EXPECT_EQ(info.caller_password, "L3");
  EXPECT_EQ(info.caller_security, "L4");
  EXPECT_EQ(info.caller_phone, "L8");
  EXPECT_EQ(info.caller_city, "L9");
  EXPECT_EQ(info.caller_node, "L11");
  EXPECT_EQ(info.sysop_name, "L18");
  EXPECT_EQ(info.caller_alias, "L19");
  // Line 20 was never read.
  EXPECT_EQ(reader.ReadLine(), "L20");
}

TEST(CallerInfoRead, NineteenLinesAreEnoughEighteenAreNot) {
  std::string nineteen = NumberedLines(19);
  nineteen.resize(nineteen.size() - 2);  // the last line without a line end
  StringSource full(nineteen);
  LineReader full_reader(full);
  EXPECT_EQ(ReadCallerInfo(full_reader).caller_alias, "L19");

  std::string eighteen = NumberedLines(18);
  StringSource short_bytes(eighteen);
  LineReader short_reader(short_bytes);
  EXPECT_THROW(ReadCallerInfo(short_reader), dos::Failure);
}

TEST(CallerInfoRead, ValuesKeepTheirSpacesAndEmptyLinesAreValues) {
  // The two lines in front shift the numbering, so L1 is the third line and 17 numbered lines make
  // 19 in all.
  std::string text = " 17 \r\n\r\n" + NumberedLines(17);
  StringSource bytes(text);
  LineReader reader(bytes);
  CallerInfo info = ReadCallerInfo(reader);
  EXPECT_EQ(info.caller_number, " 17 ");
  EXPECT_EQ(info.caller_name, "");
  EXPECT_EQ(info.caller_password, "L1");
}

TEST(TribbsSysLineRead, ReadsUpToItsLineOnly) {
  std::string text = NumberedLines(19);
  for (TribbsSysLine line :
       {TribbsSysLine::kCallerNumber, TribbsSysLine::kCallerName,
        TribbsSysLine::kSysopName}) {
    StringSource bytes(text);
    LineReader reader(bytes);
    const int number = static_cast<int>(line);
    EXPECT_EQ(ReadTribbsSysLine(reader, line), "L" + std::to_string(number));
    // The line after the one asked for must still be unread.
    EXPECT_EQ(reader.ReadLine(), "L" + std::to_string(number + 1));
  }
  std::string seventeen = NumberedLines(17);
  StringSource bytes(seventeen);
  LineReader reader(bytes);
  EXPECT_THROW(ReadTribbsSysLine(reader, TribbsSysLine::kSysopName),
               dos::Failure);
}

}  // namespace
}  // namespace bbs
