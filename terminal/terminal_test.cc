/*
 * Checks the escape text that ScreenRenderer makes from a Screen, by searching the returned
 * frames, so no real terminal is needed. A renderer remembers what it last drew, so the order of
 * Render calls matters: a test of later frames first renders once to set the state that the next
 * frame is compared with. The last test covers the wording of the note for small windows.
 */
#include "terminal/terminal.h"

#include <string>

#include "gtest/gtest.h"

namespace term {
namespace {

TEST(ScreenRenderer, FirstFrameClearsAndDrawsEveryCell) {
  Screen screen;
  screen.SetColour(dos::kBrightGreen, dos::kBlack);
  screen.Locate(1, 1);
  screen.Print("\x01\xcd");  // smiley and a double rule
  std::string frame = ScreenRenderer().Render(screen);
  EXPECT_EQ(frame.find("\x1b[?25l\x1b[0m\x1b[H\x1b[2J"), 0u);
  // The two CP437 bytes go out as UTF-8, three bytes each, straight after the cursor move and the
  // colour of the first cell.
  EXPECT_NE(frame.find("\x1b[1;1H" +
                       dos::SgrForColours(dos::kBrightGreen, dos::kBlack) +
                       "\xe2\x98\xba\xe2\x95\x90"),
            std::string::npos);
  // Every frame ends at the cursor, in the colour in force, cursor shown.
  EXPECT_NE(frame.rfind("\x1b[1;3H\x1b[?25h"), std::string::npos);
  // This sequence would switch to the alternate screen buffer, whose contents vanish from view
  // when the program leaves it.
  EXPECT_EQ(frame.find("\x1b[?1049"), std::string::npos);
}

TEST(ScreenRenderer, LaterFramesDrawOnlyWhatChanged) {
  Screen screen;
  screen.Print(std::string(80, 'x'));
  ScreenRenderer renderer;
  renderer.Render(screen);

  // With no cell changed, the frame holds only cursor and colour sequences, so no "x" can appear
  // in it.
  std::string unchanged = renderer.Render(screen);
  EXPECT_EQ(unchanged.find('x'), std::string::npos);

  screen.SetColour(dos::kBrightWhite, dos::kBlack);
  screen.Locate(1, 10);
  screen.Print("ab");
  screen.Locate(25, 80);
  screen.Print("z");
  std::string frame = renderer.Render(screen);
  // The move to row 25 follows "ab" directly because "z" has the same colours, and a colour
  // sequence is sent only when they change.
  EXPECT_NE(frame.find("\x1b[1;10H" +
                       dos::SgrForColours(dos::kBrightWhite, dos::kBlack) +
                       "ab\x1b[25;80H"),
            std::string::npos);
  EXPECT_NE(frame.find("z"), std::string::npos);
  // Row 1 is redrawn only from column 10 to 11, so its remaining run of "x" is not sent again.
  EXPECT_EQ(frame.find("xx"), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[2J"), std::string::npos);
  // The cursor past column 80 is shown at column 80.
  EXPECT_NE(frame.rfind("\x1b[25;80H\x1b[?25h"), std::string::npos);
}

TEST(ScreenRenderer, ForgetDrawsEverythingAgainAndShortTerminalsLoseRow25) {
  Screen screen;
  screen.SetColour(dos::kBrightWhite, dos::kBlack);
  screen.Locate(24, 1);
  screen.Print("row 24");
  screen.Locate(25, 1);
  screen.Print("row 25");
  ScreenRenderer renderer;
  renderer.Render(screen);
  renderer.Forget();
  // The model's cursor stands at row 25, column 7, after the six bytes of "row 25"; with 24 rows
  // drawn it is shown at row 24, same column.
  std::string again = renderer.Render(screen, 24);
  EXPECT_EQ(again.find("\x1b[?25l\x1b[0m\x1b[H\x1b[2J"), 0u);
  EXPECT_NE(again.find("row 24"), std::string::npos);
  EXPECT_EQ(again.find("row 25"), std::string::npos);
  EXPECT_EQ(again.find("\x1b[25;"), std::string::npos);
  // The cursor is kept on the terminal.
  EXPECT_NE(again.rfind("\x1b[24;7H\x1b[?25h"), std::string::npos);
}

TEST(ScreenRenderer, WithoutColoursSendsNoColourSequence) {
  Screen screen;
  screen.SetColour(dos::kBrightGreen, dos::kBlue);
  screen.Print("green");
  ScreenRenderer renderer(false);
  std::string first = renderer.Render(screen);
  screen.SetColour(dos::kBrightRed, dos::kBlack);
  screen.Print("red");
  std::string second = renderer.Render(screen);
  for (const std::string& frame : {first, second}) {
    // The reset in the first frame is \x1b[0m, which this search does not match.
    EXPECT_EQ(frame.find("\x1b[0;"), std::string::npos) << frame;
  }
  EXPECT_NE(first.find("green"), std::string::npos);
  // The text follows the cursor move with nothing between, though the colours changed; column 6
  // comes after the five bytes of "green".
  EXPECT_NE(second.find("\x1b[1;6Hred"), std::string::npos);
}

TEST(ScreenRenderer, LastFrameOfABlankScreenIsTheTerminalsOwnClear) {
  Screen screen;
  screen.Print("text");
  ScreenRenderer renderer;
  renderer.Render(screen);
  screen.SetColour(dos::kBrightWhite, dos::kBlack);
  // Clear leaves spaces in bright white on black. RenderLast looks only at the byte and the
  // background, so the foreground does not stop the screen from counting as blank.
  screen.Clear();
  EXPECT_EQ(renderer.RenderLast(screen),
            "\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[1;1H\x1b[?25h");
  // A screen with anything on it is drawn as usual.
  screen.Print("x");
  // The blank frame was recorded as drawn, so this one sends just the changed cell and does not
  // clear the terminal again.
  std::string last = renderer.RenderLast(screen);
  EXPECT_NE(last.find("\x1b[1;1H" +
                      dos::SgrForColours(dos::kBrightWhite, dos::kBlack) + "x"),
            std::string::npos)
      << last;
  EXPECT_EQ(last.find("\x1b[2J"), std::string::npos);
}

TEST(SmallWindowNote, NamesBothSizes) {
  EXPECT_EQ(SmallWindowNote(60, 20),
            "Please make the window at least 80x24; it is 60x20.");
}

}  // namespace
}  // namespace term
