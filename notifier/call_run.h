// One call's run of tolvane in a child process of its own, so that a run
// that waits for a lock (a stuck process on one node's files) never holds up
// the calls of another node.
//
// The child runs RunTolvane as a plain run does, on a console that records
// what it prints; a wait for a lock is told on standard error at once. When
// the child is done it sends the outcome, the run's detail lines and the
// recorded console through a pipe and ends; the parent replays that console
// and writes the detail lines, so that each call's lines stand together.
//
// The child starts as a fresh program would: every signal's disposition the
// default and none blocked, and no descriptor of the watcher's but standard
// input, output and error (the pipe aside). It ends with the watcher
// (PR_SET_PDEATHSIG, SIGTERM) until its first write: from just before it
// writes its first file it holds off the signals that end a run
// (dos::SignalHold) until it has ended, so that a call is never left half
// written by a stop. Just before that first write it records in the call's
// state files what it is about to write (the call in hand with its write
// lines, notifier/watch_state.h), and after its last write it records the
// call as handled, so that a watcher killed meanwhile finds the call's end
// on its restart.
#ifndef NOTIFIER_CALL_RUN_H_
#define NOTIFIER_CALL_RUN_H_

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notifier/run.h"
#include "notifier/watch_state.h"
#include "platform/command_tail.h"
#include "platform/console.h"

namespace tolvane {

// The state files of the nodes whose call it is, and their state with the
// call in hand.
struct CallStates {
  std::vector<std::string> paths;
  WatchState in_hand;
};

class CallRun {
 public:
  // Starts the run of `tail`, with the caller's `address` as the watcher
  // followed the call when the node has one (RunTolvane). Fails
  // (dos::Failure) when no child can be made.
  static std::unique_ptr<CallRun> Start(
      const dos::CommandTail& tail, const CallStates& states,
      const std::optional<AddressSample>& address = {});
  ~CallRun();  // waits for a child that still runs
  CallRun(const CallRun&) = delete;
  CallRun& operator=(const CallRun&) = delete;

  // The pipe to poll while the run goes on.
  int fd() const { return fd_; }
  pid_t pid() const { return pid_; }

  // Asks the run to stop (SIGTERM): one that has not begun to write ends
  // at once, one that has goes on to its end.
  void Stop() const;

  // Takes what the child has sent so far, without waiting; true once the
  // run has ended.
  bool Collect();

  // Once the run has ended: what it found, its console replayed onto
  // `console`, and its detail lines (each "tolvane: ..." with a line end).
  // A child that ended without telling (killed) gives kNoAnswer and a line
  // saying how it ended.
  const RunOutcome& outcome() const { return outcome_; }
  // Whether the child told its outcome: false when it was killed or failed.
  bool answered() const { return answered_; }
  void Replay(dos::Console& console) const;
  const std::string& details() const { return details_; }

 private:
  CallRun(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  void Finish();

  pid_t pid_;
  int fd_;
  bool ended_ = false;
  bool answered_ = false;
  std::string received_;
  RunOutcome outcome_;
  std::string details_;
  std::string tape_;  // the console, recorded
};

}  // namespace tolvane

#endif  // NOTIFIER_CALL_RUN_H_
