// The lockout journal of configuration line 16 as a sysop meets it: sweeps
// on set days (libfaketime, the clock held still), lockouts that expire,
// releases, /UNDO, and a configuration without line 16 that changes nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "editor/lockout/journal_checkpoint.h"
#include "gtest/gtest.h"
#include "platform/shared_file.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/kestrum_output.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/scoped_time_zone.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BbsUser;
using testing_support::BbsUsersFile;
using testing_support::ConfigText;
using testing_support::DropEntry;
using testing_support::DropFileBytes;
using testing_support::KestrumConfigLines;
using testing_support::kKestrumBanner;
using testing_support::kKestrumChecking;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScopedTempDir;
using testing_support::TextLines;
using testing_support::TribbsSysText;

const char kJournal[] = "BBS/LOCKOUTS.JNL";
const char kUsers[] = "BBS/MWORK/USERS.DAT";

std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    files[name] = entry.is_directory()
                      ? "<directory>"
                      : testing_support::ReadWholeFile(entry.path().string());
  }
  return files;
}

// `lines` of fields, each field joined by a tab and each line ended by LF.
std::string Tabbed(const std::vector<std::vector<std::string>>& lines) {
  std::string text;
  for (const auto& fields : lines) {
    for (size_t i = 0; i < fields.size(); ++i) {
      text += (i == 0 ? "" : "\t") + fields[i];
    }
    text += "\n";
  }
  return text;
}

class KestrumJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::HaveFaketime()) GTEST_SKIP() << "no libfaketime";
  }

  void Write(const std::vector<std::string>& config,
             const std::vector<BbsUser>& users,
             const std::vector<DropEntry>& drops) {
    dir_.WriteFile("BBS/KESTRUM.CFG", ConfigText(config));
    dir_.WriteFile(kUsers, BbsUsersFile(users));
    dir_.WriteFile("BBS/DROP.DAT", DropFileBytes(drops));
    dir_.WriteFile("BBS/TRIBBS.SYS", TribbsSysText("Sam Sysop"));
  }

  // kestrum with `words` after the configuration file, the clock held at
  // `when` (UTC). No failure, and no warning but the one `warning` given.
  ProgramRun Kestrum(const std::vector<std::string>& words,
                     const std::string& when, const std::string& warning = "") {
    testing_support::RunOptions options;
    options.cwd = dir_.path();
    options.env = {{"DOS_DRIVE_C", dir_.path()},
                   {"TZ", tz_},
                   {"LD_PRELOAD", testing_support::FaketimeLibrary()},
                   {"FAKETIME", when}};
    std::vector<std::string> args = {"C:\\BBS\\KESTRUM.CFG"};
    args.insert(args.end(), words.begin(), words.end());
    ProgramRun run = RunProgram(KESTRUM_BINARY, args, options);
    EXPECT_EQ(run.exit_code, 0);
    // A sweep without line 16 gives its summary on standard error.
    testing_support::TakeSweepSummary(run, "kestrum");
    EXPECT_EQ(run.err, warning.empty() ? "" : "kestrum: warning: " + warning);
    return run;
  }

  // A preview writes nothing and creates no file.
  ProgramRun Preview(const std::vector<std::string>& words,
                     const std::string& when) {
    const auto before = Snapshot(dir_.path());
    ProgramRun run = Kestrum(words, when);
    EXPECT_EQ(Snapshot(dir_.path()), before);
    return run;
  }

  // The journal with each sweep's run name (its start and process number)
  // as "RUN<n>", numbered in order of appearance.
  std::string Journal() {
    std::string text = dir_.ReadFile(kJournal);
    const std::regex run("\t(2026[0-9]{4}-[0-9]{6})-[0-9]+\t");
    std::map<std::string, std::string> names;
    std::string out;
    for (const std::string& line : TextLines(text)) {
      std::smatch match;
      std::string shown = line;
      if (std::regex_search(line, match, run)) {
        const std::string full = match.str(0);
        if (!names.contains(full)) {
          names[full] = "\tRUN" + std::to_string(names.size() + 1) + "\t";
        }
        shown = match.prefix().str() + names[full] + match.suffix().str();
      }
      out += shown + "\n";
    }
    return out;
  }

  // kestrum as Kestrum runs it, leaving standard error to the caller.
  ProgramRun KestrumTelling(const std::vector<std::string>& words,
                            const std::string& when) {
    testing_support::RunOptions options;
    options.cwd = dir_.path();
    options.env = {{"DOS_DRIVE_C", dir_.path()},
                   {"TZ", "UTC"},
                   {"LD_PRELOAD", testing_support::FaketimeLibrary()},
                   {"FAKETIME", when},
                   // The clock stands still; a lock's wait still ends.
                   {"FAKETIME_DONT_FAKE_MONOTONIC", "1"}};
    std::vector<std::string> args = {"C:\\BBS\\KESTRUM.CFG"};
    args.insert(args.end(), words.begin(), words.end());
    ProgramRun run = RunProgram(KESTRUM_BINARY, args, options);
    EXPECT_EQ(run.exit_code, 0);
    return run;
  }

  // A sweep with the journal, its nightly log read as without it: each
  // "Locking User Out" line without its drops, limit and end, and the
  // summary that ends every such run (which must be there) left off.
  // NightlyLogTellsDropsEndAndSummary tests those in full.
  std::string Plain(const std::string& out) {
    std::string text = out;
    const size_t last = text.rfind("Released ");
    EXPECT_NE(last, std::string::npos) << out;
    if (last != std::string::npos) {
      EXPECT_EQ(text.back(), '\n');
      text.erase(last);
    }
    static const std::regex details(
        "(Locking User Out: [^\n]*) \\([0-9]+ drops, limit [0-9]+, until "
        "[^)]*\\)\n");
    return std::regex_replace(text, details, "$1\n");
  }
  std::string Swept(const std::vector<std::string>& words,
                    const std::string& when) {
    return Plain(Kestrum(words, when).out);
  }

  ScopedTempDir dir_;
  std::string tz_ = "UTC";  // the runs' time zone
};

// Days 2, limit 3: the sweep of day 0 locks Ann out, she stays locked on day
// 1 and is released on day 3, and locked again only after 3 more drops. A
// lockout of key D, one of the BBS and one changed since the sweep are never
// released. Each /UNDO takes back one sweep, the last first.
TEST_F(KestrumJournalTest, LockoutsExpireAndUndoTakesBackOneSweepAtATime) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 2");
  std::vector<BbsUser> users = {
      {.name = "Ann", .seed = 1},
      {.name = "Dee", .locked_out = 1, .seed = 2},  // key D, in the journal
      {.name = "Bea", .locked_out = 1, .seed = 3},  // set by the BBS
      {.name = "Cy", .seed = 4},
  };
  std::vector<DropEntry> drops = {{.name = "Ann", .count = 3},
                                  {.name = "Dee", .count = 9},
                                  {.name = "Bea", .count = 9},
                                  {.name = "Cy", .count = 5}};
  Write(config, users, drops);
  const std::string key_d = Tabbed({{"2026-03-14 10:00:00", "key-D", "-", "2",
                                     "Dee", "9", "-", "0", "1", "-"}});
  dir_.WriteFile(kJournal, key_d);
  const std::string day0_users = dir_.ReadFile(kUsers);

  // Day 0.
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-15 13:05:00"),
            kKestrumBanner + kKestrumChecking +
                "Locking User Out: Ann\n"
                "Locking User Out: Cy\n");
  users[0].locked_out = 1;
  users[3].locked_out = 1;
  EXPECT_EQ(dir_.ReadFile(kUsers), BbsUsersFile(users));
  // The BBS changes Cy's flag, and the sysop marks Cy call waiting.
  users[3].locked_out = 2;
  dir_.WriteFile(kUsers, BbsUsersFile(users));
  drops[3].call_waiting = 1;
  dir_.WriteFile("BBS/DROP.DAT", DropFileBytes(drops));
  const std::string day1_users = dir_.ReadFile(kUsers);

  // Day 1: still locked.
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-16 13:05:00"),
            kKestrumBanner + kKestrumChecking);
  EXPECT_EQ(dir_.ReadFile(kUsers), day1_users);

  // Day 3: released, and not locked again by the same sweep.
  EXPECT_EQ(Preview({"/PREVIEW"}, "2026-03-18 13:05:00").out,
            kKestrumBanner + kKestrumChecking +
                "Would Release: Ann (locked out 03-15-2026)\n"
                "Would release 1, lock out 0; passed over: call waiting 1, "
                "already locked out 2, exempt 0, below the limit 1; drop "
                "records whose user was not found: 0\n");
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-18 13:05:00"),
            kKestrumBanner + kKestrumChecking + "Releasing User: Ann\n");
  users[0].locked_out = 0;
  EXPECT_EQ(dir_.ReadFile(kUsers), BbsUsersFile(users));
  const std::string day3_users = dir_.ReadFile(kUsers);

  // Two drops more are not enough; three are.
  drops[0].count = 5;
  dir_.WriteFile("BBS/DROP.DAT", DropFileBytes(drops));
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-18 13:07:00"),
            kKestrumBanner + kKestrumChecking);
  drops[0].count = 6;
  dir_.WriteFile("BBS/DROP.DAT", DropFileBytes(drops));
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-18 13:10:00"),
            kKestrumBanner + kKestrumChecking + "Locking User Out: Ann\n");
  users[0].locked_out = 1;
  EXPECT_EQ(dir_.ReadFile(kUsers), BbsUsersFile(users));

  const std::vector<std::string> sweeps = {
      "2026-03-15 13:05:00\tsweep\tRUN1\t1\tAnn\t3\t3\t0\t1\t"
      "2026-03-17 00:00:00",
      "2026-03-15 13:05:00\tsweep\tRUN1\t4\tCy\t5\t3\t0\t1\t"
      "2026-03-17 00:00:00",
      "2026-03-18 13:05:00\trelease\tRUN2\t1\tAnn\t3\t3\t1\t0\t-",
      "2026-03-18 13:10:00\tsweep\tRUN3\t1\tAnn\t6\t3\t0\t1\t"
      "2026-03-20 00:00:00",
  };
  std::string journal = key_d;
  for (const std::string& line : sweeps) journal += line + "\n";
  EXPECT_EQ(Journal(), journal);

  // The undo of the last sweep, previewed first.
  EXPECT_EQ(Preview({"/UNDO", "/PREVIEW"}, "2026-03-18 13:15:00").out,
            kKestrumBanner +
                "Would undo the sweep of 03-18-2026 13:10:00...\n"
                "Would Undo Lockout: Ann\n"
                "Would undo 1 of 1; would keep 0.\n");
  EXPECT_EQ(Kestrum({"/UNDO"}, "2026-03-18 13:15:00").out,
            kKestrumBanner +
                "Undoing the sweep of 03-18-2026 13:10:00...\n"
                "Undoing Lockout: Ann\n"
                "Undid 1 of 1; kept 0.\n");
  EXPECT_EQ(dir_.ReadFile(kUsers), day3_users);
  // Then the release of day 3.
  EXPECT_EQ(Kestrum({"/undo"}, "2026-03-18 13:16:00").out,
            kKestrumBanner +
                "Undoing the sweep of 03-18-2026 13:05:00...\n"
                "Undoing Release: Ann\n"
                "Undid 1 of 1; kept 0.\n");
  EXPECT_EQ(dir_.ReadFile(kUsers), day1_users);
  // Then day 0's, in reverse: Cy's flag is no longer the sweep's.
  EXPECT_EQ(Kestrum({"/UNDO"}, "2026-03-18 13:17:00").out,
            kKestrumBanner +
                "Undoing the sweep of 03-15-2026 13:05:00...\n"
                "Keeping: Cy (changed since that sweep)\n"
                "Undoing Lockout: Ann\n"
                "Undid 1 of 2; kept 1.\n");
  users[0].locked_out = 0;
  EXPECT_EQ(dir_.ReadFile(kUsers), BbsUsersFile(users));
  EXPECT_EQ(Kestrum({"/UNDO"}, "2026-03-18 13:18:00").out,
            kKestrumBanner +
                "Nothing to undo: the journal C:\\BBS\\LOCKOUTS.JNL holds no "
                "sweep that is not undone already.\n");
  users[3].locked_out = 2;
  EXPECT_EQ(dir_.ReadFile(kUsers), BbsUsersFile(users));
  const std::string undo_lines =
      "2026-03-18 13:15:00\tundo\tRUN3\t1\tAnn\t6\t3\t1\t0\t-\n"
      "2026-03-18 13:16:00\tundo\tRUN2\t1\tAnn\t3\t3\t0\t1\t-\n"
      "2026-03-18 13:17:00\tundo-kept\tRUN1\t4\tCy\t5\t3\t2\t2\t-\n"
      "2026-03-18 13:17:00\tundo\tRUN1\t1\tAnn\t3\t3\t1\t0\t-\n";
  EXPECT_EQ(Journal(), journal + undo_lines);
  // Nothing released the lockouts of key D and of the BBS.
  EXPECT_EQ(dir_.ReadFile(kUsers).substr(256, 512),
            day0_users.substr(256, 512));
}

// /UNDO keeps a user whose lockout the sysop has made his own since, though
// the flag is still the sweep's 1, and then goes on to the sweep before.
TEST_F(KestrumJournalTest, UndoKeepsALockoutTheSysopTookOver) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 2");
  Write(config, {{.name = "Ann", .seed = 1}}, {{.name = "Ann", .count = 3}});
  Kestrum({"/LOCKOUT"}, "2026-03-15 13:05:00");
  dir_.WriteFile(kJournal, dir_.ReadFile(kJournal) +
                               Tabbed({{"2026-03-15 14:00:00", "key-D", "-",
                                        "1", "Ann", "3", "-", "1", "1", "-"}}));
  const std::string users = dir_.ReadFile(kUsers);
  EXPECT_EQ(Kestrum({"/UNDO"}, "2026-03-15 15:00:00").out,
            kKestrumBanner +
                "Undoing the sweep of 03-15-2026 13:05:00...\n"
                "Keeping: Ann (changed since that sweep)\n"
                "Undid 0 of 1; kept 1.\n");
  EXPECT_EQ(dir_.ReadFile(kUsers), users);
  // Nor does the sysop's lockout expire.
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-20 13:05:00"),
            kKestrumBanner + kKestrumChecking);
  EXPECT_EQ(dir_.ReadFile(kUsers), users);
  EXPECT_EQ(Kestrum({"/UNDO"}, "2026-03-20 14:00:00").out,
            kKestrumBanner +
                "Nothing to undo: the journal C:\\BBS\\LOCKOUTS.JNL holds no "
                "sweep that is not undone already.\n");
}

// /EXPORT gains the lockout's start and expiry, /STATS the lockouts and
// releases of each of the last 30 days.
TEST_F(KestrumJournalTest, ExportAndStatsTellTheJournal) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 2");
  Write(config,
        {{.name = "Ann", .seed = 1},
         {.name = "Dee", .locked_out = 1, .seed = 2},
         {.name = "Ben", .seed = 3}},
        {{.name = "Ann", .count = 3},
         {.name = "Dee", .count = 1},
         {.name = "Ben", .count = 1}});
  dir_.WriteFile(kJournal, Tabbed({{"2026-02-01 10:00:00", "key-D", "-", "2",
                                    "Dee", "1", "-", "0", "1", "-"},
                                   {"2026-03-14 10:00:00", "key-D", "-", "2",
                                    "Dee", "1", "-", "0", "1", "-"}}));
  Kestrum({"/LOCKOUT"}, "2026-03-15 13:05:00");

  const std::vector<std::string> rows =
      TextLines(Preview({"/EXPORT"}, "2026-03-16 09:00:00").out);
  ASSERT_EQ(rows.size(), 4u);
  auto tail = [](const std::string& row) {
    std::string text = row.substr(0, row.size() - 1);  // the CR
    size_t at = text.size();
    for (int i = 0; i < 2; ++i) at = text.rfind(',', at - 1);
    return text.substr(at + 1);
  };
  EXPECT_EQ(tail(rows[0]), "Locked Out Since,Locked Out Until");
  EXPECT_EQ(tail(rows[1]), "2026-03-15 13:05:00,2026-03-17 00:00:00");
  EXPECT_EQ(tail(rows[2]), "2026-03-14 10:00:00,");
  EXPECT_EQ(tail(rows[3]), ",");

  // Only the days that have lockouts or releases; 02-01 is too long ago.
  const std::vector<std::string> stats =
      TextLines(Preview({"/STATS"}, "2026-03-16 09:00:00").out);
  ASSERT_GE(stats.size(), 3u);
  const std::vector<std::string> days(stats.end() - 3, stats.end());
  EXPECT_EQ(days, (std::vector<std::string>{
                      "Lockouts and releases of the last 30 days, from the "
                      "journal C:\\BBS\\LOCKOUTS.JNL:",
                      "03-14-2026  locked out    1  released    0",
                      "03-15-2026  locked out    1  released    0"}));
  // A month later none of them is in the last 30 days.
  const std::vector<std::string> later =
      TextLines(Preview({"/STATS"}, "2026-04-30 09:00:00").out);
  ASSERT_GE(later.size(), 2u);
  EXPECT_EQ(later.back(), "none in the last 30 days");
}

// /STATS on a journal that does not exist yet, and on a busy one: a line for
// each day with lockouts or releases, today last.
TEST_F(KestrumJournalTest, StatsShowOnlyTheDaysWithLockoutsOrReleases) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 2");
  Write(config, {{.name = "Ann", .seed = 1}}, {{.name = "Ann", .count = 1}});
  std::vector<std::string> stats =
      TextLines(Preview({"/STATS"}, "2026-03-16 09:00:00").out);
  ASSERT_GE(stats.size(), 2u);
  EXPECT_EQ(stats[stats.size() - 2],
            "Lockouts and releases of the last 30 days, from the journal "
            "C:\\BBS\\LOCKOUTS.JNL:");
  EXPECT_EQ(stats.back(), "none in the last 30 days");

  std::vector<std::vector<std::string>> events;
  for (const char* day : {"02-20", "02-20", "03-01", "03-10", "03-16"}) {
    events.push_back({std::string("2026-") + day + " 10:00:00", "key-D", "-",
                      "1", "Ann", "1", "-", "0", "1", "-"});
  }
  events.push_back({"2026-03-10 11:00:00", "key-D", "-", "1", "Ann", "1", "-",
                    "1", "0", "-"});
  dir_.WriteFile(kJournal, Tabbed(events));
  stats = TextLines(Preview({"/STATS"}, "2026-03-16 09:00:00").out);
  ASSERT_GE(stats.size(), 5u);
  EXPECT_EQ(
      std::vector<std::string>(stats.end() - 4, stats.end()),
      (std::vector<std::string>{"02-20-2026  locked out    2  released    0",
                                "03-01-2026  locked out    1  released    0",
                                "03-10-2026  locked out    1  released    1",
                                "03-16-2026  locked out    1  released    0"}));
}

// An append that fails is told on the console and on standard error, and
// leaves the journal as it was and the lockout written.
TEST_F(KestrumJournalTest, AFailedAppendKeepsTheLockoutAndSaysSo) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 2");
  Write(config, {{.name = "Ann", .seed = 1}}, {{.name = "Ann", .count = 3}});
  const std::string old = Tabbed({{"2026-02-01 10:00:00", "key-D", "-", "1",
                                   "Ann", "1", "-", "1", "0", "-"}});
  dir_.WriteFile(kJournal, old);
  testing_support::RunOptions options;
  options.cwd = dir_.path();
  options.env = {{"DOS_DRIVE_C", dir_.path()},
                 {"TZ", "UTC"},
                 {"LD_PRELOAD", std::string(FAULT_INJECT_LIBRARY) + ":" +
                                    testing_support::FaketimeLibrary()},
                 {"FAKETIME", "2026-03-15 13:05:00"},
                 {"FAULT_OP", "pwrite"},
                 {"FAULT_COUNT", "0"},
                 {"FAULT_ERRNO", "ENOSPC"},
                 {"FAULT_PATH_PREFIX", dir_.Path(kJournal)}};
  ProgramRun run =
      RunProgram(KESTRUM_BINARY, {"C:\\BBS\\KESTRUM.CFG", "/LOCKOUT"}, options);
  EXPECT_EQ(Plain(run.out),
            kKestrumBanner + kKestrumChecking +
                "Locking User Out: Ann\n"
                "Journal Not Written - C:\\BBS\\LOCKOUTS.JNL\n");
  EXPECT_NE(run.err.find("fault_inject: fired pwrite"), std::string::npos);
  EXPECT_NE(run.err.find("kestrum: warning: the journal "
                         "C:\\BBS\\LOCKOUTS.JNL was not written; the flags "
                         "already written stay: "),
            std::string::npos)
      << run.err;
  EXPECT_EQ(dir_.ReadFile(kUsers),
            BbsUsersFile({{.name = "Ann", .locked_out = 1, .seed = 1}}));
  EXPECT_EQ(dir_.ReadFile(kJournal), old);
}

// A name's CP437 bytes are journaled as the console shows them, control
// bytes as their glyphs (so no field is split by a tab), and the release
// finds the user by that name.
TEST_F(KestrumJournalTest, NamesAreJournaledAsTheConsoleShowsThem) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 1");
  const std::string name = "Zo\x89 \x09Tab\x01";
  const std::string shown = "Zo\u00eb \u25cbTab\u263a";
  Write(config, {{.name = name, .seed = 1}}, {{.name = name, .count = 3}});
  EXPECT_EQ(
      Swept({"/LOCKOUT"}, "2026-03-15 13:05:00"),
      kKestrumBanner + kKestrumChecking + "Locking User Out: " + shown + "\n");
  EXPECT_EQ(Journal(),
            Tabbed({{"2026-03-15 13:05:00", "sweep", "RUN1", "1", shown, "3",
                     "3", "0", "1", "2026-03-16 00:00:00"}}));
  EXPECT_EQ(
      Swept({"/LOCKOUT"}, "2026-03-16 13:05:00"),
      kKestrumBanner + kKestrumChecking + "Releasing User: " + shown + "\n");
  EXPECT_EQ(dir_.ReadFile(kUsers), BbsUsersFile({{.name = name, .seed = 1}}));
}

// Line 16's value is checked by every mode that reads the journal.
TEST_F(KestrumJournalTest, EveryModeRefusesABadLineSixteen) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = -2");
  Write(config, {{.name = "Ann", .seed = 1}}, {{.name = "Ann", .count = 3}});
  for (const char* mode : {"/PREVIEW", "/UNDO", "/STATS", "/EXPORT"}) {
    SCOPED_TRACE(mode);
    const auto before = Snapshot(dir_.path());
    testing_support::RunOptions options;
    options.cwd = dir_.path();
    options.env = {{"DOS_DRIVE_C", dir_.path()}};
    ProgramRun run =
        RunProgram(KESTRUM_BINARY, {"C:\\BBS\\KESTRUM.CFG", mode}, options);
    const std::string error = "Error in Configuration File!\n";
    EXPECT_EQ(run.out,
              std::string(mode) == "/EXPORT" ? error : kKestrumBanner + error);
    EXPECT_NE(run.err.find(" line 16: -2: is not a number of days from 0 to "
                           "32767\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(dir_.path()), before);
  }
}

// Without line 16 (or with one that is not DAYS) every mode gives today's
// bytes and makes no file, with a warning for a line 16 that is not read;
// /UNDO says how to turn the journal on.
TEST_F(KestrumJournalTest, WithoutLineSixteenNothingChanges) {
  const std::vector<BbsUser> users = {{.name = "Ann", .seed = 1},
                                      {.name = "Ben", .locked_out = 1}};
  const std::vector<DropEntry> drops = {{.name = "Ann", .count = 4},
                                        {.name = "Ben", .count = 1}};
  const std::vector<std::string> base = KestrumConfigLines("3");
  for (const char* mode : {"/LOCKOUT", "/PREVIEW", "/EXPORT", "/STATS"}) {
    SCOPED_TRACE(mode);
    Write(base, users, drops);
    ProgramRun today = Kestrum({mode}, "2026-03-15 13:05:00");
    const auto today_files = Snapshot(dir_.path());
    for (const std::string name : {"", "NODAYS", " LIMIT", "DAY"}) {
      const std::string line16 = name.empty() ? "" : name + " = 3";
      SCOPED_TRACE("line 16 \"" + line16 + "\"");
      std::vector<std::string> config = base;
      config.push_back(line16);
      Write(config, users, drops);
      const std::string warning =
          name.empty() ? ""
                       : "C:\\BBS\\KESTRUM.CFG line 16: \"" + line16 +
                             "\" names no known setting (\"" +
                             name.substr(name.find_first_not_of(' ')) +
                             "\"; the names are DAYS, ADDRESS FROM and "
                             "EVENTS), so it is not read; with no DAYS line, "
                             "suspensions stay off\n";
      ProgramRun run = Kestrum({mode}, "2026-03-15 13:05:00", warning);
      EXPECT_EQ(run.out, today.out);
      auto files = Snapshot(dir_.path());
      files.erase("BBS/KESTRUM.CFG");
      auto expected = today_files;
      expected.erase("BBS/KESTRUM.CFG");
      EXPECT_EQ(files, expected);
    }
  }
  Write(base, users, drops);
  EXPECT_EQ(Preview({"/UNDO"}, "2026-03-15 13:05:00").out,
            kKestrumBanner +
                "The lockout journal is off in C:\\BBS\\KESTRUM.CFG, so "
                "there is nothing to undo.\n"
                "Line 16 turns it on in the configuration the nightly sweep "
                "runs with (the one its cron line names), for example: DAYS "
                "= 0\n");
  EXPECT_FALSE(dir_.Exists(kJournal));
}

// Line 16's number: any letter case, blanks around "=", rounded; out of 16
// bits or below 0 is a configuration error, as for line 15.
TEST_F(KestrumJournalTest, LineSixteenValues) {
  struct Case {
    std::string line;
    std::string out;  // after the header and "Checking..."; "!" for the error
    std::string expiry;
  };
  const std::string ann = "Locking User Out: Ann\n";
  const Case cases[] = {
      {"DAYS = 2", ann, "2026-03-17 00:00:00"},
      {"days=3", ann, "2026-03-18 00:00:00"},
      {"  Days =  1.5", ann, "2026-03-17 00:00:00"},  // 2, ties to even
      {"DAYS = 0", ann, "-"},
      {"DAYS = 32767", ann, "2115-12-01 00:00:00"},
      {"DAYS = 32768", "!", ""},
      {"DAYS = -1", "!", ""},
      {"DAYS = &HFFFF", "!", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> config = KestrumConfigLines("3");
    config.push_back(c.line);
    Write(config, {{.name = "Ann", .seed = 1}}, {{.name = "Ann", .count = 3}});
    std::filesystem::remove(dir_.Path(kJournal));
    testing_support::RunOptions options;
    options.cwd = dir_.path();
    options.env = {{"DOS_DRIVE_C", dir_.path()},
                   {"TZ", "UTC"},
                   {"LD_PRELOAD", testing_support::FaketimeLibrary()},
                   {"FAKETIME", "2026-03-15 13:05:00"}};
    ProgramRun run = RunProgram(KESTRUM_BINARY,
                                {"C:\\BBS\\KESTRUM.CFG", "/LOCKOUT"}, options);
    if (c.out == "!") {
      EXPECT_EQ(run.out, kKestrumBanner + "Error in Configuration File!\n");
      const std::string value = c.line.substr(c.line.find('=') + 2);
      EXPECT_EQ(run.err, "kestrum: C:\\BBS\\KESTRUM.CFG (" +
                             dir_.Path("BBS/KESTRUM.CFG") +
                             ") line 16: " + value +
                             ": is not a number of days from 0 to 32767\n");
      EXPECT_EQ(dir_.ReadFile(kUsers),
                BbsUsersFile({{.name = "Ann", .seed = 1}}));
      EXPECT_FALSE(dir_.Exists(kJournal));
      continue;
    }
    EXPECT_EQ(Plain(run.out), kKestrumBanner + kKestrumChecking + c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Journal().substr(Journal().rfind('\t') + 1), c.expiry + "\n");
  }
}

// Damaged journals lose no event: each case puts Ann's expired lockout
// (record 1) among damage; the next sweep releases her and locks Ben out,
// its lines each on a line of their own, and /UNDO then takes that sweep
// back. Every line that is not an event is told once on standard error,
// with its number, and swallows nothing after it.
TEST_F(KestrumJournalTest, DamagedJournalsLoseNoEvent) {
  const std::string ann =
      Tabbed({{"2026-03-10 13:05:00", "sweep", "20260310-130500-9", "1", "Ann",
               "3", "3", "0", "1", "2026-03-12 13:05:00"}});
  const std::string ann_no_lf = ann.substr(0, ann.size() - 1);
  std::string big;
  {
    // Some 100 MB of history: lockouts of Cy (record 3) and their releases.
    const std::string lockout =
        Tabbed({{"2026-02-01 10:00:00", "sweep", "20260201-100000-1", "3", "Cy",
                 "3", "3", "0", "1", "2026-02-02 10:00:00"}});
    const std::string release =
        Tabbed({{"2026-02-02 10:00:00", "release", "20260202-100000-2", "3",
                 "Cy", "3", "3", "1", "0", "-"}});
    const size_t pairs = 100'000'000 / (lockout.size() + release.size());
    big.reserve(pairs * (lockout.size() + release.size()) + ann.size());
    for (size_t i = 0; i < pairs; ++i) big += lockout + release;
  }
  struct Case {
    std::string name;
    std::string journal;
    std::vector<int> bad_lines;  // told by the sweep
  };
  const std::vector<Case> cases = {
      {"no final LF", ann_no_lf, {}},
      {"torn line", ann + "2026-03-11 13:05:00\tswe", {2}},
      {"NUL tail", ann + std::string(300, '\0'), {2}},
      {"Ctrl-Z inside", "\x1a\n" + ann, {1}},
      {"Ctrl-Z at the end", ann + "\x1a", {2}},
      {"NUL inside", std::string("\0\0\0\n", 4) + ann, {1}},
      {"CR LF lines", ann_no_lf + "\r\n", {}},
      {"a line of garbage", "garbage, typed by hand\n" + ann, {1}},
      {"100 MB", big + ann, {}},
  };
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(config,
          {{.name = "Ann", .locked_out = 1, .seed = 1},
           {.name = "Ben", .seed = 2},
           {.name = "Cy", .seed = 3}},
          {{.name = "Ann", .count = 1}, {.name = "Ben", .count = 3}});
    dir_.WriteFile(kJournal, c.journal);
    std::filesystem::remove(dir_.Path("BBS/LOCKOUTS.PND"));

    const ProgramRun sweep =
        KestrumTelling({"/LOCKOUT"}, "2026-03-15 13:05:00");
    EXPECT_EQ(Plain(sweep.out), kKestrumBanner + kKestrumChecking +
                                    "Releasing User: Ann\n"
                                    "Locking User Out: Ben\n");
    std::vector<int> told;
    const std::regex warning(
        "kestrum: warning: C:\\\\BBS\\\\LOCKOUTS\\.JNL line ([0-9]+): "
        "passed over, not an event of the journal: [^\\n]+\\n");
    for (std::sregex_iterator it(sweep.err.begin(), sweep.err.end(), warning),
         end;
         it != end; ++it) {
      told.push_back(std::stoi((*it)[1]));
    }
    EXPECT_EQ(told, c.bad_lines) << sweep.err;
    EXPECT_EQ(dir_.ReadFile(kUsers),
              BbsUsersFile({{.name = "Ann", .seed = 1},
                            {.name = "Ben", .locked_out = 1, .seed = 2},
                            {.name = "Cy", .seed = 3}}));
    // The old bytes stay; the new lines start on a line of their own.
    const std::string journal = dir_.ReadFile(kJournal);
    ASSERT_EQ(journal.compare(0, c.journal.size(), c.journal), 0);
    const std::string added = journal.substr(c.journal.size());
    const bool ended = c.journal.back() == '\n';
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.front() == '\n', !ended) << added;
    const std::vector<std::string> lines =
        TextLines(added.substr(ended ? 0 : 1));
    ASSERT_EQ(lines.size(), 2u) << added;
    EXPECT_EQ(lines[0].substr(0, 28), "2026-03-15 13:05:00\trelease\t");
    EXPECT_EQ(lines[1].substr(0, 26), "2026-03-15 13:05:00\tsweep\t");

    const ProgramRun undo = KestrumTelling({"/UNDO"}, "2026-03-15 14:00:00");
    EXPECT_EQ(undo.out, kKestrumBanner +
                            "Undoing the sweep of 03-15-2026 13:05:00...\n"
                            "Undoing Lockout: Ben\n"
                            "Undoing Release: Ann\n"
                            "Undid 2 of 2; kept 0.\n");
    EXPECT_EQ(dir_.ReadFile(kUsers),
              BbsUsersFile({{.name = "Ann", .locked_out = 1, .seed = 1},
                            {.name = "Ben", .seed = 2},
                            {.name = "Cy", .seed = 3}}));
  }
}

// /UNDO while the BBS holds a user's record passes that user over, writes
// nothing for the user and leaves the sweep to undo there: the next /UNDO
// takes the user back before it goes to the sweep before.
TEST_F(KestrumJournalTest, UndoPassesOverARecordInUseAndTriesItAgain) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 0");
  Write(config, {{.name = "Ann", .seed = 1}, {.name = "Bob", .seed = 2}},
        {{.name = "Ann", .count = 3}, {.name = "Bob", .count = 3}});
  Kestrum({"/LOCKOUT"}, "2026-03-14 13:05:00");  // an earlier sweep
  Kestrum({"/UNDO"}, "2026-03-14 13:06:00");
  Kestrum({"/LOCKOUT"}, "2026-03-15 13:05:00");
  const std::string swept = Journal();
  ProgramRun held;
  {
    const testing_support::LockHolder bbs(
        dir_.Path(kUsers), testing_support::LockHolder::kForever,
        testing_support::LockHolder::Kind::kOpenFile, 256, 256);
    held = KestrumTelling({"/UNDO"}, "2026-03-15 14:00:00");
  }
  EXPECT_EQ(held.out, kKestrumBanner +
                          "Undoing the sweep of 03-15-2026 13:05:00...\n"
                          "Passed over: Bob (record in use by the BBS)\n"
                          "Undoing Lockout: Ann\n"
                          "Undid 1 of 2; kept 0; passed over 1 (record in "
                          "use by the BBS).\n");
  EXPECT_NE(held.err.find("kestrum: warning: Bob (user record 2) passed "
                          "over: record in use by the BBS"),
            std::string::npos)
      << held.err;
  EXPECT_EQ(dir_.ReadFile(kUsers),
            BbsUsersFile({{.name = "Ann", .seed = 1},
                          {.name = "Bob", .locked_out = 1, .seed = 2}}));
  // Only Ann's undo is journaled, with the flag's real values.
  EXPECT_EQ(Journal(), swept +
                           "2026-03-15 14:00:00\tundo\tRUN2\t1\tAnn\t3\t"
                           "3\t1\t0\t-\n");
  EXPECT_EQ(Kestrum({"/UNDO"}, "2026-03-15 14:05:00").out,
            kKestrumBanner +
                "Undoing the sweep of 03-15-2026 13:05:00...\n"
                "Undoing Lockout: Bob\n"
                "Undid 1 of 1; kept 0.\n");
  EXPECT_EQ(dir_.ReadFile(kUsers), BbsUsersFile({{.name = "Ann", .seed = 1},
                                                 {.name = "Bob", .seed = 2}}));
}

// After the BBS packs its user file, a release finds the user by name in
// the record that holds it now, and one whose user is gone says so once.
TEST_F(KestrumJournalTest, ReleaseFindsAMovedUserAndTellsAGoneOneOnce) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 1");
  Write(config,
        {{.name = "Old", .seed = 9},
         {.name = "Ann", .seed = 1},
         {.name = "Gus", .seed = 2}},
        {{.name = "Ann", .count = 3}, {.name = "Gus", .count = 3}});
  Kestrum({"/LOCKOUT"}, "2026-03-15 13:05:00");
  // The BBS drops Old and Gus and packs the file: Ann is record 1 now.
  dir_.WriteFile(kUsers,
                 BbsUsersFile({{.name = "Ann", .locked_out = 1, .seed = 1},
                               {.name = "Cy", .seed = 3}}));
  dir_.WriteFile("BBS/DROP.DAT", DropFileBytes({{.name = "Ann", .count = 1}}));
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-16 13:05:00"),
            kKestrumBanner + kKestrumChecking +
                "Releasing User: Ann\n"
                "Not Found: Gus\n");
  EXPECT_EQ(dir_.ReadFile(kUsers), BbsUsersFile({{.name = "Ann", .seed = 1},
                                                 {.name = "Cy", .seed = 3}}));
  const std::string journal = Journal();
  EXPECT_NE(journal.find("2026-03-16 13:05:00\trelease\tRUN2\t1\tAnn\t1\t3\t1"
                         "\t0\t-\n"),
            std::string::npos)
      << journal;
  EXPECT_NE(journal.find("2026-03-16 13:05:00\tnot-found\tRUN2\t3\tGus\t-\t3"
                         "\t-\t-\t-\n"),
            std::string::npos)
      << journal;
  // Once: the next sweep has nothing more to say of Gus.
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-17 13:05:00"),
            kKestrumBanner + kKestrumChecking);
  EXPECT_EQ(Journal(), journal);
}

// A suspension ends on the day it shows: locked out on day D with N days,
// the user is released by the first sweep on or after midnight of day
// D + N, local date, whatever the hour; across a change of summer time too
// (Europe/Berlin: 03-29-2026 and 10-25-2026).
TEST_F(KestrumJournalTest, ASuspensionEndsOnTheDayItShows) {
  struct Case {
    std::string locked;  // when the sweep locks Ann out
    std::string days;
    std::string swept;  // when the next sweep runs
    bool released;
    std::string until;  // the journal's expiry
  };
  const Case cases[] = {
      {"2026-03-27 13:05:00", "2", "2026-03-28 23:59:59", false,
       "2026-03-29 00:00:00"},
      {"2026-03-27 13:05:00", "2", "2026-03-29 00:00:05", true,
       "2026-03-29 00:00:00"},
      {"2026-03-27 13:05:00", "2", "2026-03-29 13:05:00", true,
       "2026-03-29 00:00:00"},
      {"2026-03-28 03:30:00", "1", "2026-03-29 03:29:50", true,
       "2026-03-29 00:00:00"},
      {"2026-10-24 23:30:00", "1", "2026-10-24 23:59:59", false,
       "2026-10-25 00:00:00"},
      {"2026-10-24 23:30:00", "1", "2026-10-25 00:00:05", true,
       "2026-10-25 00:00:00"},
      {"2026-01-09 03:30:00", "2", "2026-01-11 03:29:50", true,
       "2026-01-11 00:00:00"},
  };
  tz_ = "Europe/Berlin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locked + " + " + c.days + " days, swept " + c.swept);
    std::vector<std::string> config = KestrumConfigLines("3");
    config.push_back("DAYS = " + c.days);
    Write(config, {{.name = "Ann", .seed = 1}}, {{.name = "Ann", .count = 3}});
    std::filesystem::remove(dir_.Path(kJournal));
    EXPECT_EQ(Swept({"/LOCKOUT"}, c.locked),
              kKestrumBanner + kKestrumChecking + "Locking User Out: Ann\n");
    const std::string journal = dir_.ReadFile(kJournal);
    EXPECT_EQ(journal.substr(journal.rfind('\t') + 1), c.until + "\n");
    const std::vector<std::string> rows =
        TextLines(Preview({"/EXPORT"}, c.swept).out);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find("," + c.until + "\r"), std::string::npos) << rows[1];
    EXPECT_EQ(Swept({"/LOCKOUT"}, c.swept),
              kKestrumBanner + kKestrumChecking +
                  (c.released ? "Releasing User: Ann\n" : ""));
    EXPECT_EQ(dir_.ReadFile(kUsers),
              BbsUsersFile({{.name = "Ann",
                             .locked_out = static_cast<int16_t>(!c.released),
                             .seed = 1}}));
  }
}

// Repeat offenders: DAYS = 2, 7, 0 gives a user's first lockout 2 days,
// the second 7 and the third and later ones no end; the count of earlier
// lockouts comes from the journal (an undone lockout does not count), and a
// released user comes back only `limit` drops later.
TEST_F(KestrumJournalTest, TheLadderLengthensEachLockoutOfAUser) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 2, 7, 0");
  Write(config, {{.name = "Ann", .seed = 1}}, {{.name = "Ann", .count = 3}});
  auto expiry = [this] {
    const std::string journal = dir_.ReadFile(kJournal);
    const std::string last =
        journal.substr(journal.rfind('\n', journal.size() - 2) + 1);
    return last.substr(last.rfind('\t') + 1);
  };
  auto drops = [this](int16_t count) {
    dir_.WriteFile("BBS/DROP.DAT",
                   DropFileBytes({{.name = "Ann", .count = count}}));
  };
  const std::string locking =
      kKestrumBanner + kKestrumChecking + "Locking User Out: Ann\n";
  const std::string releasing =
      kKestrumBanner + kKestrumChecking + "Releasing User: Ann\n";
  // A first lockout, undone, is not counted.
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-01 10:00:00"), locking);
  Kestrum({"/UNDO"}, "2026-03-01 10:01:00");
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-02 10:00:00"), locking);
  EXPECT_EQ(expiry(), "2026-03-04 00:00:00\n");
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-04 00:10:00"), releasing);
  drops(6);
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-04 10:00:00"), locking);
  EXPECT_EQ(expiry(), "2026-03-11 00:00:00\n");
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-10 23:59:00"),
            kKestrumBanner + kKestrumChecking);
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-11 03:00:00"), releasing);
  drops(9);
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2026-03-11 10:00:00"), locking);
  EXPECT_EQ(expiry(), "-\n");
  EXPECT_EQ(Swept({"/LOCKOUT"}, "2027-03-11 10:00:00"),
            kKestrumBanner + kKestrumChecking);
  EXPECT_EQ(dir_.ReadFile(kUsers),
            BbsUsersFile({{.name = "Ann", .locked_out = 1, .seed = 1}}));
}

// The nightly log with the journal: each lockout with its drops, limit and
// end, and one summary line that ends every run, a quiet night's too.
TEST_F(KestrumJournalTest, NightlyLogTellsDropsEndAndSummary) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 2, 0");
  Write(config,
        {{.name = "Ann", .seed = 1},
         {.name = "Bea", .locked_out = 1, .seed = 2},
         {.name = "Cy", .seed = 3}},
        {{.name = "Ann", .count = 3},
         {.name = "Bea", .count = 4},
         {.name = "Cy", .count = 1},
         {.name = "Nobody", .count = 5},
         {.name = "Dan", .count = 7, .call_waiting = 1}});
  const std::string summary_of_day0 =
      "Released 0, locked out 1; passed over: call waiting 1, already locked "
      "out 1, exempt 0, below the limit 1, record in use by the BBS 0; drop "
      "records whose user was not found: 1\n";
  EXPECT_EQ(Kestrum({"/LOCKOUT"}, "2027-01-09 03:30:00").out,
            kKestrumBanner + kKestrumChecking +
                "Locking User Out: Ann (3 drops, limit 3, until 01-11-2027)\n" +
                summary_of_day0);
  EXPECT_EQ(Kestrum({"/LOCKOUT"}, "2027-01-11 03:29:00").out,
            kKestrumBanner + kKestrumChecking +
                "Releasing User: Ann\n"
                "Released 1, locked out 0; passed over: call waiting 1, "
                "already locked out 1, exempt 0, below the limit 2, record in "
                "use by the BBS 0; drop records whose user was not found: 1\n");
  // The second lockout of the ladder has no end.
  dir_.WriteFile("BBS/DROP.DAT", DropFileBytes({{.name = "Ann", .count = 6}}));
  EXPECT_EQ(Kestrum({"/LOCKOUT"}, "2027-01-12 03:30:00").out,
            kKestrumBanner + kKestrumChecking +
                "Locking User Out: Ann (6 drops, limit 3, until unlocked)\n"
                "Released 0, locked out 1; passed over: call waiting 0, "
                "already locked out 0, exempt 0, below the limit 0, record in "
                "use by the BBS 0; drop records whose user was not found: 0\n");
}

// For the checkpoint's test: its file, the tree's files without it, whether
// it holds, and a sysop's edit that comes after kestrum's last write.
namespace checkpoint {

const char kFile[] = "BBS/LOCKOUTS.IDX";

// Every file of the tree at `root` but the checkpoint (and a temporary of
// it), each sweep's run name with its process number as "PID".
std::map<std::string, std::string> Files(const std::string& root) {
  std::map<std::string, std::string> files = Snapshot(root);
  std::erase_if(files,
                [](const auto& file) { return file.first.starts_with(kFile); });
  static const std::regex run("\t([0-9]{8}-[0-9]{6})-[0-9]+\t");
  for (auto& [name, bytes] : files) {
    if (name == kJournal) bytes = std::regex_replace(bytes, run, "\t$1-PID\t");
  }
  return files;
}

// Whether the checkpoint of `root` holds for its journal as it is now, its
// times read in UTC.
bool Holds(const std::string& root) {
  const testing_support::ScopedTimeZone utc("UTC");
  if (!fs::is_regular_file(root + "/" + kFile)) return false;
  const std::optional<kestrum::JournalCheckpoint> held =
      kestrum::ParseCheckpoint(
          testing_support::ReadWholeFile(root + "/" + kFile));
  if (!held) return false;
  const dos::SharedFile journal = dos::SharedFile::Open(
      root + "/" + kJournal, dos::OpenMode::kReadExisting);
  return held->journal == journal.Stamp() &&
         kestrum::CoveredCheck(journal, held->covered) == held->check;
}

// Waits until the file system's clock has moved on from the journal's last
// change, as a sysop's edit comes well after kestrum's last write. (On a
// coarse file clock, an edit of the same length in the same tick as that
// write leaves the journal's stamp as it was: the checkpoint cannot tell.)
void AfterTheJournalsLastChange(const ScopedTempDir& dir) {
  struct stat journal {};
  ASSERT_EQ(stat(dir.Path(kJournal).c_str(), &journal), 0);
  const std::string scratch = dir.Path("CLOCK.TMP");
  for (struct stat now{};;) {
    testing_support::WriteWholeFile(scratch, "tick");
    ASSERT_EQ(stat(scratch.c_str(), &now), 0);
    if (std::pair(now.st_ctim.tv_sec, now.st_ctim.tv_nsec) >
        std::pair(journal.st_ctim.tv_sec, journal.st_ctim.tv_nsec)) {
      break;
    }
  }
  fs::remove(scratch);
}

// The checkpoint's bytes in `root`, or nothing when it is not a file.
std::optional<std::string> Bytes(const std::string& root) {
  if (!fs::is_regular_file(root + "/" + kFile)) return std::nullopt;
  return testing_support::ReadWholeFile(root + "/" + kFile);
}

// Makes the checkpoint of `root` as a run that writes (the night's sweep)
// makes it on reading the journal, its times read in UTC.
void Make(const std::string& root) {
  const testing_support::ScopedTimeZone utc("UTC");
  dos::SharedFile journal = dos::SharedFile::Open(root + "/" + kJournal,
                                                  dos::OpenMode::kReadExisting);
  kestrum::ReadInEffect(journal, root + "/" + kFile,
                        kestrum::CheckpointUse::kReadAndWrite);
}

}  // namespace checkpoint

// The checkpoint beside the journal (LOCKOUTS.IDX) is a cache: it changes
// no result. Two trees alike, with a journal past a megabyte, are run
// alike: one keeps its checkpoint (the first sweep makes it, the later runs
// read by way of it, and a sweep's appends carry it; /PREVIEW and /EXPORT,
// which write nothing, find it made and leave it as it is), the other's is
// removed before each run, which then reads the whole journal. The console
// and every file but the checkpoint are the same byte for byte (the
// sweeps' process numbers aside), with no warning, whatever comes between
// the first run and the next two: a sysop's edit of the journal that
// changes what is in effect, a damaged checkpoint, a folder it cannot be
// written in, another time zone.
TEST_F(KestrumJournalTest, TheCheckpointChangesNoResult) {
  std::vector<std::string> config = KestrumConfigLines("3");
  config.push_back("DAYS = 2, 7");
  const std::vector<BbsUser> users = {
      {.name = "Ann", .locked_out = 1, .seed = 1},
      {.name = "Bob", .seed = 2},
      {.name = "Cy", .locked_out = 1, .seed = 3},
      {.name = "Dan", .seed = 4},
      {.name = "Eve", .seed = 5}};
  const std::vector<DropEntry> drops = {{.name = "Ann", .count = 3},
                                        {.name = "Bob", .count = 3},
                                        {.name = "Cy", .count = 1},
                                        {.name = "Dan", .count = 3},
                                        {.name = "Eve", .count = 1}};
  // Old history past a megabyte, none of it in effect: each user locked out
  // by key D and released by key A, again and again.
  std::string journal;
  for (int n = 0; std::cmp_less_equal(journal.size(), kestrum::kCheckpointFrom);
       ++n) {
    char day[16];
    std::snprintf(day, sizeof day, "2025-%02d-%02d", 1 + n / 140 % 12,
                  1 + n / 5 % 28);
    const std::string record = std::to_string(n % 5 + 1);
    const std::string& name = users[n % 5].name;
    journal += Tabbed({{std::string(day) + " 10:00:00", "key-D", "-", record,
                        name, "1", "-", "0", "1", "-"},
                       {std::string(day) + " 11:00:00", "key-A", "-", record,
                        name, "1", "-", "1", "0", "-"}});
  }
  // In effect: Bob's first lockout of the sweep (his next is of 7 days),
  // Cy's lockout of key D and Ann's of the sweep, which ends on 03-16.
  const std::string ann_until = "2026-03-16 00:00:00";
  const std::string ann_line =
      Tabbed({{"2026-03-14 13:05:00", "sweep", "20260314-130500-77", "1", "Ann",
               "3", "3", "0", "1", ann_until}});
  journal += Tabbed({{"2026-01-10 13:05:00", "sweep", "20260110-130500-66", "2",
                      "Bob", "3", "3", "0", "1", "2026-01-12 00:00:00"},
                     {"2026-01-11 09:00:00", "key-A", "-", "2", "Bob", "3", "-",
                      "1", "0", "-"},
                     {"2026-02-01 10:00:00", "key-D", "-", "3", "Cy", "1", "-",
                      "0", "1", "-"}}) +
             ann_line;
  // Then more than the checkpoint's last 4 KiB that it checks itself, of
  // Dan and Eve: Ann's line is an old one.
  for (int n = 0; n < 100; ++n) {
    const std::string record = std::to_string(4 + n % 2);
    journal += Tabbed({{"2026-03-14 14:00:00", "key-D", "-", record,
                        users[3 + n % 2].name, "1", "-", "0", "1", "-"},
                       {"2026-03-14 14:10:00", "key-A", "-", record,
                        users[3 + n % 2].name, "1", "-", "1", "0", "-"}});
  }
  // The sysop's: Ann's lockout made a month longer, in the same bytes.
  const std::string ann_later = "2026-04-16 00:00:00";
  auto write_tree = [&](const ScopedTempDir& dir) {
    dir.WriteFile("BBS/KESTRUM.CFG", ConfigText(config));
    dir.WriteFile(kUsers, BbsUsersFile(users));
    dir.WriteFile("BBS/DROP.DAT", DropFileBytes(drops));
    dir.WriteFile("BBS/TRIBBS.SYS", TribbsSysText("Sam Sysop"));
    dir.WriteFile(kJournal, journal);
    std::string older = journal;
    older.replace(older.rfind(ann_until), ann_until.size(), ann_later);
    // A copy as old as the journal (cp -p of it, edited since, or from
    // another day at the same time): only its bytes and the journal's
    // status change time will tell them apart once it is put back.
    dir.WriteFile("JOURNAL.OLD", older);
    fs::last_write_time(dir.Path("JOURNAL.OLD"),
                        fs::last_write_time(dir.Path(kJournal)));
  };

  // kestrum as the fixture runs it, in `dir`, but with the files' own times
  // (libfaketime would give each of them the clock's time, and every stamp
  // of the journal would be alike); with `without_override` (as root)
  // without its override of file modes, so that they bind it.
  auto run = [](const ScopedTempDir& dir, const std::string& word,
                const std::string& when, const std::string& tz,
                bool without_override) {
    testing_support::RunOptions options;
    options.cwd = dir.path();
    options.env = {{"DOS_DRIVE_C", dir.path()},
                   {"TZ", tz},
                   {"LD_PRELOAD", testing_support::FaketimeLibrary()},
                   {"FAKETIME", when},
                   {"NO_FAKE_STAT", "1"}};
    std::vector<std::string> args = {"C:\\BBS\\KESTRUM.CFG", word};
    std::string program = KESTRUM_BINARY;
    if (without_override && geteuid() == 0) {
      args.insert(args.begin(),
                  {"--bounding-set=-dac_override,-dac_read_search", program});
      program = "setpriv";
    }
    return RunProgram(program, args, options);
  };
  // What comes between the first run and the next: a sysop's edit of the
  // journal in both trees, or something done to the checkpoint.
  using Trees = std::function<void(const ScopedTempDir& with,
                                   const ScopedTempDir& without)>;
  auto sysops = [](const std::function<void(const ScopedTempDir&)>& edit) {
    return [edit](const ScopedTempDir& with, const ScopedTempDir& without) {
      for (const ScopedTempDir* dir : {&with, &without}) {
        checkpoint::AfterTheJournalsLastChange(*dir);
        edit(*dir);
      }
    };
  };
  auto to_checkpoint = [](const std::function<void(const std::string&)>& to) {
    return [to](const ScopedTempDir& with, const ScopedTempDir&) {
      to(with.Path(checkpoint::kFile));
    };
  };
  auto flip = [](size_t at) {
    return [at](const std::string& path) {
      std::string bytes = testing_support::ReadWholeFile(path);
      ASSERT_LT(at, bytes.size());
      bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
      testing_support::WriteWholeFile(path, bytes);
    };
  };
  struct Case {
    std::string name;
    Trees between;
    bool changes = false;    // what is in effect: the result is not as before
    std::string tz = "UTC";  // of the second run; the third's is UTC
    bool without_override = false;  // runs that root's file modes bind
    bool kept = true;  // a checkpoint that holds after the third run
    // Also run /EXPORT, which reads as /PREVIEW does: for what it shows.
    bool exported = false;
  };
  const std::vector<Case> cases = {
      {.name = "nothing", .between = [](auto&, auto&) {}, .exported = true},
      {.name = "an old line's expiry edited in its bytes",
       .between = sysops([&](const ScopedTempDir& dir) {
         const std::string text = dir.ReadFile(kJournal);
         std::fstream file(dir.Path(kJournal),
                           std::ios::in | std::ios::out | std::ios::binary);
         file.seekp(static_cast<std::streamoff>(text.find(ann_until)));
         file.write(ann_later.data(),
                    static_cast<std::streamsize>(ann_later.size()));
       }),
       .changes = true,
       .exported = true},
      {.name = "an old line deleted",
       .between = sysops([&](const ScopedTempDir& dir) {
         std::string text = dir.ReadFile(kJournal);
         text.erase(text.find(ann_line), ann_line.size());
         dir.WriteFile(kJournal, text);
       }),
       .changes = true,
       .exported = true},
      {.name = "an older copy put back with cp -p",
       .between = sysops([&](const ScopedTempDir& dir) {
         EXPECT_EQ(RunProgram("cp", {"-p", dir.Path("JOURNAL.OLD"),
                                     dir.Path(kJournal)})
                       .exit_code,
                   0);
       }),
       .changes = true,
       .exported = true},
      {.name = "an /UNDO, whose lines the checkpoint is carried over",
       .between =
           [&](const ScopedTempDir& with, const ScopedTempDir& without) {
             for (const ScopedTempDir* dir : {&with, &without}) {
               EXPECT_EQ(
                   run(*dir, "/UNDO", "2026-03-15 13:30:00", "UTC", false).err,
                   "");
             }
           },
       .changes = true,
       .exported = true},
      {.name = "the checkpoint cut short",
       .between = to_checkpoint([](const std::string& path) {
         fs::resize_file(path, fs::file_size(path) / 2);
       })},
      {.name = "a byte of its header flipped",
       .between = to_checkpoint(flip(40))},
      {.name = "a byte of its body flipped",
       .between = to_checkpoint(flip(200))},
      {.name = "garbage in its place",
       .between = to_checkpoint([](const std::string& path) {
         testing_support::WriteWholeFile(
             path, std::string(fs::file_size(path), '\xA5'));
       })},
      {.name = "an empty file in its place",
       .between = to_checkpoint([](const std::string& path) {
         testing_support::WriteWholeFile(path, "");
       })},
      {.name = "the other tree's checkpoint",
       .between =
           [](const ScopedTempDir& with, const ScopedTempDir& without) {
             // Made by its last sweep, or else as a sweep makes it.
             if (!without.Exists(checkpoint::kFile)) {
               checkpoint::Make(without.path());
             }
             fs::copy_file(without.Path(checkpoint::kFile),
                           with.Path(checkpoint::kFile),
                           fs::copy_options::overwrite_existing);
           }},
      {.name = "a folder in its place",
       .between = to_checkpoint([](const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
         testing_support::WriteWholeFile(path + "/X", "x");
       }),
       .kept = false},
      {.name = "unreadable",
       .between = to_checkpoint([](const std::string& path) {
         fs::permissions(path, fs::perms::none);
       }),
       .without_override = true},
      {.name = "none, in a read-only folder",
       .between =
           [](const ScopedTempDir& with, const ScopedTempDir& without) {
             for (const ScopedTempDir* dir : {&with, &without}) {
               fs::remove(dir->Path(checkpoint::kFile));
               fs::permissions(dir->Path("BBS"),
                               fs::perms::owner_read | fs::perms::owner_exec);
             }
           },
       .without_override = true,
       .kept = false},
      {.name = "another time zone",
       .between = [](auto&, auto&) {},
       .tz = "America/New_York",
       .exported = true},
  };

  const bool root = geteuid() == 0;
  const bool setpriv = fs::exists("/usr/bin/setpriv");
  for (const std::string word : {"/PREVIEW", "/LOCKOUT", "/EXPORT"}) {
    std::string unchanged;  // the second run's console after nothing
    for (const Case& c : cases) {
      if (word == "/EXPORT" && !c.exported) continue;
      SCOPED_TRACE(word + ", " + c.name);
      if (c.without_override && root && !setpriv) {
        std::printf("skipped: %s (root, and no setpriv)\n", c.name.c_str());
        continue;
      }
      ScopedTempDir with;
      ScopedTempDir without;
      write_tree(with);
      write_tree(without);
      auto compare = [&](const std::string& when, const std::string& tz,
                         bool without_override) {
        fs::remove(without.Path(checkpoint::kFile));
        const ProgramRun a = run(with, word, when, tz, without_override);
        const ProgramRun b = run(without, word, when, tz, without_override);
        EXPECT_EQ(a.exit_code, 0);
        EXPECT_EQ(a.err, "");
        EXPECT_EQ(b.err, "");
        EXPECT_EQ(a.out, b.out);
        EXPECT_EQ(checkpoint::Files(with.path()),
                  checkpoint::Files(without.path()));
        for (const auto& entry : fs::directory_iterator(with.Path("BBS"))) {
          EXPECT_EQ(entry.path().filename().string().find(".new."),
                    std::string::npos);
        }
        return a.out;
      };
      const bool writes = word == "/LOCKOUT";
      if (!writes) checkpoint::Make(with.path());
      compare("2026-03-15 13:05:00", "UTC", false);
      ASSERT_TRUE(checkpoint::Holds(with.path()));
      c.between(with, without);
      const std::optional<std::string> left = checkpoint::Bytes(with.path());
      const std::string second =
          compare("2026-03-18 13:05:00", c.tz, c.without_override);
      compare("2026-03-18 13:10:00", "UTC", c.without_override);
      if (writes) {
        EXPECT_EQ(checkpoint::Holds(with.path()), c.kept);
      } else {
        EXPECT_EQ(checkpoint::Bytes(with.path()), left);
      }
      if (c.name == "nothing") unchanged = second;
      if (c.changes) {
        EXPECT_NE(second, unchanged);
      }
      for (const ScopedTempDir* dir : {&with, &without}) {
        fs::permissions(dir->Path("BBS"), fs::perms::owner_all);
      }
    }
  }
}

}  // namespace
