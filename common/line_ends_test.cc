#include "common/line_ends.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scoped_temp_dir.h"

namespace bbs {
namespace {

using namespace std::string_literals;

TEST(LineEnds, TellUnixLineEndsFromDosOnes) {
  struct Case {
    std::string bytes;
    LineEnds ends;
  };
  const Case cases[] = {
      {"", LineEnds::kNone},
      {"C:\\BBS", LineEnds::kNone},
      {"C:\\BBS\r\nC:\\BBS\\NODE1\r\n", LineEnds::kCarriageReturn},
      {"C:\\BBS\rC:\\BBS\\NODE1\r", LineEnds::kCarriageReturn},
      {"C:\\BBS\nC:\\BBS\\NODE1\n", LineEnds::kLineFeedOnly},
      // One CR makes it a DOS file, with a line that holds an LF.
      {"C:\\BBS\nC:\\BBS\\NODE1\r\n", LineEnds::kCarriageReturn},
      // Nothing after a Ctrl-Z counts.
      {"C:\\BBS\n\x1a\r\n", LineEnds::kLineFeedOnly},
      {"C:\\BBS\x1a\n", LineEnds::kNone},
      {"\0\n"s, LineEnds::kLineFeedOnly},
  };
  testing_support::ScopedTempDir dir;
  for (const Case& c : cases) {
    EXPECT_EQ(LineEndsOf(c.bytes), c.ends) << c.bytes;
    dir.WriteFile("T.CFG", c.bytes);
    dos::SharedFile file =
        dos::SharedFile::Open(dir.Path("T.CFG"), dos::OpenMode::kReadExisting);
    EXPECT_EQ(LineEndsOf(file), c.ends) << c.bytes;
  }
}

TEST(LineEnds, ALongFileIsReadToItsFirstCarriageReturn) {
  testing_support::ScopedTempDir dir;
  const std::string lf_lines(200 * 1024, '\n');
  dir.WriteFile("LF.CFG", lf_lines);
  dir.WriteFile("CR.CFG", lf_lines + "\r");
  EXPECT_EQ(LineEndsOf(dos::SharedFile::Open(dir.Path("LF.CFG"),
                                             dos::OpenMode::kReadExisting)),
            LineEnds::kLineFeedOnly);
  EXPECT_EQ(LineEndsOf(dos::SharedFile::Open(dir.Path("CR.CFG"),
                                             dos::OpenMode::kReadExisting)),
            LineEnds::kCarriageReturn);
}

TEST(LineEnds, CountLinesAndSayHowFewTheyAre) {
  struct Case {
    std::string bytes;
    int64_t lines;
  };
  const Case cases[] = {
      {"", 0},
      {"a", 1},
      {"a\r\nb\r\n", 2},
      {"a\r\nb", 2},
      {"a\nb\nc\n", 1},
      {"a\r\n\x1a"
       "b\r\n",
       1},
  };
  for (const Case& c : cases) {
    StringSource source(c.bytes);
    LineReader reader(source);
    EXPECT_EQ(CountLines(reader), c.lines) << c.bytes;
  }
  EXPECT_EQ(TooFewLinesText(2, 14, "tolvane"),
            "the file has 2 lines; tolvane needs 14");
  EXPECT_EQ(TooFewLinesText(1, 15, "kestrum"),
            "the file has 1 line; kestrum needs 15");
}

}  // namespace
}  // namespace bbs
