#include "terminal/raw_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"
#include "platform/failure.h"

namespace term {
namespace {

// A pseudo-terminal: the program's side (`terminal`) and the other end.
class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
  }
  ~Pty() {
    if (terminal_ >= 0) close(terminal_);
    if (master_ >= 0) close(master_);
  }
  bool ok() const { return terminal_ >= 0; }
  int terminal() const { return terminal_; }
  tcflag_t LocalFlags() const {
    termios modes{};
    tcgetattr(terminal_, &modes);
    return modes.c_lflag;
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

TEST(RawTerminal, EntersRawModeAndRestoresOnEveryWayOut) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_TRUE(pty.LocalFlags() & ICANON);
  {
    RawTerminal raw(pty.terminal(), pty.terminal());
    EXPECT_FALSE(pty.LocalFlags() & (ICANON | ECHO));
    EXPECT_TRUE(pty.LocalFlags() & ISIG);
    EXPECT_THROW(RawTerminal(pty.terminal(), pty.terminal()), dos::Failure);
  }
  EXPECT_TRUE(pty.LocalFlags() & ICANON);
  EXPECT_TRUE(pty.LocalFlags() & ECHO);

  // A signal that ends the program restores the terminal before it does.
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGSEGV, SIGABRT}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      RawTerminal raw(pty.terminal(), pty.terminal());
      raise(signal_number);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << signal_number;
    EXPECT_TRUE(pty.LocalFlags() & ICANON) << signal_number;
  }
}

TEST(RawTerminal, RefusesWhatIsNoTerminal) {
  int fd = open("/dev/null", O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_THROW(RawTerminal(fd, fd), dos::Failure);
  close(fd);
}

// SIGTSTP gives the terminal back before the program stops; after SIGCONT
// the key loop's TakeEvents puts raw mode back.
TEST(RawTerminal, StopRestoresAndGoingOnPutsRawModeBack) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A process group of its own whose parent is in this session: a stop is
    // not discarded as it is for an orphaned group.
    setpgid(0, 0);
    int code = 1;
    {
      RawTerminal raw(pty.terminal(), pty.terminal());
      raise(SIGTSTP);  // returns once the parent sends SIGCONT
      TerminalEvents events = raw.TakeEvents();
      if (events.resumed && !(pty.LocalFlags() & ICANON)) code = 0;
    }
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(pty.LocalFlags() & ICANON);
  EXPECT_TRUE(pty.LocalFlags() & ECHO);
  kill(child, SIGCONT);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(pty.LocalFlags() & ICANON);
}

}  // namespace
}  // namespace term
