// Drawing the screen model on an ANSI terminal, and what the browser needs to
// know about the terminal it runs on.
#ifndef TERMINAL_TERMINAL_H_
#define TERMINAL_TERMINAL_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/retry.h"
#include "terminal/screen.h"

namespace term {

// The smallest terminal the screen is drawn on: row 25 of the screen is
// left out on a terminal of 24 rows.
inline constexpr int kLeastColumns = 80;
inline constexpr int kLeastRows = 24;

// Turns a Screen into the ANSI text that makes a terminal show it, drawn from
// the terminal's top-left corner. The first frame (and the first after
// Forget) clears the terminal in its own colours and draws every cell; each
// later frame draws only the cells that changed since the frame before (per
// row, from its first to its last changed cell). Every frame hides the cursor
// while it draws, then leaves the terminal's colour at the screen's colour in
// force and its cursor at the screen's cursor, shown. No alternate screen
// buffer and no scrolling region: what is drawn stays on the terminal after
// the program ends.
//
// Without colours (NO_COLOR), the same frames go out with no colour
// sequences: the terminal draws everything in its own colours.
class ScreenRenderer {
 public:
  explicit ScreenRenderer(bool colours = true) : colours_(colours) {}

  // A frame of the first `rows` rows of the screen (all 25, or fewer on a
  // shorter terminal; the cursor is kept within them).
  std::string Render(const Screen& screen, int rows = kScreenRows);
  // The frame that ends the program: like Render, except that a screen of
  // nothing but blanks on black is left as the terminal's own clear screen,
  // in its default colours.
  std::string RenderLast(const Screen& screen, int rows = kScreenRows);
  // Forgets what is on the terminal: the next frame draws it all again.
  void Forget() { drawn_.reset(); }

 private:
  bool colours_;
  std::optional<Screen::Grid> drawn_;
};

// The one line shown in place of the screen while the terminal is smaller
// than kLeastColumns x kLeastRows, for example "Please make the window at
// least 80x24; it is 60x20.".
std::string SmallWindowNote(int columns, int rows);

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
// The terminal's size is asked once at the start and again after each
// Redraw(); while it is below kLeastColumns x kLeastRows, the terminal shows
// SmallWindowNote instead of the screen, and the screen comes back whole once
// the window is large enough. A terminal whose size is not known is taken as
// large enough.
class TerminalScreen {
 public:
  explicit TerminalScreen(int fd, bool colours = true)
      : fd_(fd), renderer_(colours) {}

  Screen& screen() { return screen_; }
  // Brings the terminal up to date with the screen.
  void Present();
  // The last frame, when the program is done with the terminal (see
  // ScreenRenderer::RenderLast); on a window that is too small it draws
  // only a blank screen.
  void PresentLast();
  // The next Present draws the whole screen again, after asking the
  // terminal's size afresh (a resize, a return from a stop, Ctrl-L).
  void Redraw();
  // Whether the terminal is below the least size.
  bool TooSmall();

 private:
  int fd_;
  Screen screen_;
  ScreenRenderer renderer_;
  bool size_known_ = false;
  TerminalSize size_;
  bool note_shown_ = false;
};

}  // namespace term

#endif  // TERMINAL_TERMINAL_H_
