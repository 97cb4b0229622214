/*
 * Replays short histories of log news, failed set-ups and looks against a LookTimer on a fake
 * clock, then checks when it next wants the log looked at. A table row holds the steps in time
 * order and the expected due time. The loop gives each row a fresh timer, so no state passes from
 * one row to the next.
 */
#include "notifier/look_timer.h"

#include <chrono>
#include <optional>
#include <vector>

#include "gtest/gtest.h"

namespace tolvane {
namespace {

using std::chrono::milliseconds;

// A fake clock: times are milliseconds after an arbitrary start.
WatchTime At(int ms) { return WatchTime() + milliseconds(ms); }

TEST(LookTimer, ACallHasEndedWhenTheLogHasBeenQuietLongEnough) {
  enum Kind { kNews, kFailed, kLook };
  struct Step {
    int at_ms;
    Kind kind;
    LogNews news = LogNews::kWritten;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::optional<int> due_ms;  // when the next look is due afterwards
  };
  // The rows fix the delays: a close, a new name or lost changes make a look due 200 ms later (100
  // + 200 = 300), a write kept open 1000 ms later (250 + 1000 = 1250), a failed set-up 2000 ms
  // later (10 + 2000 = 2010), and a vanished folder at once.
  const Case cases[] = {
      {"at the start", {}, 0},
      {"looked at", {{0, kLook}}, std::nullopt},
      {"closed after a write",
       {{0, kLook}, {100, kNews, LogNews::kClosed}},
       300},
      {"written and kept open",
       {{0, kLook}, {100, kNews, LogNews::kWritten}},
       1100},
      {"each ECHO >> line closes it",
       {{0, kLook},
        {100, kNews, LogNews::kWritten},
        {110, kNews, LogNews::kClosed},
        {150, kNews, LogNews::kWritten},
        {160, kNews, LogNews::kClosed}},
       360},
      {"a write after the close waits for the writer again",
       {{0, kLook},
        {100, kNews, LogNews::kClosed},
        {250, kNews, LogNews::kWritten}},
       1250},
      {"made or renamed", {{0, kLook}, {40, kNews, LogNews::kNamed}}, 240},
      {"the kernel lost changes",
       {{0, kLook}, {40, kNews, LogNews::kLostTrack}},
       240},
      {"the folder went", {{0, kLook}, {40, kNews, LogNews::kFolderGone}}, 40},
      {"a failed set-up is tried again", {{0, kLook}, {10, kFailed}}, 2010},
      {"news of the log comes before the retry",
       {{0, kLook}, {10, kFailed}, {500, kNews, LogNews::kClosed}},
       700},
      {"looked at when due",
       {{0, kLook}, {100, kNews, LogNews::kClosed}, {300, kLook}},
       std::nullopt},
  };
  for (const Case& c : cases) {
    LookTimer timer(At(0));
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case kNews:
          timer.Tell(step.news, At(step.at_ms));
          break;
        case kFailed:
          timer.Failed(At(step.at_ms));
          break;
        case kLook:
          // ASSERT ends the whole test at a look that is not due, since the steps after it would
          // prove nothing.
          ASSERT_TRUE(timer.Due(At(step.at_ms))) << c.name;
          timer.Looked();
          break;
      }
    }
    if (c.due_ms) {
      EXPECT_EQ(timer.Next(), At(*c.due_ms)) << c.name;
      // The millisecond before and the exact moment together pin the edge: Due turns true at Next,
      // not after it.
      EXPECT_FALSE(timer.Due(At(*c.due_ms - 1))) << c.name;
      EXPECT_TRUE(timer.Due(At(*c.due_ms))) << c.name;
    } else {
      EXPECT_EQ(timer.Next(), std::nullopt) << c.name;
      EXPECT_FALSE(timer.Due(At(100000))) << c.name;
    }
  }
}

}  // namespace
}  // namespace tolvane
