#include "notifier/call_watch.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>

#include "common/config.h"
#include "common/line_reader.h"
#include "common/setup.h"
#include "common/step_runner.h"
#include "common/text_file.h"
#include "common/tribbs_sys.h"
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

namespace tolvane {
namespace {

using SteadyClock = std::chrono::steady_clock;
using TimePoint = SteadyClock::time_point;
using bbs::ErrorTag;
using bbs::Next;

// The console of the watcher's own steps: their message is shown only when
// it is new, by the watcher itself.
class QuietConsole : public dos::Console {
 public:
  void SetColour(int, int) override {}
  void Print(std::string_view) override {}
  void NewLine() override {}
  void Clear() override {}
};

// Bytes `from` to `to` of an open file.
class RangeSource : public bbs::ByteSource {
 public:
  RangeSource(const dos::SharedFile& file, int64_t from, int64_t to)
      : file_(file), at_(from), to_(to) {}
  size_t Read(char* buffer, size_t size) override {
    if (at_ >= to_) return 0;
    size = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(size), to_ - at_));
    size_t got = file_.ReadAt(at_, buffer, size);
    at_ += static_cast<int64_t>(got);
    return got;
  }

 private:
  const dos::SharedFile& file_;
  int64_t at_;
  int64_t to_;
};

std::string ParentOf(const std::string& host_path) {
  size_t slash = host_path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : host_path.substr(0, slash);
}

std::string LastComponent(std::string_view dos_path) {
  size_t cut = dos_path.find_last_of("\\/:");
  return std::string(cut == std::string_view::npos ? dos_path
                                                   : dos_path.substr(cut + 1));
}

struct Node {
  std::string word;        // the configuration as the command line gave it
  dos::CommandTail tail;   // the word as a plain run's command tail
  std::string state_path;  // its state file
  bool have_config = false;
  std::string log_dos;   // CallersLogPath
  std::string log_name;  // its last component, e.g. CALLERS.LOG
  std::string sys_dos;   // TribbsSysPath
  int watch = -1;        // the watch on the log's directory; -1: none yet
  std::string watched_dir;
  std::optional<WatchState> state;
  std::optional<TimePoint> due;  // when to look at the log next
  TimePoint retry{};             // when to try a missing set-up again
  std::string reported;          // the failure shown last, until it mends
  bool log_missing = false;      // the last look found no callers log
  // ... while its directory was there: the log was deleted or renamed away,
  // so a log found there later is a new file, even when the file system
  // has given it the old one's inode.
  bool log_deleted = false;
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
  void Loop();

 private:
  bool NeedsRetry(const Node& node) const {
    return !node.have_config || node.watch < 0;
  }
  void Apply(const dos::DirectoryEvent& event);
  void Check(Node& node);
  void HandleCalls(Node& node, const dos::SharedFile& log,
                   const dos::FileStamp& stamp);
  Node* ChooseByCaller(const std::vector<Node*>& members,
                       const NewCalls& calls);
  void Report(Node& node, const bbs::StepRunner& steps);
  void Say(const Node& node, const std::string& what);
  void Save(Node& node);
  void SaveAll(const std::vector<Node*>& members, const dos::FileStamp& stamp);
  std::optional<WatchState> Load(const Node& node);

  dos::StreamConsole& console_;
  std::ostream& out_;
  dos::FileWatch& watch_;
  std::string state_dir_;
  dos::SystemClock clock_;
  QuietConsole quiet_;
  std::vector<Node> nodes_;
};

void Watcher::Add(const std::string& word) {
  Node node;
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
      out_ << "tolvane: " << word << ": named twice; watched once\n"
           << std::flush;
      return;
    }
  }
  node.state = Load(node);
  node.due = SteadyClock::now();
  nodes_.push_back(std::move(node));
}

std::optional<WatchState> Watcher::Load(const Node& node) {
  std::ifstream in(node.state_path, std::ios::binary);
  if (!in.is_open()) {
    if (errno != ENOENT) {
      out_ << "tolvane: " << node.state_path
           << ": open: " << std::generic_category().message(errno)
           << "; watching from the callers log's end\n"
           << std::flush;
    }
    return std::nullopt;
  }
  std::string text(4096, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<size_t>(in.gcount()));
  std::optional<WatchState> state = ParseWatchState(text);
  if (!state) {
    out_ << "tolvane: " << node.state_path
         << ": not a state file of tolvane --watch; watching from the callers "
            "log's end\n"
         << std::flush;
  }
  return state;
}

void Watcher::Save(Node& node) {
  try {
    dos::ReplaceFile(node.state_path, WatchStateText(*node.state));
  } catch (const dos::Failure& failure) {
    out_ << "tolvane: " << failure.Describe() << "\n" << std::flush;
  }
}

void Watcher::Say(const Node& node, const std::string& what) {
  console_.PrintLine(clock_.Date() + " " + clock_.Time() + " " + node.word +
                     ": " + what);
  console_.Flush();
}

void Watcher::Report(Node& node, const bbs::StepRunner& steps) {
  // Once for each message: the detail may change while the message stands
  // (a log that goes before its directory does).
  if (steps.Message() == node.reported) return;
  node.reported = steps.Message();
  console_.SetColour(dos::kBrightRed, dos::kBlack);
  console_.PrintLine(steps.Message());
  console_.SetColour(dos::kLightGrey, dos::kBlack);
  console_.Flush();
  for (const std::string& line : steps.diagnostics()) out_ << line << "\n";
  out_ << std::flush;
}

void Watcher::Check(Node& node) {
  const TimePoint now = SteadyClock::now();
  std::ostringstream kept;  // the steps' detail lines, shown by Report
  bbs::StepRunner steps("tolvane", TolvaneMessages(), quiet_, kept);
  if (!node.have_config) {
    bbs::Config config;
    if (steps.Run([&] {
          config = bbs::ReadConfigurationFile(
              steps, node.tail.typed, node.tail.shown, bbs::kTolvaneConfigLines,
              bbs::ConfigClose::kIgnoreFailure);
        }) == Next::kFinish) {
      Report(node, steps);
      node.retry = now + kRetry;
      return;
    }
    const bbs::Setup setup(config);
    node.log_dos = setup.callers_log();
    node.log_name = LastComponent(node.log_dos);
    node.sys_dos = setup.tribbs_sys();
    node.have_config = true;
  }

  const std::string dir = ParentOf(dos::HostPath(node.log_dos));
  if (node.watch < 0 || dir != node.watched_dir) {
    try {
      node.watch = watch_.WatchDirectory(dir);
      node.watched_dir = dir;
    } catch (const dos::Failure&) {
      node.watch = -1;  // the log's open below says why
    }
  }
  if (node.watch < 0) node.retry = now + kRetry;

  dos::SharedFile log;
  if (steps.Run([&] {
        steps.SetTag(ErrorTag::kNoCallersLog, node.log_dos);
        log = dos::SharedFile::Open(steps.HostPath(node.log_dos),
                                    dos::OpenMode::kReadExisting);
      }) == Next::kFinish) {
    std::error_code error;
    node.log_missing =
        !std::filesystem::exists(dos::HostPath(node.log_dos), error) && !error;
    std::error_code dir_error;
    node.log_deleted =
        node.log_missing && std::filesystem::is_directory(dir, dir_error);
    Report(node, steps);
    return;
  }
  node.reported.clear();
  const bool was_missing = node.log_missing;
  const bool was_deleted = node.log_deleted;
  node.log_missing = false;
  node.log_deleted = false;
  const dos::FileStamp stamp = log.Stamp();
  const WatchState seen{stamp.device, stamp.inode, stamp.size};
  if (was_missing &&
      (was_deleted || !node.state || node.state->device != stamp.device ||
       node.state->inode != stamp.inode)) {
    // Made since the watcher found no log (by the call that has just ended,
    // after a rotation that deleted or renamed the old one): all of it is new.
    node.state = WatchState{stamp.device, stamp.inode, 0};
    Save(node);
    Say(node, node.log_dos + " is there again: reading it from its start");
    if (stamp.size > 0) HandleCalls(node, log, stamp);
    return;
  }
  if (!node.state) {
    node.state = seen;
    Save(node);
    return;
  }
  if (node.state->device != stamp.device || node.state->inode != stamp.inode ||
      stamp.size < node.state->offset) {
    node.state = seen;
    Save(node);
    Say(node, node.log_dos +
                  " was replaced or cut shorter: starting over "
                  "at its end, byte " +
                  std::to_string(stamp.size));
    return;
  }
  if (stamp.size > node.state->offset) HandleCalls(node, log, stamp);
}

void Watcher::HandleCalls(Node& node, const dos::SharedFile& log,
                          const dos::FileStamp& stamp) {
  // The nodes whose log is this very file take its calls together, in the
  // order of the command line.
  // A node that found this log missing has not seen it since: it takes the
  // calls too, from where this node starts.
  std::vector<Node*> members;
  int64_t from = node.state->offset;
  std::optional<std::string> host_log;
  for (Node& other : nodes_) {
    if (&other == &node || (other.state && !other.log_deleted &&
                            other.state->device == stamp.device &&
                            other.state->inode == stamp.inode)) {
      members.push_back(&other);
      from = std::max(from, other.state->offset);
    } else if (other.log_missing && other.have_config) {
      if (!host_log) host_log = dos::HostPath(node.log_dos);
      if (dos::HostPath(other.log_dos) == *host_log) members.push_back(&other);
    }
  }
  if (stamp.size <= from) {
    node.state->offset = from;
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
    RangeSource bytes(log, start, stamp.size);
    bbs::LineReader reader(bytes, 64 * 1024);
    calls = ReadNewCalls(reader);
  } catch (const dos::Failure& failure) {
    out_ << "tolvane: " << failure.Describe() << "\n" << std::flush;
    return;  // the next change tries again
  }
  if (calls.calls == 0) return;  // the call has not ended yet

  Node* chosen = members.size() == 1 ? &node : ChooseByCaller(members, calls);
  if (calls.calls > 1) {
    out_ << "tolvane: " << (chosen != nullptr ? chosen->word : node.log_dos)
         << ": " << calls.calls - 1 << (calls.calls == 2 ? " call" : " calls")
         << " passed over: TRIBBS.SYS describes only the last\n"
         << std::flush;
  }
  if (chosen != nullptr) {
    std::ostringstream details;
    RunOutcome outcome = RunTolvane(chosen->tail, console_, clock_, details);
    console_.Flush();
    out_ << details.str() << std::flush;
    // The state first: a line on the call means that it is recorded.
    SaveAll(members, stamp);
    switch (outcome.answer) {
      case CallAnswer::kDrop:
        Say(*chosen, outcome.caller_name.empty()
                         ? "drop"
                         : "drop: " + outcome.caller_name);
        break;
      case CallAnswer::kNoDrop:
        Say(*chosen, "no drop");
        break;
      case CallAnswer::kNoAnswer:
        Say(*chosen, "no answer");
        break;
    }
  } else {
    SaveAll(members, stamp);
  }
}

void Watcher::SaveAll(const std::vector<Node*>& members,
                      const dos::FileStamp& stamp) {
  for (Node* member : members) {
    member->state = WatchState{stamp.device, stamp.inode, stamp.size};
    member->log_missing = false;
    member->log_deleted = false;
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
    bbs::StepRunner steps("tolvane", TolvaneMessages(), quiet_, kept);
    std::string name;
    steps.Run([&] {
      steps.SetTag(ErrorTag::kNoTribbsSys, member->sys_dos);
      bbs::TextFile sys(steps.HostPath(member->sys_dos));
      name =
          bbs::ReadTribbsSysLine(sys.reader(), bbs::TribbsSysLine::kCallerName);
      sys.Close();
    });
    for (const std::string& line : steps.diagnostics()) out_ << line << "\n";
    if (EntryNamesCaller(calls.last_entry, name)) named.push_back(member);
  }
  if (named.size() == 1) return named.front();
  out_ << "tolvane: " << members.front()->log_dos << ": the new call names "
       << (named.empty() ? "no caller" : "the callers of several")
       << " of the nodes' TRIBBS.SYS (" << words << "); no run\n"
       << std::flush;
  return nullptr;
}

void Watcher::Apply(const dos::DirectoryEvent& event) {
  const TimePoint now = SteadyClock::now();
  bool forget = false;
  for (Node& node : nodes_) {
    if (event.change == dos::DirectoryChange::kOverflow) {
      node.due = now + kSettle;
      continue;
    }
    if (node.watch != event.watch || node.watch < 0) continue;
    switch (event.change) {
      case dos::DirectoryChange::kDirectoryGone:
        node.watch = -1;
        node.due = now;
        forget = true;
        break;
      case dos::DirectoryChange::kWritten:
        if (base::EqualsUpperCased(event.name, node.log_name)) {
          node.due = now + kQuietWhileOpen;
        }
        break;
      case dos::DirectoryChange::kClosed:
      case dos::DirectoryChange::kNamed:
        if (base::EqualsUpperCased(event.name, node.log_name)) {
          node.due = now + kSettle;
        }
        break;
      case dos::DirectoryChange::kOverflow:
        break;
    }
  }
  if (forget) watch_.Forget(event.watch);
}

void Watcher::Loop() {
  for (;;) {
    if (watch_.StopRequested()) return;
    const TimePoint now = SteadyClock::now();
    for (Node& node : nodes_) {
      const bool due = node.due && *node.due <= now;
      const bool retry = !node.due && NeedsRetry(node) && node.retry <= now;
      if (!due && !retry) continue;
      node.due.reset();
      Check(node);
      if (watch_.StopRequested()) return;
    }
    std::optional<TimePoint> next;
    for (const Node& node : nodes_) {
      std::optional<TimePoint> at = node.due;
      if (!at && NeedsRetry(node)) at = node.retry;
      if (at && (!next || *at < *next)) next = at;
    }
    std::chrono::milliseconds timeout(-1);
    if (next) {
      timeout = std::max(std::chrono::milliseconds(0),
                         std::chrono::ceil<std::chrono::milliseconds>(
                             *next - SteadyClock::now()));
    }
    for (const dos::DirectoryEvent& event : watch_.Wait(timeout)) {
      Apply(event);
    }
  }
}

}  // namespace

int WatchCalls(const std::vector<std::string>& configs,
               dos::StreamConsole& console, std::ostream& diagnostics) {
  if (configs.empty()) {
    diagnostics << "tolvane: --watch needs a configuration file\n"
                << "Usage: tolvane --watch CFG [CFG...]\n"
                << std::flush;
    return 0;
  }
  const std::string state_dir =
      WatchStateDirectory(std::getenv("STATE_DIRECTORY"),
                          std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
  if (state_dir.empty()) {
    diagnostics << "tolvane: no state directory: set STATE_DIRECTORY, "
                   "XDG_STATE_HOME or HOME to an absolute directory\n"
                << std::flush;
    return 0;
  }
  std::error_code error;
  std::filesystem::create_directories(state_dir, error);
  if (error || !std::filesystem::is_directory(state_dir)) {
    diagnostics << "tolvane: " << state_dir
                << ": mkdir: " << (error ? error.message() : "not a directory")
                << "\n"
                << std::flush;
    return 0;
  }
  try {
    dos::FileWatch watch;
    Watcher watcher(console, diagnostics, watch, state_dir);
    for (const std::string& config : configs) watcher.Add(config);
    watcher.Loop();
  } catch (const dos::Failure& failure) {
    diagnostics << "tolvane: " << failure.Describe() << "\n" << std::flush;
  }
  return 0;
}

}  // namespace tolvane
