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

}  // namespace
}  // namespace tolvane
