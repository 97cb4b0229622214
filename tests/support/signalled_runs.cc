/*
 * Measures whether files stay whole when a signal hits the program that is writing them. One
 * undisturbed run supplies the expected new bytes and the length of a run. Later runs start from
 * the same old files, get their signal at a fraction of that length, and have each file compared
 * with both versions once the process has been reaped. Dates and times are masked on both sides
 * first. The input files are built once, but the written ones must be reset before each run, or an
 * earlier run's output would pass for this one's.
 */
#include "tests/support/signalled_runs.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <thread>
#include <vector>

#include "tests/support/bbs_files.h"
#include "tests/support/scoped_temp_dir.h"

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kScreenBytes = 3200 * 1000;

// The 3.2 MB ANSI drop screen: numbered lines of 80 bytes with CR LF.
std::string LargeScreen() {
  // Each line is 78 bytes plus CR LF, so the loop ends after 3,200,000 / 80 = 40,000 lines. The
  // text before the dots is at most 43 bytes long, so resize pads and never cuts.
  std::string screen;
  screen.reserve(kScreenBytes + 100);
  for (int line = 0; screen.size() < kScreenBytes; ++line) {
    std::string text = "\x1b[1;31mYou dropped carrier!\x1b[0m line " +
                       std::to_string(line) + " ";
    text.resize(78, '.');
    screen += text + "\r\n";
  }
  return screen;
}

// The files a run writes, relative to the tree, with what they hold before.
const std::map<std::string, std::string>& OldFiles() {
  // No entry is empty, so a file that has vanished, which reads as empty, is not taken for an old
  // one.
  static const std::map<std::string, std::string> files = {
      {"BBS/DISPLAY/17.ANS", "Old screen\r\n"},
      {"BBS/DISPLAY/17.BBS", "Welcome back.\r\n\x1a"},
      {"BBS/DISPLAY/1.ANS", "Old notice\r\n"},
      {"BBS/DISPLAY/1.BBS", "Old notice\r\n"},
      {"BBS/DROP.LOG", "Old log entry\r\n"},
      {"BBS/DROP.DAT", DropFileBytes({{.name = "Ann Other", .count = 5},
                                      {.name = "JOHN SMITH", .count = 2}})},
  };
  return files;
}

// A file's bytes with the clock's dates and times marked, since runs differ
// in those; the large display file holds none and is taken as it is.
std::string Normalised(const std::string& name, std::string bytes) {
  if (name == "BBS/DISPLAY/17.ANS") return bytes;
  static const std::regex date("\\d\\d-\\d\\d-\\d\\d\\d\\d");
  static const std::regex time("\\d?\\d:\\d\\d:\\d\\d [ap]m");
  // For example "03-15-2026 1:05:00 pm" becomes "<date> <time>"; the hour may have one digit or
  // two.
  bytes = std::regex_replace(bytes, date, "<date>");
  return std::regex_replace(bytes, time, "<time>");
}

// Writes the files that stay the same from run to run; those in OldFiles are left to ResetFiles.
// The C: paths in the configuration match this layout because StartTolvane points DOS_DRIVE_C at
// the directory, so C:\BBS\DROP.ANS is BBS/DROP.ANS here.
void BuildTree(const ScopedTempDir& dir) {
  dir.WriteFile(
      "BBS/TOLVANE.CFG",
      ConfigText({"C:\\BBS", "C:\\BBS", "C:\\BBS\\DROP.ANS",
                  "C:\\BBS\\DROP.ASC", "", "BRIGHT RED", "YELLOW", "1",
                  "SYSOPSCREEN=YES", "RIP=NO", "DAT=YES", "LOG=YES",
                  "C:\\BBS\\DROP.DAT", "C:\\BBS\\DROP.LOG"}));
  dir.WriteFile(
      "BBS/MWORK/CALLERS.LOG",
      std::string(40, '*') + "\r\nCall 1\r\nLoss of carrier detected!\r\n");
  dir.WriteFile("BBS/TRIBBS.SYS",
                ConfigText({"17", "John Smith", "SECRET", "10", "", "", "",
                            "555-0100", "OSLO, NO", "", " 2", "", "", "", "",
                            "", "", "The Sysop", "Johnny"}));
  dir.WriteFile("BBS/DROP.ANS", LargeScreen());
  dir.WriteFile("BBS/DROP.ASC", "You dropped carrier!\r\n");
}

void ResetFiles(const ScopedTempDir& dir) {
  for (const auto& [name, bytes] : OldFiles()) dir.WriteFile(name, bytes);
}

// Starts tolvane on the tree with the signals in their default action and
// unblocked, whatever the test's process has, no core dump, and its output
// thrown away.
pid_t StartTolvane(const std::string& tolvane, const ScopedTempDir& dir) {
  // The parent returns at once with the child's pid. The rest runs in the child, so the changed
  // descriptors and environment do not reach the test.
  pid_t pid = fork();
  if (pid != 0) return pid;
  ResetSignalsForExec();
  int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  setenv("DOS_DRIVE_C", dir.path().c_str(), 1);
  execl(tolvane.c_str(), tolvane.c_str(), "C:\\BBS\\TOLVANE.CFG",
        static_cast<char*>(nullptr));
  // Reached only when exec fails. _exit skips the exit handlers and stdio buffers copied from the
  // test process, and status 127 fails the callers' checks for 0.
  _exit(127);
}

int Wait(pid_t pid) {
  int status = 0;
  // A signal handled in the test process can interrupt the wait, which must then be taken up
  // again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::string SignalName(const ::testing::TestParamInfo<int>& info) {
  // sigabbrev_np gives the name without its prefix, "TERM" for SIGTERM, and null for a number it
  // does not know.
  const char* abbreviation = sigabbrev_np(info.param);
  return std::string("SIG") +
         (abbreviation != nullptr ? abbreviation : "UNKNOWN");
}

SignalledRunFigures RunSignalledRuns(const std::string& tolvane,
                                     int signal_number, int runs) {
  SignalledRunFigures figures;
  ScopedTempDir dir;
  BuildTree(dir);

  // An undisturbed run: what each file holds after it, and how long it takes.
  ResetFiles(dir);
  const Clock::time_point start = Clock::now();
  const int status = Wait(StartTolvane(tolvane, dir));
  const Clock::duration length = Clock::now() - start;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::map<std::string, std::string> old_files, new_files;
  for (const auto& [name, bytes] : OldFiles()) {
    old_files[name] = Normalised(name, bytes);
    new_files[name] = Normalised(name, dir.ReadFile(name));
    // A file that the run leaves alone would count as old after each later run and prove nothing.
    EXPECT_NE(new_files[name], old_files[name]) << name << " is written";
  }

  for (int run = 0; run < runs; ++run) {
    ResetFiles(dir);
    // Moments spread evenly over the length of a run, in a scattered order.
    const auto delay = length * ((run * 37) % 100 + 1) / 100;
    // By the formula above, runs 0, 1, 2 and 3 wait 1, 38, 75 and 12 percent of the length. As 37
    // and 100 share no factor, 100 runs use each percentage from 1 to 100 once.
    pid_t pid = StartTolvane(tolvane, dir);
    std::this_thread::sleep_for(delay);
    // A run that is already over stays a zombie until Wait reaps it, so its pid cannot have passed
    // to another process and the signal changes nothing.
    kill(pid, signal_number);
    const int run_status = Wait(pid);
    ++figures.runs;
    if (WIFSIGNALED(run_status) && WTERMSIG(run_status) == signal_number) {
      ++figures.ended_by_signal;
    } else if (WIFEXITED(run_status) && WEXITSTATUS(run_status) == 0) {
      ++figures.finished;
    } else {
      ADD_FAILURE() << "run " << run << " ended with status " << run_status;
    }
    for (const auto& [name, bytes] : OldFiles()) {
      const std::string now = Normalised(name, dir.ReadFile(name));
      if (now == old_files[name]) {
        ++figures.files_old;
      } else if (now == new_files[name]) {
        ++figures.files_new;
      } else {
        ++figures.files_partial;
        // Only the first is described, and its size is counted after the dates and times were
        // masked.
        if (figures.first_partial.empty()) {
          figures.first_partial = name + " after run " + std::to_string(run) +
                                  ": " + std::to_string(now.size()) + " bytes";
        }
      }
    }
  }
  return figures;
}

void ExpectSignalledRunsWhole(const std::string& tolvane, int signal_number,
                              int runs, const char* label) {
  SignalledRunFigures figures = RunSignalledRuns(tolvane, signal_number, runs);
  std::printf(
      "%s, %s: %d runs, %d ended by the signal, %d finished first; files %d "
      "old, %d new, %d partial\n",
      label, strsignal(signal_number), figures.runs, figures.ended_by_signal,
      figures.finished, figures.files_old, figures.files_new,
      figures.files_partial);
  EXPECT_EQ(figures.files_partial, 0) << figures.first_partial;
  // If every run had finished first, finding no partial file would show nothing about the signal.
  EXPECT_GT(figures.ended_by_signal, 0);
}

// Ignored signals and the signal mask are kept across exec, so a program would otherwise start
// with whatever the test process had. The core limit is kept too; it matters for SIGQUIT, whose
// default action dumps core.
void ResetSignalsForExec() {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  for (int signal_number : kEndingSignals) signal(signal_number, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace testing_support
