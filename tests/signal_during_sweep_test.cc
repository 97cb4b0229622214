// kestrum /LOCKOUT met by a signal in the middle: whenever SIGTERM, SIGHUP,
// SIGINT or SIGQUIT comes, the users locked out are those before some drop
// record, in the drop file's order, and the console shows a line for each of
// them and for no other, even when standard output is a file.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/signalled_runs.h"

namespace {

using testing_support::BbsUser;
using testing_support::ResetSignalsForExec;
using testing_support::ScopedTempDir;

constexpr int kUsers = 8000;  // four blocks of drop records
const std::string kLine = "Locking User Out: ";

// Starts the sweep with the signals in their default action and unblocked,
// no core dump, standard output into OUT.TXT of the tree. OUT.TXT is emptied
// here, before the fork, so that a signal that ends the child before the
// sweep starts leaves no earlier run's lines in it.
pid_t StartSweep(const ScopedTempDir& dir) {
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int out = open(dir.Path("OUT.TXT").c_str(),
                       O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(null, 0);
  EXPECT_GE(out, 0);
  const pid_t pid = fork();
  if (pid != 0) {
    close(null);
    close(out);
    return pid;
  }
  ResetSignalsForExec();
  dup2(null, 0);
  dup2(out, 1);
  dup2(null, 2);
  setenv("DOS_DRIVE_C", dir.path().c_str(), 1);
  execl(KESTRUM_BINARY, KESTRUM_BINARY, "C:\\BBS\\KESTRUM.CFG", "/LOCKOUT",
        static_cast<char*>(nullptr));
  _exit(127);
}

int Wait(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// How many users, from the first, are locked out, and whether exactly those
// are: "" when so, otherwise the first user out of line.
std::string LockedPrefix(const std::string& users, int& count) {
  count = 0;
  while (count < kUsers && users[count * 256 + 147] == 1) ++count;
  for (int i = count; i < kUsers; ++i) {
    if (users[i * 256 + 147] != 0) {
      return "user " + std::to_string(i + 1) + " locked out after a gap";
    }
  }
  return "";
}

// The lines "Locking User Out: " of the console text.
int LockoutLines(const std::string& out, std::string& fault) {
  int lines = 0;
  for (size_t at = out.find(kLine); at != std::string::npos;
       at = out.find(kLine, at + 1)) {
    const size_t end = out.find('\n', at);
    const std::string name = out.substr(
        at + kLine.size(),
        end == std::string::npos ? std::string::npos : end - at - kLine.size());
    if (name != "User " + std::to_string(lines + 1) && fault.empty()) {
      fault = "line " + std::to_string(lines + 1) + " names \"" + name + "\"";
    }
    ++lines;
  }
  return lines;
}

TEST(SignalDuringSweep, LockoutsAndTheirLinesStopTogether) {
  ScopedTempDir dir;
  std::vector<BbsUser> users(kUsers);
  std::vector<testing_support::DropEntry> drops(kUsers);
  for (int i = 0; i < kUsers; ++i) {
    users[i].name = "User " + std::to_string(i + 1);
    drops[i] = {.name = users[i].name, .count = 3};
  }
  const std::string user_bytes = testing_support::BbsUsersFile(users);
  dir.WriteFile("BBS/KESTRUM.CFG", testing_support::ConfigText(
                                       testing_support::KestrumConfigLines()));
  dir.WriteFile("BBS/DROP.DAT", testing_support::DropFileBytes(drops));
  dir.WriteFile("BBS/TRIBBS.SYS", testing_support::TribbsSysText("Sam Sysop"));

  using Clock = std::chrono::steady_clock;
  dir.WriteFile("BBS/MWORK/USERS.DAT", user_bytes);
  const Clock::time_point start = Clock::now();
  ASSERT_EQ(Wait(StartSweep(dir)), 0);
  const Clock::duration length = Clock::now() - start;
  int count = 0;
  ASSERT_EQ(LockedPrefix(dir.ReadFile("BBS/MWORK/USERS.DAT"), count), "");
  ASSERT_EQ(count, kUsers);

  int cut_short = 0;
  const int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  for (int run = 0; run < 16; ++run) {
    const int signal_number = kSignals[run % 4];
    SCOPED_TRACE("run " + std::to_string(run) + ", signal " +
                 std::to_string(signal_number));
    dir.WriteFile("BBS/MWORK/USERS.DAT", user_bytes);
    // Moments spread over the length of a run, in a scattered order.
    const auto delay = length * ((run * 37) % 100 + 1) / 100;
    const pid_t pid = StartSweep(dir);
    std::this_thread::sleep_for(delay);
    kill(pid, signal_number);
    const int status = Wait(pid);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), signal_number);
      ++cut_short;
    } else {
      EXPECT_EQ(status, 0);
    }
    EXPECT_EQ(LockedPrefix(dir.ReadFile("BBS/MWORK/USERS.DAT"), count), "");
    std::string fault;
    EXPECT_EQ(LockoutLines(dir.ReadFile("OUT.TXT"), fault), count);
    EXPECT_EQ(fault, "");
    if (HasFailure()) return;
  }
  std::printf("signals during the sweep: 16 runs, %d ended by the signal\n",
              cut_short);
  // Most signals come while the sweep runs (they are spread over its length).
  EXPECT_GT(cut_short, 0);
}

}  // namespace
