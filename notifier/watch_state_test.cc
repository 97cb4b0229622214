#include "notifier/watch_state.h"

#include <string>

#include "gtest/gtest.h"

namespace tolvane {
namespace {

TEST(WatchState, TextRoundTrips) {
  const WatchState state{2049, 18446744073709551615ULL, 4096};
  const std::string text = WatchStateText(state);
  EXPECT_EQ(text,
            "tolvane-watch 1\ndevice 2049\ninode 18446744073709551615\n"
            "offset 4096\n");
  EXPECT_EQ(ParseWatchState(text), state);
}

TEST(WatchState, KeepsTheMarksAndReadsTheFirstVersion) {
  const WatchState state{2049, 1835011, 4096,
                         LogMarks{std::string("**\0\xff", 4), "\r\n"}};
  const std::string text = WatchStateText(state);
  EXPECT_EQ(text,
            "tolvane-watch 2\ndevice 2049\ninode 1835011\noffset 4096\n"
            "head 2a2a00ff\ntail 0d0a\n");
  EXPECT_EQ(ParseWatchState(text), state);
  EXPECT_EQ(ParseWatchState("tolvane-watch 2\ndevice 1\ninode 2\noffset 0\n"
                            "head \ntail \n"),
            (WatchState{1, 2, 0, LogMarks{}}));
  // A state file of an earlier watcher: the marks are unknown.
  EXPECT_EQ(ParseWatchState("tolvane-watch 1\ndevice 1\ninode 2\noffset 3\n"),
            (WatchState{1, 2, 3}));
  const char* bad[] = {
      "tolvane-watch 2\ndevice 1\ninode 2\noffset 3\nhead 2a\n",
      "tolvane-watch 2\ndevice 1\ninode 2\noffset 3\nhead 2\ntail 2a\n",
      "tolvane-watch 2\ndevice 1\ninode 2\noffset 3\nhead 2A\ntail 2a\n",
      "tolvane-watch 2\ndevice 1\ninode 2\noffset 3\nhead 2g\ntail 2a\n",
      "tolvane-watch 1\ndevice 1\ninode 2\noffset 3\nhead 2a\ntail 2a\n",
  };
  for (const char* text : bad) {
    EXPECT_FALSE(ParseWatchState(text).has_value()) << text;
  }
  EXPECT_FALSE(ParseWatchState("tolvane-watch 2\ndevice 1\ninode 2\noffset "
                               "3\nhead " +
                               std::string(2 * kMarkBytes + 2, 'a') +
                               "\ntail \n")
                   .has_value());
}

TEST(WatchState, RejectsWhatIsNoStateFile) {
  const char* texts[] = {
      "",
      "tolvane-watch 2\ndevice 1\ninode 2\noffset 3\n",
      "tolvane-watch 1\ndevice 1\ninode 2\noffset 3",     // cut short
      "tolvane-watch 1\ndevice 1\ninode 2\noffset 3\nx",  // more after it
      "tolvane-watch 1\ninode 2\ndevice 1\noffset 3\n",   // out of order
      "tolvane-watch 1\ndevice 1\ninode 2\noffset -3\n",
      "tolvane-watch 1\ndevice 1\ninode 2\noffset 3x\n",
      "tolvane-watch 1\ndevice  1\ninode 2\noffset 3\n",
      "tolvane-watch 1\r\ndevice 1\r\ninode 2\r\noffset 3\r\n",
  };
  for (const char* text : texts) {
    EXPECT_FALSE(ParseWatchState(text).has_value()) << text;
  }
}

TEST(WatchState, FileNamesEscapeThePathAsSystemdDoes) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"/srv/bbs/BBS/NODE1/TOLVANE.CFG", "srv-bbs-BBS-NODE1-TOLVANE.CFG.state"},
      {"/srv/my-bbs/node 1.cfg", "srv-my\\x2dbbs-node\\x201.cfg.state"},
      {"//srv//a.cfg", "srv-a.cfg.state"},
      {"/.hidden/x", "\\x2ehidden-x.state"},
      {"/", "-.state"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WatchStateFileName(c.path), c.name) << c.path;
  }
}

TEST(WatchState, DirectoryFromTheEnvironment) {
  struct Case {
    const char* state_directory;
    const char* xdg_state_home;
    const char* home;
    const char* directory;
  };
  const Case cases[] = {
      {"/var/lib/dropsuite", "/x", "/home/bbs", "/var/lib/dropsuite"},
      {"/var/lib/a:/var/lib/b", nullptr, nullptr, "/var/lib/a"},
      {nullptr, "/home/bbs/.state", "/home/bbs", "/home/bbs/.state/dropsuite"},
      {"", "", "/home/bbs", "/home/bbs/.local/state/dropsuite"},
      {nullptr, "relative", "/home/bbs", "/home/bbs/.local/state/dropsuite"},
      {nullptr, nullptr, nullptr, ""},
      {"relative", nullptr, "/home/bbs", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WatchStateDirectory(c.state_directory, c.xdg_state_home, c.home),
              c.directory);
  }
}

}  // namespace
}  // namespace tolvane
