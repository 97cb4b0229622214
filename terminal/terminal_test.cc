#include "terminal/terminal.h"

#include <string>

#include "gtest/gtest.h"

namespace dos {
namespace {

TEST(ScreenRenderer, FirstFrameClearsAndDrawsEveryCell) {
  Screen screen;
  screen.SetColour(kBrightGreen, kBlack);
  screen.Locate(1, 1);
  screen.Print("\x01\xcd");  // smiley and a double rule
  std::string frame = ScreenRenderer().Render(screen);
  EXPECT_EQ(frame.find("\x1b[?25l\x1b[0m\x1b[H\x1b[2J"), 0u);
  EXPECT_NE(frame.find("\x1b[1;1H" + SgrForColours(kBrightGreen, kBlack) +
                       "\xe2\x98\xba\xe2\x95\x90"),
            std::string::npos);
  // Every frame ends at the cursor, in the colour in force, cursor shown.
  EXPECT_NE(frame.rfind("\x1b[1;3H\x1b[?25h"), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[?1049"), std::string::npos);
}

TEST(ScreenRenderer, LaterFramesDrawOnlyWhatChanged) {
  Screen screen;
  screen.Print(std::string(80, 'x'));
  ScreenRenderer renderer;
  renderer.Render(screen);

  std::string unchanged = renderer.Render(screen);
  EXPECT_EQ(unchanged.find('x'), std::string::npos);

  screen.SetColour(kBrightWhite, kBlack);
  screen.Locate(1, 10);
  screen.Print("ab");
  screen.Locate(25, 80);
  screen.Print("z");
  std::string frame = renderer.Render(screen);
  EXPECT_NE(frame.find("\x1b[1;10H" + SgrForColours(kBrightWhite, kBlack) +
                       "ab\x1b[25;80H"),
            std::string::npos);
  EXPECT_NE(frame.find("z"), std::string::npos);
  EXPECT_EQ(frame.find("xx"), std::string::npos);
  EXPECT_EQ(frame.find("\x1b[2J"), std::string::npos);
  // The cursor past column 80 is shown at column 80.
  EXPECT_NE(frame.rfind("\x1b[25;80H\x1b[?25h"), std::string::npos);
}

}  // namespace
}  // namespace dos
