// Key H's rows, made from a small journal: the user's events only, newest
// first, each with what it did, by whom, its drops, limit and end.
#include "editor/browser/lockout_history.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/scoped_time_zone.h"

namespace kestrum {
namespace {

// The time of day matters below: 13:05:00 is 47100 seconds past midnight, which the expiry sums
// take off again.
constexpr int64_t kMarch15 = 1773579900;  // 2026-03-15 13:05:00 UTC
constexpr int64_t kDay = 86400;

// Holds the time zone at UTC during each test, so that the expected dates and times do not depend
// on the machine's own zone.
class LockoutHistoryTest : public ::testing::Test {
 private:
  testing_support::ScopedTimeZone utc_{"UTC"};
};

// Builds an event with 3 drops, a limit of 3 and no expiry; a test overwrites the fields that its
// case is about. Events of keys A and D get "-" as their run, the others a sample run name.
JournalEvent Event(int64_t time, JournalSource source, std::string name,
                   int16_t before, int16_t after) {
  return {
      .time = time,
      .source = source,
      .run = source == JournalSource::kKeyA || source == JournalSource::kKeyD
                 ? "-"
                 : "20260315-130500-7",
      .record = 2,
      .name = std::move(name),
      .drops = 3,
      .limit = 3,
      .before = before,
      .after = after,
      .expiry = std::nullopt};
}

// Formats the events with the bar on the first one. The full width is checked before the trailing
// blanks are cut, so the expected rows can be written without padding. For a row of blanks alone,
// npos + 1 wraps to 0 and the result is empty.
std::vector<std::string> Rows(const std::vector<JournalEvent>& events) {
  std::vector<std::string> rows;
  for (size_t i = 0; i < events.size(); ++i) {
    std::string row = HistoryRowText(events[i], i == 0);
    EXPECT_EQ(row.size(), 80u);
    rows.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
  }
  return rows;
}

TEST_F(LockoutHistoryTest, RowsOfTheUsersEventsNewestFirst) {
  LockoutJournal journal;
  JournalEvent sweep =
      Event(kMarch15, JournalSource::kSweep, "John Smith", 0, 1);
  // Two days on, less the 13:05 of the start, is midnight at the beginning of 03-17-2026.
  sweep.expiry = kMarch15 + 2 * kDay - (13 * 3600 + 5 * 60);
  journal.Add(sweep);
  // Another user's event in between, which the filter has to leave out.
  journal.Add(Event(kMarch15 + 60, JournalSource::kSweep, "Mary Jones", 0, 1));
  JournalEvent release =
      Event(kMarch15 + 2 * kDay, JournalSource::kRelease, "John Smith", 1, 0);
  release.drops = 4;
  journal.Add(release);
  // An undo can lock a user out again, yet its row ends in "-", as only the sweep and key D show
  // an end.
  journal.Add(
      Event(kMarch15 + 3 * kDay, JournalSource::kUndo, "John Smith", 0, 1));
  // Capitals and a trailing blank still match the user, and 1 to 1 must read "Locked out", not "No
  // change".
  JournalEvent key_d =
      Event(kMarch15 + 4 * kDay, JournalSource::kKeyD, "JOHN SMITH ", 1, 1);
  key_d.limit = std::nullopt;
  key_d.expiry = kMarch15 + 9 * kDay - (13 * 3600 + 5 * 60);
  journal.Add(key_d);
  // A key D lockout without an expiry, for the "unlocked" end.
  JournalEvent forever =
      Event(kMarch15 + 5 * kDay, JournalSource::kKeyD, "john smith", 0, 1);
  forever.limit = std::nullopt;
  journal.Add(forever);
  JournalEvent key_a =
      Event(kMarch15 + 6 * kDay, JournalSource::kKeyA, "John Smith", 1, 0);
  key_a.drops = 0;
  key_a.limit = std::nullopt;
  journal.Add(key_a);
  journal.Add(
      Event(kMarch15 + 7 * kDay, JournalSource::kUndoKept, "John Smith", 0, 0));
  JournalEvent gone =
      Event(kMarch15 + 8 * kDay, JournalSource::kNotFound, "John Smith", 0, 0);
  gone.drops = std::nullopt;
  journal.Add(gone);

  // The drop record's name, padded and in any case, finds the user's events.
  const std::vector<JournalEvent> events =
      UserHistory(journal, "john smith                    ");
  // Nine events were added and one of them is Mary Jones's.
  ASSERT_EQ(events.size(), 8u);
  // Whole events are compared, so this checks the order and also that the fields come back
  // unaltered.
  EXPECT_EQ(events.front(), gone);
  EXPECT_EQ(events.back(), sweep);
  EXPECT_EQ(HistoryTitleRow(),
            " Date       Time     What        By      Drops Limit Until");
  EXPECT_EQ(Rows(events),
            (std::vector<std::string>{
                ">03-23-2026 13:05:00 Not found   -           -     3 -",
                " 03-22-2026 13:05:00 Kept        undo        3     3 -",
                " 03-21-2026 13:05:00 Released    key A       0     - -",
                " 03-20-2026 13:05:00 Locked out  key D       3     - unlocked",
                " 03-19-2026 13:05:00 Locked out  key D       3     - "
                "03-24-2026",
                " 03-18-2026 13:05:00 Locked out  undo        3     3 -",
                " 03-17-2026 13:05:00 Released    release     4     3 -",
                " 03-15-2026 13:05:00 Locked out  sweep       3     3 "
                "03-17-2026",
            }));
  EXPECT_EQ(UserHistory(journal, "Mary Jones").size(), 1u);
  // The start of a name is not enough for a match.
  EXPECT_TRUE(UserHistory(journal, "John").empty());
  EXPECT_TRUE(UserHistory(journal, "   ").empty());
}

}  // namespace
}  // namespace kestrum
