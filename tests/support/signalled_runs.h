// Runs of tolvane that a signal meets in the middle: a BBS tree whose ANSI
// drop screen is 3.2 MB, so that most of a run is its append to the caller's
// display file, and runs that each get one signal at a moment spread over the
// length of an undisturbed run. After each run every file that a run writes
// must hold its old bytes or exactly what an undisturbed run writes: the
// signal acts between files, never inside an append or a record.
#ifndef TESTS_SUPPORT_SIGNALLED_RUNS_H_
#define TESTS_SUPPORT_SIGNALLED_RUNS_H_

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

namespace testing_support {

struct SignalledRunFigures {
  int runs = 0;
  int ended_by_signal = 0;    // the run ended by the signal sent
  int finished = 0;           // the run was over before the signal came
  int files_old = 0;          // files found as they were before the run
  int files_new = 0;          // files found as an undisturbed run leaves them
  int files_partial = 0;      // neither: a torn append or record
  std::string first_partial;  // which file, after which run; empty if none
};

// The signals that end a run and that the programs hold off while they write.
inline constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

// "SIGTERM" and so on, for the names of parameterised tests.
std::string SignalName(const ::testing::TestParamInfo<int>& info);

// `runs` runs of `tolvane`, each sent `signal_number` (which the run starts
// with in its default action, unblocked).
SignalledRunFigures RunSignalledRuns(const std::string& tolvane,
                                     int signal_number, int runs);

// RunSignalledRuns, its figures printed after `label`; expects no partial
// file and at least one run ended by the signal.
void ExpectSignalledRunsWhole(const std::string& tolvane, int signal_number,
                              int runs, const char* label);

// For a child between fork and exec: the ending signals in their default
// action and unblocked, whatever the test's process has, and no core dump.
void ResetSignalsForExec();

}  // namespace testing_support

#endif  // TESTS_SUPPORT_SIGNALLED_RUNS_H_
