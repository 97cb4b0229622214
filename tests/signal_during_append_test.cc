// A sysop's kill, a hang-up, Ctrl-C or Ctrl-\ in the middle of a run: the
// signal acts between files, after the file being written is whole or
// restored (tests/support/signalled_runs.h). The soak test runs the same
// with 300 runs for each signal.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>

#include "tests/support/signalled_runs.h"

namespace {

class SignalDuringAppend : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringAppend, EveryFileIsOldOrNew) {
  constexpr int kRuns = 40;
  const int signal_number = GetParam();
  testing_support::SignalledRunFigures figures =
      testing_support::RunSignalledRuns(TOLVANE_BINARY, signal_number, kRuns);
  std::printf(
      "signals during appends, %s: %d runs, %d ended by the signal, %d "
      "finished first; files %d old, %d new, %d partial\n",
      strsignal(signal_number), figures.runs, figures.ended_by_signal,
      figures.finished, figures.files_old, figures.files_new,
      figures.files_partial);
  EXPECT_EQ(figures.files_partial, 0) << figures.first_partial;
  EXPECT_GT(figures.ended_by_signal, 0);
}

// One test for each signal, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(EachSignal, SignalDuringAppend,
                         ::testing::ValuesIn(testing_support::kEndingSignals),
                         testing_support::SignalName);

}  // namespace
