#include "terminal/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/cp437.h"

namespace dos {
namespace {

void AppendCursorPosition(int row, int column, std::string& out) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

}  // namespace

std::string ScreenRenderer::Render(const Screen& screen) {
  std::string out = "\x1b[?25l";
  // The colour the terminal is known to be drawing in: after a reset, light
  // grey on black.
  int fg = kLightGrey;
  int bg = kBlack;
  if (!drawn_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    drawn_.emplace();
    for (auto& row : *drawn_) row.fill(Cell{});
  } else {
    fg = -1;  // unknown until the first SGR of this frame
  }
  const Screen::Grid& cells = screen.cells();
  for (int row = 0; row < kScreenRows; ++row) {
    int first = 0;
    while (first < kScreenColumns &&
           cells[row][first] == (*drawn_)[row][first]) {
      ++first;
    }
    if (first == kScreenColumns) continue;
    int last = kScreenColumns - 1;
    while (cells[row][last] == (*drawn_)[row][last]) --last;
    AppendCursorPosition(row + 1, first + 1, out);
    for (int column = first; column <= last; ++column) {
      const Cell& cell = cells[row][column];
      if (cell.foreground != fg || cell.background != bg) {
        fg = cell.foreground;
        bg = cell.background;
        out += SgrForColours(fg, bg);
      }
      AppendUtf8(kCp437CodePoints[static_cast<unsigned char>(cell.byte)], out);
    }
    (*drawn_)[row] = cells[row];
  }
  if (screen.foreground() != fg || screen.background() != bg) {
    out += SgrForColours(screen.foreground(), screen.background());
  }
  int column = screen.cursor_column();
  AppendCursorPosition(screen.cursor_row(),
                       column > kScreenColumns ? kScreenColumns : column, out);
  out += "\x1b[?25h";
  return out;
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

std::optional<TerminalSize> SizeOfTerminal(int fd) {
  if (!IsTerminal(fd)) return std::nullopt;
  winsize size{};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 ||
      size.ws_row == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

}  // namespace dos
