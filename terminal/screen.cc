/*
 * Keeps a grid of coloured bytes that text is printed into through a cursor. Print hands each byte
 * to PutByte, which stores it and steps the cursor on; LineEnd goes down a row or has ScrollBand
 * shift the band. Rows and columns count from 1 but the array from 0, so row r lives at cells_[r -
 * 1].
 */
#include "terminal/screen.h"

#include <algorithm>

namespace term {

Screen::Screen() {
  for (auto& row : cells_) row.fill(Cell{});
}

void Screen::SetColour(int foreground, int background) {
  foreground_ = foreground & 15;
  background_ = background & 15;
}

void Screen::Print(std::string_view text) {
  for (char byte : text) PutByte(byte);
}

void Screen::NewLine() { LineEnd(); }

void Screen::Clear() {
  for (int row = band_top_; row <= band_bottom_; ++row) FillRow(row);
  row_ = band_top_;
  column_ = 1;
}

void Screen::SetBand(int top, int bottom) {
  // The top is settled first because it is the lower limit for the bottom: SetBand(30, 5) gives 25
  // to 25.
  top = std::clamp(top, 1, kScreenRows);
  bottom = std::clamp(bottom, top, kScreenRows);
  band_top_ = top;
  band_bottom_ = bottom;
  row_ = top;
  column_ = 1;
}

void Screen::ResetBand() {
  band_top_ = 1;
  band_bottom_ = kScreenRows;
}

void Screen::Locate(int row, int column) {
  row_ = std::clamp(row, 1, kScreenRows);
  column_ = std::clamp(column, 1, kScreenColumns);
}

void Screen::EraseBack() {
  if (column_ > 1) {
    --column_;
  } else if (row_ > band_top_) {
    --row_;
    column_ = kScreenColumns;
  } else {
    return;
  }
  cells_[row_ - 1][column_ - 1] = Cell{' ', static_cast<uint8_t>(foreground_),
                                       static_cast<uint8_t>(background_)};
}

std::string Screen::RowText(int row) const {
  std::string text;
  text.reserve(kScreenColumns);
  for (const Cell& cell : cells_[row - 1]) text += cell.byte;
  return text;
}

void Screen::PutByte(char byte) {
  if (column_ > kScreenColumns) LineEnd();
  cells_[row_ - 1][column_ - 1] = Cell{byte, static_cast<uint8_t>(foreground_),
                                       static_cast<uint8_t>(background_)};
  ++column_;
}

void Screen::LineEnd() {
  column_ = 1;
  // A cursor below the band never meets its last row, so it steps down to row 25 and stays there
  // without scrolling.
  if (row_ == band_bottom_) {
    ScrollBand();
  } else if (row_ < kScreenRows) {
    ++row_;
  }
}

void Screen::ScrollBand() {
  // Going from the top down reads a row before it is overwritten: for band 22 to 24, 23 goes to
  // 22, then 24 to 23.
  for (int row = band_top_; row < band_bottom_; ++row) {
    cells_[row - 1] = cells_[row];
  }
  FillRow(band_bottom_);
}

void Screen::FillRow(int row) {
  cells_[row - 1].fill(Cell{' ', static_cast<uint8_t>(foreground_),
                            static_cast<uint8_t>(background_)});
}

}  // namespace term
