// Kestrum beside a BBS that locks the user records it rewrites, as a DOS BBS
// under dosemu2 does (tests/support/stand_in_bbs.h, Locks::kDosemu): the
// sweep and the browser's keys A and D write a user's flag only under the
// record's lock, so none of their writes falls inside one of the BBS's holds
// (the stand-in's log of its holds against a trace of the writes, taken by
// the fault injector's FAULT_WRITE_LOG), no record is torn, and every user
// due for a lockout is locked out once the sweeps passed over are retried.
// A lock that the BBS keeps on one record makes the sweep pass that user
// over, with its line, and lock out the others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/stand_in_bbs.h"

namespace {

using testing_support::BbsUser;
using testing_support::DropEntry;
using testing_support::LockHolder;
using testing_support::ProgramRun;
using testing_support::ScopedTempDir;
using testing_support::StandInBbs;

constexpr int kRecordSize = 256;
constexpr int kLockedOutOffset = 147;

std::string UserName(int n) { return "Locked User " + std::to_string(n); }

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++n;
  }
  return n;
}

// One write of ours, from the fault injector's write log.
struct Write {
  long long start_ns;
  long long end_ns;
  long long offset;
  long long size;
};

std::vector<Write> WritesIn(const std::string& log) {
  std::vector<Write> writes;
  std::istringstream in(log);
  Write w{};
  while (in >> w.start_ns >> w.end_ns >> w.offset >> w.size)
    writes.push_back(w);
  return writes;
}

// The writes of ours that fall, even in part, inside a hold of the same
// record by the BBS; each write must be the two bytes of a flag.
int WritesInsideHolds(const std::vector<Write>& writes,
                      const std::vector<StandInBbs::Hold>& holds) {
  std::map<int, std::vector<StandInBbs::Hold>> by_record;
  for (const StandInBbs::Hold& hold : holds)
    by_record[hold.record].push_back(hold);
  for (auto& [record, list] : by_record) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
      return a.from_ns < b.from_ns;
    });
  }
  int inside = 0;
  for (const Write& w : writes) {
    EXPECT_EQ(w.offset % kRecordSize, kLockedOutOffset);
    EXPECT_EQ(w.size, 2);
    const int record = static_cast<int>(w.offset / kRecordSize) + 1;
    const auto& list = by_record[record];
    // The holds of one record never overlap: the first that ends after the
    // write starts is the only one that can meet it.
    auto it = std::lower_bound(
        list.begin(), list.end(), w.start_ns,
        [](const StandInBbs::Hold& h, long long t) { return h.to_ns < t; });
    if (it != list.end() && it->from_ns < w.end_ns) ++inside;
  }
  return inside;
}

class UserRecordLock : public ::testing::Test {
 protected:
  void WriteTree(const std::vector<BbsUser>& users,
                 const std::vector<DropEntry>& drops) {
    dir_.WriteFile(
        "BBS/DROPSUITE.CFG",
        testing_support::ConfigText(testing_support::KestrumConfigLines("3")));
    dir_.WriteFile("BBS/MWORK/USERS.DAT", testing_support::BbsUsersFile(users));
    dir_.WriteFile("BBS/DROP.DAT", testing_support::DropFileBytes(drops));
    dir_.WriteFile("BBS/TRIBBS.SYS",
                   testing_support::TribbsSysText("The Sysop"));
  }
  std::string UsersPath() { return dir_.Path("BBS/MWORK/USERS.DAT"); }

  // The environment of a traced run: our writes to the user file are logged.
  std::map<std::string, std::string> TracedEnv() {
    return {{"DOS_DRIVE_C", dir_.path()},
            {"LD_PRELOAD", FAULT_INJECT_LIBRARY},
            {"FAULT_PATH_PREFIX", UsersPath()},
            {"FAULT_WRITE_LOG", dir_.Path("writes.log")}};
  }

  ProgramRun Sweep(const std::map<std::string, std::string>& env) {
    testing_support::RunOptions options;
    options.env = env;
    return testing_support::RunProgram(
        KESTRUM_BINARY, {"C:\\BBS\\DROPSUITE.CFG", "/LOCKOUT"}, options);
  }

  int16_t LockedOut(int record) {
    const std::string users = dir_.ReadFile("BBS/MWORK/USERS.DAT");
    const size_t at =
        static_cast<size_t>(record - 1) * kRecordSize + kLockedOutOffset;
    return static_cast<int16_t>(static_cast<uint8_t>(users[at]) |
                                (static_cast<uint8_t>(users[at + 1]) << 8));
  }

  ScopedTempDir dir_;
};

TEST_F(UserRecordLock, SweepsNeverWriteInsideTheBbsRecordLocks) {
  constexpr int kUsers = 32;
  constexpr int kDue = 28;  // the others have one drop, below the limit
  constexpr int kWriteBacks = 3000;
  // A bound for a run that goes wrong, far above what the write-backs take:
  // on a loaded machine the BBS rewrites fewer records between two sweeps.
  constexpr int kSweepsAtMost = 10000;
  constexpr int kRetriesAtMost = 50;
  constexpr int kSweepers = 4;
  std::vector<BbsUser> users;
  std::vector<DropEntry> drops;
  for (int n = 1; n <= kUsers; ++n) {
    users.push_back({.name = UserName(n), .seed = n});
    drops.push_back({.name = UserName(n),
                     .count = static_cast<int16_t>(n <= kDue ? 5 : 1)});
  }
  WriteTree(users, drops);
  const auto env = TracedEnv();
  std::vector<StandInBbs::Hold> holds;
  long torn = 0, lost = 0, changed_while_held = 0;

  // The BBS puts each record back unlocked when it rewrites it, so the
  // sweeps write again and again.
  std::atomic<int> write_backs{0};
  std::atomic<int> sweeps{0};
  std::atomic<int> failed{0};
  {
    StandInBbs bbs(UsersPath(), kUsers, StandInBbs::Versions::kAlternating,
                   StandInBbs::Locks::kDosemu);
    std::vector<std::thread> sweepers;
    for (int i = 0; i < kSweepers; ++i) {
      sweepers.emplace_back([&] {
        while (write_backs < kWriteBacks && sweeps++ < kSweepsAtMost) {
          ProgramRun run = Sweep(env);
          if (run.exit_code != 0 ||
              run.out.find("File Not Found") != std::string::npos) {
            ++failed;
          }
          write_backs += Count(run.out, "Locking User Out: ");
        }
      });
    }
    for (std::thread& sweeper : sweepers) sweeper.join();
    bbs.Stop();
    holds = bbs.holds();
    torn += bbs.torn();
    lost += bbs.lost();
    changed_while_held += bbs.changed_while_held();
    std::printf(
        "record locks, sweeps: %d sweeps, %d write-backs, %ld BBS "
        "writes under %zu holds\n",
        std::min<int>(sweeps, kSweepsAtMost), write_backs.load(), bbs.writes(),
        holds.size());
  }
  EXPECT_EQ(failed, 0);
  EXPECT_GE(write_backs, kWriteBacks);

  // The BBS now keeps the flag it reads: sweeps until one passes nobody
  // over leave every user due locked out.
  {
    StandInBbs bbs(UsersPath(), kUsers, StandInBbs::Versions::kCounter,
                   StandInBbs::Locks::kDosemu);
    bool settled = false;
    for (int retry = 0; retry < kRetriesAtMost && !settled; ++retry) {
      ProgramRun run = Sweep(env);
      EXPECT_EQ(run.out.find("File Not Found"), std::string::npos) << run.out;
      settled = testing_support::TakeSweepSummary(run, "kestrum")
                    .find(", record in use by the BBS 0;") != std::string::npos;
    }
    EXPECT_TRUE(settled);
    bbs.Stop();
    holds.insert(holds.end(), bbs.holds().begin(), bbs.holds().end());
    torn += bbs.torn();
    lost += bbs.lost();
    changed_while_held += bbs.changed_while_held();
  }
  for (int n = 1; n <= kUsers; ++n) {
    EXPECT_EQ(LockedOut(n), n <= kDue ? 1 : 0) << UserName(n);
  }

  const std::vector<Write> writes = WritesIn(dir_.ReadFile("writes.log"));
  EXPECT_GE(writes.size(), static_cast<size_t>(kWriteBacks));
  EXPECT_EQ(WritesInsideHolds(writes, holds), 0);
  EXPECT_EQ(changed_while_held, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(lost, 0);
}

// Runs kestrum's browser on a pseudo-terminal of 80x25, types `keys` once
// the record is on screen (as fast as the browser takes them) and waits for
// it to end. Returns its exit status, -1 when it had to be killed.
int RunBrowserOnTerminal(const std::map<std::string, std::string>& extra,
                         const std::string& keys, const std::string& err_path,
                         std::vector<std::string> wrapper = {}) {
  std::vector<std::string> env = testing_support::EnvironmentWith(extra, true);
  env.push_back("TERM=xterm");
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = std::move(wrapper);
  args.push_back(KESTRUM_BINARY);
  args.push_back("C:\\BBS\\DROPSUITE.CFG");
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return -1;
  const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(err, 2);
    close(master);
    close(slave);
    close(err);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(slave);
  close(err);
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  std::string seen;  // until the record is on screen
  bool on_screen = false;
  size_t sent = 0;
  int status = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::minutes(5);
  for (;;) {
    pollfd fd = {master,
                 static_cast<short>(
                     POLLIN | (on_screen && sent < keys.size() ? POLLOUT : 0)),
                 0};
    poll(&fd, 1, 50);
    char buffer[65536];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0 && !on_screen) {
      seen.append(buffer, static_cast<size_t>(n));
      on_screen = seen.find("Record: ") != std::string::npos;
    }
    if (n < 0 && errno == EIO) break;  // the browser has ended
    if (on_screen && sent < keys.size()) {
      const ssize_t w = write(master, keys.data() + sent,
                              std::min<size_t>(keys.size() - sent, 256));
      if (w > 0) sent += static_cast<size_t>(w);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      close(master);
      return -1;
    }
  }
  close(master);
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(UserRecordLock, KeysAAndDNeverWriteInsideTheBbsRecordLock) {
  constexpr int kRounds = 1000;  // each a key D and a key A
  WriteTree({{.name = UserName(1), .seed = 1}},
            {{.name = UserName(1), .count = 5}});
  std::string keys;
  for (int round = 0; round < kRounds; ++round) {
    keys += round % 2 == 0 ? "dy\r" : "dn\r";
    keys += "a" + UserName(1) + "\r" + (round % 3 == 0 ? "n\r" : "\r");
  }
  keys += "\x1b";

  StandInBbs bbs(UsersPath(), 1, StandInBbs::Versions::kAlternating,
                 StandInBbs::Locks::kDosemu);
  const int exit_code =
      RunBrowserOnTerminal(TracedEnv(), keys, dir_.Path("browser.err"));
  bbs.Stop();
  const std::vector<Write> writes = WritesIn(dir_.ReadFile("writes.log"));
  std::printf(
      "record locks, keys: %zu write-backs, %ld BBS writes under %zu "
      "holds\n",
      writes.size(), bbs.writes(), bbs.holds().size());
  ASSERT_EQ(exit_code, 0) << dir_.ReadFile("browser.err");
  EXPECT_EQ(writes.size(), static_cast<size_t>(2 * kRounds));
  EXPECT_EQ(WritesInsideHolds(writes, bbs.holds()), 0);
  EXPECT_EQ(bbs.changed_while_held(), 0) << bbs.first_fault();
  EXPECT_EQ(bbs.torn(), 0) << bbs.first_fault();
  EXPECT_EQ(bbs.lost(), 0) << bbs.first_fault();
}

// What strace shows of a program's locks: each one an open-file-description
// lock, never a classic POSIX lock (F_SETLK, F_SETLKW, F_GETLK) and never
// flock(), which dosemu2 takes around its own I/O.
void ExpectOnlyOpenFileDescriptionLocks(const std::string& trace) {
  std::istringstream in(trace);
  int ofd = 0;
  for (std::string line; std::getline(in, line);) {
    EXPECT_EQ(line.find("flock("), std::string::npos) << line;
    for (const char* classic : {"F_SETLK,", "F_SETLKW,", "F_GETLK,"}) {
      EXPECT_EQ(line.find(classic), std::string::npos) << line;
    }
    if (line.find("F_OFD_SETLK") != std::string::npos) ++ofd;
  }
  EXPECT_GT(ofd, 0) << trace;
}

TEST_F(UserRecordLock, StraceShowsOnlyOpenFileDescriptionLocks) {
  const std::string strace = "/usr/bin/strace";
  if (access(strace.c_str(), X_OK) != 0) GTEST_SKIP() << "no strace";
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' runtime does not work under a tracer; the build without
  // them makes the same system calls and runs this test.
  GTEST_SKIP() << "a sanitizer build cannot run under strace";
#endif
  auto traced = [&](const std::string& name) {
    return std::vector<std::string>{
        strace, "-f", "-qq", "-e", "trace=fcntl,flock", "-o", dir_.Path(name)};
  };
  // tolvane on a dropped call: the drop data file, the caller's display
  // files, the sysop's and the log.
  dir_.WriteFile("BBS/MWORK/CALLERS.LOG",
                 std::string(40, '*') + "\r\nLoss of carrier detected!\r\n");
  dir_.WriteFile("BBS/DROP.ASC", "Please hang up properly.\r\n");
  dir_.WriteFile("BBS/DROP.ANS", "\x1b[1;31;40mPlease hang up properly.\r\n");
  dir_.MakeDir("BBS/DISPLAY");
  std::vector<std::string> sys(19, "x");
  sys[0] = "17";
  sys[1] = "Locked User 1";
  sys[10] = "1";
  dir_.WriteFile("NODE1/TRIBBS.SYS", testing_support::ConfigText(sys));
  dir_.WriteFile(
      "NODE1/TOLVANE.CFG",
      testing_support::ConfigText(
          {"C:\\BBS", "C:\\NODE1", "C:\\BBS\\DROP.ANS", "C:\\BBS\\DROP.ASC", "",
           "RED", "GREEN", "1", "SYSOPSCREEN=YES", "RIP=NO", "DAT=YES",
           "LOG=YES", "C:\\BBS\\DROP.DAT", "C:\\BBS\\DROP.LOG"}));
  WriteTree({{.name = UserName(1), .seed = 1}},
            {{.name = UserName(1), .count = 5}});
  testing_support::RunOptions options;
  options.env = {{"DOS_DRIVE_C", dir_.path()}};
  std::vector<std::string> args = traced("tolvane.trace");
  args.push_back(TOLVANE_BINARY);
  args.push_back("C:\\NODE1\\TOLVANE.CFG");
  ProgramRun tolvane = testing_support::RunProgram(strace, args, options);
  EXPECT_EQ(tolvane.exit_code, 0) << tolvane.err;
  EXPECT_NE(dir_.ReadFile("BBS/DROP.LOG"), "");
  {
    SCOPED_TRACE("tolvane");
    ExpectOnlyOpenFileDescriptionLocks(dir_.ReadFile("tolvane.trace"));
  }

  // kestrum's sweep, locking the user out.
  args = traced("sweep.trace");
  args.push_back(KESTRUM_BINARY);
  args.push_back("C:\\BBS\\DROPSUITE.CFG");
  args.push_back("/LOCKOUT");
  ProgramRun sweep = testing_support::RunProgram(strace, args, options);
  EXPECT_NE(sweep.out.find("Locking User Out: "), std::string::npos)
      << sweep.out << sweep.err;
  {
    SCOPED_TRACE("sweep");
    ExpectOnlyOpenFileDescriptionLocks(dir_.ReadFile("sweep.trace"));
  }

  // kestrum's browser: keys B and C write the drop record, D the user's.
  EXPECT_EQ(
      RunBrowserOnTerminal(options.env, "b7\rcy\rdn\r\x1b",
                           dir_.Path("browser.err"), traced("browser.trace")),
      0)
      << dir_.ReadFile("browser.err");
  EXPECT_EQ(LockedOut(1), 0);
  {
    SCOPED_TRACE("browser");
    ExpectOnlyOpenFileDescriptionLocks(dir_.ReadFile("browser.trace"));
  }
}

// The BBS keeps one user's record locked (for 10 seconds, longer than the
// sweep waits): the sweep passes that user over with a line on standard
// error naming the user and the record, locks out the others, and counts
// it in its summary there; the next sweep, once the lock is gone, locks the
// user out.
TEST_F(UserRecordLock, SweepPassesOverAUserWhoseRecordTheBbsHolds) {
  const std::vector<BbsUser> users = {{.name = "Ann", .seed = 1},
                                      {.name = "Ben", .seed = 2},
                                      {.name = "Cy", .seed = 3}};
  WriteTree(users, {{.name = "Ann", .count = 3},
                    {.name = "Ben", .count = 4},
                    {.name = "Cy", .count = 5}});
  const std::map<std::string, std::string> env = {{"DOS_DRIVE_C", dir_.path()}};
  for (LockHolder::Kind kind :
       {LockHolder::Kind::kOpenFile, LockHolder::Kind::kClassic}) {
    SCOPED_TRACE(kind == LockHolder::Kind::kClassic ? "classic" : "open file");
    dir_.WriteFile("BBS/MWORK/USERS.DAT", testing_support::BbsUsersFile(users));
    ProgramRun first;
    {
      LockHolder bbs(UsersPath(), std::chrono::seconds(10), kind, kRecordSize,
                     kRecordSize);  // Ben's record
      first = Sweep(env);
      EXPECT_EQ(testing_support::TakeSweepSummary(first, "kestrum"),
                "kestrum: Locked out 2; passed over: call waiting 0, already "
                "locked out 0, exempt 0, below the limit 0, record in use by "
                "the BBS 1; drop records whose user was not found: 0");
      const std::string holder = kind == LockHolder::Kind::kClassic
                                     ? "process " + std::to_string(bbs.pid())
                                     : std::string("another program");
      EXPECT_EQ(first.err,
                "kestrum: warning: Ben (user record 2) passed over: record in "
                "use by the BBS: C:\\BBS\\MWORK\\USERS.DAT (" +
                    UsersPath() + "): lock: held by " + holder +
                    " for 2 seconds\n");
    }
    const std::string checking = "Checking Dropped Carrier Count...\n";
    const size_t from = first.out.find(checking);
    ASSERT_NE(from, std::string::npos) << first.out;
    EXPECT_EQ(first.out.substr(from), checking +
                                          "Locking User Out: Ann\n"
                                          "Locking User Out: Cy\n");
    EXPECT_EQ(LockedOut(1), 1);
    EXPECT_EQ(LockedOut(2), 0);
    EXPECT_EQ(LockedOut(3), 1);

    ProgramRun next = Sweep(env);
    EXPECT_EQ(testing_support::TakeSweepSummary(next, "kestrum"),
              "kestrum: Locked out 1; passed over: call waiting 0, already "
              "locked out 2, exempt 0, below the limit 0, record in use by the "
              "BBS 0; drop records whose user was not found: 0");
    EXPECT_EQ(next.err, "");
    EXPECT_EQ(next.out.substr(next.out.find(checking)),
              checking + "Locking User Out: Ben\n");
    EXPECT_EQ(LockedOut(2), 1);
  }
}

}  // namespace
