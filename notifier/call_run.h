// One call's run of tolvane in a child process of its own, so that a run
// that waits for a lock (a stuck process on one node's files) never holds up
// the calls of another node.
//
// The child runs RunTolvane as a plain run does, on a console that records
// what it prints; a wait for a lock is told on standard error at once. When
// the child is done it sends the outcome, the run's detail lines and the
// recorded console through a pipe and ends; the parent replays that console
// and writes the detail lines, so that each call's lines stand together. The
// child keeps the stop signals blocked, as the watcher does: a stop never
// cuts a call in hand short.
#ifndef NOTIFIER_CALL_RUN_H_
#define NOTIFIER_CALL_RUN_H_

#include <sys/types.h>

#include <memory>
#include <string>

#include "notifier/run.h"
#include "platform/command_tail.h"
#include "platform/console.h"

namespace tolvane {

class CallRun {
 public:
  // Starts the run of `tail`. Fails (dos::Failure) when no child can be made.
  static std::unique_ptr<CallRun> Start(const dos::CommandTail& tail);
  ~CallRun();  // waits for a child that still runs
  CallRun(const CallRun&) = delete;
  CallRun& operator=(const CallRun&) = delete;

  // The pipe to poll while the run goes on.
  int fd() const { return fd_; }

  // Takes what the child has sent so far, without waiting; true once the
  // run has ended.
  bool Collect();

  // Once the run has ended: what it found, its console replayed onto
  // `console`, and its detail lines (each "tolvane: ..." with a line end).
  // A child that ended without telling (killed) gives kNoAnswer and a line
  // saying how it ended.
  const RunOutcome& outcome() const { return outcome_; }
  void Replay(dos::Console& console) const;
  const std::string& details() const { return details_; }

 private:
  CallRun(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
  void Finish();

  pid_t pid_;
  int fd_;
  bool ended_ = false;
  std::string received_;
  RunOutcome outcome_;
  std::string details_;
  std::string tape_;  // the console, recorded
};

}  // namespace tolvane

#endif  // NOTIFIER_CALL_RUN_H_
