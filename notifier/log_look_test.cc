/*
 * Feeds LookAtLog made-up states and sights and checks the one answer each gives; no log file is
 * opened. The first table covers presence, identity and size, the second the marks that tell a
 * rewritten log from a grown one. The last test checks that StateOf keeps the marks which those
 * comparisons need.
 */
#include "notifier/log_look.h"

#include <optional>

#include "gtest/gtest.h"

namespace tolvane {
namespace {

TEST(LogLook, TellsWhatALookAtTheLogMeans) {
  const WatchState kept{7, 100, 500};  // device 7, inode 100, offset 500
  struct Case {
    const char* name;
    std::optional<WatchState> state;
    LogPresence before;
    LogSight now;
    LogLook look;
  };
  // Sizes 499, 500 and 501 lie around the kept offset of 500: cut, unchanged and grown. The same
  // sight can mean different things by what the last look found: inode 100 with 60 bytes is back
  // again after kLogMissing, even though the inode is the old one. After kFolderMissing a matching
  // device and inode mean the same log returned with its folder, so its size decides as usual.
  const Case cases[] = {
      {"first start",
       std::nullopt,
       LogPresence::kThere,
       {7, 100, 800},
       LogLook::kFirstSight},
      {"nothing new",
       kept,
       LogPresence::kThere,
       {7, 100, 500},
       LogLook::kUnchanged},
      {"grown", kept, LogPresence::kThere, {7, 100, 501}, LogLook::kGrown},
      {"cut shorter",
       kept,
       LogPresence::kThere,
       {7, 100, 499},
       LogLook::kReplaced},
      {"cut to nothing",
       kept,
       LogPresence::kThere,
       {7, 100, 0},
       LogLook::kReplaced},
      {"another inode",
       kept,
       LogPresence::kThere,
       {7, 101, 900},
       LogLook::kReplaced},
      {"another device",
       kept,
       LogPresence::kThere,
       {8, 100, 900},
       LogLook::kReplaced},
      {"deleted, back with another inode",
       kept,
       LogPresence::kLogMissing,
       {7, 101, 60},
       LogLook::kBackAgain},
      {"deleted, back with the old inode",
       kept,
       LogPresence::kLogMissing,
       {7, 100, 60},
       LogLook::kBackAgain},
      {"missing at the first start",
       std::nullopt,
       LogPresence::kLogMissing,
       {7, 100, 60},
       LogLook::kBackAgain},
      {"folder gone, another file back",
       kept,
       LogPresence::kFolderMissing,
       {7, 101, 60},
       LogLook::kBackAgain},
      {"folder gone at the first start",
       std::nullopt,
       LogPresence::kFolderMissing,
       {7, 100, 60},
       LogLook::kBackAgain},
      {"folder gone, the same file back, grown",
       kept,
       LogPresence::kFolderMissing,
       {7, 100, 600},
       LogLook::kGrown},
      {"folder gone, the same file back as it was",
       kept,
       LogPresence::kFolderMissing,
       {7, 100, 500},
       LogLook::kUnchanged},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookAtLog(c.state, c.before, c.now), c.look) << c.name;
  }
}

// With the marks kept, a log cut to nothing and written again in place
// (copytruncate) is told from one that has grown, also when the new bytes
// have reached past the old offset before the look.
TEST(LogLook, TellsALogWrittenAgainInPlaceFromAGrownOne) {
  // The head mark is seven bytes long and the tail mark ends at offset 500.
  const WatchState kept{7, 100, 500, LogMarks{"*** Ann", "logged off\r\n"}};
  struct Case {
    const char* name;
    LogSight now;  // device, inode, size, head, the bytes before the offset
    LogLook look;
  };
  // A head longer than the mark is compared only over the mark's length, so "*** Ann called" still
  // matches "*** Ann". At size 3 just three bytes are compared: "*x*" differs from "***" and means
  // rewritten, while "***" agrees and means cut. At size 500 the log is as long as before, and
  // only the marks show that it was rewritten. The last case has another inode, which settles it
  // before any mark is looked at.
  const Case cases[] = {
      {"grown",
       {7, 100, 900, "*** Ann called", "logged off\r\n"},
       LogLook::kGrown},
      {"as it was",
       {7, 100, 500, "*** Ann called", "logged off\r\n"},
       LogLook::kUnchanged},
      {"written again past the offset",
       {7, 100, 900, "*** Bob called", "carrier\r\n"},
       LogLook::kRewritten},
      {"written again, the same start, other bytes at the offset",
       {7, 100, 900, "*** Ann called", "dropped!\r\n"},
       LogLook::kRewritten},
      {"written again up to the offset",
       {7, 100, 500, "*** Bob called", "carrier\r\n"},
       LogLook::kRewritten},
      {"written again, shorter",
       {7, 100, 80, "*** Bob called"},
       LogLook::kRewritten},
      {"written again, shorter than the head",
       {7, 100, 3, "*x*"},
       LogLook::kRewritten},
      {"cut to nothing", {7, 100, 0}, LogLook::kReplaced},
      {"cut shorter, its start kept",
       {7, 100, 80, "*** Ann called"},
       LogLook::kReplaced},
      {"cut within the head, its start kept",
       {7, 100, 3, "***"},
       LogLook::kReplaced},
      {"another file",
       {7, 101, 900, "*** Bob called", "x"},
       LogLook::kReplaced},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LookAtLog(kept, LogPresence::kThere, c.now), c.look) << c.name;
  }
}

TEST(LogLook, TheStateKeepsTheMarksOfWhatWasHandled) {
  // The fifth field, the bytes before the old offset, is empty: StateOf takes the new tail from
  // the bytes before the end.
  const LogSight sight{7, 100, 300, "*** head", "", "the end\r\n"};
  EXPECT_EQ(StateOf(sight, 300),
            (WatchState{7, 100, 300, LogMarks{"*** head", "the end\r\n"}}));
  // With nothing handled, neither the head nor the end seen in the sight may enter the state.
  EXPECT_EQ(StateOf(sight, 0), (WatchState{7, 100, 0, LogMarks{}}));
  // In a log of three bytes, head and tail are the same bytes.
  const LogSight small{7, 100, 3, "***", "", "***"};
  EXPECT_EQ(StateOf(small, 3), (WatchState{7, 100, 3, LogMarks{"***", "***"}}));
}

}  // namespace
}  // namespace tolvane
