#include "terminal/raw_terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <iterator>

#include "platform/failure.h"
#include "platform/signal_hold.h"

namespace term {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount =
    static_cast<int>(std::size(dos::kEndingSignals) + std::size(kCrashSignals));
// The signals after which the terminal is given back: those that end a run,
// then the crashes.
constexpr std::array<int, kSignalCount> kSignals = [] {
  std::array<int, kSignalCount> all{};
  size_t at = 0;
  for (int signal_number : dos::kEndingSignals) all[at++] = signal_number;
  for (int signal_number : kCrashSignals) all[at++] = signal_number;
  return all;
}();
// The job-control signals and the window's size, noted for the key loop.
constexpr int kNotedSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
constexpr int kNotedCount = sizeof(kNotedSignals) / sizeof(kNotedSignals[0]);

// State shared with the signal handlers; written only while no handler of
// ours is installed, so the handlers see it whole (the flags excepted).
volatile sig_atomic_t g_active = 0;
volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_resumed = 0;
volatile sig_atomic_t g_stopped = 0;  // raw mode was undone for a stop
int g_in_fd = -1;
int g_out_fd = -1;
int g_wake_read = -1;
int g_wake_write = -1;
termios g_saved{};
termios g_raw{};
struct sigaction g_previous[kSignalCount];
struct sigaction g_previous_noted[kNotedCount];
struct sigaction g_stop_action {};

template <size_t N>
void WriteFixed(const char (&bytes)[N]) {
  ssize_t ignored = ::write(g_out_fd, bytes, N - 1);
  (void)ignored;
}

void RestoreModes(int when) {
  ::tcsetattr(g_in_fd, when, &g_saved);
  WriteFixed(kTerminalResetString);
}

void Wake() {
  char byte = 0;
  ssize_t ignored = ::write(g_wake_write, &byte, 1);
  (void)ignored;
}

extern "C" void RestoreAndReraise(int signal_number) {
  if (g_active) {
    g_active = 0;
    int saved_errno = errno;
    WriteFixed(kTerminalLeavePlace);
    RestoreModes(TCSANOW);
    WriteFixed("\r\n");
    errno = saved_errno;
  }
  // The handler was installed with SA_RESETHAND, so the default action is in
  // force again; the raised signal arrives as soon as this handler returns.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

// SIGTSTP: the terminal as it was, then the stop itself (the default action,
// let through at once); on going on, this handler is put back. SIGCONT's
// handler is held off meanwhile (the handler's mask): a shell gets its
// prompt back as soon as a script that started the program has stopped,
// and its `fg` can come before this process has stopped. Such a SIGCONT is
// then pending, and the stop is not made: made after it, it would stop the
// program for good, with the shell waiting on it. One that comes after the
// raise takes the pending stop away, as a SIGCONT does.
extern "C" void RestoreAndStop(int) {
  int saved_errno = errno;
  if (g_active) {
    WriteFixed(kTerminalLeavePlace);
    RestoreModes(TCSANOW);
    WriteFixed("\r\n");
    g_stopped = 1;
  }
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t pending;
  sigemptyset(&pending);
  ::sigpending(&pending);
  if (sigismember(&pending, SIGCONT) == 0) ::raise(SIGTSTP);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigaddset(&stop, SIGCONT);
  ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until SIGCONT
  ::sigaction(SIGTSTP, &g_stop_action, nullptr);
  g_resumed = 1;
  Wake();
  errno = saved_errno;
}

extern "C" void NoteSignal(int signal_number) {
  int saved_errno = errno;
  if (signal_number == SIGWINCH) {
    g_resized = 1;
  } else {
    g_resumed = 1;
  }
  Wake();
  errno = saved_errno;
}

}  // namespace

RawTerminal::RawTerminal(int in_fd, int out_fd) {
  if (g_in_fd >= 0) throw dos::Failure("raw mode is already on");
  termios saved{};
  if (::tcgetattr(in_fd, &saved) != 0) dos::ThrowErrno("tcgetattr");
  termios raw = saved;
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | INPCK);
  raw.c_lflag &= ~(ICANON | ECHO | ECHONL | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  raw.c_cc[VSUSP] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;

  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) dos::ThrowErrno("pipe");
  g_in_fd = in_fd;
  g_out_fd = out_fd;
  g_wake_read = wake[0];
  g_wake_write = wake[1];
  g_saved = saved;
  g_raw = raw;
  g_resized = 0;
  g_resumed = 0;
  g_stopped = 0;
  struct sigaction action {};
  action.sa_handler = RestoreAndReraise;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (int i = 0; i < kSignalCount; ++i) {
    ::sigaction(kSignals[i], &action, &g_previous[i]);
  }
  struct sigaction noted {};
  noted.sa_handler = NoteSignal;
  sigemptyset(&noted.sa_mask);
  noted.sa_flags = SA_RESTART;
  g_stop_action = noted;
  g_stop_action.sa_handler = RestoreAndStop;
  sigaddset(&g_stop_action.sa_mask, SIGCONT);
  for (int i = 0; i < kNotedCount; ++i) {
    ::sigaction(kNotedSignals[i],
                kNotedSignals[i] == SIGTSTP ? &g_stop_action : &noted,
                &g_previous_noted[i]);
  }
  g_active = 1;
  if (::tcsetattr(in_fd, TCSAFLUSH, &raw) != 0) {
    int error = errno;
    Restore();
    errno = error;
    dos::ThrowErrno("tcsetattr");
  }
}

RawTerminal::~RawTerminal() { Restore(); }

void RawTerminal::Restore() {
  if (g_in_fd < 0) return;
  for (int i = 0; i < kNotedCount; ++i) {
    ::sigaction(kNotedSignals[i], &g_previous_noted[i], nullptr);
  }
  if (g_active) {
    g_active = 0;
    RestoreModes(TCSADRAIN);
  }
  for (int i = 0; i < kSignalCount; ++i) {
    ::sigaction(kSignals[i], &g_previous[i], nullptr);
  }
  ::close(g_wake_read);
  ::close(g_wake_write);
  g_wake_read = -1;
  g_wake_write = -1;
  g_in_fd = -1;
  g_out_fd = -1;
}

void RawTerminal::Suspend() {
  // The whole process group, as a shell's Ctrl-Z stops it: a script that
  // started the program stops with it, so that the sysop's shell gets the
  // terminal back; each process of the group takes the signal its own way.
  if (g_active) ::kill(0, SIGTSTP);
}

int RawTerminal::wake_fd() const { return g_wake_read; }

TerminalEvents RawTerminal::TakeEvents() {
  TerminalEvents events;
  if (g_in_fd < 0) return events;
  char bytes[64];
  while (::read(g_wake_read, bytes, sizeof bytes) > 0) {
  }
  events.resized = g_resized != 0;
  events.resumed = g_resumed != 0;
  g_resized = 0;
  g_resumed = 0;
  if (g_stopped) {
    g_stopped = 0;
    ::tcsetattr(g_in_fd, TCSANOW, &g_raw);
  }
  return events;
}

}  // namespace term
