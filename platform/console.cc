#include "platform/console.h"

#include <unistd.h>

#include <cstdlib>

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

bool ColoursWanted() {
  const char* no_colour = std::getenv("NO_COLOR");
  return no_colour == nullptr || no_colour[0] == '\0';
}

StreamConsole::StreamConsole(int fd)
    : fd_(fd),
      terminal_(isatty(fd) == 1),
      colours_(terminal_ && ColoursWanted()) {}

StreamConsole::~StreamConsole() { Finish(); }

void StreamConsole::SetColour(int foreground, int background) {
  if (foreground == foreground_ && background == background_) return;
  foreground_ = foreground;
  background_ = background;
  if (!colours_) return;
  pending_ += SgrForColours(foreground, background);
  coloured_ = (foreground & 15) != kLightGrey || (background & 15) != kBlack;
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
  WriteAll(fd_, pending_);
  pending_.clear();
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
