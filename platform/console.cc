#include "platform/console.h"

#include <unistd.h>

#include "platform/cp437.h"
#include "platform/retry.h"

namespace dos {
namespace {

// ANSI colour index of each of the first eight PC colours.
constexpr int kAnsiIndex[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

std::string SgrForColours(int foreground, int background) {
  foreground &= 15;
  background &= 15;
  if (foreground == kLightGrey && background == kBlack) return "\x1b[0m";
  int fg = (foreground < 8 ? 30 : 90) + kAnsiIndex[foreground & 7];
  int bg = (background < 8 ? 40 : 100) + kAnsiIndex[background & 7];
  return "\x1b[0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

StreamConsole::StreamConsole(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

StreamConsole::~StreamConsole() { Flush(); }

void StreamConsole::SetColour(int foreground, int background) {
  if (foreground == foreground_ && background == background_) return;
  foreground_ = foreground;
  background_ = background;
  if (terminal_) pending_ += SgrForColours(foreground, background);
}

void StreamConsole::Print(std::string_view text) {
  pending_ += Cp437ToUtf8(text);
  if (pending_.size() > 16 * 1024) Flush();
}

void StreamConsole::NewLine() {
  pending_ += '\n';
  Flush();
}

void StreamConsole::Clear() {
  if (terminal_) pending_ += "\x1b[2J\x1b[H";
}

void StreamConsole::Flush() {
  WriteAll(fd_, pending_);
  pending_.clear();
}

}  // namespace dos
