#include "terminal/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/cp437.h"

namespace term {
namespace {

void AppendCursorPosition(int row, int column, std::string& out) {
  out += "\x1b[";
  out += std::to_string(row);
  out += ';';
  out += std::to_string(column);
  out += 'H';
}

// Puts the cursor where the model has it, kept inside the `rows` rows drawn
// and the screen's columns, and shows it.
void AppendShownCursor(const Screen& screen, int rows, std::string& out) {
  const int column = screen.cursor_column();
  const int row = screen.cursor_row() > rows ? rows : screen.cursor_row();
  AppendCursorPosition(row, column > kScreenColumns ? kScreenColumns : column,
                       out);
  out += "\x1b[?25h";
}

}  // namespace

std::string ScreenRenderer::Render(const Screen& screen, int rows) {
  if (rows > kScreenRows) rows = kScreenRows;
  if (rows < 1) rows = 1;
  std::string out = "\x1b[?25l";
  // The colour the terminal is known to be drawing in: after a reset, light
  // grey on black.
  int fg = dos::kLightGrey;
  int bg = dos::kBlack;
  if (!drawn_) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    drawn_.emplace();
    for (auto& row : *drawn_) row.fill(Cell{});
  } else {
    fg = -1;  // unknown until the first SGR of this frame
  }
  const Screen::Grid& cells = screen.cells();
  for (int row = 0; row < rows; ++row) {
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
      if (colours_ && (cell.foreground != fg || cell.background != bg)) {
        fg = cell.foreground;
        bg = cell.background;
        out += dos::SgrForColours(fg, bg);
      }
      dos::AppendUtf8(
          dos::kCp437CodePoints[static_cast<unsigned char>(cell.byte)], out);
    }
    (*drawn_)[row] = cells[row];
  }
  if (colours_ && (screen.foreground() != fg || screen.background() != bg)) {
    out += dos::SgrForColours(screen.foreground(), screen.background());
  }
  AppendShownCursor(screen, rows, out);
  return out;
}

std::string ScreenRenderer::RenderLast(const Screen& screen, int rows) {
  for (const auto& row : screen.cells()) {
    for (const Cell& cell : row) {
      if (cell.byte != ' ' || cell.background != dos::kBlack) {
        return Render(screen, rows);
      }
    }
  }
  // Cleared in the terminal's own colours; the model's cells count as drawn.
  std::string out = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J";
  drawn_ = screen.cells();
  AppendShownCursor(screen, rows, out);
  return out;
}

std::string SmallWindowNote(int columns, int rows) {
  return "Please make the window at least " + std::to_string(kLeastColumns) +
         "x" + std::to_string(kLeastRows) + "; it is " +
         std::to_string(columns) + "x" + std::to_string(rows) + ".";
}

void TerminalScreen::Redraw() {
  renderer_.Forget();
  size_known_ = false;
  note_shown_ = false;
}

bool TerminalScreen::TooSmall() {
  if (!size_known_) {
    std::optional<TerminalSize> size = SizeOfTerminal(fd_);
    size_ = size ? *size : TerminalSize{kScreenColumns, kScreenRows};
    size_known_ = true;
  }
  return size_.columns < kLeastColumns || size_.rows < kLeastRows;
}

void TerminalScreen::Present() {
  if (TooSmall()) {
    if (note_shown_) return;
    // The note alone, in the terminal's own colours; the whole screen is
    // drawn again once the window is large enough.
    dos::WriteAll(fd_, "\x1b[0m\x1b[H\x1b[2J" +
                           SmallWindowNote(size_.columns, size_.rows));
    renderer_.Forget();
    note_shown_ = true;
    return;
  }
  note_shown_ = false;
  dos::WriteAll(fd_, renderer_.Render(screen_, size_.rows));
}

void TerminalScreen::PresentLast() {
  if (TooSmall()) {
    dos::WriteAll(fd_, "\x1b[0m\x1b[H\x1b[2J");
    return;
  }
  dos::WriteAll(fd_, renderer_.RenderLast(screen_, size_.rows));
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

}  // namespace term
