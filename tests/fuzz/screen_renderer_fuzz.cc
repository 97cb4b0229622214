// The screen model and its renderer: arbitrary sequences of screen operations
// (printing any bytes, line ends, clearing, bands, cursor moves, Backspace
// echo, colours), rendered frame after frame and played on a small ANSI
// terminal model. After each frame the terminal shows exactly the model's
// cells (glyph, foreground, background) with the cursor where the model has
// it, and the renderer uses no sequence beyond the few it needs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/cp437.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

// Drives a screen through operations picked by the input bytes and, at points the input also
// picks, renders it and plays the output on a terminal model. The screen, the renderer and the
// terminal model live for the whole input, so a frame may leave out what the terminal already
// shows, and a cell wrongly left out turns up in Compare. CheckBand looks at the screen alone,
// after operations that must keep to the band. Play splits the output into glyphs for Put and
// control sequences for Sequence, and fails on anything else.
static_assert(sizeof(term::Cell) == 3, "rows compare as bytes");

// The defaults match what a colour reset gives, so the terminal starts blank in light grey on
// black.
struct TerminalCell {
  char32_t glyph = U' ';
  int fg = dos::kLightGrey;
  int bg = dos::kBlack;
};

// The PC colour of an SGR colour code (30-37, 90-97; 40-47, 100-107).
FUZZ_ORACLE int PcColour(int code, int base, int bright_base) {
  // ANSI and PC numbering swap red and blue: 31 is index 1 and gives 4, while 94 is index 4 and
  // gives 8 + 1 = 9.
  constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  if (code >= base && code < base + 8) return kPcOfAnsi[code - base];
  if (code >= bright_base && code < bright_base + 8) {
    return 8 + kPcOfAnsi[code - bright_base];
  }
  Check(false, "an SGR colour code the renderer should not use");
  return 0;
}

class TerminalModel {
 public:
  FUZZ_ORACLE void Play(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      if (c == 0x1b) {
        Check(i + 1 < bytes.size() && bytes[i + 1] == '[', "CSI only");
        size_t end = i + 2;
        // The first byte from 0x40 to 0x7e ends the sequence; what stands before it is the
        // parameters.
        while (end < bytes.size() &&
               !(bytes[end] >= 0x40 && bytes[end] <= 0x7e)) {
          ++end;
        }
        Check(end < bytes.size(), "a whole sequence");
        Sequence(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
        continue;
      }
      Check(c >= 0x20 && c != 0x7f, "no control characters in the text");
      char32_t cp = 0;
      int more = 0;
      // The lead byte gives the top bits and the count of bytes to follow, each adding six bits:
      // c3 a9 gives 3, then 3 * 64 + 41 = 0xe9.
      if (c < 0x80) {
        cp = c;
      } else if ((c & 0xe0) == 0xc0) {
        cp = c & 0x1f;
        more = 1;
      } else if ((c & 0xf0) == 0xe0) {
        cp = c & 0x0f;
        more = 2;
      } else {
        Check(false, "glyphs are in the basic plane");
      }
      Check(i + more < bytes.size(), "a whole UTF-8 character");
      for (int k = 1; k <= more; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3f);
      }
      i += 1 + more;
      Put(cp);
    }
  }

  TerminalCell cells[term::kScreenRows][term::kScreenColumns];
  int row = 1;
  int column = 1;
  bool cursor_shown = true;

 private:
  FUZZ_ORACLE void Put(char32_t cp) {
    // The wrap waits for the next glyph. Filling column 80 leaves the column at 81, so the bottom
    // right cell can be painted without a scroll, and only one more glyph there fails.
    if (column > term::kScreenColumns) {
      column = 1;
      Check(row < term::kScreenRows,
            "the renderer never makes the terminal scroll");
      ++row;
    }
    cells[row - 1][column - 1] = {cp, fg_, bg_};
    ++column;
  }

  FUZZ_ORACLE void Sequence(std::string_view params, char final_byte) {
    if (params == "?25" && final_byte == 'l') {
      cursor_shown = false;
    } else if (params == "?25" && final_byte == 'h') {
      cursor_shown = true;
    } else if (final_byte == 'H') {
      row = 1;
      column = 1;
      if (!params.empty()) {
        size_t semi = params.find(';');
        Check(semi != std::string_view::npos, "row;column");
        row = std::stoi(std::string(params.substr(0, semi)));
        column = std::stoi(std::string(params.substr(semi + 1)));
        Check(row >= 1 && row <= 25 && column >= 1 && column <= 80,
              "the cursor goes inside the screen");
      }
    } else if (params == "2" && final_byte == 'J') {
      // Erasing fills with the background in force, not black, so a clear sent under the wrong
      // colour shows up in Compare. The cursor does not move.
      for (auto& r : cells) {
        for (auto& cell : r) cell = {U' ', dos::kLightGrey, bg_};
      }
    } else if (final_byte == 'm') {
      if (params == "0") {
        fg_ = dos::kLightGrey;
        bg_ = dos::kBlack;
        return;
      }
      Check(params.substr(0, 2) == "0;", "colours begin with a reset");
      // The search starts past the reset's own semicolon: in 0;37;40 it finds index 4, so the
      // foreground is 37 and the background 40.
      size_t semi = params.find(';', 2);
      Check(semi != std::string_view::npos, "foreground;background");
      fg_ =
          PcColour(std::stoi(std::string(params.substr(2, semi - 2))), 30, 90);
      bg_ = PcColour(std::stoi(std::string(params.substr(semi + 1))), 40, 100);
    } else {
      Check(false, "a sequence the renderer should not use");
    }
  }

  int fg_ = dos::kLightGrey;
  int bg_ = dos::kBlack;
};

FUZZ_ORACLE void Compare(const term::Screen& screen,
                         term::ScreenRenderer& renderer,
                         TerminalModel& terminal) {
  // Playing the frame comes first, since it brings the lasting terminal up to date; then all cells
  // are compared, not just those the frame wrote.
  terminal.Play(renderer.Render(screen));
  const term::Screen::Grid& grid = screen.cells();
  for (int r = 1; r <= term::kScreenRows; ++r) {
    for (int c = 1; c <= term::kScreenColumns; ++c) {
      const term::Cell& cell = grid[r - 1][c - 1];
      const TerminalCell& shown = terminal.cells[r - 1][c - 1];
      Check(shown.glyph ==
                dos::kCp437CodePoints[static_cast<unsigned char>(cell.byte)],
            "the terminal shows the cell's glyph");
      Check(shown.fg == cell.foreground && shown.bg == cell.background,
            "in the cell's colours");
    }
  }
  // The model's cursor can rest at column 81 after a full row, and the terminal must then show it
  // at column 80.
  int column = screen.cursor_column() > 80 ? 80 : screen.cursor_column();
  Check(terminal.row == screen.cursor_row() && terminal.column == column,
        "the cursor is where the model has it");
  Check(terminal.cursor_shown, "the cursor is shown after a frame");
}

// Printing, clearing and scrolling stay within the band in force.
FUZZ_ORACLE void CheckBand(const term::Screen& screen,
                           const term::Screen& before, int band_top,
                           int band_bottom) {
  for (int r = 1; r <= term::kScreenRows; ++r) {
    if (r >= band_top && r <= band_bottom) continue;
    // Comparing raw bytes works only because a cell has no padding, which the size assertion above
    // guarantees.
    Check(std::memcmp(&screen.cells()[r - 1], &before.cells()[r - 1],
                      sizeof(screen.cells()[r - 1])) == 0,
          "rows outside the band are left alone");
  }
  Check(screen.cursor_row() >= band_top && screen.cursor_row() <= band_bottom,
        "the cursor stays in the band");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  term::Screen screen;
  term::ScreenRenderer renderer;
  TerminalModel terminal;
  size_t i = 0;
  // Gives zeros once the input is used up, so an operation begun on the last byte still completes.
  auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
  while (i < size) {
    const int band_top = screen.band_top();
    const int band_bottom = screen.band_bottom();
    // A cursor move or a new band can leave the cursor outside the band, and then the band checks
    // do not apply to the next operation.
    const bool inside =
        screen.cursor_row() >= band_top && screen.cursor_row() <= band_bottom;
    const term::Screen before = screen;
    bool in_band_op = false;
    switch (next() % 8) {
      case 0: {
        size_t n = next() % 24;
        std::string text;
        for (size_t k = 0; k < n; ++k) text += static_cast<char>(next());
        screen.Print(text);
        in_band_op = true;
        break;
      }
      case 1:
        screen.NewLine();
        in_band_op = true;
        break;
      case 2:
        screen.Clear();
        in_band_op = true;
        break;
      case 3: {
        // Values from 0 to 26 reach one past the screen at both ends. Reading the top in its own
        // statement fixes the order, which function arguments would not.
        int top = next() % 27;
        screen.SetBand(top, next() % 27);
        break;
      }
      case 4:
        screen.ResetBand();
        break;
      case 5: {
        int row = next() % 27;
        screen.Locate(row, next() % 83);
        break;
      }
      case 6:
        screen.EraseBack();
        in_band_op = true;
        break;
      default: {
        uint8_t colours = next();
        // The low four bits are the first argument and the high four the second: 0x1e gives 14 and
        // 1.
        screen.SetColour(colours & 15, colours >> 4);
        break;
      }
    }
    Check(screen.cursor_row() >= 1 && screen.cursor_row() <= 25 &&
              screen.cursor_column() >= 1 && screen.cursor_column() <= 81,
          "the cursor stays on the screen");
    if (in_band_op && inside) CheckBand(screen, before, band_top, band_bottom);
    // Frames are skipped unless the low three bits are zero, so one frame often has to catch up on
    // several operations.
    if ((next() & 7) == 0) Compare(screen, renderer, terminal);
  }
  // Covers operations since the last frame, and the untouched screen when the input is empty.
  Compare(screen, renderer, terminal);
  return 0;
}
