#include "notifier/call_watch.h"

#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "common/config.h"
#include "common/drop_file.h"
#include "common/line_reader.h"
#include "common/setup.h"
#include "common/text_file.h"
#include "common/tribbs_sys.h"
#include "notifier/call_run.h"
#include "notifier/log_look.h"
#include "notifier/look_timer.h"
#include "notifier/new_calls.h"
#include "notifier/run.h"
#include "notifier/watch_state.h"
#include "platform/base/text.h"
#include "platform/clock.h"
#include "platform/command_tail.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/file_watch.h"
#include "platform/replace_file.h"
#include "platform/shared_file.h"
#include "shell/step_runner.h"

namespace tolvane {
namespace {

using shell::ErrorTag;
using shell::Next;

constexpr std::string_view kProgram = "tolvane";
// A state file is a few lines; more than this is no state file.
constexpr size_t kStateFileLimit = 4096;

// The console of the watcher's own steps: their message is shown only when
// it is new, by the watcher itself.
class QuietConsole : public dos::Console {
 public:
  void SetColour(int, int) override {}
  void Print(std::string_view) override {}
  void NewLine() override {}
  void Clear() override {}
};

std::string ParentOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

// Where the symbolic link `host_path` leads in the end, through links to
// links; empty when it is no link.
std::string LinkTarget(const std::string& host_path) {
  std::string at = host_path;
  bool linked = false;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    char buffer[PATH_MAX];
    const ssize_t got = readlink(at.c_str(), buffer, sizeof buffer);
    if (got <= 0 || static_cast<size_t>(got) >= sizeof buffer) break;
    const std::string to(buffer, static_cast<size_t>(got));
    at = to.front() == '/' ? to : ParentOf(at) + "/" + to;
    linked = true;
  }
  return linked ? at : "";
}

std::string LastComponent(std::string_view dos_path) {
  size_t cut = dos_path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? dos_path
                                                   : dos_path.substr(cut + 1));
}

// `size` bytes of `file` at `offset`.
std::string BytesAt(const dos::SharedFile& file, int64_t offset, int64_t size) {
  std::string bytes(static_cast<size_t>(size), '\0');
  bytes.resize(file.ReadAt(offset, bytes.data(), bytes.size()));
  return bytes;
}

// The log as a look sees it, with the bytes that mark its content.
LogSight SeeLog(const dos::SharedFile& log,
                const std::optional<WatchState>& state) {
  const dos::FileStamp stamp = log.Stamp();
  LogSight sight{stamp.device, stamp.inode, stamp.size};
  const int64_t mark = static_cast<int64_t>(kMarkBytes);
  sight.head = BytesAt(log, 0, std::min(stamp.size, mark));
  sight.at_end = BytesAt(log, std::max<int64_t>(0, stamp.size - mark),
                         std::min(stamp.size, mark));
  if (state && state->offset <= stamp.size) {
    const int64_t before = std::min(state->offset, mark);
    sight.at_offset = BytesAt(log, state->offset - before, before);
  }
  return sight;
}

std::optional<LogNews> NewsOf(dos::DirectoryChange change) {
  switch (change) {
    case dos::DirectoryChange::kWritten:
      return LogNews::kWritten;
    case dos::DirectoryChange::kClosed:
      return LogNews::kClosed;
    case dos::DirectoryChange::kNamed:
      return LogNews::kNamed;
    case dos::DirectoryChange::kDirectoryGone:
      return LogNews::kFolderGone;
    case dos::DirectoryChange::kOverflow:
      return LogNews::kLostTrack;
  }
  return std::nullopt;
}

// What a look at a node's log is for: the note of where the watcher starts
// reading (nothing is handled yet), or the handling of what it finds.
enum class LookFor { kStartNote, kCalls };

struct Node;

// A call that is being run, for the nodes that read its log.
struct PendingCall {
  std::unique_ptr<CallRun> run;
  Node* chosen = nullptr;      // the node whose run it is
  std::vector<Node*> members;  // every node that reads the log
  LogSight sight;              // the log as the look saw it
  std::string caller_name;     // as the chosen node's TRIBBS.SYS names it
};

struct Node {
  explicit Node(WatchTime now) : timer(now) {}

  std::string word;        // the configuration as the command line gave it
  dos::CommandTail tail;   // the word as a plain run's command tail
  std::string state_path;  // its state file
  bool have_config = false;
  std::string log_dos;   // CallersLogPath
  std::string log_name;  // its last component, e.g. CALLERS.LOG
  std::string sys_dos;   // TribbsSysPath
  int watch = -1;        // the watch on the log's folder; -1: none yet
  std::string watched_dir;
  // A log that is a symbolic link is written in its target's folder: the
  // target, and the watch on that folder (-1: none).
  std::string target;
  std::string target_name;
  int target_watch = -1;
  std::string target_dir;
  std::optional<WatchState> state;
  LogPresence presence = LogPresence::kThere;
  LookTimer timer;
  std::string reported;    // the failure shown last, until it mends
  std::string start_note;  // where the first look found the watch begins
  // The call being run on this node's log, if one is: until it ends, the
  // node's next look waits.
  std::shared_ptr<PendingCall> call;
  // The offset of the call in hand whose run was lost (it ended without an
  // answer) once already; -1: none.
  int64_t lost_run = -1;
};

class Watcher {
 public:
  Watcher(dos::StreamConsole& console, std::ostream& diagnostics,
          dos::FileWatch& watch, std::string state_dir)
      : console_(console),
        out_(diagnostics),
        watch_(watch),
        state_dir_(std::move(state_dir)) {}

  void Add(const std::string& word);
  // The first look at every node, and the line that says where each starts
  // reading. Whether any configuration could be read.
  bool Start();
  void Loop();

 private:
  void Apply(const dos::DirectoryEvent& event, WatchTime now);
  void Check(Node& node, WatchTime now, LookFor purpose);
  void HandleCalls(Node& node, dos::SharedFile& log, const LogSight& sight);
  Node* ChooseByCaller(const std::vector<Node*>& members,
                       const NewCalls& calls);
  // The caller that `node`'s TRIBBS.SYS names; empty when it cannot be read
  // (its detail lines go to `kept`).
  std::string CallerName(const Node& node, std::ostream& kept);
  // Starts the run of the call for `members`, `chosen`'s, after the state
  // files record it in hand. False when no run could start.
  bool StartRun(Node& chosen, const std::vector<Node*>& members,
                const LogSight& sight, const WatchState& from);
  // Finishes `node`'s call in hand, found in its state file, by what the
  // files show. False when they cannot tell yet (tried again later).
  bool FinishCallInHand(Node& node, WatchTime now);
  void Report(Node& node, const shell::StepRunner& steps);
  void Say(const Node& node, const std::string& what);
  // The log's DOS path and, in brackets, its host path.
  std::string LogNames(const Node& node) const;
  void Tell(std::string_view text);
  void TellAll(const std::vector<std::string>& lines);
  void Save(Node& node);
  void SaveAll(const std::vector<Node*>& members, const LogSight& sight);
  // Takes what the calls' runs have sent; ends those that are done.
  void CollectRuns();
  void EndCall(PendingCall& call);
  bool LostRunTakenAsHandled(PendingCall& call);
  void SayStop(size_t in_hand);
  std::optional<WatchState> Load(const Node& node);

  dos::StreamConsole& console_;
  std::ostream& out_;
  dos::FileWatch& watch_;
  std::string state_dir_;
  dos::SystemClock clock_;
  QuietConsole quiet_;
  std::vector<Node> nodes_;
  std::vector<std::shared_ptr<PendingCall>> calls_;  // the runs going on
};

void Watcher::Tell(std::string_view text) {
  out_ << shell::StandardErrorLine(kProgram, text) << '\n' << std::flush;
}

void Watcher::TellAll(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out_ << line << '\n';
  out_ << std::flush;
}

void Watcher::Add(const std::string& word) {
  Node node(WatchClock::now());
  node.word = word;
  const char* argv[] = {"tolvane", word.c_str()};
  node.tail = dos::ReadCommandTail(2, argv);
  std::error_code error;
  std::filesystem::path config =
      std::filesystem::absolute(dos::HostPath(node.tail.typed), error)
          .lexically_normal();
  node.state_path = state_dir_ + "/" + WatchStateFileName(config.string());
  for (const Node& other : nodes_) {
    if (other.state_path == node.state_path) {
      Tell(word + ": named twice; watched once");
      return;
    }
  }
  node.state = Load(node);
  nodes_.push_back(std::move(node));
}

std::optional<WatchState> Watcher::Load(const Node& node) {
  std::string text;
  try {
    dos::SharedFile file =
        dos::SharedFile::Open(node.state_path, dos::OpenMode::kReadIfExists);
    if (!file.is_open()) return std::nullopt;
    text.resize(kStateFileLimit + 1);
    size_t got = 0;
    while (got < text.size()) {
      const size_t more = file.Read(text.data() + got, text.size() - got);
      if (more == 0) break;
      got += more;
    }
    text.resize(got);
  } catch (const dos::Failure& failure) {
    Tell(failure.Describe() + "; watching from the callers log's end");
    return std::nullopt;
  }
  std::optional<WatchState> state = ParseWatchState(text);
  if (!state) {
    Tell(node.state_path +
         ": not a state file of tolvane --watch; watching from the callers "
         "log's end");
  }
  return state;
}

void Watcher::Save(Node& node) {
  try {
    dos::ReplaceFile(node.state_path, WatchStateText(*node.state));
  } catch (const dos::Failure& failure) {
    Tell(failure.Describe());
  }
}

void Watcher::Say(const Node& node, const std::string& what) {
  console_.PrintLine(clock_.Date() + " " + clock_.Time() + " " + node.word +
                     ": " + what);
  console_.Flush();
}

void Watcher::Report(Node& node, const shell::StepRunner& steps) {
  // Once for each message: the detail may change while the message stands
  // (a log that goes before its directory does).
  if (steps.Message() == node.reported) return;
  node.reported = steps.Message();
  console_.SetColour(dos::kBrightRed, dos::kBlack);
  console_.PrintLine(steps.Message());
  console_.SetColour(dos::kLightGrey, dos::kBlack);
  console_.Flush();
  TellAll(steps.diagnostics());
}

void Watcher::Check(Node& node, WatchTime now, LookFor purpose) {
  std::ostringstream kept;  // the steps' detail lines, shown by Report
  shell::StepRunner steps(kProgram, TolvaneMessages(), quiet_, kept);
  if (!node.have_config) {
    bbs::Config config;
    if (steps.Run([&] {
          config = shell::ReadConfigurationFile(
              steps, node.tail.typed, node.tail.shown, bbs::kTolvaneConfigLines,
              shell::ConfigClose::kIgnoreFailure);
        }) == Next::kFinish) {
      Report(node, steps);
      node.timer.Failed(now);
      node.start_note = node.word + ": not read; tried again every " +
                        std::to_string(kRetry.count() / 1000) + " seconds";
      return;
    }
    const bbs::Setup setup(config);
    node.log_dos = setup.callers_log();
    node.log_name = LastComponent(node.log_dos);
    node.sys_dos = setup.tribbs_sys();
    node.have_config = true;
  }
  if (node.state && node.state->in_hand && !FinishCallInHand(node, now)) {
    return;
  }

  const std::string host_log = dos::HostPath(node.log_dos);
  const std::string dir = ParentOf(host_log);
  if (node.watch < 0 || dir != node.watched_dir) {
    try {
      node.watch = watch_.WatchDirectory(dir);
      node.watched_dir = dir;
    } catch (const dos::Failure&) {
      node.watch = -1;  // the log's open below says why
    }
  }
  if (node.watch < 0) node.timer.Failed(now);
  // The link's folder tells when the link is replaced; the target's, when
  // the log is written. A link pointed elsewhere is followed at the look
  // that its replacement brings.
  node.target = LinkTarget(host_log);
  if (node.target.empty()) {
    node.target_watch = -1;
  } else {
    node.target_name = node.target.substr(node.target.rfind('/') + 1);
    const std::string target_dir = ParentOf(node.target);
    if (node.target_watch < 0 || target_dir != node.target_dir) {
      try {
        node.target_watch = watch_.WatchDirectory(target_dir);
        node.target_dir = target_dir;
      } catch (const dos::Failure&) {
        node.target_watch = -1;  // the log's open below says why
        node.timer.Failed(now);
      }
    }
  }

  dos::SharedFile log;
  std::optional<dos::FailureDetail> open_failure;
  if (steps.Run([&] {
        const dos::DosPath path = dos::DosPath::Resolve(node.log_dos);
        steps.SetTag(ErrorTag::kNoCallersLog, node.log_dos);
        try {
          log = dos::SharedFile::Open(path, dos::OpenMode::kReadExisting);
        } catch (const dos::Failure& failure) {
          open_failure = failure.detail();
          throw;
        }
      }) == Next::kFinish) {
    if (open_failure && open_failure->error == ENOENT) {
      node.presence = open_failure->missing_directory.empty()
                          ? LogPresence::kLogMissing
                          : LogPresence::kFolderMissing;
    } else {
      node.presence = LogPresence::kThere;
    }
    node.start_note =
        node.word + ": " + LogNames(node) +
        (node.presence == LogPresence::kThere ? " does not open"
                                              : " from its start, once made");
    Report(node, steps);
    return;
  }
  node.reported.clear();
  const LogPresence before = node.presence;
  node.presence = LogPresence::kThere;
  LogSight sight;
  try {
    sight = SeeLog(log, node.state);
  } catch (const dos::Failure& failure) {
    Tell(failure.Describe());
    return;  // the next change tries again
  }
  const LogLook look = LookAtLog(node.state, before, sight);
  if (purpose == LookFor::kStartNote) {
    node.presence = before;
    std::string from;
    switch (look) {
      case LogLook::kFirstSight:
        // Calls that end from now on are new.
        node.state = StateOf(sight, sight.size);
        Save(node);
        from = "from its end, byte " + std::to_string(sight.size);
        break;
      case LogLook::kReplaced:
        from = "from its end, byte " + std::to_string(sight.size);
        break;
      case LogLook::kUnchanged:
      case LogLook::kGrown:
        from = "from byte " + std::to_string(node.state->offset);
        break;
      case LogLook::kBackAgain:
      case LogLook::kRewritten:
        from = "from its start";
        break;
    }
    node.start_note = node.word + ": " + LogNames(node) + " " + from;
    node.timer.LookNow(now);
    return;
  }
  switch (look) {
    case LogLook::kFirstSight:
      node.state = StateOf(sight, sight.size);
      Save(node);
      break;
    case LogLook::kUnchanged:
      break;
    case LogLook::kGrown:
      HandleCalls(node, log, sight);
      break;
    case LogLook::kReplaced:
      node.state = StateOf(sight, sight.size);
      Save(node);
      Say(node, node.log_dos +
                    " was replaced or cut shorter: starting over "
                    "at its end, byte " +
                    std::to_string(sight.size));
      break;
    case LogLook::kBackAgain:
      // Made since the watcher found no log (by the call that has just
      // ended, after a rotation that deleted or renamed the old one): all of
      // it is new.
      node.state = StateOf(sight, 0);
      Save(node);
      Say(node, node.log_dos + " is there again: reading it from its start");
      if (sight.size > 0) HandleCalls(node, log, sight);
      break;
    case LogLook::kRewritten:
      // Cut to nothing and written again (copytruncate, > CALLERS.LOG): all
      // of it is new, for every node that reads this log.
      for (Node& other : nodes_) {
        if (other.state && other.state->device == sight.device &&
            other.state->inode == sight.inode) {
          other.state = StateOf(sight, 0);
          Save(other);
        }
      }
      Say(node, node.log_dos +
                    " was cut and written again: reading it from its start");
      if (sight.size > 0) HandleCalls(node, log, sight);
      break;
  }
}

void Watcher::HandleCalls(Node& node, dos::SharedFile& log,
                          const LogSight& sight) {
  // The nodes whose log is this very file take its calls together, in the
  // order of the command line.
  // A node that found this log missing has not seen it since: it takes the
  // calls too, from where this node starts.
  std::vector<Node*> members;
  const WatchState* furthest = &*node.state;
  std::optional<std::string> host_log;
  for (Node& other : nodes_) {
    if (&other == &node ||
        (other.state && other.presence != LogPresence::kLogMissing &&
         other.state->device == sight.device &&
         other.state->inode == sight.inode)) {
      members.push_back(&other);
      if (other.state->offset > furthest->offset) furthest = &*other.state;
    } else if (other.presence != LogPresence::kThere && other.have_config) {
      if (!host_log) host_log = dos::HostPath(node.log_dos);
      if (dos::HostPath(other.log_dos) == *host_log) members.push_back(&other);
    }
  }
  const int64_t from = furthest->offset;
  if (sight.size <= from) {
    node.state = *furthest;
    Save(node);
    return;
  }

  NewCalls calls;
  try {
    // Read from the start of the line that `from` stands in when it stands
    // between the CR and the LF of a line end.
    char before = 0;
    int64_t start = from;
    if (from > 0 && log.ReadAt(from - 1, &before, 1) == 1 && before == '\r') {
      --start;
    }
    calls = ReadNewCalls(log, start, sight.size);
  } catch (const dos::Failure& failure) {
    Tell(failure.Describe());
    return;  // the next change tries again
  }
  if (calls.calls == 0) return;  // the call has not ended yet

  Node* chosen = members.size() == 1 ? &node : ChooseByCaller(members, calls);
  if (calls.calls > 1) {
    std::string whom;
    for (const PassedCall& passed : calls.passed) {
      whom += (whom.empty() ? ": \"" : "; \"") + passed.first_line + "\" " +
              (passed.carrier_lost ? "(lost carrier)" : "(no carrier loss)");
    }
    const int64_t untold =
        calls.calls - 1 - static_cast<int64_t>(calls.passed.size());
    if (untold > 0) whom += "; and " + std::to_string(untold) + " more";
    Tell((chosen != nullptr ? chosen->word : node.log_dos) + ": " +
         std::to_string(calls.calls - 1) +
         (calls.calls == 2 ? " call" : " calls") +
         " passed over: TRIBBS.SYS describes only the last" + whom);
  }
  if (chosen == nullptr) {
    SaveAll(members, sight);
    return;
  }
  if (!StartRun(*chosen, members, sight, *furthest)) {
    node.timer.Failed(WatchClock::now());  // tried again soon
  }
}

bool Watcher::StartRun(Node& chosen, const std::vector<Node*>& members,
                       const LogSight& sight, const WatchState& from) {
  // The state files say first that the call is in hand: a watcher killed
  // from here on finds it on its restart.
  CallStates states;
  states.in_hand = from;
  states.in_hand.in_hand =
      CallInHand{sight.size, StateOf(sight, sight.size).marks.value()};
  for (Node* member : members) {
    member->state = states.in_hand;
    Save(*member);
    states.paths.push_back(member->state_path);
  }
  auto call = std::make_shared<PendingCall>();
  std::ostringstream quiet;
  call->caller_name = CallerName(chosen, quiet);
  // The run goes on in a process of its own: another node's call is
  // handled meanwhile.
  console_.Flush();
  try {
    call->run = CallRun::Start(chosen.tail, states);
  } catch (const dos::Failure& failure) {
    Tell(failure.Describe());
    return false;
  }
  call->chosen = &chosen;
  call->members = members;
  call->sight = sight;
  for (Node* member : members) member->call = call;
  calls_.push_back(std::move(call));
  return true;
}

bool Watcher::FinishCallInHand(Node& node, WatchTime now) {
  const WatchState found = *node.state;
  const std::optional<CallWrite>& writing = found.in_hand->writing;
  bool counted = false;
  if (writing && writing->drop_file.empty()) {
    counted = true;  // no drop data file: its drop screens were begun
  } else if (writing) {
    try {
      const bbs::DropFile file = bbs::DropFile::Open(
          writing->drop_file, bbs::DropAccess::kReadIfExists);
      if (writing->record <= file.RecordCount()) {
        const bbs::DropRecord record = file.Read(writing->record);
        counted = base::EqualsUpperCased(base::TrimView(record.UserName()),
                                         base::TrimView(writing->name)) &&
                  (record.DropCount() != writing->count_before ||
                   writing->count_before == INT16_MAX);
      }
    } catch (const dos::Failure& failure) {
      Tell(failure.Describe() + "; the call in hand is finished later");
      node.timer.Failed(now);
      return false;
    }
  }
  // A call in hand is one for every node whose state file holds it.
  WatchState finished = found;
  if (counted) {
    finished = found.Handled();
  } else {
    finished.in_hand.reset();  // its run wrote nothing: it is run again
  }
  for (Node& other : nodes_) {
    if (other.state != found) continue;
    other.state = finished;
    Save(other);
  }
  if (counted) {
    Say(node, "drop: " + writing->name +
                  " (counted by a run that ended before it was done)");
  }
  return true;
}

void Watcher::EndCall(PendingCall& call) {
  const CallRun& run = *call.run;
  run.Replay(console_);
  console_.Flush();
  out_ << run.details() << std::flush;
  for (Node* member : call.members) member->call.reset();
  if (!run.answered() && !LostRunTakenAsHandled(call)) return;
  // The state first: a line on the call means that it is recorded.
  SaveAll(call.members, call.sight);
  const RunOutcome& outcome = run.outcome();
  switch (outcome.answer) {
    case CallAnswer::kDrop:
      Say(*call.chosen, outcome.caller_name.empty()
                            ? "drop"
                            : "drop: " + outcome.caller_name);
      break;
    case CallAnswer::kNoDrop:
      Say(*call.chosen, call.caller_name.empty()
                            ? "no drop"
                            : "no drop: " + call.caller_name);
      break;
    case CallAnswer::kNoAnswer:
      Say(*call.chosen, "no answer");
      break;
  }
}

bool Watcher::LostRunTakenAsHandled(PendingCall& call) {
  // The run ended without an answer (killed, or stopped with the watcher):
  // its state files show how far it came, and the call in hand is finished
  // by them at the node's next look, or on the next start. A call whose run
  // is lost a second time is taken as handled.
  const int64_t offset = call.sight.size;
  if (!watch_.StopRequested() && call.chosen->lost_run == offset) return true;
  for (Node* member : call.members) {
    member->state = Load(*member);
    member->lost_run = offset;
    member->timer.Failed(WatchClock::now());
  }
  return false;
}

void Watcher::CollectRuns() {
  for (size_t i = 0; i < calls_.size();) {
    if (calls_[i]->run->Collect()) {
      std::shared_ptr<PendingCall> done = calls_[i];
      calls_.erase(calls_.begin() + static_cast<std::ptrdiff_t>(i));
      EndCall(*done);
    } else {
      ++i;
    }
  }
}

void Watcher::SaveAll(const std::vector<Node*>& members,
                      const LogSight& sight) {
  for (Node* member : members) {
    member->state = StateOf(sight, sight.size);
    member->presence = LogPresence::kThere;
    Save(*member);
  }
}

Node* Watcher::ChooseByCaller(const std::vector<Node*>& members,
                              const NewCalls& calls) {
  std::vector<Node*> named;
  std::string words;
  for (Node* member : members) {
    words += (words.empty() ? "" : ", ") + member->word;
    std::ostringstream kept;
    const std::string name = CallerName(*member, kept);
    out_ << kept.str() << std::flush;
    if (EntryNamesCaller(calls.last_entry, name)) named.push_back(member);
  }
  if (named.size() == 1) return named.front();
  Tell(members.front()->log_dos + ": the new call names " +
       (named.empty() ? "no caller" : "the callers of several") +
       " of the nodes' TRIBBS.SYS (" + words + "); no run");
  return nullptr;
}

std::string Watcher::CallerName(const Node& node, std::ostream& kept) {
  shell::StepRunner steps(kProgram, TolvaneMessages(), quiet_, kept);
  std::string name;
  steps.Run([&] {
    const dos::DosPath path = dos::DosPath::Resolve(node.sys_dos);
    steps.SetTag(ErrorTag::kNoTribbsSys, node.sys_dos);
    bbs::TextFile sys(path);
    name =
        bbs::ReadTribbsSysLine(sys.reader(), bbs::TribbsSysLine::kCallerName);
    sys.Close();
  });
  for (const std::string& line : steps.diagnostics()) kept << line << '\n';
  return name;
}

void Watcher::Apply(const dos::DirectoryEvent& event, WatchTime now) {
  const std::optional<LogNews> news = NewsOf(event.change);
  if (!news) return;
  bool forget = false;
  for (Node& node : nodes_) {
    if (*news == LogNews::kLostTrack) {
      node.timer.Tell(*news, now);
      continue;
    }
    const bool link_folder = node.watch >= 0 && event.watch == node.watch;
    const bool target_folder =
        node.target_watch >= 0 && event.watch == node.target_watch;
    if (!link_folder && !target_folder) continue;
    if (*news == LogNews::kFolderGone) {
      if (link_folder) node.watch = -1;
      if (target_folder) node.target_watch = -1;
      node.timer.Tell(*news, now);
      forget = true;
    } else if ((link_folder &&
                base::EqualsUpperCased(event.name, node.log_name)) ||
               (target_folder && event.name == node.target_name)) {
      node.timer.Tell(*news, now);
    }
  }
  if (forget) watch_.Forget(event.watch);
}

std::string Watcher::LogNames(const Node& node) const {
  return node.log_dos + " (" + dos::HostPath(node.log_dos) +
         (node.target.empty() ? "" : ", a link to " + node.target) + ")";
}

bool Watcher::Start() {
  const WatchTime now = WatchClock::now();
  std::string line;
  bool any_config = false;
  for (Node& node : nodes_) {
    node.timer.Looked();
    Check(node, now, LookFor::kStartNote);
    line += (line.empty() ? "" : "; ") + node.start_note;
    any_config = any_config || node.have_config;
  }
  if (any_config) {
    console_.PrintLine(clock_.Date() + " " + clock_.Time() +
                       " watching: " + line);
    console_.Flush();
  }
  return any_config;
}

void Watcher::Loop() {
  // After a stop signal no look is taken; the runs in hand are asked to
  // stop, and those that have begun to write are waited for.
  std::optional<size_t> in_hand_at_stop;
  for (;;) {
    const bool stopping = watch_.StopRequested();
    if (stopping && !in_hand_at_stop) {
      in_hand_at_stop = calls_.size();
      for (const std::shared_ptr<PendingCall>& call : calls_) call->run->Stop();
    }
    if (stopping && calls_.empty()) {
      SayStop(*in_hand_at_stop);
      return;
    }
    const WatchTime now = WatchClock::now();
    std::optional<WatchTime> next;
    for (Node& node : nodes_) {
      if (stopping || node.call) continue;
      if (node.timer.Due(now)) {
        node.timer.Looked();
        Check(node, now, LookFor::kCalls);
        if (node.call) continue;
      }
      std::optional<WatchTime> at = node.timer.Next();
      if (at && (!next || *at < *next)) next = at;
    }
    std::chrono::milliseconds timeout(-1);
    if (next) {
      timeout = std::max(std::chrono::milliseconds(0),
                         std::chrono::ceil<std::chrono::milliseconds>(
                             *next - WatchClock::now()));
    }
    std::vector<int> runs;
    for (const std::shared_ptr<PendingCall>& call : calls_) {
      runs.push_back(call->run->fd());
    }
    for (const dos::DirectoryEvent& event : watch_.Wait(timeout, runs)) {
      Apply(event, WatchClock::now());
    }
    CollectRuns();
  }
}

void Watcher::SayStop(size_t in_hand) {
  const int signal_number = watch_.StopSignal();
  const char* name = signal_number == SIGINT   ? "SIGINT"
                     : signal_number == SIGHUP ? "SIGHUP"
                                               : "SIGTERM";
  std::string runs = in_hand == 0   ? "no run in hand"
                     : in_hand == 1 ? "1 run in hand, waited for it"
                                    : std::to_string(in_hand) +
                                          " runs in hand, waited for them";
  console_.PrintLine(clock_.Date() + " " + clock_.Time() + " stopped by " +
                     name + ": " + runs);
  console_.Flush();
}

// Makes the state directory and its parents, as mkdir -p does.
void MakeStateDirectory(const std::string& dir) {
  for (size_t at = dir.find('/', 1);; at = dir.find('/', at + 1)) {
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
      dos::ThrowErrno("mkdir", part);
    }
    if (at == std::string::npos) break;
  }
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) dos::ThrowErrno("stat", dir);
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    dos::ThrowErrno("mkdir", dir);
  }
}

}  // namespace

int WatchCalls(const std::vector<std::string>& configs,
               dos::StreamConsole& console, std::ostream& diagnostics) {
  auto tell = [&](std::string_view text) {
    diagnostics << shell::StandardErrorLine(kProgram, text) << '\n'
                << std::flush;
  };
  if (configs.empty()) {
    tell("--watch needs a configuration file");
    diagnostics << "Usage: tolvane --watch CFG [CFG...]\n" << std::flush;
    return 1;
  }
  const std::string state_dir =
      WatchStateDirectory(std::getenv("STATE_DIRECTORY"),
                          std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  if (state_dir.empty()) {
    tell(
        "no state directory: set STATE_DIRECTORY, XDG_STATE_HOME or HOME to "
        "an absolute directory");
    return 1;
  }
  try {
    MakeStateDirectory(state_dir);
    dos::FileWatch watch;
    Watcher watcher(console, diagnostics, watch, state_dir);
    for (const std::string& config : configs) watcher.Add(config);
    if (!watcher.Start()) {
      tell("no configuration file could be read; nothing to watch");
      return 1;
    }
    watcher.Loop();
  } catch (const dos::Failure& failure) {
    tell(failure.Describe());
    return 1;
  }
  return 0;
}

}  // namespace tolvane
