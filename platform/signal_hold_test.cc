#include "platform/signal_hold.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dos {
namespace {

// In a child: a signal raised during a hold (an inner one too) does not act
// until the last hold ends, and then acts as it would have: the default
// action ends the child by that signal.
TEST(SignalHold, ASignalActsWhenTheLastHoldEnds) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    int reached[2];
    ASSERT_EQ(pipe(reached), 0);
    pid_t pid = fork();
    if (pid == 0) {
      close(reached[0]);
      const rlimit no_core{0, 0};  // SIGQUIT would dump core
      setrlimit(RLIMIT_CORE, &no_core);
      signal(signal_number, SIG_DFL);
      {
        SignalHold outer;
        {
          SignalHold inner;
          raise(signal_number);
          (void)!write(reached[1], "i", 1);
        }
        (void)!write(reached[1], "o", 1);
      }
      (void)!write(reached[1], "after", 5);
      _exit(0);
    }
    close(reached[1]);
    char seen[16] = {};
    ssize_t got = 0;
    for (ssize_t n;
         (n = read(reached[0], seen + got, sizeof seen - 1 - got)) > 0;) {
      got += n;
    }
    close(reached[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_STREQ(seen, "io");
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), signal_number);
  }
}

}  // namespace
}  // namespace dos
