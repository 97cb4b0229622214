/*
 * Checks the order and the boundaries of the sweep's tests, and the exact wording of its three
 * closing lines. The drop record cases run from a table through a small builder, so a new case is
 * one row. Several rows meet more than one condition at once, which makes them fail if the tests
 * are reordered.
 */
#include "editor/lockout/sweep_verdict.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"

namespace kestrum {
namespace {

// Sets just the three fields that JudgeDropRecord reads; the rest of the record stays as its
// constructor leaves it.
bbs::DropRecord Drop(std::string name, int16_t count, int16_t call_waiting) {
  bbs::DropRecord drop;
  drop.SetUserName(name);
  drop.SetDropCount(count);
  drop.SetCallWaiting(call_waiting);
  return drop;
}

TEST(SweepVerdict, TheDropRecordsTestsInTheirOrder) {
  struct Case {
    const char* name;
    int16_t count;
    int16_t call_waiting;
    int16_t limit;
    const char* sysop;
    std::optional<Verdict> verdict;
  } cases[] = {
      {"JOHN", 2, 0, 3, "", Verdict::kBelowLimit},
      {"JOHN", 3, 0, 3, "", std::nullopt},  // the limit itself calls
      {"JOHN", -1, 0, 0, "", Verdict::kBelowLimit},
      {"JOHN", 0, 0, 0, "", std::nullopt},  // limit 0: every record calls
      {"JOHN", 9, 1, 3, "", Verdict::kCallWaiting},
      {"JOHN", 9, 2, 3, "", std::nullopt},  // only 1 marks call waiting
      {"HALVORSK", 1, 1, 3, "", Verdict::kBelowLimit},  // count comes first
      {"HALVORSK", 9, 1, 3, "", Verdict::kCallWaiting},
      {"  halvorsk ", 9, 0, 3, "", Verdict::kExempt},
      {"Sysop Sam", 9, 0, 3, "SYSOP SAM", Verdict::kExempt},
      {"Sysop Sam", 9, 0, 3, "", std::nullopt},  // the sysop unknown
      {"", 9, 0, 3, "", std::nullopt},           // an empty name is nobody's
  };
  // A row's sysop must already be in key form, as in "SYSOP SAM", because JudgeDropRecord trims
  // the record's name but passes the sysop's on as given. The streamed text identifies the failing
  // row.
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeDropRecord(Drop(c.name, c.count, c.call_waiting), c.limit,
                              c.sysop),
              c.verdict)
        << '"' << c.name << "\" count " << c.count << " limit " << c.limit;
  }
}

TEST(SweepVerdict, TheUsersTest) {
  EXPECT_EQ(JudgeUser(false, 0, false), Verdict::kNotFound);
  // A missing user outranks both signs of a lockout, so the flag and the run's mark have no say
  // here.
  EXPECT_EQ(JudgeUser(false, 1, true), Verdict::kNotFound);
  EXPECT_EQ(JudgeUser(true, 1, false), Verdict::kLockedOut);
  EXPECT_EQ(JudgeUser(true, 0, true), Verdict::kLockedOut);
  EXPECT_EQ(JudgeUser(true, 0, false), Verdict::kLockOut);
  EXPECT_EQ(JudgeUser(true, 2, false), Verdict::kLockOut);  // only 1 is out
}

TEST(SweepVerdict, SummariesCountEachVerdict) {
  VerdictCounts counts{};
  // Each verdict gets a different count, its enum value plus one, so a summary that reads the
  // wrong slot shows the wrong number: kBelowLimit is 1 and kRecordInUse is 7.
  for (size_t i = 0; i < kVerdicts; ++i) counts[i] = static_cast<int>(i + 1);
  EXPECT_EQ(PreviewSummary(counts),
            "Would lock out 6; passed over: call waiting 2, already locked "
            "out 5, exempt 3, below the limit 1; drop records whose user was "
            "not found: 4");
  EXPECT_EQ(SweepSummary(counts),
            "Locked out 6; passed over: call waiting 2, already locked out 5, "
            "exempt 3, below the limit 1, record in use by the BBS 7; drop "
            "records whose user was not found: 4");
  // The 8 releases lie outside the range 1 to 7 used by the counts, so they cannot be mistaken for
  // one of them.
  EXPECT_EQ(NightSummary(counts, 8),
            "Released 8, locked out 6; passed over: call waiting 2, already "
            "locked out 5, exempt 3, below the limit 1, record in use by the "
            "BBS 7; drop records whose user was not found: 4");
}

}  // namespace
}  // namespace kestrum
