/*
 * Checks the journal's text form and the state drawn from it. Events come from one helper that
 * gives them all the same time, and reach a journal either as lines through Parse or directly
 * through Add. JournalInEffect::Of then condenses the journal, and its expired lockouts, reasons
 * and counts are compared with values worked out by hand. Two tests instead compare two routes to
 * one result: parsing a line after a similar one against reading it alone, and a checkpoint's
 * state carried over a tail against the whole journal. Since times do not differ, the order of
 * events decides every outcome.
 */
#include "editor/lockout/lockout_journal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/lockout/journal_checkpoint.h"
#include "editor/lockout/journal_in_effect.h"
#include "platform/cp437.h"
#include "tests/support/scoped_time_zone.h"

namespace kestrum {
namespace {

// The journal writes and reads local time, so the texts and midnights expected below hold only in
// a known zone. The member sets UTC before each test body runs; tests that touch no time use plain
// TEST.
class JournalTest : public ::testing::Test {
 private:
  testing_support::ScopedTimeZone utc_{"UTC"};
};

// 20527 days of 86400 seconds reach midnight of 2026-03-15, and 47100 more (13 * 3600 + 5 * 60)
// reach 13:05. The tests subtract that same 47100 to get back to a midnight.
constexpr int64_t kMarch15 = 1773579900;  // 2026-03-15 13:05:00 UTC

// Name, drops, limit and expiry are fixed here, so a test sets only the fields it is about. As
// every event is named Ann, a test of matching by name must first give its events names of their
// own.
JournalEvent Event(JournalSource source, std::string run, int16_t record,
                   int16_t before, int16_t after) {
  return {.time = kMarch15,
          .source = source,
          .run = std::move(run),
          .record = record,
          .name = "Ann",
          .drops = 3,
          .limit = 3,
          .before = before,
          .after = after,
          .expiry = std::nullopt};
}

TEST(JournalPathTest, BesideTheDropDataFile) {
  EXPECT_EQ(JournalPath("C:\\BBS\\DROP.DAT"), "C:\\BBS\\LOCKOUTS.JNL");
  EXPECT_EQ(JournalPath("/srv/bbs/drop.dat"), "/srv/bbs/LOCKOUTS.JNL");
  // A drive without a backslash means that drive's current folder; the result keeps "C:" as it is,
  // since an added backslash would point to the root instead.
  EXPECT_EQ(JournalPath("C:DROP.DAT"), "C:LOCKOUTS.JNL");
  EXPECT_EQ(JournalPath("DROP.DAT"), "LOCKOUTS.JNL");
}

TEST_F(JournalTest, LinesReadBackAsTheirEvents) {
  JournalEvent lockout =
      Event(JournalSource::kSweep, "20260315-130500-7", 4, 0, 1);
  // The literal is split because E is a hex digit: written in one piece, "\x8bE" would be read as
  // a single escape.
  lockout.name =
      "J\xe2\x97\x8b"
      "E";  // a tab byte, as its glyph
  lockout.expiry = kMarch15 + 2 * 86400;
  const std::string line = JournalLine(lockout);
  EXPECT_EQ(line,
            "2026-03-15 13:05:00\tsweep\t20260315-130500-7\t4\tJ\xe2\x97\x8b"
            "E\t3\t3\t0\t1\t2026-03-17 13:05:00\n");
  // The parser takes a line without its end, so the LF that JournalLine adds is cut off first.
  EXPECT_EQ(ParseJournalLine(line.substr(0, line.size() - 1)), lockout);

  // A "-" means two things on reading: as the run it stays the text "-", while as drops, limit or
  // expiry it becomes no value.
  JournalEvent key = Event(JournalSource::kKeyD, "-", 2, 0, 1);
  key.drops = std::nullopt;
  key.limit = std::nullopt;
  EXPECT_EQ(
      ParseJournalLine("2026-03-15 13:05:00\tkey-D\t-\t2\tAnn\t-\t-\t0\t1\t-"),
      key);

  // Each line breaks one rule: ten fields exactly, a full date and time, a known source, numbers
  // that fit 16 bits (70000 does not), no empty run, and an expiry that is a time or "-".
  for (const char* bad : {
           "",
           "2026-03-15 13:05:00\tsweep\tR\t4\tAnn\t3\t3\t0\t1",  // 9 fields
           "2026-03-15 13:05:00\tsweep\tR\t4\tAnn\t3\t3\t0\t1\t-\tx",
           "2026-03-15\tsweep\tR\t4\tAnn\t3\t3\t0\t1\t-",
           "2026-03-15 13:05:00\tswept\tR\t4\tAnn\t3\t3\t0\t1\t-",
           "2026-03-15 13:05:00\tsweep\tR\tfour\tAnn\t3\t3\t0\t1\t-",
           "2026-03-15 13:05:00\tsweep\tR\t4\tAnn\t3\t3\t0\t70000\t-",
           "2026-03-15 13:05:00\tsweep\t\t4\tAnn\t3\t3\t0\t1\t-",
           "2026-03-15 13:05:00\tsweep\tR\t4\tAnn\t3\t3\t0\t1\tsoon",
       }) {
    EXPECT_FALSE(ParseJournalLine(bad).has_value()) << bad;
  }
}

// The events and bad lines of `bytes` as each line reads on its own, with
// no memory of the line before: what the journal's reading must give.
std::pair<std::vector<JournalEvent>, std::vector<BadJournalLine>> LineByLine(
    std::string_view bytes) {
  std::pair<std::vector<JournalEvent>, std::vector<BadJournalLine>> read;
  int64_t number = 0;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\n', start);
    // On a last line without LF, end is npos and the length wraps to a huge number; substr then
    // stops at the end of the bytes, which gives the whole rest.
    std::string_view line = bytes.substr(start, end - start);
    start = end == std::string_view::npos ? bytes.size() : end + 1;
    ++number;
    // Only one CR belongs to the line end. Of "\r\r" the first stays in the last field, and the
    // parser has to judge it there.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A blank line is neither an event nor a bad line, but it has been numbered already, so later
    // bad lines keep their true numbers.
    if (line.empty()) continue;
    std::string why;
    if (std::optional<JournalEvent> event = ParseJournalLine(line, &why)) {
      read.first.push_back(*event);
    } else {
      // A bad line at the end without LF has this said in its reason too, so the same text gives
      // two different reasons depending on its ending.
      read.second.push_back({number, end == std::string_view::npos
                                         ? why + ", and has no line end"
                                         : why});
    }
  }
  return read;
}

TEST_F(JournalTest, ALineLikeTheOneBeforeReadsAsItWouldAlone) {
  // A sweep's lines begin alike and often end alike; each of these lines
  // follows such a one, and must read as it reads on its own.
  const std::string head = "2026-03-15 13:05:00\tsweep\t20260315-130500-7\t";
  const std::string first = head + "5\tBOB\t3\t2\t0\t1\t2026-03-17 00:00:00";
  // Drops, limit, before, after and expiry are those of the first line, so a case built with this
  // tail differs from it in record and name alone, apart from what the case adds.
  const std::string tail = "\t3\t2\t0\t1\t2026-03-17 00:00:00";
  // The cases go from a full repeat to lines that share only a beginning: changed numbers or
  // expiry, stray CR, Ctrl-Z and zero bytes, missing or extra fields, a record above 32767, and a
  // name of 70000 bytes, more than the two-byte size of a held name can state (65535).
  for (const std::string& next : {
           first,
           head + "6\tANN\t4\t2\t0\t1\t2026-03-17 00:00:00",
           head + "-12\tANN\t-\t-\t-0\t32767\t-",
           head + "6\tANN\t4\t2\t0\t1\t2026-03-18 00:00:00",
           head + "6\tANN" + tail + "\r",
           head + "6\tANN" + tail + "\r\r",
           head + "6\tA\rN" + tail,
           head + "6\tA\x1aN" + tail,
           head + "6\tA" + std::string(1, '\0') + "N" + tail,
           head + "6\t\tANN" + tail,
           head + "6\tANN" + tail + "\t",
           head + "6\tANN\t3\t2\t0\t1",
           head + "6\tANN\t3\t2\t-\t-\t-",
           head + "40000\tANN" + tail,
           head + "6\tANN\t3\t2\t0\t1\t-x",
           head + "6\tANN\t3\t2\t0\t1\t2026-03-17 00:00:0",
           head + "6\t" + std::string(70000, 'X') + tail,
           head,
       }) {
    // The second form leaves the last line without LF, so it is taken in only because the bytes
    // have ended, and a bad one must say so.
    for (const std::string& bytes :
         {first + "\n" + next + "\n", first + "\n" + next}) {
      const LockoutJournal journal = LockoutJournal::Parse(bytes);
      std::vector<JournalEvent> events;
      // INT64_MIN as the earliest time leaves no event out. The visitor has to copy, because one
      // object is filled afresh for each event.
      journal.ForEachEvent(INT64_MIN, [&events](const JournalEvent& event) {
        events.push_back(event);
      });
      const auto [alone, bad] = LineByLine(bytes);
      EXPECT_EQ(events, alone) << next.substr(0, 100);
      EXPECT_EQ(journal.bad_lines(), bad) << next.substr(0, 100);
    }
  }
}

TEST(JournalNameTest, EveryByteButZeroComesBack) {
  std::string bytes;
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  EXPECT_EQ(JournalNameBytes(dos::Cp437ToUtf8(bytes)), bytes);
  // After the A come a euro sign, which CP437 lacks, a byte that is never valid in UTF-8, and a
  // sequence cut short: six bytes that give four question marks, so not one for each byte.
  EXPECT_EQ(JournalNameBytes("A\xe2\x82\xac\xff\xe2\x97"), "A????");
}

// A lockout of key D given days ends on its day as the sweep's do, and row
// 19 says until when; one without days, or one the sysop unlocked since,
// never expires.
TEST_F(JournalTest, KeyDLockoutsWithDaysExpireAsTheSweepsDo) {
  constexpr int64_t kMarch17 = kMarch15 + 2 * 86400 - (13 * 3600 + 5 * 60);
  LockoutJournal journal;
  JournalEvent with_days = Event(JournalSource::kKeyD, "-", 1, 0, 1);
  with_days.expiry = kMarch17;
  journal.Add(with_days);
  journal.Add(Event(JournalSource::kKeyD, "-", 2, 0, 1));  // until unlocked
  JournalEvent unlocked = Event(JournalSource::kKeyD, "-", 3, 0, 1);
  unlocked.expiry = kMarch17;
  journal.Add(unlocked);
  journal.Add(Event(JournalSource::kKeyD, "-", 3, 1, 0));
  // The limit is exact: one second before midnight nothing has expired, at midnight the lockout
  // has. Record 3 is missing although its lockout had the same expiry, because its last event in
  // effect is the unlocking.
  EXPECT_TRUE(
      JournalInEffect::Of(journal).ExpiredLockouts(kMarch17 - 1).empty());
  EXPECT_EQ(JournalInEffect::Of(journal).ExpiredLockouts(kMarch17),
            std::vector<JournalEvent>{with_days});
  // An expired lockout stays listed, here 400 days on, until an event releases it, so a sweep that
  // runs late still finds it.
  EXPECT_EQ(
      JournalInEffect::Of(journal).ExpiredLockouts(kMarch17 + 400 * 86400),
      std::vector<JournalEvent>{with_days});
  EXPECT_EQ(LockoutReason(JournalInEffect::Of(journal), 1, 1),
            "Locked out until 03-17-2026 (key D, 03-15-2026)");
  EXPECT_EQ(LockoutReason(JournalInEffect::Of(journal), 2, 1),
            "Locked out by the sysop (key D, 03-15-2026)");
  // Released by a sweep: no longer in effect.
  journal.Add(Event(JournalSource::kRelease, "S1", 1, 1, 0));
  EXPECT_TRUE(JournalInEffect::Of(journal).ExpiredLockouts(kMarch17).empty());
}

TEST_F(JournalTest, UndoTakesBackTheRunsEventsInEffect) {
  std::string bytes;
  JournalEvent locked = Event(JournalSource::kSweep, "S1", 1, 0, 1);
  locked.expiry = kMarch15 + 86400;
  bytes += JournalLine(locked);
  // Two lines: a typed one ended by CR LF, which counts as skipped, and a blank one, which does
  // not.
  bytes += "a line someone typed\r\n\n";
  JournalEvent released = Event(JournalSource::kRelease, "S2", 1, 1, 0);
  bytes += JournalLine(released);
  JournalEvent other = Event(JournalSource::kSweep, "S2", 2, 0, 1);
  bytes += JournalLine(other);
  LockoutJournal journal = LockoutJournal::Parse(bytes + "\x1a" + "junk");
  // The typed line, and the Ctrl-Z's, which ends nothing.
  EXPECT_EQ(journal.skipped_lines(), 2);
  EXPECT_EQ(journal.event_count(), 3u);
  EXPECT_EQ(journal.LastSweepRun(), "S2");
  EXPECT_EQ(journal.EventsOfRun("S2"),
            (std::vector<JournalEvent>{released, other}));
  EXPECT_EQ(journal.LastInEffect(1), released);
  EXPECT_TRUE(
      JournalInEffect::Of(journal).ExpiredLockouts(kMarch15 + 86400).empty());

  // Taking back the release puts record 1's earlier lockout in effect again, with its expiry. The
  // undo-kept line settles S2's event for record 2 but leaves it in effect. With both settled, S1
  // is the last sweep left to undo.
  journal.Add(Event(JournalSource::kUndo, "S2", 1, 0, 1));
  journal.Add(Event(JournalSource::kUndoKept, "S2", 2, 1, 1));
  EXPECT_EQ(journal.LastInEffect(1), locked);
  EXPECT_EQ(journal.LastInEffect(2), other);  // kept
  EXPECT_EQ(journal.LastSweepRun(), "S1");
  // Released from the start of the expiry's day, 03-16 00:00:00.
  constexpr int64_t kMarch16 = kMarch15 + 86400 - (13 * 3600 + 5 * 60);
  EXPECT_TRUE(
      JournalInEffect::Of(journal).ExpiredLockouts(kMarch16 - 1).empty());
  EXPECT_EQ(JournalInEffect::Of(journal).ExpiredLockouts(kMarch16),
            std::vector<JournalEvent>{locked});

  // The sysop's own lockout ends the expiry.
  journal.Add(Event(JournalSource::kKeyD, "-", 1, 1, 1));
  EXPECT_TRUE(IsSysopLockout(*journal.LastInEffect(1)));
  EXPECT_TRUE(JournalInEffect::Of(journal).ExpiredLockouts(kMarch16).empty());
  // The key's event now lies over S1's lockout, yet the undo still finds that lockout by run and
  // record, and no sweep is left to undo.
  journal.Add(Event(JournalSource::kUndo, "S1", 1, 1, 0));
  EXPECT_EQ(journal.LastSweepRun(), "");
}

// Row 19 of a repeat offender says which lockout it is.
TEST_F(JournalTest, UndoSettlesARunsEventsBetweenOthers) {
  // A run's events with another run's and a key's between them.
  JournalEvent ann = Event(JournalSource::kSweep, "S1", 1, 0, 1);
  ann.name = "ANN";
  JournalEvent bob = Event(JournalSource::kSweep, "S1", 2, 0, 1);
  bob.name = "BOB";
  JournalEvent cid = Event(JournalSource::kSweep, "S2", 3, 0, 1);
  cid.name = "CID";
  JournalEvent key = Event(JournalSource::kKeyA, "-", 5, 1, 0);
  key.name = "EVE";
  JournalEvent dee = Event(JournalSource::kRelease, "S1", 4, 1, 0);
  dee.name = "DEE";
  LockoutJournal journal = LockoutJournal::Parse(
      JournalLine(ann) + JournalLine(bob) + JournalLine(cid) +
      JournalLine(key) + JournalLine(dee));
  // S1's events lie at indices 0, 1 and 4, in two separate spans; both must be found, and in the
  // journal's order.
  EXPECT_EQ(journal.EventsOfRun("S1"),
            (std::vector<JournalEvent>{ann, bob, dee}));
  JournalEvent undo = Event(JournalSource::kUndo, "S1", 4, 0, 1);
  undo.name = "DEE";
  journal.Add(undo);
  // ANN, found by name in another record.
  JournalEvent moved = Event(JournalSource::kUndo, "S1", 9, 1, 0);
  moved.name = "ANN";
  // S1 has no event for record 9, so the name decides and ANN's event in record 1 is settled.
  journal.Add(moved);
  EXPECT_EQ(journal.EventsOfRun("S1"), std::vector<JournalEvent>{bob});
  EXPECT_EQ(journal.EventsOfRun("S2"), std::vector<JournalEvent>{cid});
  EXPECT_FALSE(journal.LastInEffect(4).has_value());
  // Both runs still have an unsettled event, BOB's and CID's; S2 counts as the more recent because
  // its first event comes later.
  EXPECT_EQ(journal.LastSweepRun(), "S2");
}

TEST_F(JournalTest, ARepeatOffendersReasonCountsTheLockouts) {
  LockoutJournal journal;
  JournalEvent first = Event(JournalSource::kSweep, "S1", 1, 0, 1);
  first.expiry = kMarch15 + 2 * 86400;
  journal.Add(first);
  EXPECT_EQ(LockoutReason(JournalInEffect::Of(journal), 1, 1),
            "Locked out until 03-17-2026 (3 drops, limit 3)");
  journal.Add(Event(JournalSource::kRelease, "S2", 1, 1, 0));
  JournalEvent second = Event(JournalSource::kSweep, "S3", 1, 0, 1);
  second.expiry = kMarch15 + 9 * 86400;
  journal.Add(second);
  // A release ends a lockout without taking it back, so the first one still counts and this is the
  // second. Nine days after 03-15 is 03-24.
  EXPECT_EQ(LockoutReason(JournalInEffect::Of(journal), 1, 1),
            "Locked out until 03-24-2026, 2nd lockout, 3 drops");
  journal.Add(Event(JournalSource::kRelease, "S4", 1, 1, 0));
  journal.Add(Event(JournalSource::kSweep, "S5", 1, 0, 1));
  EXPECT_EQ(LockoutReason(JournalInEffect::Of(journal), 1, 1),
            "Locked out by the sweep of 03-15-2026, 3rd lockout, 3 drops");
  EXPECT_EQ(JournalInEffect::Of(journal).LockoutsOf(1), 3);
  // An undone lockout does not count.
  journal.Add(Event(JournalSource::kUndo, "S5", 1, 1, 0));
  EXPECT_EQ(JournalInEffect::Of(journal).LockoutsOf(1), 2);
}

// What is in effect after any first lines, carried over the lines after
// them (as a checkpoint and the journal's tail are read), is what the whole
// journal says; or, for an undo of a user's last event in effect, it says
// it cannot be. Run names as the sweep writes them, longer than a string
// holds in place.
TEST_F(JournalTest, InEffectCarriedOverTheLinesAfterIsTheWholeJournals) {
  const std::string r1 = "20260315-130500-4242";
  const std::string r2 = "20260316-130500-4343";
  const std::string r3 = "20260317-130500-4444";
  JournalEvent locked = Event(JournalSource::kSweep, r1, 1, 0, 1);
  locked.expiry = kMarch15 + 86400;
  const std::vector<JournalEvent> events = {
      locked,
      Event(JournalSource::kSweep, r1, 2, 0, 1),
      Event(JournalSource::kRelease, r2, 1, 1, 0),
      Event(JournalSource::kUndo, r2, 1, 0, 1),
      Event(JournalSource::kKeyD, "-", 3, 0, 1),
      Event(JournalSource::kRelease, r2, 2, 1, 0),
      Event(JournalSource::kUndoKept, r1, 2, 0, 0),
      Event(JournalSource::kSweep, r3, 4, 0, 1),
      Event(JournalSource::kNotFound, r3, 4, 0, 0),
      Event(JournalSource::kKeyA, "-", 3, 1, 0),
      Event(JournalSource::kUndo, r3, 1, 1, 1),
  };
  std::vector<std::string> lines;
  for (const JournalEvent& event : events) lines.push_back(JournalLine(event));
  std::string all;
  for (const std::string& line : lines) all += line;
  // The yardstick for every split: the state from one reading of all the lines.
  const JournalInEffect whole = JournalInEffect::Of(LockoutJournal::Parse(all));
  int carried = 0;
  // Both ends are included: at 0 the checkpoint covers nothing, and at 11 the tail is empty.
  for (size_t first = 0; first <= lines.size(); ++first) {
    SCOPED_TRACE("after " + std::to_string(first) + " lines");
    std::string head;
    std::string tail;
    for (size_t i = 0; i < lines.size(); ++i) {
      (i < first ? head : tail) += lines[i];
    }
    JournalInEffect in_effect =
        JournalInEffect::Of(LockoutJournal::Parse(head));
    // As a checkpoint holds it.
    dos::FileStamp stamp;
    // The stamp's size and the covered length are both the head's bytes, so the checkpoint covers
    // its journal to the end.
    stamp.size = static_cast<int64_t>(head.size());
    const std::optional<JournalCheckpoint> checkpoint =
        ParseCheckpoint(CheckpointBytes({.journal = stamp,
                                         .covered = stamp.size,
                                         .lines = static_cast<int64_t>(first),
                                         .check = 0,
                                         .in_effect = in_effect}));
    // Has to stop the test on failure, as the next line reads through the optional.
    ASSERT_TRUE(checkpoint.has_value());
    EXPECT_EQ(checkpoint->in_effect, in_effect);
    // A state holds too little history to name the event before an undone last one, so TakeTail
    // may refuse. There is then no state to compare, and the split is passed over.
    if (!in_effect.TakeTail(LockoutJournal::Parse(tail))) {
      // The undo of record 1's release, its last event in effect then.
      EXPECT_LE(first, 3u);
      continue;
    }
    ++carried;
    EXPECT_EQ(in_effect, whole);
  }
  EXPECT_EQ(carried, static_cast<int>(lines.size()) - 3);
}

}  // namespace
}  // namespace kestrum
