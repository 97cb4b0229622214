#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace dos {
namespace {

using namespace std::string_literals;

// Everything that can be read from `fd` now, waiting briefly for the first
// bytes.
std::string Drain(int fd) {
  std::string out;
  char buffer[4096];
  pollfd p = {fd, POLLIN, 0};
  while (poll(&p, 1, out.empty() ? 1000 : 50) > 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

TEST(StreamConsolePipe, PlainUtf8WithoutEscapes) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    StreamConsole console(fds[1]);
    console.Clear();
    console.SetColour(kBrightGreen, kBlack);
    console.Print("Name: ");
    console.SetColour(kBrightWhite, kBlue);
    console.PrintLine("J\x81rgen\x00\x01\x1b[2J"s);
    console.SetColour(kLightGrey, kBlack);
    console.Print("no line end");
  }  // destruction writes out what is buffered
  close(fds[1]);
  EXPECT_EQ(Drain(fds[0]), "Name: J\u00FCrgen \u263A\u2190[2J\nno line end");
  close(fds[0]);
}

// A log that takes standard output and standard error, or a run that a
// signal ends, must already hold every line the console has ended.
TEST(StreamConsolePipe, EachLineGoesOutWhenItEnds) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  StreamConsole console(fds[1]);
  console.PrintLine("Reading Configuration File...");
  EXPECT_EQ(Drain(fds[0]), "Reading Configuration File...\n");
  console.Print("Writing Log: ");
  console.PrintLine("C:\\BBS\\DROP.LOG");
  EXPECT_EQ(Drain(fds[0]), "Writing Log: C:\\BBS\\DROP.LOG\n");
  close(fds[1]);
  close(fds[0]);
}

TEST(StreamConsolePipe, ClosedPipeDoesNotStopTheRun) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  auto old_handler = signal(SIGPIPE, SIG_IGN);  // as the programs run
  {
    StreamConsole console(fds[1]);
    console.PrintLine("lost");
    console.Print("and lost again");
  }
  signal(SIGPIPE, old_handler);
  close(fds[1]);
}

TEST(StreamConsoleTerminal, ColoursAndClearOnATerminal) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  {
    StreamConsole console(slave);
    console.Clear();
    console.SetColour(kBrightGreen, kBlack);
    console.SetColour(kBrightGreen, kBlack);  // unchanged: no second sequence
    console.Print("A");
    console.SetColour(kLightGrey, kBlack);
    console.Print("\x01");
  }
  EXPECT_EQ(Drain(master), "\x1b[2J\x1b[H\x1b[0;92;40mA\x1b[0m\u263A");
  close(slave);
  close(master);
}

// On a terminal the console ends with the attributes reset when a colour of
// its own is in force, and NO_COLOR (set and not empty) drops every colour
// sequence while the text and the clear stay.
TEST(StreamConsoleTerminal, EndsInTheTerminalsColoursAndHonoursNoColor) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminal";
  }
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  const char* saved = getenv("NO_COLOR");
  std::string saved_value = saved ? saved : "";
  struct Case {
    const char* no_color;  // nullptr: unset
    int last_foreground;
    std::string expected;
  };
  const Case cases[] = {
      {nullptr, kBrightRed, "\x1b[0;91;40mA\n\x1b[0m"},
      {nullptr, kLightGrey, "\x1b[0;91;40mA\n\x1b[0m"},  // reset already
      {"", kBrightRed, "\x1b[0;91;40mA\n\x1b[0m"},
      {"1", kBrightRed, "\x1b[2J\x1b[HA\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.no_color ? c.no_color : "unset");
    if (c.no_color) {
      setenv("NO_COLOR", c.no_color, 1);
    } else {
      unsetenv("NO_COLOR");
    }
    {
      StreamConsole console(slave);
      if (c.no_color && *c.no_color) console.Clear();
      console.SetColour(kBrightRed, kBlack);
      console.PrintLine("A");
      console.SetColour(c.last_foreground, kBlack);
      console.Finish();
    }
    // The terminal turns the line end into CR LF.
    std::string expected = c.expected;
    size_t at = expected.find('\n');
    expected.replace(at, 1, "\r\n");
    EXPECT_EQ(Drain(master), expected);
  }
  if (saved) {
    setenv("NO_COLOR", saved_value.c_str(), 1);
  } else {
    unsetenv("NO_COLOR");
  }
  close(slave);
  close(master);
}

TEST(StreamConsoleSgr, PcColoursToAnsi) {
  struct Case {
    int foreground;
    int background;
    const char* sgr;
  };
  const Case cases[] = {
      {kBrightGreen, kBlack, "\x1b[0;92;40m"},
      {kBrightRed, kBlack, "\x1b[0;91;40m"},
      {kYellow, kBlack, "\x1b[0;93;40m"},
      {kBrightBlue, kBlack, "\x1b[0;94;40m"},
      {kBrightWhite, kBlack, "\x1b[0;97;40m"},
      {kLightGrey, kBlack, "\x1b[0m"},
      {kLightGrey, kBlue, "\x1b[0;37;44m"},
      {kBlack, kLightGrey, "\x1b[0;30;47m"},
      {kBrown, kCyan, "\x1b[0;33;46m"},
      {kRed, kMagenta, "\x1b[0;31;45m"},
      {kDarkGrey, kBrightCyan, "\x1b[0;90;106m"},
      {kBrightMagenta, kGreen, "\x1b[0;95;42m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SgrForColours(c.foreground, c.background), c.sgr)
        << c.foreground << " on " << c.background;
  }
}

}  // namespace
}  // namespace dos
