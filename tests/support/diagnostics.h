// What the programs print on standard error: after each failure's console
// message, one line "program: detail".
#ifndef TESTS_SUPPORT_DIAGNOSTICS_H_
#define TESTS_SUPPORT_DIAGNOSTICS_H_

#include <string>
#include <vector>

#include "tests/support/run_program.h"

namespace testing_support {

// The lines of `text`, without their line ends.
std::vector<std::string> TextLines(const std::string& text);

// How many failure messages ("File Not Found - ...", "Error in Configuration
// File!", "Unknown Error! ...", the sweep's refusal "Cannot process lock outs
// unless data file is used.") `out` shows.
int FailureMessageCount(const std::string& out);

// Checks (with GoogleTest) that run.err holds exactly one line starting with
// "program: " for each failure message on run.out, and nothing else.
void ExpectOneDiagnosticPerFailure(const ProgramRun& run,
                                   const std::string& program);

// Takes the notes "program: created ..." (a file the run made) out of
// run.err and gives them in their order.
std::vector<std::string> TakeCreatedNotes(ProgramRun& run,
                                          const std::string& program);

// Takes the summary note "program: Locked out N; passed over: ..." that
// ends a sweep without the lockout journal out of run.err and gives it, or
// "" when there is none. More than one is a failure (with GoogleTest).
std::string TakeSweepSummary(ProgramRun& run, const std::string& program);

// The note of a run that created the file `dos` (host path `host`).
std::string CreatedNote(const std::string& program, const std::string& dos,
                        const std::string& host);

}  // namespace testing_support

#endif  // TESTS_SUPPORT_DIAGNOSTICS_H_
