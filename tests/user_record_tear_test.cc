// Kestrum against a stand-in BBS that rewrites its user records (whole
// 256-byte writes, no lock) as fast as it can: the lockout sweep and the
// browser's keys A and D write BbsLockedOut alone, so no user record ever
// holds anything but the BBS's last version in its other 254 bytes, however
// a read of Kestrum's met the BBS's writes (tests/support/stand_in_bbs.h).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "editor/browser/browser.h"
#include "editor/run/editor_run.h"
#include "tests/support/bbs_files.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/scripted_keyboard.h"
#include "tests/support/stand_in_bbs.h"

namespace {

using testing_support::BbsUser;
using testing_support::DropEntry;
using testing_support::ScopedTempDir;
using testing_support::StandInBbs;

std::string UserName(int n) { return "Torn User " + std::to_string(n); }

TEST(UserRecordTear, SweepsWriteOnlyTheFlagWhileTheBbsRewritesItsRecords) {
  constexpr int kUsers = 32;
  constexpr int kWriteBacks = 3000;
  constexpr int kSweepsAtMost = 2000;
  constexpr int kSweepers = 4;
  ScopedTempDir dir;
  std::vector<BbsUser> users;
  std::vector<DropEntry> drops;
  for (int n = 1; n <= kUsers; ++n) {
    users.push_back({.name = UserName(n), .seed = n});
    // Five drops make every user due, so a sweep has a write to make wherever it finds the flag
    // clear.
    drops.push_back({.name = UserName(n), .count = 5});
  }
  dir.WriteFile(
      "BBS/DROPSUITE.CFG",
      testing_support::ConfigText(testing_support::KestrumConfigLines("3")));
  dir.WriteFile("BBS/MWORK/USERS.DAT", testing_support::BbsUsersFile(users));
  dir.WriteFile("BBS/DROP.DAT", testing_support::DropFileBytes(drops));
  // Filled in before the threads start; they share it by reference and only read it.
  testing_support::RunOptions options;
  options.env["DOS_DRIVE_C"] = dir.path();

  StandInBbs bbs(dir.Path("BBS/MWORK/USERS.DAT"), kUsers,
                 StandInBbs::Versions::kAlternating);
  std::atomic<int> write_backs{0};
  std::atomic<int> sweeps{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> sweepers;
  for (int i = 0; i < kSweepers; ++i) {
    sweepers.emplace_back([&] {
      // The counter goes up even when its test fails, so four threads that run out of sweeps leave
      // it at 2004; the printed figure is capped for that reason. A sweep under way when the goal
      // is met still finishes, so write_backs can end above 3000.
      while (write_backs < kWriteBacks && sweeps++ < kSweepsAtMost) {
        testing_support::ProgramRun run = testing_support::RunProgram(
            KESTRUM_BINARY, {"C:\\BBS\\DROPSUITE.CFG", "/LOCKOUT"}, options);
        if (run.exit_code != 0 ||
            run.out.find("File Not Found") != std::string::npos) {
          ++failed;
        }
        // One such line is printed for each user locked out, so one sweep can add up to 32.
        for (size_t at = run.out.find("Locking User Out: ");
             at != std::string::npos;
             at = run.out.find("Locking User Out: ", at + 1)) {
          ++write_backs;
        }
      }
    });
  }
  // The sweepers end before the BBS is stopped, so even the last sweep runs against live rewrites.
  for (std::thread& sweeper : sweepers) sweeper.join();
  bbs.Stop();
  std::printf(
      "torn records, sweeps: %d sweeps, %d write-backs, %ld BBS writes, "
      "%ld torn, %ld lost\n",
      std::min<int>(sweeps, kSweepsAtMost), write_backs.load(), bbs.writes(),
      bbs.torn(), bbs.lost());
  EXPECT_EQ(failed, 0);
  // Without this, sweeps that wrote little would pass the checks for torn and lost records with
  // nothing proved.
  EXPECT_GE(write_backs, kWriteBacks);
  EXPECT_EQ(bbs.torn(), 0) << bbs.first_fault();
  EXPECT_EQ(bbs.lost(), 0) << bbs.first_fault();
}

// Here the browser runs inside the test process, on scripted keys, and both sides work on a single
// record.
TEST(UserRecordTear, KeysAAndDWriteOnlyTheFlagWhileTheBbsRewritesTheRecord) {
  constexpr int kRounds = 1500;  // each a key D and a key A
  ScopedTempDir dir;
  dir.WriteFile("DROP.DAT", testing_support::DropFileBytes(
                                {{.name = UserName(1), .count = 5}}));
  dir.WriteFile("USERS.DAT", testing_support::BbsUsersFile(
                                 {{.name = UserName(1), .seed = 1}}));
  term::Screen screen;
  std::ostringstream diagnostics;
  shell::StepRunner steps{"kestrum", kestrum::kMessages, screen, diagnostics};
  kestrum::EditorRun run{steps, dir.Path("DROP.DAT"), dir.Path("USERS.DAT")};
  testing_support::ScriptedKeyboard keys;
  // The cycles of two and three rounds pair each answer to D with each answer to A: rounds 0 to 3
  // give y with n, n with empty, y with empty, n with n.
  for (int round = 0; round < kRounds; ++round) {
    keys.Type(round % 2 == 0 ? "dy\r" : "dn\r");
    keys.Type("a" + UserName(1) + "\r" + (round % 3 == 0 ? "n\r" : "\r"));
  }
  // Escape must come last, since it ends the browser and lets RunBrowser return.
  keys.Press("\x1b");
  // Typing takes its time: the BBS writes between the keys too.
  keys.before_read = [](size_t) { std::this_thread::yield(); };

  StandInBbs bbs(dir.Path("USERS.DAT"), 1, StandInBbs::Versions::kAlternating);
  kestrum::RunBrowser(run, screen, keys);
  bbs.Stop();
  std::printf(
      "torn records, keys: %d key D and %d key A write-backs, %ld BBS writes, "
      "%ld torn, %ld lost\n",
      kRounds, kRounds, bbs.writes(), bbs.torn(), bbs.lost());
  // The printed key counts are the scripted ones; an empty queue shows that the browser really
  // took them all.
  EXPECT_EQ(keys.keys_left(), 0u);
  EXPECT_GT(bbs.writes(), 0);
  EXPECT_EQ(bbs.torn(), 0) << bbs.first_fault();
  EXPECT_EQ(bbs.lost(), 0) << bbs.first_fault();
}

}  // namespace
