// Runs a built program as its users run it, and captures what it prints.
#ifndef TESTS_SUPPORT_RUN_PROGRAM_H_
#define TESTS_SUPPORT_RUN_PROGRAM_H_

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
  int exit_code = -1;  // -1 when killed by a signal
  std::string out;     // standard output
  std::string err;     // standard error
};

struct RunOptions {
  std::string cwd;                         // empty: the current directory
  std::map<std::string, std::string> env;  // added to the environment
  std::string faketime;                    // e.g. "2026-03-15 13:05:00"
  // Standard descriptors (0, 1, 2) that the program starts with closed
  // instead of on /dev/null or a pipe; its output on a closed one is lost.
  std::vector<int> closed;
};

// Runs `program` with `args` (standard input /dev/null, output piped) and
// waits for it. With `faketime` set, the run has libfaketime preloaded.
ProgramRun RunProgram(const std::string& program,
                      const std::vector<std::string>& args,
                      const RunOptions& options = {});

// This process's environment with `extra` added ("NAME=value" strings); with
// a library preloaded (LD_PRELOAD in it, or `preloading`), a sanitizer
// runtime is told to accept its place in the load order.
std::vector<std::string> EnvironmentWith(
    const std::map<std::string, std::string>& extra, bool preloading = false);

// Whether libfaketime is on this machine.
bool HaveFaketime();

// The path of libfaketime, for LD_PRELOAD with FAKETIME; empty when it is not
// installed.
std::string FaketimeLibrary();

}  // namespace testing_support

#endif  // TESTS_SUPPORT_RUN_PROGRAM_H_
