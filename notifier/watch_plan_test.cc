/*
 * Feeds the watch plan whole sequences of events and compares the actions it answers with, as
 * text, after each one. Each row of a single table gives the states its nodes start with and a
 * list of steps, and a step pairs a function that feeds one event with the lines expected back.
 * Small builders make the steps, the log bytes, the sights and the states, so no file, process or
 * real clock is touched. The loop at the end makes a new plan for each row and feeds its steps in
 * order, so a step depends on what the earlier ones left in the plan.
 */
#include "notifier/watch_plan.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tolvane {
namespace {

// Must stay first, as the entries below are built from it at start-up in order of definition. It
// is 42 bytes long, which makes the entries 52 (old), 70 (Ann) and 72 (Bob) bytes; the offsets in
// the rows are sums of these.
const std::string kSeparator = std::string(40, '*') + "\r\n";
const std::string kOld = kSeparator + "OLD CALL\r\n";
const std::string kAnn = kSeparator + "ANN EXAMPLE of Springfield\r\n";
const std::string kBob = kSeparator + "BOB BYSTANDER of Springfield\r\n";

// A callers log as a look sees it: its inode and bytes.
struct Log {
  // Logs with the same inode stand for one file that grew or was written again. A row that needs
  // another file gives another number.
  uint64_t inode = 7;
  std::string bytes;
};

// The log seen against `state`, as the loop's look sees a file.
LogSight SightOf(const Log& log, const std::optional<WatchState>& state) {
  const int64_t size = static_cast<int64_t>(log.bytes.size());
  // The first value is the same for every log here, so only the inode, the size and the bytes can
  // tell two logs apart.
  LogSight sight{1, log.inode, size};
  sight.head = log.bytes.substr(0, kMarkBytes);
  // A log shorter than kMarkBytes would give a negative start; the 0 makes the mark the whole log
  // instead, and an empty log gives an empty mark.
  sight.at_end = log.bytes.substr(
      static_cast<size_t>(std::max<int64_t>(0, size - kMarkBytes)));
  // An offset past the end leaves at_offset empty, since substr would throw there. This happens
  // when a state at byte 122 meets a log of 72 bytes.
  if (state && state->offset <= size) {
    // The mark is the bytes that end at the offset, not those after it, and is cut short when
    // fewer than kMarkBytes come before. For copytruncate the state is at 122 and the new log has
    // 142 bytes: there the bytes before 122 end in "ANN EXAM", not "Springfield" and its line end,
    // which shows that the file was written again although it is longer.
    const int64_t before =
        std::min<int64_t>(state->offset, static_cast<int64_t>(kMarkBytes));
    sight.at_offset =
        log.bytes.substr(static_cast<size_t>(state->offset - before),
                         static_cast<size_t>(before));
  }
  return sight;
}

// The state once the calls of `log` up to its end are handled.
WatchState HandledUpTo(const Log& log) {
  // StateOf has to fill the marks from this sight, because Writing below dereferences them.
  return StateOf(SightOf(log, std::nullopt),
                 static_cast<int64_t>(log.bytes.size()));
}

// An action as one line of the table.
std::string Show(const WatchAction& action) {
  using Kind = WatchAction::Kind;
  const std::string node = std::to_string(action.node);
  auto list = [](const std::vector<size_t>& members) {
    std::string text;
    for (size_t m : members)
      text += (text.empty() ? "" : ",") + std::to_string(m);
    return "[" + text + "]";
  };
  switch (action.kind) {
    case Kind::kLook:
      return "look " + node;
    case Kind::kReadCalls:
      return "read " + node + " " + std::to_string(action.from) + "-" +
             std::to_string(action.to);
    case Kind::kNameCallers:
      return "name callers " + list(action.members);
    case Kind::kCheckCount:
      return "check " + action.write.name + " in record " +
             std::to_string(action.write.record);
    // Only the offsets are shown, not the marks or the write of a call in hand, so the expected
    // lines do not check those. The words after the offset tell a save that puts a call in hand
    // from one that ends or drops it.
    case Kind::kSave:
      return "save " + node + " at " + std::to_string(action.state.offset) +
             (action.state.in_hand
                  ? " with the call to " +
                        std::to_string(action.state.in_hand->offset) +
                        " in hand"
                  : "");
    case Kind::kStartRun:
      return "run " + node + " for " + list(action.members);
    case Kind::kStopRuns:
      return "stop the runs";
    case Kind::kSay:
      return "say " + action.text;
    case Kind::kTell:
      return "tell " + action.text;
    case Kind::kLogWritten:
      return "hook: log " + node + " written";
    case Kind::kCallBegan:
      return "hook: call began on " + node;
    case Kind::kEnd:
      return "end";
  }
  return "?";
}

// One event of a row and the actions it must bring, in order.
struct Step {
  std::string event;
  // The plan and the row's zero time are parameters, because the steps are built before the plan
  // of their row exists.
  std::function<WatchActions(WatchPlan&, WatchTime)> feed;
  std::vector<std::string> actions;
};

using Expect = std::vector<std::string>;

Step Start(Expect actions) {
  return {"start", [](WatchPlan& plan, WatchTime) { return plan.Start(); },
          std::move(actions)};
}

// The time counts from the row's zero, not from the step before. Steps that take no time of their
// own happen at zero, even after a later Timer.
Step Timer(int ms, Expect actions) {
  return {"the clock at " + std::to_string(ms) + " ms",
          [ms](WatchPlan& plan, WatchTime zero) {
            return plan.OnTimer(zero + std::chrono::milliseconds(ms));
          },
          std::move(actions)};
}

// News brings no look by itself, so its actions default to none; it only moves the node's timer. A
// log closed at 10 ms gives nothing at 100 ms and its look at 210 ms.
Step News(size_t node, LogNews news, int ms, Expect actions = {}) {
  return {"news of log " + std::to_string(node),
          [=](WatchPlan& plan, WatchTime zero) {
            return plan.OnNews(node, news,
                               zero + std::chrono::milliseconds(ms));
          },
          std::move(actions)};
}

// The sight is made when the step is fed, from the state the plan holds then, since an earlier
// step may have saved a new offset. Making it while the table is built would set the marks against
// an old state.
Step Seen(size_t node, Log log, Expect actions,
          LookFor purpose = LookFor::kCalls, std::string host = "/bbs/LOG") {
  return {"log " + std::to_string(node) + " seen",
          [=](WatchPlan& plan, WatchTime zero) {
            LookFound found;
            found.sight = SightOf(log, plan.state(node));
            found.host_log = host;
            return plan.OnLooked(node, found, purpose, zero);
          },
          std::move(actions)};
}

// The plan gets the count and the last entry ready made, as no bytes are parsed here. The entry
// matters where nodes share a log: it is matched against the callers' names, and "ANN EXAMPLE"
// fits "Ann Example".
Step Calls(size_t node, int64_t count, const std::string& last,
           Expect actions) {
  return {"calls read on " + std::to_string(node),
          [=](WatchPlan& plan, WatchTime) {
            NewCalls calls;
            calls.calls = count;
            calls.last_entry = {last};
            return plan.OnCallsRead(node, calls);
          },
          std::move(actions)};
}

// The names must follow the order of the members in the action before it: for [0,1] the first name
// is node 0's.
Step Named(size_t node, std::vector<std::string> names, Expect actions) {
  return {"callers named",
          [=](WatchPlan& plan, WatchTime) {
            return plan.OnCallersNamed(node, names);
          },
          std::move(actions)};
}

// The found states are left empty because an answered run is settled by its outcome. With an empty
// name, the line said uses the caller named earlier, as in "no drop: Ann Example".
Step Ended(size_t node, CallAnswer answer, std::string name, Expect actions) {
  return {"the run of " + std::to_string(node) + " answered",
          [=](WatchPlan& plan, WatchTime zero) {
            return plan.OnRunEnded(node, RunOutcome{answer, name}, {}, zero);
          },
          std::move(actions)};
}

// Gives the state of one member only, so it fits a run whose members are a single node.
Step Lost(size_t node, std::optional<WatchState> found, Expect actions) {
  return {"the run of " + std::to_string(node) + " ended without an answer",
          [=](WatchPlan& plan, WatchTime zero) {
            return plan.OnRunEnded(node, std::nullopt, {found}, zero);
          },
          std::move(actions)};
}

// Gives a definite answer each time; the case where the files could not tell is not built here.
Step Checked(size_t node, bool counted, Expect actions) {
  return {"the count checked",
          [=](WatchPlan& plan, WatchTime zero) {
            return plan.OnCountChecked(node, counted, zero);
          },
          std::move(actions)};
}

Step Stop(Expect actions) {
  return {"SIGTERM",
          [](WatchPlan& plan, WatchTime) { return plan.OnStop("SIGTERM"); },
          std::move(actions)};
}

struct Row {
  const char* name;
  // The length sets how many nodes the plan gets. An empty entry is a node whose file held no
  // usable state.
  std::vector<std::optional<WatchState>> states;  // one node each
  std::vector<Step> steps;
};

std::string N(size_t size) { return std::to_string(size); }

// The call in hand of a run that counted ANN EXAMPLE's drop in record 1.
WatchState Writing(const Log& before, const Log& after) {
  // The offset stays at the start of the call while in_hand holds its end, so dropping the call in
  // hand makes the next look read it again.
  WatchState state = HandledUpTo(before);
  state.in_hand = CallInHand{static_cast<int64_t>(after.bytes.size()),
                             *HandledUpTo(after).marks};
  state.in_hand->writing = CallWrite{"/bbs/DROP.DAT", 1, 0, "ANN EXAMPLE"};
  return state;
}

WatchState InHand(const Log& before, const Log& after) {
  WatchState state = Writing(before, after);
  // Without a write there is no count to check, so Start goes straight back to the old offset and
  // looks.
  state.in_hand->writing.reset();
  return state;
}

TEST(WatchPlan, DrivesEachNodeThroughItsEvents) {
  const Log old{7, kOld};
  const Log ann{7, kOld + kAnn};
  // Used where a call in hand reaches byte 194. When node 0's drop proves counted, both sharing
  // nodes are saved at 194 and the drop is said once; node 1's own check then brings only its
  // look.
  const Log ann_bob{7, kOld + kAnn + kBob};
  // With a at 52 and b at 122, Ann's call is read as 52-122.
  const size_t a = kOld.size();
  const size_t b = ann.bytes.size();
  const std::string cut =
      "C1: LOG was cut and written again: reading it "
      "from its start";
  // In the lost-run row, the first loss leaves the call in hand; the look at 2000 ms saves 52 and
  // reads 52-122 again. A second loss of the same call saves 122 and says "no answer", so a call
  // that keeps losing its run cannot be tried for ever. In the stuck-run row both nodes are due at
  // 0, yet look 1 comes only once node 0 has gone from looking to running.
  const Row rows[] = {
      {"a call that ends is run once, in hand in the state until its end",
       {HandledUpTo(old)},
       {Start({"look 0"}), Seen(0, old, {}, LookFor::kStartNote),
        Timer(0, {"look 0"}), Seen(0, old, {}),
        News(0, LogNews::kWritten, 0, {"hook: log 0 written"}),
        News(0, LogNews::kClosed, 10), Timer(100, {}), Timer(210, {"look 0"}),
        Seen(0, ann, {"read 0 " + N(a) + "-" + N(b)}),
        Calls(0, 1, "ANN EXAMPLE",
              {"hook: call began on 0", "name callers [0]"}),
        Named(0, {"Ann Example"},
              {"save 0 at " + N(a) + " with the call to " + N(b) + " in hand",
               "run 0 for [0]"}),
        News(0, LogNews::kClosed, 300), Timer(5000, {}),
        Ended(0, CallAnswer::kNoDrop, "",
              {"save 0 at " + N(b), "say C1: no drop: Ann Example"})}},
      {"a state file that is no state file: the first look starts at the end",
       {std::nullopt},
       {Start({"look 0"}),
        Seen(0, ann, {"save 0 at " + N(b)}, LookFor::kStartNote),
        Timer(0, {"look 0"}), Seen(0, ann, {})}},
      {"a symbolic link pointed at another log starts over at its end",
       {HandledUpTo(ann)},
       {News(0, LogNews::kNamed, 0), Timer(200, {"look 0"}),
        Seen(0, Log{8, kBob},
             {"save 0 at " + N(kBob.size()),
              "say C1: LOG was replaced or cut shorter: starting over at its "
              "end, byte " +
                  N(kBob.size())})}},
      {"copytruncate: the log cut and written again is read from its start",
       {HandledUpTo(ann)},
       {Timer(0, {"look 0"}),
        Seen(0, Log{7, kBob + kAnn},
             {"save 0 at 0", "say " + cut,
              "read 0 0-" + N(kBob.size() + kAnn.size())})}},
      {"a stuck run on one node leaves the other node's calls alone",
       {HandledUpTo(old), HandledUpTo(Log{9, kOld})},
       {Timer(0, {"look 0"}), Seen(0, ann, {"read 0 " + N(a) + "-" + N(b)}),
        Calls(0, 1, "ANN", {"hook: call began on 0", "name callers [0]"}),
        Named(0, {"Ann Example"},
              {"save 0 at " + N(a) + " with the call to " + N(b) + " in hand",
               "run 0 for [0]"}),
        Timer(0, {"look 1"}),
        Seen(1, Log{9, kOld + kBob},
             {"read 1 " + N(a) + "-" + N(a + kBob.size())}, LookFor::kCalls,
             "/bbs/LOG2"),
        Calls(1, 1, "BOB", {"hook: call began on 1", "name callers [1]"}),
        Named(1, {"Bob Bystander"},
              {"save 1 at " + N(a) + " with the call to " + N(a + kBob.size()) +
                   " in hand",
               "run 1 for [1]"}),
        News(0, LogNews::kClosed, 0), Timer(60000, {}),
        Ended(1, CallAnswer::kDrop, "Bob Bystander",
              {"save 1 at " + N(a + kBob.size()),
               "say C2: drop: Bob Bystander"})}},
      {"a rotation during a run is looked at once the run has ended",
       {HandledUpTo(old)},
       {Timer(0, {"look 0"}), Seen(0, ann, {"read 0 " + N(a) + "-" + N(b)}),
        Calls(0, 1, "ANN", {"hook: call began on 0", "name callers [0]"}),
        Named(0, {"Ann Example"},
              {"save 0 at " + N(a) + " with the call to " + N(b) + " in hand",
               "run 0 for [0]"}),
        News(0, LogNews::kNamed, 0), Timer(1000, {}),
        Ended(0, CallAnswer::kDrop, "Ann Example",
              {"save 0 at " + N(b), "say C1: drop: Ann Example"}),
        Timer(1000, {"look 0"}),
        Seen(0, Log{8, ""},
             {"save 0 at 0",
              "say C1: LOG was replaced or cut shorter: starting over at its "
              "end, byte 0"})}},
      {"a shared log's call goes to the node whose TRIBBS.SYS names its caller",
       {HandledUpTo(old), HandledUpTo(old)},
       {Timer(0, {"look 0"}), Seen(0, ann, {"read 0 " + N(a) + "-" + N(b)}),
        Calls(0, 1, "ANN EXAMPLE",
              {"hook: call began on 0", "name callers [0,1]"}),
        Named(0, {"Bob Bystander", "Ann Example"},
              {"save 0 at " + N(a) + " with the call to " + N(b) + " in hand",
               "save 1 at " + N(a) + " with the call to " + N(b) + " in hand",
               "run 1 for [0,1]"}),
        Timer(0, {}),
        Ended(1, CallAnswer::kDrop, "Ann Example",
              {"save 0 at " + N(b), "save 1 at " + N(b),
               "say C2: drop: Ann Example"})}},
      {"a call in hand at SIGTERM stays in hand for the next start",
       {HandledUpTo(old)},
       {Timer(0, {"look 0"}), Seen(0, ann, {"read 0 " + N(a) + "-" + N(b)}),
        Calls(0, 1, "ANN", {"hook: call began on 0", "name callers [0]"}),
        Named(0, {"Ann Example"},
              {"save 0 at " + N(a) + " with the call to " + N(b) + " in hand",
               "run 0 for [0]"}),
        Stop({"stop the runs"}), Timer(9000, {}),
        Lost(0, InHand(old, ann),
             {"tell C1: the call in hand is finished at the next start, by "
              "what its run wrote",
              "say stopped by SIGTERM: 1 run in hand, waited for it", "end"})}},
      {"after kill -9: a call in hand whose drop was counted is not run again",
       {Writing(old, ann_bob)},
       {Start({"check ANN EXAMPLE in record 1"}),
        Checked(0, true,
                {"save 0 at " + N(ann_bob.bytes.size()),
                 "say C1: drop: ANN EXAMPLE (counted by a run cut short, which "
                 "may not "
                 "have sent its drop screens and report)",
                 "look 0"}),
        Seen(0, ann_bob, {}, LookFor::kStartNote)}},
      {"after kill -9: a shared log's call in hand is finished once",
       {Writing(old, ann_bob), Writing(old, ann_bob)},
       {Start(
            {"check ANN EXAMPLE in record 1", "check ANN EXAMPLE in record 1"}),
        Checked(0, true,
                {"save 0 at " + N(ann_bob.bytes.size()),
                 "save 1 at " + N(ann_bob.bytes.size()),
                 "say C1: drop: ANN EXAMPLE (counted by a run cut short, which "
                 "may not "
                 "have sent its drop screens and report)",
                 "look 0"}),
        Checked(1, true, {"look 1"})}},
      {"after kill -9: a call in hand whose drop was not counted is run again",
       {Writing(old, ann)},
       {Start({"check ANN EXAMPLE in record 1"}),
        Checked(0, false, {"save 0 at " + N(a), "look 0"}),
        Seen(0, ann, {}, LookFor::kStartNote), Timer(0, {"look 0"}),
        Seen(0, ann, {"read 0 " + N(a) + "-" + N(b)})}},
      {"after kill -9: a call in hand whose run wrote nothing is run again",
       {InHand(old, ann)},
       {Start({"save 0 at " + N(a), "look 0"})}},
      {"a run lost once is run again; lost twice, its call is taken as handled",
       {HandledUpTo(old)},
       {Timer(0, {"look 0"}), Seen(0, ann, {"read 0 " + N(a) + "-" + N(b)}),
        Calls(0, 1, "ANN", {"hook: call began on 0", "name callers [0]"}),
        Named(0, {"Ann Example"},
              {"save 0 at " + N(a) + " with the call to " + N(b) + " in hand",
               "run 0 for [0]"}),
        Lost(0, InHand(old, ann),
             {"tell C1: the call in hand is finished at the next look, by "
              "what its run wrote"}),
        Timer(1000, {}), Timer(2000, {"save 0 at " + N(a), "look 0"}),
        Seen(0, ann, {"read 0 " + N(a) + "-" + N(b)}),
        Calls(0, 1, "ANN", {"hook: call began on 0", "name callers [0]"}),
        Named(0, {"Ann Example"},
              {"save 0 at " + N(a) + " with the call to " + N(b) + " in hand",
               "run 0 for [0]"}),
        Lost(0, InHand(old, ann), {"save 0 at " + N(b), "say C1: no answer"})}},
      {"SIGTERM with no run in hand ends at once",
       {HandledUpTo(old)},
       {Stop({"say stopped by SIGTERM: no run in hand", "end"}), Timer(0, {})}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fixed start instead of the real clock makes the timer steps give the same result on every
    // run.
    const WatchTime zero{};
    WatchPlan plan;
    for (size_t i = 0; i < row.states.size(); ++i) {
      // Nodes are numbered from 0 in the order added, which SetLog and the steps rely on, while
      // the words count from 1: node 1 speaks as C2.
      plan.Add("C" + std::to_string(i + 1), row.states[i], zero);
      // Every node gets the same DOS path, even the one whose log is /bbs/LOG2, so that row also
      // shows that an equal path alone does not make two nodes share a run.
      plan.SetLog(i, "LOG");
    }
    for (const Step& step : row.steps) {
      std::vector<std::string> shown;
      for (const WatchAction& action : step.feed(plan, zero)) {
        shown.push_back(Show(action));
      }
      // Compares the whole list, so an extra, missing or reordered action fails. The row goes on
      // after a failure, so later mismatches may only follow from the first.
      EXPECT_EQ(shown, step.actions) << step.event;
    }
  }
}

}  // namespace
}  // namespace tolvane
