/*
 * Splits a run's standard error into lines and compares them with the failure messages on its
 * standard output. The two Take functions remove notes that are not failures from run.err, so they
 * must run before ExpectOneDiagnosticPerFailure, which would count such notes as diagnostics.
 */
#include "tests/support/diagnostics.h"

#include <string_view>

#include "gtest/gtest.h"

namespace testing_support {

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline still counts. "a\n\nb" gives "a", "" and "b", while "a\n"
    // gives just "a".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int FailureMessageCount(const std::string& out) {
  int count = 0;
  for (std::string_view message :
       {"File Not Found - ", "Error in Configuration File!", "Unknown Error!",
        "Cannot process lock outs unless data file is used."}) {
    // Counts repeats of the same message too, since each search resumes one character after the
    // last hit.
    for (size_t at = out.find(message); at != std::string::npos;
         at = out.find(message, at + 1)) {
      ++count;
    }
  }
  return count;
}

void ExpectOneDiagnosticPerFailure(const ProgramRun& run,
                                   const std::string& program) {
  std::vector<std::string> lines = TextLines(run.err);
  EXPECT_EQ(static_cast<int>(lines.size()), FailureMessageCount(run.out))
      << "standard output:\n"
      << run.out << "standard error:\n"
      << run.err;
  EXPECT_TRUE(run.err.empty() || run.err.back() == '\n') << run.err;
  for (const std::string& line : lines) {
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind(program + ": ", 0), 0u) << line;
  }
}

std::vector<std::string> TakeCreatedNotes(ProgramRun& run,
                                          const std::string& program) {
  std::vector<std::string> notes;
  std::string rest;
  for (const std::string& line : TextLines(run.err)) {
    if (line.rfind(program + ": created ", 0) == 0) {
      notes.push_back(line);
    } else {
      // Lines that stay are joined again in their order, each with the newline that TextLines
      // removed.
      rest += line + "\n";
    }
  }
  run.err = rest;
  return notes;
}

std::string TakeSweepSummary(ProgramRun& run, const std::string& program) {
  std::string summary;
  std::string rest;
  for (const std::string& line : TextLines(run.err)) {
    if (line.rfind(program + ": Locked out ", 0) == 0) {
      // summary is still empty at the first match, so a second one fails here and then replaces
      // it.
      EXPECT_EQ(summary, "") << "a second summary: " << line;
      summary = line;
    } else {
      rest += line + "\n";
    }
  }
  run.err = rest;
  return summary;
}

std::string CreatedNote(const std::string& program, const std::string& dos,
                        const std::string& host) {
  return program + ": created " + dos + " (" + host + ")";
}

}  // namespace testing_support
