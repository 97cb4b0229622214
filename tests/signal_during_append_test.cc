// A sysop's kill, a hang-up, Ctrl-C or Ctrl-\ in the middle of a run: the
// signal acts between files, after the file being written is whole or
// restored (tests/support/signalled_runs.h). The soak test runs the same
// with 300 runs for each signal.
#include <gtest/gtest.h>
#include <signal.h>

#include "tests/support/signalled_runs.h"

namespace {

class SignalDuringAppend : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringAppend, EveryFileIsOldOrNew) {
  constexpr int kRuns = 40;
  testing_support::ExpectSignalledRunsWhole(TOLVANE_BINARY, GetParam(), kRuns,
                                            "signals during appends");
}

// One test for each signal, so that they run side by side.
INSTANTIATE_TEST_SUITE_P(EachSignal, SignalDuringAppend,
                         ::testing::ValuesIn(testing_support::kEndingSignals),
                         testing_support::SignalName);

}  // namespace
