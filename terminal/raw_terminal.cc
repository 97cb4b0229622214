#include "terminal/raw_terminal.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"

namespace dos {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                            SIGBUS, SIGFPE,  SIGILL, SIGABRT};
constexpr int kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);

// State shared with the signal handlers; written only while no handler of
// ours is installed, so the handlers see it whole.
volatile sig_atomic_t g_active = 0;
int g_in_fd = -1;
int g_out_fd = -1;
termios g_saved{};
struct sigaction g_previous[kSignalCount];

void RestoreModes(int when) {
  ::tcsetattr(g_in_fd, when, &g_saved);
  ssize_t ignored =
      ::write(g_out_fd, kTerminalResetString, sizeof(kTerminalResetString) - 1);
  (void)ignored;
}

extern "C" void RestoreAndReraise(int signal_number) {
  if (g_active) {
    g_active = 0;
    int saved_errno = errno;
    RestoreModes(TCSANOW);
    errno = saved_errno;
  }
  // The handler was installed with SA_RESETHAND, so the default action is in
  // force again; the raised signal arrives as soon as this handler returns.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

RawTerminal::RawTerminal(int in_fd, int out_fd) {
  if (g_in_fd >= 0) throw Failure("raw mode is already on");
  termios saved{};
  if (::tcgetattr(in_fd, &saved) != 0) ThrowErrno("tcgetattr");
  termios raw = saved;
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK);
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;

  g_in_fd = in_fd;
  g_out_fd = out_fd;
  g_saved = saved;
  struct sigaction action {};
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int i = 0; i < kSignalCount; ++i) {
    ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
  g_active = 1;
  if (::tcsetattr(in_fd, TCSAFLUSH, &raw) != 0) {
    int error = errno;
    Restore();
    errno = error;
    ThrowErrno("tcsetattr");
  }
}

RawTerminal::~RawTerminal() { Restore(); }

void RawTerminal::Restore() {
  if (g_in_fd < 0) return;
  if (g_active) {
    g_active = 0;
    RestoreModes(TCSADRAIN);
  }
  for (int i = 0; i < kSignalCount; ++i) {
    ::sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  g_in_fd = -1;
  g_out_fd = -1;
}

}  // namespace dos
