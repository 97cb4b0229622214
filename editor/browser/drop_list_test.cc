#include "editor/browser/drop_list.h"

#include <sstream>
#include <string>
#include <vector>

#include "editor/browser/browser.h"
#include "editor/run/editor_run.h"
#include "gtest/gtest.h"
#include "platform/base/text.h"
#include "shell/step_runner.h"
#include "terminal/key_decoder.h"
#include "tests/support/bbs_files.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/scripted_keyboard.h"

namespace kestrum {
namespace {

using testing_support::BbsUser;
using testing_support::BbsUsersFile;
using testing_support::DropEntry;
using testing_support::DropFileBytes;
using testing_support::DropRecordBytes;
using testing_support::ScopedTempDir;
using testing_support::ScriptedKeyboard;

TEST(DropList, MomentsOfTheLastDrop) {
  struct Case {
    const char* date;
    const char* time;
    int64_t moment;
  };
  const Case cases[] = {
      // As the notifier writes them: 12-hour, a leading space.
      {"03-15-1995", " 9:41:05 am ", 19950315094105},
      {"03-15-1995", " 0:10:00 am ", 19950315001000},  // after midnight
      {"03-15-1995", " 12:30:00 pm", 19950315123000},  // after noon
      {"03-15-1995", " 1:05:00 pm ", 19950315130500},
      {"12-31-2026", " 11:00:00 pm", 20261231230000},
      {"03-15-1995", "12:00:00 am", 19950315000000},  // midnight
      {"03-15-1995", "9:41:05 AM", 19950315094105},
      {"03-15-1995", "23:59:59", 19950315235959},  // 24-hour
      {"3/5/1995", "9:41:05 am", 19950305094105},
      {"03/15/95", "", 19950315000000},  // no time: midnight
      {"03/15/26", "garbage", 20260315000000},
      {"03-15-1995", "13:00:00 pm", 19950315000000},  // no time
      {"03-15-1995", "9:61:00 am", 19950315000000},
      // Dates that are none: the reset date, garbage, empty, out of range.
      {"00/00/00  ", "00:00:00 am", 0},
      {"", "9:41:05 am", 0},
      {"\0\0\0\0\0\0\0\0\0\0", "", 0},
      {"13-01-1995", "", 0},
      {"03-32-1995", "", 0},
      {"03-15/1995", "", 0},
      {"03-15-199", "", 0},
      {"03-15-19955", "", 0},
      {"x3-15-1995", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DropMoment(c.date, c.time), c.moment) << c.date << " " << c.time;
  }
  EXPECT_LT(DropMoment("12-31-1999", "11:59:59 pm"),
            DropMoment("01-01-2000", "0:00:00 am"));
}

TEST(DropList, OrdersAndTheirHeadings) {
  const std::vector<ListEntry> entries = {
      {1, 3, 20260315094105}, {2, 7, 0},
      {3, 3, 20260316230000}, {4, -2, 20260316230000},
      {5, 7, 19991231000000}, {6, 0, 0},
  };
  struct Case {
    ListOrder order;
    std::vector<int16_t> records;
    std::string_view heading;
  };
  const Case cases[] = {
      {ListOrder::kDropCount,
       {2, 5, 1, 3, 6, 4},
       "By drop count, highest first"},
      {ListOrder::kLastDrop, {3, 4, 1, 5, 2, 6}, "By last drop, newest first"},
      {ListOrder::kRecordNumber, {1, 2, 3, 4, 5, 6}, "By record number"},
  };
  for (const Case& c : cases) {
    std::vector<ListEntry> sorted = entries;
    SortEntries(sorted, c.order);
    std::vector<int16_t> records;
    for (const ListEntry& entry : sorted) records.push_back(entry.record);
    EXPECT_EQ(records, c.records) << c.heading;
    EXPECT_EQ(OrderHeading(c.order), c.heading);
  }
  EXPECT_EQ(NextOrder(ListOrder::kDropCount), ListOrder::kLastDrop);
  EXPECT_EQ(NextOrder(ListOrder::kLastDrop), ListOrder::kRecordNumber);
  EXPECT_EQ(NextOrder(ListOrder::kRecordNumber), ListOrder::kDropCount);

  EXPECT_EQ(EntryOf(9, DropRecordBytes({.date = "03-16-2026",
                                        .time = " 11:00:00 pm",
                                        .count = -5})),
            (ListEntry{9, -5, 20260316230000}));
}

TEST(DropList, TheBarAndThePage) {
  using M = ListMove;
  struct Case {
    const char* what;
    int64_t size;
    ListPlace from;
    ListMove move;
    ListPlace to;
  };
  const Case cases[] = {
      {"down on the page", 30, {0, 0}, M::kDown, {0, 1}},
      {"down off the page", 30, {0, 10}, M::kDown, {1, 11}},
      {"down stops at the last", 30, {19, 29}, M::kDown, {19, 29}},
      {"up on the page", 30, {5, 7}, M::kUp, {5, 6}},
      {"up off the page", 30, {5, 5}, M::kUp, {4, 4}},
      {"up stops at the first", 30, {0, 0}, M::kUp, {0, 0}},
      {"a page down", 30, {0, 0}, M::kPageDown, {11, 11}},
      {"a page down keeps the row", 30, {0, 4}, M::kPageDown, {11, 15}},
      {"the page stops at the end", 30, {11, 15}, M::kPageDown, {19, 26}},
      {"then the bar", 30, {19, 26}, M::kPageDown, {19, 29}},
      {"a page up", 30, {19, 29}, M::kPageUp, {8, 18}},
      {"the page stops at the start", 30, {3, 5}, M::kPageUp, {0, 0}},
      {"end", 30, {0, 3}, M::kEnd, {19, 29}},
      {"home", 30, {19, 22}, M::kHome, {0, 0}},
      {"one page only: a page down", 5, {0, 1}, M::kPageDown, {0, 4}},
      {"one page only: end", 5, {0, 0}, M::kEnd, {0, 4}},
      {"one page only: a page up", 5, {0, 4}, M::kPageUp, {0, 0}},
      {"exactly one page", 11, {0, 0}, M::kPageDown, {0, 10}},
      {"one more than a page", 12, {0, 0}, M::kPageDown, {1, 11}},
      {"one entry", 1, {0, 0}, M::kDown, {0, 0}},
      {"no entries", 0, {0, 0}, M::kEnd, {0, 0}},
      {"no entries", 0, {0, 0}, M::kPageDown, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MovePlace(c.from, c.move, c.size, kListRows), c.to) << c.what;
  }
  // A bar off its page brings the page to it; out of the list, into it.
  EXPECT_EQ(ShowingBar({0, 20}, 30, kListRows), (ListPlace{10, 20}));
  EXPECT_EQ(ShowingBar({25, 20}, 30, kListRows), (ListPlace{19, 20}));
  EXPECT_EQ(ShowingBar({-3, 2}, 30, kListRows), (ListPlace{0, 2}));
  EXPECT_EQ(ShowingBar({40, 40}, 30, kListRows), (ListPlace{19, 29}));
}

// The list on the browser's screen model with scripted keys.
class DropListOnScreen : public ::testing::Test {
 protected:
  DropListOnScreen() {
    run_.SetErrorTag(shell::ErrorTag::kConfigurationError);
    keys_.before_read = [this](size_t read) {
      if (read == shown_.size()) shown_.push_back(screen_);
    };
  }

  void Write(const std::vector<DropEntry>& drops,
             const std::vector<BbsUser>& users) {
    dir_.WriteFile("DROP.DAT", DropFileBytes(drops));
    dir_.WriteFile("USERS.DAT", BbsUsersFile(users));
  }
  // Presses `keys` (a text of more than one character that is no extended
  // key is typed), then ESC at the record view, and runs the browser.
  void Press(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) {
      if (key.size() > 1 && key[0] != '\0') {
        keys_.Type(key);
      } else {
        keys_.Press(key);
      }
    }
    keys_.Press("\x1b");
    const std::string drops = dir_.ReadFile("DROP.DAT");
    const std::string users = dir_.ReadFile("USERS.DAT");
    RunBrowser(run_, screen_, keys_);
    unchanged_ = dir_.ReadFile("DROP.DAT") == drops &&
                 dir_.ReadFile("USERS.DAT") == users;
  }
  // Row `row` of the screen when key `key` (from 0) was asked for, without
  // trailing spaces.
  std::string Row(size_t key, int row) const {
    return std::string(base::TrimRightView(shown_.at(key).RowText(row)));
  }
  // The rows of the list's page when key `key` was asked for.
  std::vector<std::string> Page(size_t key) const {
    std::vector<std::string> rows;
    for (int row = 8; row <= 18; ++row) {
      if (!Row(key, row).empty()) rows.push_back(Row(key, row));
    }
    return rows;
  }

  ScopedTempDir dir_;
  term::Screen screen_;
  ScriptedKeyboard keys_;
  std::ostringstream diagnostics_;
  shell::StepRunner steps_{"kestrum", kMessages, screen_, diagnostics_};
  EditorRun run_{steps_, dir_.Path("DROP.DAT"), dir_.Path("USERS.DAT")};
  std::vector<term::Screen> shown_;
  bool unchanged_ = false;
};

const std::string kDown = term::ExtendedKey(term::kScanDown);
const std::string kPgDn = term::ExtendedKey(term::kScanPgDn);
const std::string kEnd = term::ExtendedKey(term::kScanEnd);
const std::string kEsc = "\x1b";

const std::vector<DropEntry> kThree = {
    {.name = "Ann", .date = "01-02-2026", .node = 2, .count = 3},
    {.name = "Bob", .date = "02-01-2026", .time = " 1:00:00 pm ", .count = 9},
    {.name = "Cy", .date = "00/00/00", .time = "00:00:00 am", .count = 3},
};
const std::vector<BbsUser> kAnnAndBob = {{.name = "BOB", .locked_out = 1},
                                         {.name = "ann"}};

TEST_F(DropListOnScreen, ShowsTheRecordsByDropCountWithTheirUsers) {
  Write(kThree, kAnnAndBob);
  Press({"l", kEsc});
  EXPECT_EQ(Row(1, 6), "By drop count, highest first  1 of 3");
  EXPECT_EQ(Row(1, 7),
            "  Rec User Name                      Drops Date       Time        "
            "Node Locked");
  EXPECT_EQ(
      Page(1),
      (std::vector<std::string>{
          "    2>Bob                                9 02-01-2026 1:00:00 "
          "pm     1 Yes",
          "    1 Ann                                3 01-02-2026 9:41:05 "
          "am     2 No",
          "    3 Cy                                 3 00/00/00   00:00:00 "
          "am    1 not found",
      }));
  EXPECT_EQ(Row(1, 19),
            "<UP>/<DOWN>/<PGUP>/<PGDN> Move  <ENTER> Show  <S> Order  <F> Find "
            " <ESC> Back");
  // Rows 1 to 5 and 20 to 25 as the record view had them.
  for (int row : {1, 2, 3, 4, 5, 20, 21, 22, 23, 24, 25}) {
    EXPECT_EQ(Row(1, row), Row(0, row)) << row;
  }
  // The bar in 15 on 1 across the row, the rest on 0; titles in 10.
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(shown_[1].At(8, column).background, 1) << column;
    EXPECT_EQ(shown_[1].At(8, column).foreground, dos::kBrightWhite);
    EXPECT_EQ(shown_[1].At(9, column).background, dos::kBlack);
  }
  EXPECT_EQ(shown_[1].At(7, 3).foreground, dos::kBrightGreen);
  EXPECT_EQ(shown_[1].At(6, 1).foreground, dos::kBrightGreen);
  // ESC: back to record 1, as it was (the cleared prompt band's blanks
  // aside, which may carry another foreground).
  for (int row = 1; row <= 21; ++row) {
    EXPECT_TRUE(shown_[2].cells()[row - 1] == shown_[0].cells()[row - 1])
        << row;
  }
  EXPECT_TRUE(unchanged_);
}

TEST_F(DropListOnScreen, SwitchesTheOrderKeepingTheBarOnItsRecord) {
  Write(kThree, kAnnAndBob);
  Press({"L", kDown, "s", "S", "s", kEsc});
  // On Ann (row 2 of the count order).
  EXPECT_EQ(Row(2, 6), "By drop count, highest first  2 of 3");
  EXPECT_EQ(Row(3, 6), "By last drop, newest first  2 of 3");
  EXPECT_EQ(Page(3)[0].substr(0, 9), "    2 Bob");
  EXPECT_EQ(Page(3)[1].substr(0, 9), "    1>Ann");
  EXPECT_EQ(Page(3)[2].substr(0, 9), "    3 Cy ");
  EXPECT_EQ(Row(4, 6), "By record number  1 of 3");
  EXPECT_EQ(Page(4)[0].substr(0, 9), "    1>Ann");
  EXPECT_EQ(Row(5, 6), "By drop count, highest first  2 of 3");
  EXPECT_TRUE(unchanged_);
}

TEST_F(DropListOnScreen, EnterShowsTheRecordAndTheListOpensWhereItWasLeft) {
  Write(kThree, kAnnAndBob);
  Press(
      {"l", kDown, kDown, "s", "\r", "l", kEsc, kDown, "l", "\r", kEsc, kEsc});
  // Cy, the last by count, is the last by its date too.
  EXPECT_EQ(Row(4, 6), "By last drop, newest first  3 of 3");
  EXPECT_EQ(Row(5, 6), "Record: 3 of 3");
  EXPECT_EQ(Row(5, 7).substr(0, 25), "<A> User Name.......: Cy");
  // Again in the order left, on the record left, whatever is on screen.
  EXPECT_EQ(Row(6, 6), "By last drop, newest first  3 of 3");
  EXPECT_EQ(Row(7, 6), "Record: 3 of 3");
  EXPECT_EQ(Row(8, 6), "Record: 1 of 3");  // Down wrapped around
  EXPECT_EQ(Row(9, 6), "By last drop, newest first  3 of 3");
  EXPECT_EQ(Row(10, 6), "Record: 3 of 3");
  // ESC on a record reached from the list: the list again, the bar where it
  // was; ESC there: the record on screen before L; ESC then ends.
  EXPECT_EQ(Row(11, 6), "By last drop, newest first  3 of 3");
  EXPECT_EQ(Page(11)[2].substr(0, 9), "    3>Cy ");
  EXPECT_EQ(Row(12, 6), "Record: 1 of 3");
  EXPECT_EQ(keys_.keys_left(), 0u);
  EXPECT_TRUE(unchanged_);
}

TEST_F(DropListOnScreen, PagesThroughManyRecords) {
  std::vector<DropEntry> drops;
  for (int n = 1; n <= 30; ++n) {
    drops.push_back({.name = "User " + std::to_string(n),
                     .count = static_cast<int16_t>(100 - n)});
  }
  Write(drops, {});
  Press({"l", kPgDn, kPgDn, kPgDn, kEnd, kEsc});
  EXPECT_EQ(Page(1).size(), 11u);
  EXPECT_EQ(Page(1)[0].substr(0, 12), "    1>User 1");
  EXPECT_EQ(Row(2, 6), "By drop count, highest first  12 of 30");
  EXPECT_EQ(Page(2)[0].substr(0, 13), "   12>User 12");
  EXPECT_EQ(Page(2)[10].substr(0, 13), "   22 User 22");
  EXPECT_EQ(Row(3, 6), "By drop count, highest first  23 of 30");
  EXPECT_EQ(Page(3)[0].substr(0, 13), "   20 User 20");
  EXPECT_EQ(Page(3)[3].substr(0, 13), "   23>User 23");
  EXPECT_EQ(Row(4, 6), "By drop count, highest first  30 of 30");
  EXPECT_EQ(Row(5, 6), "By drop count, highest first  30 of 30");
  EXPECT_EQ(Page(5)[10].substr(0, 13), "   30>User 30");
  EXPECT_TRUE(unchanged_);
}

TEST_F(DropListOnScreen, FindsInTheListsOrderAndBacksOutOnEsc) {
  Write(kThree, kAnnAndBob);
  // By count: Bob, Ann, Cy. "y" is in Cy only; "n" in Ann only; then ESC
  // at the question, and a name no record holds.
  Press({"l", "fy\r", "fN\r", "f", "b", kEsc, "fzed\r", kEsc});
  EXPECT_EQ(Row(2, 22), "Find User:");
  EXPECT_EQ(Row(4, 6), "By drop count, highest first  3 of 3");
  EXPECT_EQ(Row(7, 6), "By drop count, highest first  2 of 3");
  EXPECT_EQ(Row(7, 22), "");
  EXPECT_EQ(Row(10, 6), "By drop count, highest first  2 of 3");  // ESC
  EXPECT_EQ(Row(10, 22), "");
  EXPECT_EQ(keys_.paused(), kMessagePause);  // "Not Found." once
  EXPECT_EQ(Row(15, 6), "By drop count, highest first  2 of 3");
  EXPECT_EQ(Row(16, 6), "Record: 1 of 3");
  EXPECT_TRUE(unchanged_);
}

TEST_F(DropListOnScreen, EmptyFileShowsNoRowsAndEnterDoesNothing) {
  Write({}, kAnnAndBob);
  Press({"l", "\r", kDown, "s", "fann\r", kEsc});
  EXPECT_EQ(Row(1, 6), "By drop count, highest first");
  EXPECT_EQ(Row(1, 8), "No drop records.");
  EXPECT_EQ(Row(2, 8), "No drop records.");
  EXPECT_EQ(Row(4, 6), "By last drop, newest first");
  EXPECT_EQ(Row(10, 6), "Record: 1 of 0");
  EXPECT_EQ(keys_.paused(), kMessagePause);
  EXPECT_TRUE(unchanged_);
  EXPECT_EQ(dir_.ReadFile("DROP.DAT"), "");
}

TEST_F(DropListOnScreen, ShowsTheUsersLockAfterKeyD) {
  Write(kThree, kAnnAndBob);
  // On Ann's record (1): D locks her out; the list then says so.
  Press({"l", kEsc, "d", "y\r", "l", kEsc});
  EXPECT_EQ(Page(1)[1].substr(71), "No");
  EXPECT_EQ(Row(6, 6), "By drop count, highest first  1 of 3");
  EXPECT_EQ(Page(6)[1].substr(71), "Yes");
}

}  // namespace
}  // namespace kestrum
