// A multi-node soak: eight nodes run tolvane at once, counting drops of a
// mix of known and new callers in one shared drop data file, while kestrum
// /LOCKOUT sweeps again and again, the browser's keys A and D write the
// known callers' records, and the BBS rewrites user records in place (whole
// 256-byte records with pwrite, no lock). Every other run of tolvane and of
// the sweep starts with some of its standard descriptors closed (as a
// careless cron line starts it). Afterwards every drop is counted, no caller
// has two records, every drop record and every user record is whole, no user
// record ever held anything but the BBS's last version outside its lockout
// flag (the stand-in BBS's detector of torn and lost records), and the
// appended files (the sysop's notice, the log, the callers' display files)
// hold one entry per drop.
//
// A second soak sends SIGTERM, SIGHUP, SIGINT and SIGQUIT to 300 runs each
// in the middle of a 3.2 MB append: no file is ever left torn.
//
// 1,000 drops by default; a longer soak: SOAK_DROPS=100000 dropsuite_tests
// --gtest_filter='Soak*'.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/drop_file.h"
#include "editor/browser/browser.h"
#include "editor/run/editor_run.h"
#include "platform/base/text.h"
#include "shell/step_runner.h"
#include "terminal/key_decoder.h"
#include "terminal/screen.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/signalled_runs.h"
#include "tests/support/stand_in_bbs.h"

namespace {

using testing_support::BbsUser;
using testing_support::DropEntry;
using testing_support::ProgramRun;
using testing_support::RunOptions;
using testing_support::ScopedTempDir;

constexpr int kNodes = 8;
constexpr int kKnownCallers = 12;  // in USERS.DAT and in DROP.DAT at start
constexpr int kNewCallers = 28;    // in USERS.DAT only
// Bytes 160 to 163 of a user record belong to the BBS; the soak's BBS keeps
// a call counter there.
constexpr size_t kBbsCounterOffset = 160;

int SoakDrops() {
  const char* value = std::getenv("SOAK_DROPS");
  int drops = value != nullptr ? std::atoi(value) : 0;
  return drops > 0 ? drops : 1000;
}

std::string CallerName(int caller) {
  return (caller < kKnownCallers ? "Known Caller " : "New Caller ") +
         std::to_string(caller);
}

// The name as TRIBBS.SYS spells it on a given drop: the letter case varies,
// which must still find the caller's one record.
std::string SpelledName(int caller, int drop) {
  std::string name = CallerName(caller);
  return drop % 3 == 0 ? base::UpperCase(name) : name;
}

std::vector<std::string> NodeConfig(int node) {
  std::string dir = "C:\\BBS\\NODE" + std::to_string(node);
  return {"C:\\BBS",
          dir,
          "C:\\BBS\\DROP.ANS",
          "C:\\BBS\\DROP.ASC",
          "C:\\BBS\\DROP.RIP",
          "BRIGHT RED",
          "YELLOW",
          "1",
          "SYSOPSCREEN=YES",
          "RIP=NO",
          "DAT=YES",
          "LOG=YES",
          "C:\\BBS\\DROP.DAT",
          "C:\\BBS\\DROP.LOG",
          "LIMIT = 10"};
}

std::string TribbsSys(int caller, int drop, int node) {
  return testing_support::ConfigText(
      {std::to_string(100 + caller), SpelledName(caller, drop), "PASSWORD",
       "20", "", "", "", "555-0100", "OSLO, NO", "", " " + std::to_string(node),
       "", "", "", "", "", "", "The Sysop", "Alias"});
}

// The standard descriptors that run `run` starts with closed: none for every
// other run, one, two or all three of 0, 1 and 2 in turn for the rest.
std::vector<int> ClosedDescriptors(int run) {
  if (run % 2 == 0) return {};
  std::vector<int> closed;
  const int set = (run / 2) % 7 + 1;
  for (int fd : {0, 1, 2}) {
    if (set & (1 << fd)) closed.push_back(fd);
  }
  return closed;
}

bool IsClosed(const std::vector<int>& closed, int fd) {
  return std::find(closed.begin(), closed.end(), fd) != closed.end();
}

// Keys for the browser: on each known caller's record in turn, forth and
// back, key D locks out and unlocks, key A ties the record to its own user
// without resetting anything (so the drop counts stay).
std::vector<std::string> BrowserKeys(int rounds) {
  std::vector<std::string> keys;
  auto type = [&keys](const std::string& text) {
    for (char c : text) keys.emplace_back(1, c);
  };
  int record = 1;
  int step = 1;
  for (int round = 0; round < rounds; ++round) {
    type("dy\r");
    type("a" + CallerName(record - 1) + "\rn\r");
    type("dn\r");
    if (record + step < 1 || record + step > kKnownCallers) step = -step;
    record += step;
    keys.push_back(
        term::ExtendedKey(step > 0 ? term::kScanPgDn : term::kScanPgUp));
  }
  keys.push_back("\x1b");
  return keys;
}

// Whether standard error holds a failure's line: anything but a warning.
bool HasFailureLine(const std::string& err) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("kestrum: warning: ", 0) != 0) return true;
  }
  return false;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size())) {
    ++count;
  }
  return count;
}

class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int caller = 0; caller < kKnownCallers + kNewCallers; ++caller) {
      users_.push_back({.name = CallerName(caller),
                        .password = "PASSWORD",
                        .seed = caller + 1});
    }
    std::vector<DropEntry> drops;
    for (int caller = 0; caller < kKnownCallers; ++caller) {
      drops.push_back({.name = CallerName(caller), .count = 1});
    }
    dir_.WriteFile("BBS/MWORK/USERS.DAT",
                   testing_support::BbsUsersFile(users_));
    dir_.WriteFile("BBS/DROP.DAT", testing_support::DropFileBytes(drops));
    dir_.WriteFile("BBS/MWORK/CALLERS.LOG",
                   "****************************************\r\nA call\r\n"
                   "Loss of carrier detected!\r\n");
    dir_.WriteFile("BBS/DROP.ANS", "ANSI drop screen\r\n");
    dir_.WriteFile("BBS/DROP.ASC", "ASCII drop screen\r\n");
    dir_.MakeDir("BBS/DISPLAY");
    for (int node = 1; node <= kNodes; ++node) {
      dir_.WriteFile("BBS/NODE" + std::to_string(node) + "/TOLVANE.CFG",
                     testing_support::ConfigText(NodeConfig(node)));
    }
    options_.env["DOS_DRIVE_C"] = dir_.path();
  }

  ScopedTempDir dir_;
  RunOptions options_;
  std::vector<BbsUser> users_;
};

TEST_F(Soak, EightNodesCountEveryDropWhileTheSweepAndTheBbsWrite) {
  const int total = SoakDrops();
  std::atomic<bool> done{false};
  std::atomic<int> failed_runs{0};
  std::atomic<int> closed_runs{0};
  std::atomic<int> created_notes{0};
  std::vector<int> drops_of(kKnownCallers + kNewCallers, 0);
  for (int drop = 0; drop < total; ++drop) {
    ++drops_of[(drop * 7919) % (kKnownCallers + kNewCallers)];
  }

  // The nodes: node k counts every drop whose number is k modulo 8.
  std::vector<std::thread> nodes;
  for (int node = 1; node <= kNodes; ++node) {
    nodes.emplace_back([&, node] {
      std::string node_dir = "BBS/NODE" + std::to_string(node);
      std::string config =
          "C:\\BBS\\NODE" + std::to_string(node) + "\\TOLVANE.CFG";
      for (int drop = node - 1; drop < total; drop += kNodes) {
        int caller = (drop * 7919) % (kKnownCallers + kNewCallers);
        dir_.WriteFile(node_dir + "/TRIBBS.SYS", TribbsSys(caller, drop, node));
        RunOptions options = options_;
        options.closed = ClosedDescriptors(drop / kNodes);
        if (!options.closed.empty()) ++closed_runs;
        ProgramRun run =
            testing_support::RunProgram(TOLVANE_BINARY, {config}, options);
        // The log is made by the first run that gets to it, and by no other.
        for (const std::string& note :
             testing_support::TakeCreatedNotes(run, "tolvane")) {
          EXPECT_EQ(note,
                    testing_support::CreatedNote("tolvane", "C:\\BBS\\DROP.LOG",
                                                 dir_.Path("BBS/DROP.LOG")));
          EXPECT_EQ(++created_notes, 1);
        }
        // With standard output closed, the counts below still see a failure.
        if (run.exit_code != 0 || !run.err.empty() ||
            run.out.find("File Not Found") != std::string::npos ||
            run.out.find("Error") != std::string::npos) {
          if (failed_runs++ == 0) {
            ADD_FAILURE() << "node " << node << ", drop " << drop << ":\n"
                          << run.out << run.err;
          }
        }
      }
    });
  }

  // The sweep, over and over.
  int sweeps = 0;
  int lockouts = 0;
  std::thread sweeper([&] {
    do {
      RunOptions options = options_;
      options.closed = ClosedDescriptors(sweeps);
      if (!options.closed.empty()) ++closed_runs;
      ProgramRun run = testing_support::RunProgram(
          KESTRUM_BINARY, {"C:\\BBS\\NODE1\\TOLVANE.CFG", "/LOCKOUT"}, options);
      ++sweeps;
      testing_support::TakeSweepSummary(run, "kestrum");
      lockouts += static_cast<int>(CountOf(run.out, "Locking User Out: "));
      const bool shown = !IsClosed(options.closed, 1);
      if (run.exit_code != 0 || HasFailureLine(run.err) ||
          (shown && run.out.find("Checking Dropped Carrier Count...") ==
                        std::string::npos) ||
          run.out.find("File Not Found") != std::string::npos) {
        if (failed_runs++ == 0)
          ADD_FAILURE() << "sweep:\n" << run.out << run.err;
      }
    } while (!done);
  });

  // The BBS: rewrites each user record in turn, whole and in place, without
  // a lock, with its call counter raised; before each write it checks that
  // nobody else wrote anything but the lockout flag since its last write.
  testing_support::StandInBbs bbs(
      dir_.Path("BBS/MWORK/USERS.DAT"), static_cast<int>(users_.size()),
      testing_support::StandInBbs::Versions::kCounter);

  // The browser's keys A and D on the known callers' records, in this
  // process; a message (a changed user record, drop data in use) is a pause.
  constexpr int kBrowserRounds = 200;
  term::Screen screen;
  std::ostringstream diagnostics;
  shell::StepRunner steps{"kestrum", kestrum::kMessages, screen, diagnostics};
  kestrum::EditorRun editor{steps, dir_.Path("BBS/DROP.DAT"),
                            dir_.Path("BBS/MWORK/USERS.DAT")};
  testing_support::ScriptedKeyboard keys(BrowserKeys(kBrowserRounds));
  keys.before_read = [](size_t) { std::this_thread::yield(); };
  std::thread browser([&] {
    shell::Next next =
        steps.Run([&] { kestrum::RunBrowser(editor, screen, keys); });
    EXPECT_EQ(next, shell::Next::kGoOn) << diagnostics.str();
  });

  for (std::thread& node : nodes) node.join();
  browser.join();
  done = true;
  sweeper.join();
  bbs.Stop();
  std::printf(
      "soak: %d drops on %d nodes, %d sweeps locking out %d times, %d runs "
      "with standard descriptors closed, %d key D and %d key A write-backs, "
      "%ld BBS record writes, %ld torn and %ld lost user records\n",
      total, kNodes, sweeps, lockouts, closed_runs.load(), 2 * kBrowserRounds,
      kBrowserRounds, bbs.writes(), bbs.torn(), bbs.lost());
  ASSERT_EQ(failed_runs, 0);
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_EQ(keys.paused(), std::chrono::milliseconds(0))
      << "a key wrote nothing";
  EXPECT_GT(sweeps, 0);
  EXPECT_EQ(bbs.torn(), 0) << bbs.first_fault();
  EXPECT_EQ(bbs.lost(), 0) << bbs.first_fault();

  // The drop data file: whole records, one per caller, every drop counted.
  const std::string drops = dir_.ReadFile("BBS/DROP.DAT");
  ASSERT_EQ(drops.size() % bbs::kDropRecordSize, 0u);
  const std::regex date("\\d\\d-\\d\\d-\\d\\d\\d\\d");
  const std::regex time(" ?(\\d|1[0-2]):[0-5]\\d:[0-5]\\d [ap]m *");
  std::map<std::string, int> count_of;
  int counted = 0;
  for (size_t at = 0; at < drops.size(); at += bbs::kDropRecordSize) {
    bbs::DropRecord record =
        bbs::DropRecord::FromBytes(std::string_view(drops).substr(at, 60));
    std::string key = base::UpperCase(base::TrimView(record.UserName()));
    SCOPED_TRACE("record at byte " + std::to_string(at) + ": " + key);
    EXPECT_EQ(count_of.count(key), 0u) << "a caller with two records";
    count_of[key] = record.DropCount();
    counted += record.DropCount();
    EXPECT_TRUE(std::regex_match(std::string(record.DropDate()), date));
    EXPECT_TRUE(std::regex_match(std::string(record.DropTime()), time))
        << "[" << record.DropTime() << "]";
    EXPECT_EQ(record.LockedOut(), 0);
  }
  EXPECT_EQ(counted, total + kKnownCallers);
  for (int caller = 0; caller < kKnownCallers + kNewCallers; ++caller) {
    std::string key = base::UpperCase(CallerName(caller));
    int expected = drops_of[caller] + (caller < kKnownCallers ? 1 : 0);
    if (expected == 0) continue;
    EXPECT_EQ(count_of[key], expected) << key;
  }

  // The user file: every record is the BBS's record with only the lockout
  // flag and the BBS's counter changed.
  const std::string users = dir_.ReadFile("BBS/MWORK/USERS.DAT");
  ASSERT_EQ(users.size(), users_.size() * 256);
  for (size_t n = 0; n < users_.size(); ++n) {
    std::string original = testing_support::BbsUserBytes(users_[n]);
    std::string now = users.substr(n * 256, 256);
    for (size_t i = 0; i < 256; ++i) {
      if (i == 147 || i == 148) continue;
      if (i >= kBbsCounterOffset && i < kBbsCounterOffset + 4) continue;
      EXPECT_EQ(now[i], original[i])
          << "user record " << n + 1 << ", byte " << i;
    }
    EXPECT_TRUE(now[147] == 0 || now[147] == 1) << "user record " << n + 1;
    EXPECT_EQ(now[148], 0) << "user record " << n + 1;
  }

  // The appended files: one notice, one log entry per drop; each caller's
  // display files one screen per drop of that caller.
  EXPECT_EQ(CountOf(dir_.ReadFile("BBS/DISPLAY/1.BBS"), "@CLS@"),
            static_cast<size_t>(total));
  EXPECT_EQ(CountOf(dir_.ReadFile("BBS/DISPLAY/1.ANS"), "@MORE@"),
            static_cast<size_t>(total));
  EXPECT_EQ(CountOf(dir_.ReadFile("BBS/DROP.LOG"), std::string(52, '~')),
            static_cast<size_t>(total));
  for (int caller = 0; caller < kKnownCallers + kNewCallers; ++caller) {
    std::string base = "BBS/DISPLAY/" + std::to_string(100 + caller);
    EXPECT_EQ(CountOf(dir_.ReadFile(base + ".ANS"), "ANSI drop screen\r\n"),
              static_cast<size_t>(drops_of[caller]))
        << base;
    EXPECT_EQ(CountOf(dir_.ReadFile(base + ".BBS"), "ASCII drop screen\r\n"),
              static_cast<size_t>(drops_of[caller]))
        << base;
  }
}

// The signals that end a run, sent in the middle of a 3.2 MB append, 300
// runs each: every file is old or new, never torn. One test for each signal,
// so that they run side by side.
class SoakSignals : public ::testing::TestWithParam<int> {};

TEST_P(SoakSignals, ThreeHundredRunsLeaveNoFileTorn) {
  constexpr int kRuns = 300;
  testing_support::ExpectSignalledRunsWhole(TOLVANE_BINARY, GetParam(), kRuns,
                                            "soak, signals during appends");
}

INSTANTIATE_TEST_SUITE_P(EachSignal, SoakSignals,
                         ::testing::ValuesIn(testing_support::kEndingSignals),
                         testing_support::SignalName);

}  // namespace
