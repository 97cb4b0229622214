/*
 * Checks the state file's exact text, its reading back, and the choice of its name and directory.
 * The round-trip tests compare against literal text as well as parsing it again, so a change made
 * alike to writer and parser still shows up. The refusal tests mostly alter one thing in an
 * otherwise valid file, and each failing entry prints its text.
 */
#include "notifier/watch_state.h"

#include <string>

#include "gtest/gtest.h"

namespace tolvane {
namespace {

TEST(WatchState, TextRoundTrips) {
  // The inode is the largest uint64_t, which a signed field could not hold. Leaving out the marks
  // selects version 1.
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
  // Empty marks must come back as present but empty, which is not the same as the unknown marks of
  // version 1.
  EXPECT_EQ(ParseWatchState("tolvane-watch 2\ndevice 1\ninode 2\noffset 0\n"
                            "head \ntail \n"),
            (WatchState{1, 2, 0, LogMarks{}}));
  // A state file of an earlier watcher: the marks are unknown.
  EXPECT_EQ(ParseWatchState("tolvane-watch 1\ndevice 1\ninode 2\noffset 3\n"),
            (WatchState{1, 2, 3}));
  // In order: no tail line, an odd number of digits, an uppercase digit, a character that is no
  // hex digit, and marks under a version 1 header.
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
  // 514 valid digits, an even count, so only the limit of 2 * kMarkBytes = 512 can refuse them.
  EXPECT_FALSE(ParseWatchState("tolvane-watch 2\ndevice 1\ninode 2\noffset "
                               "3\nhead " +
                               std::string(2 * kMarkBytes + 2, 'a') +
                               "\ntail \n")
                   .has_value());
}

TEST(WatchState, KeepsACallInHandAndWhatItsRunWritesFirst) {
  WatchState state{2049, 1835011, 4096, LogMarks{"**", "\n"}};
  // The state's own offset stays at 4096 while the call runs; 4200 takes its place only through
  // Handled().
  state.in_hand = CallInHand{4200, LogMarks{"**", "\r\n"}};
  const std::string started = WatchStateText(state);
  EXPECT_EQ(started,
            "tolvane-watch 3\ndevice 2049\ninode 1835011\noffset 4096\n"
            "head 2a2a\ntail 0a\ncall 4200\ncall-head 2a2a\n"
            "call-tail 0d0a\n");
  EXPECT_EQ(ParseWatchState(started), state);
  // The negative count checks the unsigned form: -2 is written as 65534 and must read back as -2.
  state.in_hand->writing = CallWrite{"/d", 3, -2, "JO"};
  const std::string writing = WatchStateText(state);
  EXPECT_EQ(writing, started +
                         "write-file 2f64\nwrite-record 3\nwrite-count "
                         "65534\nwrite-name 4a4f\n");
  EXPECT_EQ(ParseWatchState(writing), state);
  EXPECT_EQ(ParseWatchState(writing)->Handled(),
            (WatchState{2049, 1835011, 4200, LogMarks{"**", "\r\n"}}));
  // A drop data file's path is longer than a mark.
  state.in_hand->writing->drop_file = std::string(1000, '/');
  // 1000 bytes are over the 256 allowed for a mark but within the 4096 allowed for this path.
  EXPECT_EQ(ParseWatchState(WatchStateText(state)), state);
  // In order: the last newline missing, one write line without the other three, a byte too many,
  // and a version 3 header with no call after it.
  const std::string bad[] = {
      started.substr(0, started.size() - 1),
      started + "write-file 2f64\n",
      writing + "x",
      "tolvane-watch 3\ndevice 2049\ninode 1835011\noffset 4096\n"
      "head 2a2a\ntail 0a\n",
  };
  for (const std::string& text : bad) {
    EXPECT_FALSE(ParseWatchState(text).has_value()) << text;
  }
}

TEST(WatchState, RejectsWhatIsNoStateFile) {
  // The second entry has a version 2 header but no marks. The one with two spaces fails because a
  // digit must follow the first, and the CR LF one already fails at the header.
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
  // The doubled backslashes are C++ escapes; the file name itself holds one, as in "my\x2dbbs".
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
  // The last entry expects nothing although `home` is usable: a relative state_directory does not
  // fall through, while the empty one and the relative xdg_state_home above it do.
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
