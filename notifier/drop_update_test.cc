/*
 * Checks the drop's time stamp, count and node number as plain values, then whole drop data files
 * byte for byte. The file tests go through DropInFile, which writes the starting bytes, records
 * one drop and reads the file back; Stamped gives the entry that such a drop should leave. Both
 * count on the same fixed clock time and node 2, so a change to one needs the same change in the
 * other.
 */
#include "notifier/drop_update.h"

#include <chrono>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/failure.h"
#include "tests/support/bbs_files.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/scoped_temp_dir.h"

namespace tolvane {
namespace {

using testing_support::DropEntry;
using testing_support::DropFileBytes;
using testing_support::FixedClock;
using testing_support::ScopedTempDir;

TEST(DropStampTest, TwelveHourClock) {
  struct Case {
    const char* clock_time;
    int hour;
    const char* suffix;
    // Twelve characters wide: a one-digit hour leaves a space at the end, a two-digit hour fills
    // the field.
    const char* stored;  // DropTime as the record holds it
  };
  // The hours on both sides of each switch are here: 0 and 11 are am, 12 and 23 are pm, and 13 is
  // the first from which 12 is taken.
  const Case cases[] = {
      {"00:10:00", 0, " am", " 0:10:00 am "},
      {"09:41:05", 9, " am", " 9:41:05 am "},
      {"11:59:59", 11, " am", " 11:59:59 am"},
      {"12:30:00", 12, " pm", " 12:30:00 pm"},
      {"13:05:00", 1, " pm", " 1:05:00 pm "},
      {"23:00:00", 11, " pm", " 11:00:00 pm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock_time);
    DropStamp stamp = StampOfTime(c.clock_time);
    EXPECT_EQ(stamp.drop_hour, c.hour);
    EXPECT_EQ(stamp.drop_suffix, c.suffix);
    FixedClock clock(c.clock_time);
    DropOutcome outcome = StampDrop(0, "X", 1, clock);
    EXPECT_EQ(outcome.working_record.DropTime(), c.stored);
  }
}

TEST(DropStampTest, CountStopsAt32767) {
  EXPECT_EQ(RaisedDropCount(0), 1);
  EXPECT_EQ(RaisedDropCount(32766), 32767);
  EXPECT_EQ(RaisedDropCount(32767), 32767);
  // A negative stored count is raised like any other; only the top end is held.
  EXPECT_EQ(RaisedDropCount(-32768), -32767);
}

TEST(DropStampTest, NodeIsANumberThatFits16Bits) {
  struct Case {
    const char* line;
    int16_t node;
  };
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -32768.5 gives -32768, which
  // still fits. "&H" reads hexadecimal (1F is 16 + 15 = 31) and "&O" octal (17 is 8 + 7 = 15), in
  // either case. Text that is no number gives 0 and does not fail.
  const Case fits[] = {
      {" 2", 2},          {"2.5", 2},
      {"3.5", 4},         {"node", 0},
      {"32767", 32767},   {"-32768", -32768},
      {"32767.4", 32767}, {"-32768.5", -32768},
      {"&H1F", 31},       {"&h1f", 31},
      {"&O17", 15},       {"&o17", 15},
      {"&17", 0},         {"&", 0},
  };
  for (const Case& c : fits) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(DropNodeOf(c.line, {}), c.node);
  }
  // Each fails with the node line and the value, for the file of the step.
  struct Failing {
    const char* line;
    const char* described;
  };
  // 32767.5 rounds to the even 32768, one too many, while 32767.4 above still fits. The spaces
  // around " 32768 " are gone from the message because the value is trimmed for it. 1E400 is
  // beyond even the range of a double.
  const Failing failing[] = {
      {"40000", "line 11: 40000: does not fit 16 bits"},
      {"32767.5", "line 11: 32767.5: does not fit 16 bits"},
      {"-40000", "line 11: -40000: does not fit 16 bits"},
      {" 32768 ", "line 11: 32768: does not fit 16 bits"},
      {"1E400", "line 11: 1E400: does not fit 16 bits"},
  };
  for (const Failing& c : failing) {
    SCOPED_TRACE(c.line);
    try {
      DropNodeOf(c.line, {});
      // Reached only when DropNodeOf returns; without it a missing exception would pass unnoticed.
      ADD_FAILURE() << "no failure";
    } catch (const dos::Failure& failure) {
      EXPECT_EQ(failure.Describe(), c.described);
    }
  }
}

// StampDrop alone must give a complete record, so all its bytes are compared. The name keeps its
// trailing space.
TEST(DropStampTest, WorkingRecordOfARunWithoutTheDataFile) {
  FixedClock clock("13:05:00");
  DropOutcome outcome = StampDrop(0, "John Q Public ", 2, clock);
  DropEntry expected;
  expected.name = "John Q Public ";
  expected.date = "03-15-2026";
  expected.time = " 1:05:00 pm ";
  expected.node = 2;
  expected.count = 1;
  EXPECT_EQ(outcome.working_record.bytes(),
            testing_support::DropRecordBytes(expected));
}

// A drop of `name` recorded in a data file that holds `bytes`; returns the
// file afterwards.
std::string DropInFile(const std::string& bytes, const std::string& name,
                       DropOutcome* outcome = nullptr) {
  ScopedTempDir dir;
  dir.WriteFile("DROP.DAT", bytes);
  bbs::DropFile file = bbs::DropFile::Open(dir.Path("DROP.DAT"),
                                           bbs::DropAccess::kReadWriteCreate);
  FixedClock clock("13:05:00");
  DropOutcome result = RecordDropInFile(file, name, 2, clock,
                                        {.limit = std::chrono::seconds(10)});
  if (outcome != nullptr) *outcome = result;
  // RecordDropInFile has closed the file by now, so this reads what was really stored.
  return dir.ReadFile("DROP.DAT");
}

// The entry expected after a drop at 13:05:00 from node 2. Fields not set here keep DropEntry's
// defaults.
DropEntry Stamped(const std::string& name, int count) {
  DropEntry entry;
  entry.name = name;
  entry.date = "03-15-2026";
  entry.time = " 1:05:00 pm ";
  entry.node = 2;
  entry.count = static_cast<int16_t>(count);
  return entry;
}

TEST(DropRecordUpdate, FindsOrAddsTheCallersRecord) {
  DropEntry sam{.name = "SAM SPADE", .count = 4};
  DropEntry john{.name = "  JOHN Q PUBLIC  ", .count = 2};
  // Both flags start at 1, so a record updated without clearing them would differ from Stamped in
  // its bytes.
  john.call_waiting = 1;
  john.locked_out = 1;
  struct Case {
    const char* name;
    std::vector<DropEntry> before;
    std::string caller;
    std::vector<DropEntry> after;
  };
  // Stored names match whatever their case and outer spaces, but a trailing space in the caller's
  // own name prevents a match and adds a record. A match also replaces the stored name with the
  // caller's spelling. Where john is there twice, only the first goes from 2 to 3, and the second
  // keeps its old bytes.
  const Case cases[] = {
      {"new file", {}, "John Q Public", {Stamped("John Q Public", 1)}},
      {"found in other case and with spaces",
       {sam, john},
       "John Q Public",
       {sam, Stamped("John Q Public", 3)}},
      {"not found: added after the last",
       {sam},
       "John Q Public",
       {sam, Stamped("John Q Public", 1)}},
      {"a name with a trailing space never matches",
       {sam, john},
       "John Q Public ",
       {sam, john, Stamped("John Q Public ", 1)}},
      {"two records of the same name: the first is updated",
       {john, sam, john},
       "john q public",
       {Stamped("john q public", 3), sam, john}},
      {"count stops at 32767",
       {DropEntry{.name = "John Q Public", .count = 32767}},
       "John Q Public",
       {Stamped("John Q Public", 32767)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DropInFile(DropFileBytes(c.before), c.caller),
              DropFileBytes(c.after));
  }
}

TEST(DropRecordUpdate, PartialLastRecordIsWrittenOver) {
  DropEntry sam{.name = "SAM SPADE", .count = 4};
  DropEntry ann{.name = "ANN", .count = 1};
  // 130 bytes: two records and ten bytes of a third.
  std::string bytes = DropFileBytes({sam, ann}) + std::string(10, 'x');
  DropOutcome outcome;
  std::string after = DropInFile(bytes, "John Q Public", &outcome);
  EXPECT_EQ(after, DropFileBytes({sam, ann, Stamped("John Q Public", 1)}));
  // Three records of 60 bytes: the new one starts at offset 120, over the ten stray bytes, and no
  // part of them is left behind it.
  EXPECT_EQ(after.size(), 180u);
  EXPECT_EQ(outcome.working_record.DropCount(), 1);
  EXPECT_EQ(outcome.stamp.drop_hour, 1);
  EXPECT_EQ(outcome.stamp.drop_suffix, " pm");
}

}  // namespace
}  // namespace tolvane
