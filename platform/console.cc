#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/cp437.h"
#include "platform/retry.h"
#include "platform/signal_hold.h"

namespace dos {
namespace {

// ANSI colour index of each of the first eight PC colours.
constexpr int kAnsiIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr char kReset[] = "\x1b[0m";

// The terminal that a signal's handler resets, or -1 while none is left in a
// colour.
volatile sig_atomic_t g_reset_fd = -1;

// Async-signal-safe: one write of fixed bytes, then the signal again with its
// default action, so that it ends the program as it would have without the
// handler (exit status, core of SIGQUIT). The raised signal stays blocked
// until the handler returns, and acts then.
extern "C" void ResetAndReraise(int signal_number) {
  int saved_errno = errno;
  int fd = g_reset_fd;
  if (fd >= 0) {
    ssize_t ignored = ::write(fd, kReset, sizeof kReset - 1);
    (void)ignored;
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
  errno = saved_errno;
}

// Once per program, for the signals that end a run (kEndingSignals) still at
// their default action (an ignored one stays ignored): on a terminal left in
// a colour of the console's, the handler resets the attributes first. The
// browser's raw terminal puts its own handlers in their place while it lives,
// and these back when it ends.
void InstallResetHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = ResetAndReraise;
  sigemptyset(&action.sa_mask);
  for (int signal_number : kEndingSignals) {
    sigaddset(&action.sa_mask, signal_number);
  }
  for (int signal_number : kEndingSignals) {
    struct sigaction current {};
    if (::sigaction(signal_number, nullptr, &current) != 0) continue;
    if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) {
      continue;
    }
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace

std::string SgrForColours(int foreground, int background) {
  foreground &= 15;
  background &= 15;
  if (foreground == kLightGrey && background == kBlack) return "\x1b[0m";
  int fg = (foreground < 8 ? 30 : 90) + kAnsiIndex[foreground & 7];
  int bg = (background < 8 ? 40 : 100) + kAnsiIndex[background & 7];
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

bool ColoursWanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour == nullptr || no_colour[0] == '\0';
}

StreamConsole::StreamConsole(int fd)
    : fd_(fd),
      terminal_(isatty(fd) == 1),
      colours_(terminal_ && ColoursWanted()) {
  if (colours_) InstallResetHandlers();
}

StreamConsole::~StreamConsole() { Finish(); }

void StreamConsole::SetColour(int foreground, int background) {
  if (foreground == foreground_ && background == background_) return;
  foreground_ = foreground;
  background_ = background;
  if (!colours_) return;
  pending_ += SgrForColours(foreground, background);
  coloured_ = (foreground & 15) != kLightGrey || (background & 15) != kBlack;
  if (coloured_) colour_pending_ = true;
}

void StreamConsole::Print(std::string_view text) {
  pending_ += Cp437ToUtf8(text);
  if (pending_.size() > 16 * 1024) Flush();
}

void StreamConsole::NewLine() {
  pending_ += '\n';
  if (batches_ == 0) Flush();
}

void StreamConsole::EndLines() {
  if (batches_ > 0 && --batches_ == 0) Flush();
}

void StreamConsole::Clear() {
  if (terminal_) pending_ += "\x1b[2J\x1b[H";
}

void StreamConsole::Flush() {
  // A signal that ends the run resets the attributes from the moment a
  // colour may reach the terminal until the terminal is back in its own.
  if (colour_pending_) g_reset_fd = fd_;
  WriteAll(fd_, pending_);
  pending_.clear();
  colour_pending_ = false;
  if (!coloured_ && g_reset_fd == fd_) g_reset_fd = -1;
}

void StreamConsole::Finish() {
  if (coloured_) {
    pending_ += "\x1b[0m";
    coloured_ = false;
    // A later SetColour sends its colour again.
    foreground_ = -1;
    background_ = -1;
  }
  Flush();
}

}  // namespace dos
