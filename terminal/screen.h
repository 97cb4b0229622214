// The 80x25 text screen as a model: a grid of cells, the cursor, the colour in
// force and the band (scrolling region) in force.
//
// Rows and columns are numbered from 1, as on the PC. Printing and clearing
// stay within the band in force: clearing it fills its rows with spaces in the
// current colour and homes the cursor to the band's first row, column 1; a
// line end on the band's last row scrolls only the band up by one row; text
// that runs past column 80 goes on at column 1 of the next row, scrolling the
// band the same way. Everything outside the band is left alone. With no band
// set the band is the whole screen.
//
// The model knows nothing of terminals: a renderer (terminal.h) draws it, and
// tests read it directly.
#ifndef TERMINAL_SCREEN_H_
#define TERMINAL_SCREEN_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace term {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct Cell {
  char byte = ' ';  // CP437
  uint8_t foreground = dos::kLightGrey;
  uint8_t background = dos::kBlack;

  bool operator==(const Cell& other) const = default;
};

class Screen : public dos::Console {
 public:
  using Grid = std::array<std::array<Cell, kScreenColumns>, kScreenRows>;

  // A blank screen in light grey on black, the cursor at the top left, the
  // band the whole screen.
  Screen();

  // Console: colour, printing at the cursor, line end, and clearing the band
  // in force (the whole screen when no band is set).
  void SetColour(int foreground, int background) override;
  void Print(std::string_view text) override;
  void NewLine() override;
  void Clear() override;

  // Limits printing, clearing and scrolling to rows `top` to `bottom` and puts
  // the cursor at row `top`, column 1. Rows out of range are brought into
  // 1..25 (and bottom below top is taken as top).
  void SetBand(int top, int bottom);
  // The whole screen becomes the band again; the cursor stays where it is.
  void ResetBand();
  int band_top() const { return band_top_; }
  int band_bottom() const { return band_bottom_; }

  // Puts the cursor at `row`, `column`, each brought into the screen.
  void Locate(int row, int column);
  int cursor_row() const { return row_; }
  // The column where the next character goes: 1 to 80, or 81 after a
  // character was printed in column 80 (the next one wraps first).
  int cursor_column() const { return column_; }

  // Moves the cursor one column back and blanks that cell in the current
  // colour; from column 1 it goes to column 80 of the row above, not above
  // the band's first row. Used to echo Backspace.
  void EraseBack();

  int foreground() const { return foreground_; }
  int background() const { return background_; }

  const Cell& At(int row, int column) const {
    return cells_[row - 1][column - 1];
  }
  const Grid& cells() const { return cells_; }
  // The 80 bytes of `row`.
  std::string RowText(int row) const;

 private:
  void PutByte(char byte);
  void LineEnd();
  void ScrollBand();
  void FillRow(int row);

  Grid cells_;
  int row_ = 1;
  int column_ = 1;
  int foreground_ = dos::kLightGrey;
  int background_ = dos::kBlack;
  int band_top_ = 1;
  int band_bottom_ = kScreenRows;
};

}  // namespace term

#endif  // TERMINAL_SCREEN_H_
