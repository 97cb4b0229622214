/*
 * Checks the screen model on its own, with no terminal, by printing into it and reading back rows,
 * cells and the cursor. Each test builds its own Screen, so no state passes between them. Tests of
 * the band start from NumberedScreen, whose rows all differ, so a row that moved or was wrongly
 * touched shows up by its text.
 */
#include "terminal/screen.h"

#include <string>

#include "gtest/gtest.h"

namespace term {
namespace {

std::string Row(std::string_view text) {
  // RowText returns all 80 columns, so expected text is padded with spaces to that width before
  // comparing.
  std::string row(text);
  row.resize(kScreenColumns, ' ');
  return row;
}

// A screen with "row N" written on every row, in colour 14 on 0.
Screen NumberedScreen() {
  Screen screen;
  screen.SetColour(dos::kYellow, dos::kBlack);
  // Locate places each row's text, so no line end happens and nothing scrolls, even on row 25.
  for (int row = 1; row <= kScreenRows; ++row) {
    screen.Locate(row, 1);
    screen.Print("row " + std::to_string(row));
  }
  return screen;
}

TEST(Screen, PrintsAtTheCursorInTheColourInForce) {
  Screen screen;
  screen.Locate(3, 5);
  screen.SetColour(dos::kBrightGreen, dos::kBlack);
  screen.Print("ab");
  screen.SetColour(dos::kBrightWhite, dos::kBlue);
  screen.Print("c");
  EXPECT_EQ(screen.RowText(3), Row("    abc"));
  EXPECT_EQ(screen.At(3, 5), (Cell{'a', dos::kBrightGreen, dos::kBlack}));
  EXPECT_EQ(screen.At(3, 7), (Cell{'c', dos::kBrightWhite, dos::kBlue}));
  // The cell after the text still holds its default, so a colour change alone recolours nothing.
  EXPECT_EQ(screen.At(3, 8), Cell{});
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 8);
}

TEST(Screen, LineEndOnTheBandsLastRowScrollsOnlyTheBand) {
  Screen screen = NumberedScreen();
  screen.SetBand(22, 24);
  EXPECT_EQ(screen.cursor_row(), 22);
  screen.Locate(24, 1);
  screen.SetColour(dos::kBrightWhite, dos::kBlack);
  screen.Print("last");
  screen.NewLine();
  EXPECT_EQ(screen.RowText(21), Row("row 21"));
  EXPECT_EQ(screen.RowText(22), Row("row 23"));
  // "last" overwrote the first four bytes of "row 24", leaving "last24", and the scroll then moved
  // that from row 24 to row 23.
  EXPECT_EQ(screen.RowText(23), Row("last24"));
  EXPECT_EQ(screen.RowText(24), Row(""));
  EXPECT_EQ(screen.RowText(25), Row("row 25"));
  EXPECT_EQ(screen.cursor_row(), 24);
  EXPECT_EQ(screen.cursor_column(), 1);
  for (int row = 1; row <= 21; ++row) {
    EXPECT_EQ(screen.RowText(row), Row("row " + std::to_string(row)));
  }
}

TEST(Screen, ClearingTheBandHomesTheCursorAndLeavesTheRest) {
  Screen screen = NumberedScreen();
  screen.SetBand(6, 19);
  screen.Locate(10, 10);
  screen.SetColour(dos::kBrightWhite, dos::kBlack);
  screen.Clear();
  EXPECT_EQ(screen.cursor_row(), 6);
  EXPECT_EQ(screen.cursor_column(), 1);
  for (int row = 1; row <= kScreenRows; ++row) {
    bool inside = row >= 6 && row <= 19;
    EXPECT_EQ(screen.RowText(row),
              Row(inside ? "" : "row " + std::to_string(row)))
        << row;
  }
  EXPECT_EQ(screen.At(6, 1), (Cell{' ', dos::kBrightWhite, dos::kBlack}));

  // ResetBand leaves the cursor alone; it is the Clear after it that homes to row 1, now the
  // band's first row.
  screen.ResetBand();
  screen.Clear();
  for (int row = 1; row <= kScreenRows; ++row) {
    EXPECT_EQ(screen.RowText(row), Row(""));
  }
  EXPECT_EQ(screen.cursor_row(), 1);
}

TEST(Screen, TextPastColumn80WrapsWithinTheBand) {
  Screen screen = NumberedScreen();
  screen.SetBand(22, 24);
  screen.Locate(24, 76);
  screen.Print("12345");
  // Column 80 filled: the cursor waits past it, nothing has wrapped yet.
  EXPECT_EQ(screen.cursor_column(), 81);
  EXPECT_EQ(screen.RowText(22), Row("row 22"));
  // The "6" finds the cursor at 81 and wraps first: the band scrolls, the row with "12345" moves
  // to 23, and "67" lands in columns 1 and 2 of row 24.
  screen.Print("67");
  EXPECT_EQ(screen.RowText(22), Row("row 23"));
  EXPECT_EQ(screen.RowText(23), Row("row 24").replace(75, 5, "12345"));
  EXPECT_EQ(screen.RowText(24), Row("67"));
  EXPECT_EQ(screen.RowText(25), Row("row 25"));
  EXPECT_EQ(screen.cursor_column(), 3);
}

TEST(Screen, LineEndAfterAFullRowIsOneLineEnd) {
  Screen screen;
  // These 80 bytes leave the cursor at column 81 of row 1. Had the wrap happened at once, NewLine
  // would add a second line end and "y" would land on row 3.
  screen.Print(std::string(80, 'x'));
  screen.NewLine();
  screen.Print("y");
  EXPECT_EQ(screen.RowText(2), Row("y"));
}

TEST(Screen, EraseBackStaysInTheBand) {
  Screen screen;
  screen.SetBand(22, 24);
  screen.Print("ab");
  screen.EraseBack();
  EXPECT_EQ(screen.RowText(22), Row("a"));
  EXPECT_EQ(screen.cursor_column(), 2);
  // The first of these two calls blanks the "a" and reaches column 1; the second finds the band's
  // first row and changes nothing.
  screen.EraseBack();
  screen.EraseBack();
  EXPECT_EQ(screen.cursor_row(), 22);
  EXPECT_EQ(screen.cursor_column(), 1);
  screen.Locate(23, 1);
  screen.EraseBack();
  EXPECT_EQ(screen.cursor_row(), 22);
  EXPECT_EQ(screen.cursor_column(), 80);
}

}  // namespace
}  // namespace term
