/*
 * Decides what to do next for a set of watched callers logs and hands the work back as lists of
 * actions, to be carried out in order and answered through the On methods. OnTimer picks an idle
 * node that is due; its look leads through OnLooked, OnCallsRead and OnCallersNamed to the start
 * of a run, and OnRunEnded or OnRunNotStarted frees the nodes again. Nodes on one log go through a
 * run together as its members. A node's phase keeps it from a second look while a step is open,
 * and the count of runs holds back the end after OnStop.
 */
#include "notifier/watch_plan.h"

#include <algorithm>
#include <utility>

namespace tolvane {
namespace {

WatchAction Act(WatchAction::Kind kind, size_t node) {
  WatchAction action;
  action.kind = kind;
  action.node = node;
  return action;
}

}  // namespace

size_t WatchPlan::Add(std::string word, std::optional<WatchState> state,
                      WatchTime now) {
  // Nodes are only appended, so the index returned stays valid and names the node in later calls
  // and actions.
  Node node{.word = std::move(word),
            .state = std::move(state),
            .timer = LookTimer(now)};
  nodes_.push_back(std::move(node));
  return nodes_.size() - 1;
}

void WatchPlan::SetLog(size_t node, std::string log_dos) {
  nodes_[node].log_dos = std::move(log_dos);
}

WatchActions WatchPlan::Start() {
  WatchActions actions;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    nodes_[i].timer.Looked();
    // The empty time is not used: StartLook passes it to OnCountChecked only together with the
    // answer false, and that method reads the time only when there is no answer.
    WatchActions look = StartLook(i, WatchTime{});
    actions.insert(actions.end(), look.begin(), look.end());
  }
  return actions;
}

WatchActions WatchPlan::OnNews(size_t node, LogNews news, WatchTime now) {
  WatchActions actions;
  if (news == LogNews::kLostTrack) {
    // Lost track is taken to concern every log, so each timer is told and the node passed in plays
    // no part.
    for (Node& each : nodes_) each.timer.Tell(news, now);
    return actions;
  }
  // The timer is told whatever the node's phase; OnTimer passes over a busy node until it is idle
  // again.
  nodes_[node].timer.Tell(news, now);
  if (news == LogNews::kWritten) {
    actions.push_back(Act(WatchAction::Kind::kLogWritten, node));
  }
  return actions;
}

WatchActions WatchPlan::OnTimer(WatchTime now) {
  // One look at a time, in the order of the command line: a look may start
  // a run that takes in the nodes after it.
  if (stopping_) return {};
  for (size_t i = 0; i < nodes_.size(); ++i) {
    Node& node = nodes_[i];
    if (node.phase != Phase::kIdle || !node.timer.Due(now)) continue;
    // Marked before the look begins, so that news or a failure that arrives during the look
    // reaches the timer afterwards and isn't wiped out.
    node.timer.Looked();
    return StartLook(i, now);
  }
  return {};
}

std::optional<WatchTime> WatchPlan::NextLook() const {
  if (stopping_) return std::nullopt;
  std::optional<WatchTime> next;
  for (const Node& node : nodes_) {
    // OnTimer would refuse a busy node, so waiting for its time would wake the caller for nothing.
    // Without an idle node that has a time set, there is no next look.
    if (node.phase != Phase::kIdle) continue;
    const std::optional<WatchTime> at = node.timer.Next();
    if (at && (!next || *at < *next)) next = at;
  }
  return next;
}

WatchActions WatchPlan::StartLook(size_t node, WatchTime now) {
  Node& looked = nodes_[node];
  looked.phase = Phase::kLooking;
  WatchActions actions;
  // A call still in hand was left by a run that didn't finish, and is settled before the log is
  // looked at. If the run noted what it was writing, whether that was counted has to be found out
  // first, and the answer comes to OnCountChecked.
  if (looked.state && looked.state->in_hand) {
    if (looked.state->in_hand->writing) {
      WatchAction check = Act(WatchAction::Kind::kCheckCount, node);
      check.write = *looked.state->in_hand->writing;
      actions.push_back(std::move(check));
      return actions;
    }
    // Its run wrote nothing: the call is run again.
    return OnCountChecked(node, false, now);
  }
  actions.push_back(Act(WatchAction::Kind::kLook, node));
  return actions;
}

WatchActions WatchPlan::OnCountChecked(size_t node, std::optional<bool> counted,
                                       WatchTime now) {
  WatchActions actions;
  // No answer: the state keeps its call in hand, so the next look asks the same question again.
  if (!counted) {
    nodes_[node].phase = Phase::kIdle;
    nodes_[node].timer.Failed(now);
    return actions;
  }
  if (!nodes_[node].state || !nodes_[node].state->in_hand) {
    // Finished already, with another node whose state file held it.
    actions.push_back(Act(WatchAction::Kind::kLook, node));
    return actions;
  }
  // A call in hand is one for every node whose state file holds it.
  const WatchState found = *nodes_[node].state;
  // The state found is held as a copy, because the loop below overwrites this node's state while
  // later nodes are still compared with the old one.
  WatchState finished = found;
  if (*counted) {
    finished = found.Handled();
  } else {
    // Only the mark goes and the offset stays. With the state at byte 1000 and a call in hand up
    // to 1200, the look that follows starts from 1000 and meets the call again.
    finished.in_hand.reset();
  }
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].state == found) SaveAs(i, finished, actions);
  }
  // Here `writing` is read without a test: true must come only as the answer to kCheckCount, which
  // StartLook asks for only when it is set.
  if (*counted) {
    Say(node,
        "drop: " + found.in_hand->writing->name +
            " (counted by a run cut short, which may not have sent its drop "
            "screens and report)",
        actions);
  }
  actions.push_back(Act(WatchAction::Kind::kLook, node));
  return actions;
}

WatchActions WatchPlan::OnLooked(size_t node, const LookFound& found,
                                 LookFor purpose, WatchTime now) {
  Node& looked = nodes_[node];
  // Idle until shown otherwise: ReadCalls sets the phase back to looking when there are new bytes
  // to read.
  looked.phase = Phase::kIdle;
  if (!found.host_log.empty()) looked.host_log = found.host_log;
  if (found.unwatched) looked.timer.Failed(now);
  WatchActions actions;
  switch (found.kind) {
    case LookFound::Kind::kNoConfig:
      looked.timer.Failed(now);
      looked.start_from = "not read; tried again every " +
                          std::to_string(kRetry.count() / 1000) + " seconds";
      return actions;
    case LookFound::Kind::kNoLog:
      looked.presence = found.presence;
      looked.start_from = found.presence == LogPresence::kThere
                              ? "does not open"
                              : "from its start, once made";
      return actions;
    case LookFound::Kind::kSeeFailed:
      looked.presence = LogPresence::kThere;
      return actions;
    case LookFound::Kind::kSeen:
      break;
  }
  // LookAtLog judges the sight against the presence from before this look, so that is saved before
  // the field is overwritten.
  const LogPresence before = looked.presence;
  looked.presence = LogPresence::kThere;
  const LogLook look = LookAtLog(looked.state, before, found.sight);
  if (purpose == LookFor::kStartNote) {
    // A start note only tells where reading begins. The earlier presence is put back and another
    // look made due at once, so that the look that does the work judges the log by the same
    // presence.
    looked.presence = before;
    StartNote(node, look, found.sight, actions);
    looked.timer.LookNow(now);
  } else {
    LookedAt(node, look, found.sight, actions);
  }
  return actions;
}

void WatchPlan::StartNote(size_t node, LogLook look, const LogSight& sight,
                          WatchActions& actions) {
  Node& looked = nodes_[node];
  switch (look) {
    case LogLook::kFirstSight:
      // Calls that end from now on are new.
      SaveAs(node, StateOf(sight, sight.size), actions);
      looked.start_from = "from its end, byte " + std::to_string(sight.size);
      break;
    // Nothing is saved or said of the change here; the look that follows handles it in LookedAt.
    case LogLook::kReplaced:
      looked.start_from = "from its end, byte " + std::to_string(sight.size);
      break;
    case LogLook::kUnchanged:
    case LogLook::kGrown:
      looked.start_from = "from byte " + std::to_string(looked.state->offset);
      break;
    case LogLook::kBackAgain:
    case LogLook::kRewritten:
      looked.start_from = "from its start";
      break;
  }
}

void WatchPlan::LookedAt(size_t node, LogLook look, const LogSight& sight,
                         WatchActions& actions) {
  const std::string& log_dos = nodes_[node].log_dos;
  switch (look) {
    case LogLook::kFirstSight:
      SaveAs(node, StateOf(sight, sight.size), actions);
      break;
    case LogLook::kUnchanged:
      break;
    case LogLook::kGrown:
      ReadCalls(node, sight, actions);
      break;
    case LogLook::kReplaced:
      SaveAs(node, StateOf(sight, sight.size), actions);
      Say(node,
          log_dos +
              " was replaced or cut shorter: starting over at its end, byte " +
              std::to_string(sight.size),
          actions);
      break;
    case LogLook::kBackAgain:
      // Made since the watcher found no log (by the call that has just
      // ended, after a rotation that deleted or renamed the old one): all of
      // it is new.
      SaveAs(node, StateOf(sight, 0), actions);
      Say(node, log_dos + " is there again: reading it from its start",
          actions);
      // ReadCalls needs a state to start from, and the SaveAs above has just set it to byte 0. An
      // empty log has nothing to read.
      if (sight.size > 0) ReadCalls(node, sight, actions);
      break;
    case LogLook::kRewritten:
      // Cut to nothing and written again (copytruncate, > CALLERS.LOG): all
      // of it is new, for every node that reads this log.
      for (size_t i = 0; i < nodes_.size(); ++i) {
        // Other nodes may still hold offsets from before the cut. Left alone, one at byte 5000
        // would be the furthest in ReadCalls, a new log of 300 bytes would seem to hold nothing
        // new, and its calls would be skipped.
        const std::optional<WatchState>& state = nodes_[i].state;
        if (state && state->device == sight.device &&
            state->inode == sight.inode) {
          SaveAs(i, StateOf(sight, 0), actions);
        }
      }
      Say(node,
          log_dos + " was cut and written again: reading it from its start",
          actions);
      if (sight.size > 0) ReadCalls(node, sight, actions);
      break;
  }
}

std::vector<size_t> WatchPlan::MembersOf(size_t node,
                                         const LogSight& sight) const {
  // The nodes whose log is this very file take its calls together, in the
  // order of the command line. A node that found this log missing has not
  // seen it since: it takes the calls too, from where this node starts.
  std::vector<size_t> members;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Node& other = nodes_[i];
    // Matched by device and inode, so nodes that reach the log by different paths are joined.
    const bool same_file = other.state &&
                           other.presence != LogPresence::kLogMissing &&
                           other.state->device == sight.device &&
                           other.state->inode == sight.inode;
    // A node that didn't find the log has no current identity to compare, so it is matched by host
    // path.
    const bool missed_it = other.presence != LogPresence::kThere &&
                           !other.log_dos.empty() &&
                           other.host_log == nodes_[node].host_log;
    if (i == node || same_file || missed_it) members.push_back(i);
  }
  return members;
}

void WatchPlan::ReadCalls(size_t node, const LogSight& sight,
                          WatchActions& actions) {
  Run run{.chosen = node, .members = MembersOf(node, sight), .sight = sight};
  // Members may stand at different offsets, and reading starts from the furthest so that no call
  // is taken twice. With offsets 1000 and 1400 and a log of 1600 bytes, bytes 1400 to 1600 are
  // read. The node itself must have a state by now.
  const WatchState* furthest = &*nodes_[node].state;
  for (size_t member : run.members) {
    const std::optional<WatchState>& state = nodes_[member].state;
    const bool same =
        state && state->device == sight.device && state->inode == sight.inode;
    if (same && state->offset > furthest->offset) furthest = &*state;
  }
  // Another node has already taken all there is: in a log of 1400 bytes, a node at 1000 moves up
  // to the other's 1400 without a read.
  if (sight.size <= furthest->offset) {
    SaveAs(node, WatchState(*furthest), actions);
    return;
  }
  WatchAction read = Act(WatchAction::Kind::kReadCalls, node);
  read.from = furthest->offset;
  read.to = sight.size;
  read.state = *furthest;
  actions.push_back(std::move(read));
  run.from = *furthest;
  nodes_[node].phase = Phase::kLooking;
  nodes_[node].run = std::move(run);
}

WatchActions WatchPlan::OnCallsRead(size_t node, const NewCalls& calls) {
  Node& looked = nodes_[node];
  WatchActions actions;
  // Nothing is saved, so the offset stays and the next look that finds the log grown starts from
  // the same byte.
  if (calls.calls == 0) {  // the call has not ended yet, or the read failed
    looked.phase = Phase::kIdle;
    looked.run.reset();
    return actions;
  }
  looked.run->calls = calls;
  actions.push_back(Act(WatchAction::Kind::kCallBegan, node));
  WatchAction name = Act(WatchAction::Kind::kNameCallers, node);
  // The names must come back in the order of this list, because Choose and OnCallersNamed match
  // the two by position.
  name.members = looked.run->members;
  actions.push_back(std::move(name));
  return actions;
}

std::optional<size_t> WatchPlan::Choose(const Run& run,
                                        const std::vector<std::string>& names,
                                        WatchActions& actions) const {
  if (run.members.size() == 1) return run.members.front();
  std::vector<size_t> named;
  std::string words;
  for (size_t i = 0; i < run.members.size(); ++i) {
    words += (words.empty() ? "" : ", ") + nodes_[run.members[i]].word;
    if (EntryNamesCaller(run.calls.last_entry, names[i])) {
      named.push_back(run.members[i]);
    }
  }
  // Exactly one match will do. When two nodes' TRIBBS.SYS both fit the entry, or none does,
  // nothing shows whose call it was, and no node is chosen.
  if (named.size() == 1) return named.front();
  WatchAction tell = Act(WatchAction::Kind::kTell, run.chosen);
  tell.text = nodes_[run.members.front()].log_dos + ": the new call names " +
              (named.empty() ? "no caller" : "the callers of several") +
              " of the nodes' TRIBBS.SYS (" + words + "); no run";
  actions.push_back(std::move(tell));
  return std::nullopt;
}

void WatchPlan::TellPassed(const Run& run, std::optional<size_t> chosen,
                           WatchActions& actions) const {
  const NewCalls& calls = run.calls;
  if (calls.calls <= 1) return;
  std::string whom;
  for (const PassedCall& passed : calls.passed) {
    whom += (whom.empty() ? ": \"" : "; \"") + passed.first_line + "\" " +
            (passed.carrier_lost ? "(lost carrier)" : "(no carrier loss)");
  }
  // The last call isn't passed over. With 6 calls and 3 of them listed, 6 - 1 - 3 = 2, told as ";
  // and 2 more".
  const int64_t untold =
      calls.calls - 1 - static_cast<int64_t>(calls.passed.size());
  if (untold > 0) whom += "; and " + std::to_string(untold) + " more";
  WatchAction tell = Act(WatchAction::Kind::kTell, run.chosen);
  tell.text = (chosen ? nodes_[*chosen].word : nodes_[run.chosen].log_dos) +
              ": " + std::to_string(calls.calls - 1) +
              (calls.calls == 2 ? " call" : " calls") +
              " passed over: TRIBBS.SYS describes only the last" + whom;
  actions.push_back(std::move(tell));
}

WatchActions WatchPlan::OnCallersNamed(size_t node,
                                       const std::vector<std::string>& names) {
  // Taken out of this node first, because the run may belong to another member. It is stored with
  // the chosen node below, so the answers about its start and end must carry that node's index.
  Run run = std::move(*nodes_[node].run);
  nodes_[node].run.reset();
  nodes_[node].phase = Phase::kIdle;
  WatchActions actions;
  const std::optional<size_t> chosen = Choose(run, names, actions);
  TellPassed(run, chosen, actions);
  if (!chosen) {
    for (size_t member : run.members) {
      // Without a run the members still move past these calls, or the next look would meet them
      // again. Marking the log as there keeps a node that had missed it from taking it for a new
      // one.
      nodes_[member].presence = LogPresence::kThere;
      SaveAs(member, StateOf(run.sight, run.sight.size), actions);
    }
    return actions;
  }
  // The state files say first that the call is in hand: a watcher killed
  // from here on finds it on its restart.
  WatchState in_hand = run.from;
  // The offset stays where reading began and the end goes into the mark: for bytes 1400 to 1600,
  // the state is 1400 with 1600 in hand. Removing the mark is thus enough to have the call read
  // again.
  in_hand.in_hand = CallInHand{
      run.sight.size, StateOf(run.sight, run.sight.size).marks.value()};
  for (size_t member : run.members) {
    SaveAs(member, in_hand, actions);
    nodes_[member].phase = Phase::kRunning;
  }
  const auto at = std::find(run.members.begin(), run.members.end(), *chosen);
  // The chosen node is one of the members, so the search succeeds, and its position there is also
  // that of its name.
  run.caller_name = names[static_cast<size_t>(at - run.members.begin())];
  run.chosen = *chosen;
  WatchAction start = Act(WatchAction::Kind::kStartRun, *chosen);
  start.members = run.members;
  start.state = in_hand;
  actions.push_back(std::move(start));
  nodes_[*chosen].run = std::move(run);
  ++runs_;
  return actions;
}

// The states still hold the call in hand, with nothing noted as being written. The next look
// therefore goes through OnCountChecked with false, which clears the mark so that the call is read
// again.
WatchActions WatchPlan::OnRunNotStarted(size_t node, WatchTime now) {
  const Run run = std::move(*nodes_[node].run);
  nodes_[node].run.reset();
  --runs_;
  for (size_t member : run.members) {
    nodes_[member].phase = Phase::kIdle;
    nodes_[member].timer.Failed(now);  // tried again soon
  }
  WatchActions actions;
  MaybeEnd(actions);
  return actions;
}

WatchActions WatchPlan::OnRunEnded(
    size_t node, const std::optional<RunOutcome>& outcome,
    const std::vector<std::optional<WatchState>>& found, WatchTime now) {
  const Run run = std::move(*nodes_[node].run);
  nodes_[node].run.reset();
  --runs_;
  for (size_t member : run.members) nodes_[member].phase = Phase::kIdle;
  WatchActions actions;
  // A run that ended without an answer (killed, or stopped with the
  // watcher) leaves in its state files how far it came: the call in hand is
  // finished by them at the node's next look, or on the next start. A call
  // whose run is lost a second time is taken as handled.
  const int64_t offset = run.sight.size;
  // The end of the sight identifies the call: a run lost at 1600 sets lost_run to 1600, and a
  // second loss at 1600 goes to EndRun without an outcome. While stopping, a lost run is left for
  // the next start.
  if (outcome || (!stopping_ && nodes_[run.chosen].lost_run == offset)) {
    EndRun(run, outcome, actions);
  } else {
    for (size_t i = 0; i < run.members.size(); ++i) {
      Node& member = nodes_[run.members[i]];
      // The states in `found` are matched to the members by position and replace those in memory,
      // as the run may have changed the files. A member without an entry is left with no state.
      member.state = i < found.size() ? found[i] : std::nullopt;
      member.lost_run = offset;
      member.timer.Failed(now);
    }
    WatchAction tell = Act(WatchAction::Kind::kTell, run.chosen);
    tell.text = nodes_[run.chosen].word + ": the call in hand is finished " +
                (stopping_ ? "at the next start" : "at the next look") +
                ", by what its run wrote";
    actions.push_back(std::move(tell));
  }
  MaybeEnd(actions);
  return actions;
}

void WatchPlan::EndRun(const Run& run, const std::optional<RunOutcome>& outcome,
                       WatchActions& actions) {
  // The state first: a line on the call means that it is recorded.
  for (size_t member : run.members) {
    // Every member moves to the end of the sight, not only the node the run was for.
    nodes_[member].presence = LogPresence::kThere;
    SaveAs(member, StateOf(run.sight, run.sight.size), actions);
  }
  const RunOutcome told = outcome.value_or(RunOutcome{});
  switch (told.answer) {
    case CallAnswer::kDrop:
      Say(run.chosen,
          told.caller_name.empty() ? "drop" : "drop: " + told.caller_name,
          actions);
      break;
    case CallAnswer::kNoDrop:
      Say(run.chosen,
          run.caller_name.empty() ? "no drop" : "no drop: " + run.caller_name,
          actions);
      break;
    case CallAnswer::kNoAnswer:
      Say(run.chosen, "no answer", actions);
      break;
  }
}

WatchActions WatchPlan::OnStop(const std::string& signal_name) {
  WatchActions actions;
  if (stopping_) return actions;
  stopping_ = true;
  stop_signal_ = signal_name;
  // Noted now because runs_ falls as the runs end, while the last message tells how many were
  // waited for. A second stop changes nothing.
  in_hand_at_stop_ = runs_;
  if (runs_ > 0) actions.push_back(Act(WatchAction::Kind::kStopRuns, 0));
  MaybeEnd(actions);
  return actions;
}

void WatchPlan::MaybeEnd(WatchActions& actions) {
  // Called at the stop and after each run that ends or fails to start; the call that finds no run
  // left writes the message and then ends. Node 0 only fills the field, as neither action concerns
  // one node.
  if (!stopping_ || runs_ > 0) return;
  const size_t runs = in_hand_at_stop_;
  WatchAction say = Act(WatchAction::Kind::kSay, 0);
  say.text =
      "stopped by " + stop_signal_ + ": " +
      (runs == 0   ? "no run in hand"
       : runs == 1 ? "1 run in hand, waited for it"
                   : std::to_string(runs) + " runs in hand, waited for them");
  actions.push_back(std::move(say));
  actions.push_back(Act(WatchAction::Kind::kEnd, 0));
}

void WatchPlan::SaveAs(size_t node, const WatchState& state,
                       WatchActions& actions) {
  // Changes the state in memory and asks for the same state to be saved, so the two stay in step;
  // a change made without it would be lost at a restart.
  nodes_[node].state = state;
  WatchAction save = Act(WatchAction::Kind::kSave, node);
  save.state = state;
  actions.push_back(std::move(save));
}

void WatchPlan::Say(size_t node, const std::string& what,
                    WatchActions& actions) const {
  WatchAction say = Act(WatchAction::Kind::kSay, node);
  say.text = nodes_[node].word + ": " + what;
  actions.push_back(std::move(say));
}

}  // namespace tolvane
