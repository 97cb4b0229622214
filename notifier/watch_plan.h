// The call watcher's decisions (tolvane --watch), apart from its I/O, as
// ninja keeps its Plan apart from the runner of its subprocesses: a state
// machine for each node, fed events and answering with actions. The loop
// (notifier/call_watch.cc) turns inotify, the clock and the child runs into
// events, and carries the actions out: it opens and reads the files, starts
// the runs, writes the state files and the lines. The plan itself touches
// no file, no process and no clock, so a table test drives it through
// whole sequences (notifier/watch_plan_test.cc).
//
// One node is one configuration. A node is idle (its look waits for its
// timer, notifier/look_timer.h), looking (a look, a read of new calls, a
// look-up of the callers or a check of a call in hand asked of the loop) or
// running (a call's run in hand, for it and every node that reads the same
// log). A node with a call in hand in its state file (notifier/watch_state.h)
// has it finished by what the files show before its next look.
//
// Hooks: every write of a node's log gives the action kLogWritten, and the
// first read that finds a node's new call gives kCallBegan, so that what is
// to be noted at those moments (the caller's network address) is noted by
// the loop there, without a decision of the plan changing.
#ifndef NOTIFIER_WATCH_PLAN_H_
#define NOTIFIER_WATCH_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "notifier/log_look.h"
#include "notifier/look_timer.h"
#include "notifier/new_calls.h"
#include "notifier/run.h"
#include "notifier/watch_state.h"

namespace tolvane {

// What a look that the plan asked for found.
struct LookFound {
  enum class Kind {
    kNoConfig,   // the configuration could not be read
    kNoLog,      // the log did not open (`presence` says whether it is
                 // missing)
    kSeen,       // it opened and was seen (`sight`)
    kSeeFailed,  // it opened but could not be read (told by the loop)
  };
  Kind kind = Kind::kSeen;
  LogPresence presence = LogPresence::kThere;
  LogSight sight;
  bool unwatched = false;  // a folder of the log could not be watched
  std::string host_log;    // the log's host path, when the setup is known
};

struct WatchAction {
  enum class Kind {
    kLook,         // open and see `node`'s log (reading its configuration
                   // first when needed): answer OnLooked
    kReadCalls,    // read `node`'s log from `from` to `to`: OnCallsRead
    kNameCallers,  // read the caller of each of `members`' TRIBBS.SYS:
                   // OnCallersNamed
    kCheckCount,   // tell whether `write`'s drop was counted: OnCountChecked
    kSave,         // write `state` into `node`'s state file
    kStartRun,     // start `node`'s run for the call of `members`, whose
                   // state files hold `state` (the call in hand)
    kStopRuns,     // ask every run in hand to stop
    kSay,          // print `text` on the console, after the date and time
    kTell,         // write `text` on standard error
    kLogWritten,   // hook: `node`'s log was written
    kCallBegan,    // hook: a new call was found in `node`'s log
    kEnd,          // the watcher ends
  };
  Kind kind = Kind::kLook;
  size_t node = 0;
  std::vector<size_t> members = {};
  int64_t from = 0;
  int64_t to = 0;
  WatchState state = {};
  CallWrite write = {};
  std::string text = {};
};
using WatchActions = std::vector<WatchAction>;

// What a node's look is for: the start note (nothing handled yet), or the
// calls.
enum class LookFor { kStartNote, kCalls };

class WatchPlan {
 public:
  // A node for the configuration `word`, with the state its file held.
  // Gives its number.
  size_t Add(std::string word, std::optional<WatchState> state, WatchTime now);
  // The node's callers log (its DOS path), once its configuration is read.
  void SetLog(size_t node, std::string log_dos);

  // The first look at every node; each answer, given with kStartNote,
  // makes its start note.
  WatchActions Start();
  // The folder of `node`'s log told `news` (LogNews::kLostTrack: for all).
  WatchActions OnNews(size_t node, LogNews news, WatchTime now);
  // The clock reached `now`: the looks that are due.
  WatchActions OnTimer(WatchTime now);
  WatchActions OnLooked(size_t node, const LookFound& found, LookFor purpose,
                        WatchTime now);
  WatchActions OnCallsRead(size_t node, const NewCalls& calls);
  // `names` in the order of the kNameCallers action's members.
  WatchActions OnCallersNamed(size_t node,
                              const std::vector<std::string>& names);
  // Whether the drop was counted; nothing when the files could not tell.
  WatchActions OnCountChecked(size_t node, std::optional<bool> counted,
                              WatchTime now);
  // `node`'s run could not start.
  WatchActions OnRunNotStarted(size_t node, WatchTime now);
  // `node`'s run ended: with `outcome` when it answered; else with the
  // states that its members' files hold now.
  WatchActions OnRunEnded(size_t node, const std::optional<RunOutcome>& outcome,
                          const std::vector<std::optional<WatchState>>& found,
                          WatchTime now);
  // A stop signal (`signal_name`, such as "SIGTERM") arrived.
  WatchActions OnStop(const std::string& signal_name);

  // When the next look is due; nothing while none is.
  std::optional<WatchTime> NextLook() const;
  // The node's start note: where its first look found the watch begins
  // (after "CFG: LOG-NAMES "), or, for a node not read, the whole note.
  const std::string& start_from(size_t node) const {
    return nodes_[node].start_from;
  }
  const std::optional<WatchState>& state(size_t node) const {
    return nodes_[node].state;
  }
  bool running(size_t node) const {
    return nodes_[node].phase == Phase::kRunning;
  }

 private:
  enum class Phase { kIdle, kLooking, kRunning };
  // A call being found (its calls read, its callers named) or run.
  struct Run {
    size_t chosen = 0;  // the node whose run it is (first, the looking one)
    std::vector<size_t> members = {};  // every node that reads the log
    LogSight sight = {};               // the log as the look saw it
    WatchState from = {};              // the state its calls are read from
    NewCalls calls = {};
    std::string caller_name = {};  // as the chosen node's TRIBBS.SYS names it
  };
  struct Node {
    std::string word = {};
    std::string log_dos = {};
    std::string host_log = {};
    std::optional<WatchState> state = std::nullopt;
    LogPresence presence = LogPresence::kThere;
    LookTimer timer;
    Phase phase = Phase::kIdle;
    std::optional<Run> run = std::nullopt;  // the call it finds or runs
    int64_t lost_run = -1;  // the offset of the call whose run was lost once
    std::string start_from = {};
  };

  WatchActions StartLook(size_t node, WatchTime now);
  void SaveAs(size_t node, const WatchState& state, WatchActions& actions);
  void Say(size_t node, const std::string& what, WatchActions& actions) const;
  void StartNote(size_t node, LogLook look, const LogSight& sight,
                 WatchActions& actions);
  void LookedAt(size_t node, LogLook look, const LogSight& sight,
                WatchActions& actions);
  void ReadCalls(size_t node, const LogSight& sight, WatchActions& actions);
  std::vector<size_t> MembersOf(size_t node, const LogSight& sight) const;
  std::optional<size_t> Choose(const Run& run,
                               const std::vector<std::string>& names,
                               WatchActions& actions) const;
  void TellPassed(const Run& run, std::optional<size_t> chosen,
                  WatchActions& actions) const;
  void EndRun(const Run& run, const std::optional<RunOutcome>& outcome,
              WatchActions& actions);
  void MaybeEnd(WatchActions& actions);

  std::vector<Node> nodes_;
  bool stopping_ = false;
  std::string stop_signal_;
  size_t in_hand_at_stop_ = 0;
  size_t runs_ = 0;
};

}  // namespace tolvane

#endif  // NOTIFIER_WATCH_PLAN_H_
