// The lockout journal against SIGKILL, tested as SQLite tests its crashes:
// kestrum /LOCKOUT (with its release of expired lockouts) and /UNDO are
// killed just after their Nth pwrite, ftruncate or write on the BBS tree (the
// preloaded fault injector's kill mode), on a tree of a few thousand users;
// then a reader of its own checks that the flags and the journal agree:
// every flag that differs from the tree's start is claimed by the journal
// (or, before the next run settles it, by a line of the pending file), no
// event claims a flag the user's record does not hold, and each event's
// before is the flag that the event before it left. The next run settles
// what the killed one left and finishes the work, and the same reader
// checks again, with no pending line left: 0 disagreements.
//
// The tree's journal begins with more than a megabyte of old history (no
// longer in effect), so the first reader writes the checkpoint beside it
// (journal_checkpoint.h) and each append carries it; the kill points
// include the checkpoint's own writes (its write whole, the header's
// pwrite). At each check, what a reader gets by way of the checkpoint is
// also held against what the whole journal says, and a checkpoint that
// holds for the journal against the bytes it covers.
//
// In the suite a sample of kill points on 2,500 users; a longer campaign
// kills at every point: JOURNAL_KILL_POINTS=0 JOURNAL_KILL_USERS=4000
// dropsuite_tests --gtest_filter='JournalKill*' (the soak-journal-kill
// target).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "editor/lockout/journal_checkpoint.h"
#include "editor/lockout/journal_in_effect.h"
#include "editor/lockout/lockout_journal.h"
#include "gtest/gtest.h"
#include "platform/shared_file.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/scoped_time_zone.h"

namespace {

using testing_support::BbsUser;
using testing_support::DropEntry;
using testing_support::ProgramRun;
using testing_support::ScopedTempDir;

const char kUsersFile[] = "BBS/MWORK/USERS.DAT";
const char kJournal[] = "BBS/LOCKOUTS.JNL";
const char kPending[] = "BBS/LOCKOUTS.PND";
const char kCheckpoint[] = "BBS/LOCKOUTS.IDX";
constexpr int kReleased = 40;  // the first users: an expired lockout
const char kOldRun[] = "20260101-000000-1";

int EnvNumber(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::atoi(value) : otherwise;
}

int Users() { return EnvNumber("JOURNAL_KILL_USERS", 2500); }
// How many kill points of each operation; 0: every one.
int KillPoints() { return EnvNumber("JOURNAL_KILL_POINTS", 24); }

std::string UserName(int i) { return "User " + std::to_string(i + 1); }

std::vector<std::string> Split(const std::string& text, char by) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = text.find(by, start)) != std::string::npos;
       start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Whose lockouts of users 1 to 40 have expired.
enum class Expired {
  kSweeps,  // an old sweep's, which /UNDO has settled
  kKeyD,    // key D's, given a day
};

// Old history, none of it in effect, longer than a journal that gets a
// checkpoint: each user in turn locked out by a sweep (settled for /UNDO,
// so that /UNDO never goes back to it) or by key D given a day, then
// released by key A, until the lines run past kCheckpointFrom bytes.
std::string OldHistory(int users) {
  std::string history;
  for (int n = 0; std::cmp_less_equal(history.size(), kestrum::kCheckpointFrom);
       ++n) {
    const int round = n / users;
    const std::string record = std::to_string(n % users + 1);
    const std::string name = UserName(n % users);
    char day[16];
    std::snprintf(day, sizeof day, "2025-%02d-%02d", 1 + round / 28 % 12,
                  1 + round % 28);
    const std::string at = std::string(day) + " 10:00:00";
    const std::string next_day = std::string(day) + " 23:59:59";
    if (round % 2 == 0) {
      const std::string run = std::string(day).erase(7, 1).erase(4, 1) +
                              "-100000-" + std::to_string(round + 2);
      history += at + "\tsweep\t" + run + "\t" + record + "\t" + name +
                 "\t3\t3\t0\t1\t" + next_day + "\n";
      history += at + "\tundo-kept\t" + run + "\t" + record + "\t" + name +
                 "\t3\t3\t1\t1\t-\n";
    } else {
      history += at + "\tkey-D\t-\t" + record + "\t" + name + "\t3\t-\t0\t1\t" +
                 next_day + "\n";
    }
    history +=
        next_day + "\tkey-A\t-\t" + record + "\t" + name + "\t3\t-\t1\t0\t-\n";
  }
  return history;
}

// The tree of the campaign: the old history, then users 1 to 40 locked out
// by an old sweep (or by key D with days) whose lockouts have expired (the
// sweep releases them), every user at the limit of 3 drops, every tenth
// marked call waiting.
void WriteTree(ScopedTempDir& dir, int users,
               Expired expired = Expired::kSweeps) {
  std::vector<std::string> config = testing_support::KestrumConfigLines("3");
  config.push_back("DAYS = 1");
  dir.WriteFile("BBS/KESTRUM.CFG", testing_support::ConfigText(config));
  std::vector<BbsUser> records;
  std::vector<DropEntry> drops;
  std::string journal = OldHistory(users);
  for (int i = 0; i < users; ++i) {
    records.push_back({.name = UserName(i),
                       .locked_out = static_cast<int16_t>(i < kReleased),
                       .seed = i + 1});
    drops.push_back({.name = UserName(i),
                     .count = 3,
                     .call_waiting = static_cast<int16_t>(i % 10 == 9)});
    if (i < kReleased && expired == Expired::kKeyD) {
      journal += "2026-01-01 00:00:00\tkey-D\t-\t" + std::to_string(i + 1) +
                 "\t" + UserName(i) + "\t3\t-\t0\t1\t2026-01-02 00:00:00\n";
    } else if (i < kReleased) {
      journal += "2026-01-01 00:00:00\tsweep\t" + std::string(kOldRun) + "\t" +
                 std::to_string(i + 1) + "\t" + UserName(i) +
                 "\t3\t3\t0\t1\t2026-01-02 00:00:00\n";
      // Settled for /UNDO already, so that /UNDO never goes back to it.
      journal += "2026-01-01 00:10:00\tundo-kept\t" + std::string(kOldRun) +
                 "\t" + std::to_string(i + 1) + "\t" + UserName(i) +
                 "\t3\t3\t1\t1\t-\n";
    }
  }
  dir.WriteFile(kUsersFile, testing_support::BbsUsersFile(records));
  dir.WriteFile("BBS/DROP.DAT", testing_support::DropFileBytes(drops));
  dir.WriteFile("BBS/TRIBBS.SYS", testing_support::TribbsSysText("Sam Sysop"));
  dir.WriteFile(kJournal, journal);
}

// The flags before the journal's first event: the old sweep's users 0.
std::vector<int> Origin(std::vector<int> start) {
  for (int i = 0; i < kReleased; ++i) start[i] = 0;
  return start;
}

std::vector<int> Flags(const ScopedTempDir& dir, int users) {
  const std::string bytes = dir.ReadFile(kUsersFile);
  std::vector<int> flags;
  for (int i = 0; i < users; ++i) {
    flags.push_back(static_cast<unsigned char>(bytes[i * 256 + 147]) |
                    (static_cast<unsigned char>(bytes[i * 256 + 148]) << 8));
  }
  return flags;
}

struct Fault {
  std::string op;  // pwrite, ftruncate or write
  int nth = 0;     // 0: none
};

ProgramRun Kestrum(const ScopedTempDir& dir, const std::string& word,
                   const Fault& fault = {}, const std::string& trace = "") {
  testing_support::RunOptions options;
  options.cwd = dir.path();
  options.env = {{"DOS_DRIVE_C", dir.path()}, {"TZ", "UTC"}};
  if (fault.nth > 0 || !trace.empty()) {
    options.env["LD_PRELOAD"] = FAULT_INJECT_LIBRARY;
    options.env["FAULT_PATH_PREFIX"] = dir.Path("BBS");
    options.env["FAULT_OP"] = fault.op;
    options.env["FAULT_MODE"] = "kill";
    options.env["FAULT_NTH"] = std::to_string(fault.nth > 0 ? fault.nth : 0);
    if (!trace.empty()) options.env["FAULT_TRACE"] = trace;
  }
  return testing_support::RunProgram(KESTRUM_BINARY,
                                     {"C:\\BBS\\KESTRUM.CFG", word}, options);
}

// The flags and the journal (with the pending file, unless `settled`)
// against `start`, the flags before the journal's first event: the
// disagreements, one line each ("" when none).
std::string Disagreements(const ScopedTempDir& dir,
                          const std::vector<int>& start, bool settled) {
  std::string faults;
  int count = 0;
  auto fault = [&](const std::string& what) {
    if (++count <= 5) faults += what + "\n";
  };
  std::vector<int> claimed = start;
  // Each event's before is the flag that the one before it left.
  auto replay = [&](const std::string& text, const std::string& file,
                    bool skip_first, std::map<int, int>* intents) {
    std::vector<std::string> lines = Split(text, '\n');
    const bool torn = !lines.back().empty();
    if (torn && settled) fault(file + " ends in a torn line");
    lines.pop_back();  // torn, or the empty string after the last LF
    for (size_t n = skip_first ? 1 : 0; n < lines.size(); ++n) {
      const std::vector<std::string> fields = Split(lines[n], '\t');
      if (fields.size() != 10) {
        fault(file + " line " + std::to_string(n + 1) + " is no event");
        continue;
      }
      const std::string& source = fields[1];
      if (source == "undo-kept" || source == "not-found") continue;
      const int record = std::atoi(fields[3].c_str());
      if (record < 1 || record > static_cast<int>(start.size())) {
        fault(file + " line " + std::to_string(n + 1) + " names record " +
              fields[3]);
        continue;
      }
      const int before = std::atoi(fields[7].c_str());
      const int after = std::atoi(fields[8].c_str());
      if (intents != nullptr) {
        (*intents)[record] = after;
        continue;
      }
      if (before != claimed[record - 1]) {
        fault(file + " line " + std::to_string(n + 1) + ": record " +
              fields[3] + " before " + fields[7] + ", but the flag was " +
              std::to_string(claimed[record - 1]));
      }
      claimed[record - 1] = after;
    }
  };
  replay(dir.ReadFile(kJournal), "journal", false, nullptr);
  std::map<int, int> intents;
  const std::string pending =
      dir.Exists(kPending) ? dir.ReadFile(kPending) : "";
  if (settled && !pending.empty()) fault("the pending file holds lines");
  if (!pending.empty()) replay(pending, "pending file", true, &intents);
  const std::vector<int> flags = Flags(dir, static_cast<int>(start.size()));
  for (size_t i = 0; i < flags.size(); ++i) {
    if (flags[i] == claimed[i]) continue;
    const auto intent = intents.find(static_cast<int>(i + 1));
    if (intent != intents.end() && intent->second == flags[i]) continue;
    fault("record " + std::to_string(i + 1) + " holds flag " +
          std::to_string(flags[i]) + ", the journal claims " +
          std::to_string(claimed[i]));
  }
  if (count > 5) faults += std::to_string(count - 5) + " more\n";
  return faults;
}

dos::SharedFile OpenJournal(const ScopedTempDir& dir) {
  return dos::SharedFile::Open(dir.Path(kJournal),
                               dos::OpenMode::kReadExisting);
}

// The checkpoint beside the journal, as a reader that writes (the sweep's
// reading) writes it.
void MakeCheckpoint(const ScopedTempDir& dir) {
  dos::SharedFile journal = OpenJournal(dir);
  kestrum::ReadInEffect(journal, dir.Path(kCheckpoint),
                        kestrum::CheckpointUse::kReadAndWrite);
}

// The checkpoint against the journal: what a reader gets by way of it
// against what the whole journal says, and one that holds for the journal
// (its stamp) against the journal's bytes it covers. The disagreements,
// one line each ("" when none); `held` counts the checks at which it held.
// A stray temporary of a killed write beside it is none of the reader's.
std::string CheckpointDisagreements(const ScopedTempDir& dir, int& held) {
  if (!dir.Exists(kCheckpoint)) return "";
  const std::string bytes = dir.ReadFile(kCheckpoint);
  // The reader reads a copy: the tree stays as it is.
  const std::string copy = dir.Path("CHECKED.IDX");
  testing_support::WriteWholeFile(copy, bytes);
  const std::string text = dir.ReadFile(kJournal);
  const kestrum::JournalInEffect whole =
      kestrum::JournalInEffect::Of(kestrum::LockoutJournal::Parse(text));
  dos::SharedFile journal = OpenJournal(dir);
  std::string faults;
  const std::optional<kestrum::JournalCheckpoint> checkpoint =
      kestrum::ParseCheckpoint(bytes);
  if (checkpoint && checkpoint->journal == journal.Stamp()) {
    ++held;
    const auto covered = static_cast<size_t>(checkpoint->covered);
    if (covered > text.size() ||
        kestrum::CoveredCheck(journal, checkpoint->covered) !=
            checkpoint->check) {
      faults += "the checkpoint holds for the journal's stamp, not its bytes\n";
    } else if (checkpoint->in_effect !=
               kestrum::JournalInEffect::Of(
                   kestrum::LockoutJournal::Parse(text.substr(0, covered)))) {
      faults += "the checkpoint holds other than the journal's first " +
                std::to_string(covered) + " bytes say\n";
    }
  }
  if (kestrum::ReadInEffect(journal, copy, kestrum::CheckpointUse::kRead) !=
      whole) {
    faults +=
        "by way of the checkpoint a reader gets other than the whole "
        "journal says\n";
  }
  std::filesystem::remove(copy);
  return faults;
}

// Runs `word` on `dir` killed at `point`, then whole, checking after each
// that flags, journal and checkpoint agree (`start`: the flags before);
// counts a run the kill ended in `killed`, and the checks at which the
// checkpoint held in `held`.
void KillThenRunAgain(const ScopedTempDir& dir, const std::string& word,
                      const Fault& point, const std::vector<int>& start,
                      int& killed, int& held) {
  const ProgramRun run = Kestrum(dir, word, point);
  if (run.exit_code == -1) ++killed;
  EXPECT_EQ(Disagreements(dir, Origin(start), false), "");
  EXPECT_EQ(CheckpointDisagreements(dir, held), "");
  const ProgramRun next = Kestrum(dir, word);
  EXPECT_EQ(next.exit_code, 0);
  EXPECT_EQ(next.err, "");
  EXPECT_EQ(Disagreements(dir, Origin(start), true), "");
  EXPECT_EQ(CheckpointDisagreements(dir, held), "");
}

// Most kill points killed the run, the checkpoint was in play (it held at
// most checks), and the campaign's figures, told.
void ExpectCampaign(const char* name, size_t points, int killed, int held) {
  EXPECT_GT(killed, static_cast<int>(points) / 2);
  EXPECT_GT(held, static_cast<int>(points));
  std::printf(
      "[ campaign ] %s: %zu kill points, %d killed, checkpoint held at %d "
      "of %zu checks, 0 disagreements\n",
      name, points, killed, held, 2 * points);
}

// The kill points of `word` on a tree as `prepare` leaves it: the calls a
// whole run makes, each op's numbers sampled evenly (and the first and
// last few of each), or all of them.
std::vector<Fault> KillPointsOf(
    const std::string& word,
    const std::function<void(ScopedTempDir&)>& prepare) {
  ScopedTempDir dir;
  prepare(dir);
  const std::string trace = dir.Path("TRACE.TXT");
  std::vector<Fault> points;
  // write: the checkpoint's, written whole to its temporary.
  for (const char* op : {"pwrite", "ftruncate", "write"}) {
    std::filesystem::remove(trace);
    Kestrum(dir, word, {.op = op, .nth = 0}, trace);
    prepare(dir);
    std::vector<std::string> traced =
        dir.Exists("TRACE.TXT") ? Split(dir.ReadFile("TRACE.TXT"), '\n')
                                : std::vector<std::string>{""};
    traced.pop_back();  // the empty string after the last LF
    const int calls = static_cast<int>(traced.size());
    std::set<int> picked;
    // The checkpoint's own writes: the first and last few of them.
    std::vector<int> of_checkpoint;
    for (int n = 1; n <= calls; ++n) {
      if (traced[n - 1].find("LOCKOUTS.IDX") != std::string::npos) {
        of_checkpoint.push_back(n);
      }
    }
    for (size_t k = 0; k < of_checkpoint.size(); ++k) {
      if (k < 3 || k + 3 >= of_checkpoint.size()) {
        picked.insert(of_checkpoint[k]);
      }
    }
    const int wanted = KillPoints();
    if (wanted == 0 || wanted >= calls) {
      for (int n = 1; n <= calls; ++n) picked.insert(n);
    } else {
      for (int n = 1; n <= std::min(calls, 3); ++n) {
        picked.insert(n);
        picked.insert(calls + 1 - n);
      }
      for (int k = 0; k < wanted; ++k) {
        picked.insert(1 + static_cast<int>(int64_t{k} * calls / wanted));
      }
    }
    for (int n : picked) points.push_back({.op = op, .nth = n});
    std::printf("[ campaign ] %s: %d %s calls, %zu of them the checkpoint's\n",
                word.c_str(), calls, op, of_checkpoint.size());
  }
  return points;
}

// The sweep killed at each point, checked, swept again, checked again: the
// work is then done as by one whole run.
void SweepKilledAnywhere(Expired expired) {
  // The test reads the journal's times as the runs do: a checkpoint it
  // makes holds for them.
  const testing_support::ScopedTimeZone utc("UTC");
  const int users = Users();
  const auto prepare = [users, expired](ScopedTempDir& dir) {
    WriteTree(dir, users, expired);
  };
  const std::vector<Fault> points = KillPointsOf("/LOCKOUT", prepare);
  ASSERT_GT(points.size(), 10u);
  int killed = 0;
  int held = 0;  // checks at which the checkpoint held
  for (const Fault& point : points) {
    SCOPED_TRACE("kill after " + point.op + " #" + std::to_string(point.nth));
    ScopedTempDir dir;
    WriteTree(dir, users, expired);
    const std::vector<int> start = Flags(dir, users);
    KillThenRunAgain(dir, "/LOCKOUT", point, start, killed, held);
    const std::vector<int> flags = Flags(dir, users);
    for (int i = 0; i < users; ++i) {
      const int wanted = i < kReleased ? 0 : i % 10 == 9 ? 0 : 1;
      if (flags[i] != wanted) {
        ADD_FAILURE() << UserName(i) << " holds " << flags[i] << ", not "
                      << wanted;
        break;
      }
    }
    if (::testing::Test::HasFailure()) return;
  }
  ExpectCampaign("sweep", points.size(), killed, held);
}

TEST(JournalKill, SweepKilledAnywhereLeavesFlagsAndJournalAgreeing) {
  SweepKilledAnywhere(Expired::kSweeps);
}

// The same when the lockouts it releases are key D's, given days.
TEST(JournalKill, SweepReleasingKeyDLockoutsKilledAnywhereAgrees) {
  SweepKilledAnywhere(Expired::kKeyD);
}

// /UNDO of that sweep killed at each point, checked, run again while the
// sweep has users left to undo, checked: every flag is back as it began.
TEST(JournalKill, UndoKilledAnywhereLeavesFlagsAndJournalAgreeing) {
  // The test reads the journal's times as the runs do: a checkpoint it
  // makes holds for them.
  const testing_support::ScopedTimeZone utc("UTC");
  const int users = Users();
  ScopedTempDir swept;
  WriteTree(swept, users);
  const std::vector<int> start = Flags(swept, users);
  ASSERT_EQ(Kestrum(swept, "/LOCKOUT").exit_code, 0);
  const std::string users_bytes = swept.ReadFile(kUsersFile);
  const std::string journal = swept.ReadFile(kJournal);
  const auto prepare = [&](ScopedTempDir& dir) {
    WriteTree(dir, users);
    dir.WriteFile(kUsersFile, users_bytes);
    dir.WriteFile(kJournal, journal);
    if (dir.Exists(kPending)) std::filesystem::remove(dir.Path(kPending));
    // A checkpoint of this journal, which each append of /UNDO carries.
    MakeCheckpoint(dir);
  };
  const std::vector<Fault> points = KillPointsOf("/UNDO", prepare);
  ASSERT_GT(points.size(), 10u);
  int killed = 0;
  int held = 0;  // checks at which the checkpoint held
  for (const Fault& point : points) {
    SCOPED_TRACE("kill after " + point.op + " #" + std::to_string(point.nth));
    ScopedTempDir dir;
    prepare(dir);
    // Again: the users the killed run did not reach are undone now.
    KillThenRunAgain(dir, "/UNDO", point, start, killed, held);
    EXPECT_EQ(Flags(dir, users), start);
    if (HasFailure()) return;
  }
  ExpectCampaign("undo", points.size(), killed, held);
}

}  // namespace
