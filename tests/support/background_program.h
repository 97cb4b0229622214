// A built program running beside the test (a watcher, a server), whose
// output the test reads as it comes.
#ifndef TESTS_SUPPORT_BACKGROUND_PROGRAM_H_
#define TESTS_SUPPORT_BACKGROUND_PROGRAM_H_

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testing_support {

class BackgroundProgram {
 public:
  // Starts `program` (looked up on PATH when it has no slash) with `args`,
  // standard input /dev/null, standard output and error piped, and `env`
  // added to the environment.
  BackgroundProgram(const std::string& program,
                    const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env = {});
  // Kills a program still running (SIGKILL) and waits for it.
  ~BackgroundProgram();
  BackgroundProgram(const BackgroundProgram&) = delete;
  BackgroundProgram& operator=(const BackgroundProgram&) = delete;

  // Reads the program's output until `done`(the program) holds, the program
  // has closed its output, or `limit` has passed (a bound for a program that
  // hangs, not a measure of speed). Returns whether `done` held.
  bool WaitFor(const std::function<bool(const BackgroundProgram&)>& done,
               std::chrono::seconds limit = std::chrono::seconds(30));

  void Signal(int signal);
  // The program's process id; -1 once it has been waited for.
  pid_t pid() const { return pid_; }

  // Waits for the program's end, reading the rest of its output, and gives
  // its exit code (-1 when a signal ended it).
  int Wait();

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads what is there within `timeout_ms`; false once both pipes closed.
  bool ReadSome(int timeout_ms);

  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::string out_;
  std::string err_;
  int exit_code_ = -1;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_BACKGROUND_PROGRAM_H_
