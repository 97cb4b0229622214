/*
 * Checks the report text against literal expected strings: the block with and without drop data,
 * the colour table, and the frames of the notice and the log entry. Caller and Working supply the
 * same caller for the block tests, which then vary the count, the flags, the stamp and the clock
 * time. Sequences such as "<L>" and "<V>" stand in for escape codes, so a failure shows plainly
 * where each one was placed.
 */
#include "notifier/drop_report.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tolvane {
namespace {

// The spaces around the number and the node are deliberate: the expected lines contain them
// unchanged, which shows that the report does not trim.
bbs::CallerInfo Caller() {
  bbs::CallerInfo caller;
  caller.caller_number = " 17";
  caller.caller_name = "Ann Lee";
  caller.caller_password = "abc123";
  caller.caller_security = "50";
  caller.caller_phone = "555-0100";
  caller.caller_city = "Salem, OR";
  caller.caller_node = " 3 ";
  caller.sysop_name = "Karl Weber";
  caller.caller_alias = "Annie";
  return caller;
}

// Leaves the call waiting and locked out flags unset; the full block expects "No" for both.
bbs::DropRecord Working(int16_t count) {
  bbs::DropRecord record;
  record.SetUserName("Ann Lee");
  record.SetDropDate("03-15-2026");
  record.SetDropTime(" 9:07:45 pm");
  record.SetDropCount(count);
  return record;
}

// The stamp gives the report its hour and suffix, while minutes and seconds come from the clock
// text.
const DropStamp kNinePm{9, " pm"};

// The record holds 9:07:45 but the clock reads 21:08:02, so "9:08:02 pm" proves that the time line
// combines the stamp's 9 and " pm" with the clock's ":08:02". The name is padded to 30 characters,
// and the count 3 has a leading space where a minus sign would go.
TEST(ReportBlockTest, LinesInOrderWithLabelsAndValues) {
  std::vector<std::string> block =
      BuildReportBlock(ReportSequences{"<L>", "<V>"}, Caller(), Working(3),
                       DropData::kInUse, kNinePm, "21:08:02");
  const std::vector<std::string> expected = {
      "This is a note from Tolvane to Karl Weber.",
      "The following user has dropped carrier:",
      " ",
      "<L>User Name.......: <V>Ann Lee                       ",
      "<L>User Alias......: <V>Annie",
      "<L>User Number.....: <V> 17",
      "<L>User Password...: <V>******",
      "<L>Security Level..: <V>50",
      "<L>City, State.....: <V>Salem, OR",
      "<L>Phone Number....: <V>555-0100",
      "<L>Date Dropped....: <V>03-15-2026",
      "<L>Time Dropped....: <V>9:08:02 pm",
      "<L>Node Dropped....: <V> 3 ",
      "<L>Carriers Dropped:<V> 3",
      "<L>Call Waiting....: <V>No",
      "<L>Locked Out......: <V>No",
  };
  EXPECT_EQ(block, expected);
}

// Index 12, the node, is the last line here. The stamp's hour 0 is printed as it stands, not as
// 12.
TEST(ReportBlockTest, DataNotInUseEndsWithTheNode) {
  std::vector<std::string> block =
      BuildReportBlock(ReportSequences{}, Caller(), Working(1),
                       DropData::kNotInUse, DropStamp{0, " am"}, "00:10:00");
  ASSERT_EQ(block.size(), 13u);
  EXPECT_EQ(block[11], "Time Dropped....: 0:10:00 am");
  EXPECT_EQ(block[12], "Node Dropped....:  3 ");
}

// A negative count takes the place of the leading space with its sign. The flag value 2 shows that
// "Yes" needs exactly 1, not just a nonzero value.
TEST(ReportBlockTest, FlagsAndNegativeCounts) {
  bbs::DropRecord record = Working(-2);
  record.SetCallWaiting(1);
  record.SetLockedOut(2);
  std::vector<std::string> block =
      BuildReportBlock(ReportSequences{}, Caller(), record, DropData::kInUse,
                       kNinePm, "21:07:45");
  EXPECT_EQ(block[13], "Carriers Dropped:-2");
  EXPECT_EQ(block[14], "Call Waiting....: Yes");
  EXPECT_EQ(block[15], "Locked Out......: No");
}

// The last rows must find nothing: names that the table lacks, a lower-case name, one with a
// doubled space, and the empty name.
TEST(ReportBlockTest, ColourTable) {
  struct Case {
    const char* name;
    const char* sequence;
  };
  const Case cases[] = {
      {"BRIGHT RED", "\x1b[1;31;40m"},
      {"BRIGHT GREEN", "\x1b[1;32;40m"},
      {"YELLOW", "\x1b[1;33;40m"},
      {"BRIGHT BLUE", "\x1b[1;34;40m"},
      {"MAGENTA", "\x1b[1;35;40m"},
      {"BRIGHT CYAN", "\x1b[1;36;40m"},
      {"BRIGHT WHITE", "\x1b[1;37;40m"},
      {"BRIGHT GREY", "\x1b[1;30;40m"},
      {"RED", "\x1b[0;31;40m"},
      {"GREEN", "\x1b[0;32;40m"},
      {"BROWN", "\x1b[0;33;40m"},
      {"BLUE", "\x1b[0;34;40m"},
      {"PURPLE", "\x1b[0;35;40m"},
      {"CYAN", "\x1b[0;36;40m"},
      {"GREY", "\x1b[0;37;40m"},
      {"WHITE", ""},
      {"BLACK", ""},
      {"LIGHT RED", ""},
      {"bright red", ""},
      {"BRIGHT  RED", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColourSequence(c.name), c.sequence) << c.name;
  }
}

// "<V>" is missing from the expected notice because the frame uses the label sequence alone;
// values get theirs when the block is built.
TEST(ReportBlockTest, NoticeAndLogAroundTheBlock) {
  const std::vector<std::string> block = {"one", "two"};
  EXPECT_EQ(SysopNoticeText(block, ReportSequences{"<L>", "<V>"}),
            "@CLS@\x1b[0m<L>\r\none\r\ntwo\r\n\x1b[0m\r\n@MORE@\r\n");
  EXPECT_EQ(SysopNoticeText(block, ReportSequences{}),
            "@CLS@\x1b[0m\r\none\r\ntwo\r\n\x1b[0m\r\n@MORE@\r\n");
  EXPECT_EQ(LogEntryText(block), std::string(52, '~') + "\r\none\r\ntwo\r\n");
}

}  // namespace
}  // namespace tolvane
