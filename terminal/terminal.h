// Drawing the screen model on an ANSI terminal, and what the browser needs to
// know about the terminal it runs on.
#ifndef TERMINAL_TERMINAL_H_
#define TERMINAL_TERMINAL_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/retry.h"
#include "terminal/screen.h"

namespace dos {

// Turns a Screen into the ANSI text that makes a terminal show it, drawn from
// the terminal's top-left corner. The first frame clears the terminal and
// draws every cell; each later frame draws only the cells that changed since
// the frame before (per row, from its first to its last changed cell). Every
// frame hides the cursor while it draws, then leaves the terminal's colour at
// the screen's colour in force and its cursor at the screen's cursor, shown.
// No alternate screen buffer and no scrolling region: what is drawn stays on
// the terminal after the program ends.
class ScreenRenderer {
 public:
  std::string Render(const Screen& screen);

 private:
  std::optional<Screen::Grid> drawn_;
};

// Whether `fd` is a terminal.
bool IsTerminal(int fd);

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// The size of the terminal on `fd`; nothing when `fd` is no terminal or the
// size is not known.
std::optional<TerminalSize> SizeOfTerminal(int fd);

// A Screen shown on the terminal `fd`, brought up to date by Present().
class TerminalScreen {
 public:
  explicit TerminalScreen(int fd) : fd_(fd) {}

  Screen& screen() { return screen_; }
  // Brings the terminal up to date with the screen.
  void Present() { WriteAll(fd_, renderer_.Render(screen_)); }

 private:
  int fd_;
  Screen screen_;
  ScreenRenderer renderer_;
};

}  // namespace dos

#endif  // TERMINAL_TERMINAL_H_
