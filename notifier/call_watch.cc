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
#include "common/settings.h"
#include "common/setup.h"
#include "common/text_file.h"
#include "common/tribbs_sys.h"
#include "notifier/address_source.h"
#include "notifier/call_address.h"
#include "notifier/call_run.h"
#include "notifier/caller_address.h"
#include "notifier/log_look.h"
#include "notifier/look_timer.h"
#include "notifier/new_calls.h"
#include "notifier/run.h"
#include "notifier/watch_plan.h"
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
constexpr size_t kStateFileLimit = 16384;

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
    at = to.front() == '/' ? to : ParentOf(at).append("/").append(to);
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

// A folder that the watcher watches for a node, and its watch (-1: none).
struct FolderWatch {
  int id = -1;
  std::string dir;
};

// What the loop keeps of a node beside the plan: its files and its watches.
struct Node {
  std::string word;        // the configuration as the command line gave it
  dos::CommandTail tail;   // the word as a plain run's command tail
  std::string state_path;  // its state file
  bool have_config = false;
  std::string log_dos;   // the callers log, as the configuration names it
  std::string log_name;  // its last component, e.g. CALLERS.LOG
  std::string sys_dos;   // TRIBBS.SYS, as the configuration names it
  FolderWatch folder;    // the log's folder
  // A log that is a symbolic link is written in its target's folder: the
  // target, and the watch on that folder.
  std::string target;
  std::string target_name;
  FolderWatch target_folder;
  std::string reported;  // the failure shown last, until it mends
  // With ADDRESS FROM: the caller's address, followed through each call
  // (for a socket table, TRIBBS.SYS's folder is watched as well), the time
  // the watcher saw the call begin, and the address given to its run.
  std::optional<CallAddress> address;
  FolderWatch sys_folder;
  std::string sys_name;
  LocalTime call_seen;
  std::optional<std::string> call_address;
  dos::SharedFile log;  // open from a look to the end of its handling
};

// A call's run, by the node whose run it is.
struct RunInHand {
  size_t chosen = 0;
  std::vector<size_t> members;
  std::unique_ptr<CallRun> run;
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
  // Carries `actions` out, with the answers they bring, until none is left.
  void Carry(const WatchActions& actions, LookFor purpose);
  WatchActions CarryOne(const WatchAction& action, LookFor purpose);
  LookFound Look(size_t index);
  bool ReadSetup(Node& node);
  // Watches `dir` in `folder` unless it is watched already; false when it
  // cannot be watched.
  bool Watch(FolderWatch& folder, const std::string& dir);
  NewCalls ReadCalls(Node& node, int64_t from, int64_t to);
  std::vector<std::string> NameCallers(const std::vector<size_t>& members);
  std::optional<bool> WasCounted(const CallWrite& write);
  WatchActions StartRun(const WatchAction& action);
  void Apply(const dos::DirectoryEvent& event, WatchTime now);
  // Takes what the runs have sent; ends those that are done.
  void CollectRuns();
  void Report(Node& node, const shell::StepRunner& steps);
  // The caller that `node`'s TRIBBS.SYS names; empty when it cannot be read
  // (its detail lines go to `kept`).
  std::string CallerName(const Node& node, std::ostream& kept);
  // " ip=ADDR" (or " ip=-") for the line on a call of a node with ADDRESS
  // FROM; empty for every other line.
  std::string AddressOfLine(Node& node, const std::string& text) const;
  // The log's DOS path and, in brackets, its host path.
  std::string LogNames(const Node& node) const;
  void Tell(std::string_view text);
  void TellAll(const std::vector<std::string>& lines);
  void Save(const Node& node, const WatchState& state);
  std::optional<WatchState> Load(const Node& node);

  dos::StreamConsole& console_;
  std::ostream& out_;
  dos::FileWatch& watch_;
  std::string state_dir_;
  dos::SystemClock clock_;
  QuietConsole quiet_;
  WatchPlan plan_;
  std::vector<Node> nodes_;  // by the plan's numbers
  std::vector<RunInHand> runs_;
  bool ended_ = false;
};

std::string Watcher::AddressOfLine(Node& node, const std::string& text) const {
  if (!node.address) return "";
  const std::string head = node.word + ": ";
  bool on_call = false;
  for (const char* what : {"drop", "no drop", "no answer"}) {
    const std::string line = head + what;
    on_call = on_call || text == line || text.rfind(line + ":", 0) == 0 ||
              text.rfind(line + " ", 0) == 0;
  }
  if (!on_call) return "";
  std::string ip = " ip=" + node.call_address.value_or("-");
  node.call_address.reset();
  return ip;
}

void Watcher::Tell(std::string_view text) {
  out_ << shell::StandardErrorLine(kProgram, text) << '\n' << std::flush;
}

void Watcher::TellAll(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) out_ << line << '\n';
  out_ << std::flush;
}

void Watcher::Add(const std::string& word) {
  Node node;
  node.word = word;
  const char* argv[] = {"tolvane", word.c_str()};
  node.tail = dos::ReadCommandTail(2, argv);
  std::error_code error;
  const std::filesystem::path config =
      std::filesystem::absolute(dos::HostPath(node.tail.typed), error);
  if (error) {
    Tell(word + ": its state file is named after its absolute path, which " +
         "cannot be had: " + error.message() + "; not watched");
    return;
  }
  node.state_path =
      state_dir_ + "/" + WatchStateFileName(config.lexically_normal().string());
  for (const Node& other : nodes_) {
    if (other.state_path == node.state_path) {
      Tell(word + ": named twice; watched once");
      return;
    }
  }
  plan_.Add(word, Load(node), WatchClock::now());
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

void Watcher::Save(const Node& node, const WatchState& state) {
  try {
    dos::ReplaceFile(node.state_path, WatchStateText(state));
  } catch (const dos::Failure& failure) {
    Tell(failure.Describe());
  }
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

void Watcher::Carry(const WatchActions& actions, LookFor purpose) {
  for (const WatchAction& action : actions) {
    Carry(CarryOne(action, purpose), purpose);
    if (action.kind == WatchAction::Kind::kLook) {
      nodes_[action.node].log = dos::SharedFile();  // its handling is done
    }
  }
}

WatchActions Watcher::CarryOne(const WatchAction& action, LookFor purpose) {
  using Kind = WatchAction::Kind;
  Node& node = nodes_[action.node];
  const WatchTime now = WatchClock::now();
  switch (action.kind) {
    case Kind::kLook:
      return plan_.OnLooked(action.node, Look(action.node), purpose, now);
    case Kind::kReadCalls:
      return plan_.OnCallsRead(action.node,
                               ReadCalls(node, action.from, action.to));
    case Kind::kNameCallers:
      return plan_.OnCallersNamed(action.node, NameCallers(action.members));
    case Kind::kCheckCount:
      return plan_.OnCountChecked(action.node, WasCounted(action.write), now);
    case Kind::kStartRun:
      return StartRun(action);
    case Kind::kSave:
      Save(node, action.state);
      break;
    case Kind::kStopRuns:
      for (const RunInHand& run : runs_) run.run->Stop();
      break;
    case Kind::kSay:
      console_.PrintLine(clock_.Date() + " " + clock_.Time() + " " +
                         action.text + AddressOfLine(node, action.text));
      console_.Flush();
      break;
    case Kind::kTell:
      Tell(action.text);
      break;
    case Kind::kLogWritten:
      if (node.address) node.address->Note();
      break;
    case Kind::kCallBegan:
      node.call_seen = LocalTimeOf(std::time(nullptr));
      break;
    case Kind::kEnd:
      ended_ = true;
      break;
  }
  return {};
}

bool Watcher::ReadSetup(Node& node) {
  std::ostringstream kept;  // the step's detail lines, shown by Report
  shell::StepRunner steps(kProgram, TolvaneMessages(), quiet_, kept);
  bbs::Config config;
  if (steps.Run([&] {
        config = shell::ReadConfigurationFile(
            steps, node.tail.typed, node.tail.shown, bbs::kTolvaneConfigLines,
            shell::ConfigClose::kIgnoreFailure,
            bbs::SettingsLinesToRead(bbs::kTolvaneConfigLines));
      }) == Next::kFinish) {
    Report(node, steps);
    return false;
  }
  const bbs::Setup setup(config);
  node.log_dos = setup.callers_log();
  node.log_name = LastComponent(node.log_dos);
  node.sys_dos = setup.tribbs_sys();
  node.sys_name = LastComponent(node.sys_dos);
  // A source that does not read is told by each run, on the call's lines.
  const bbs::Settings settings = bbs::SettingsOf(config);
  if (const bbs::Setting* from =
          settings.Find(bbs::SettingName::kAddressFrom)) {
    if (std::optional<AddressSource> source = ParseAddressSource(from->value)) {
      node.address.emplace(*source);
    }
  }
  node.have_config = true;
  return true;
}

bool Watcher::Watch(FolderWatch& folder, const std::string& dir) {
  if (folder.id >= 0 && dir == folder.dir) return true;
  try {
    folder.id = watch_.WatchDirectory(dir);
    folder.dir = dir;
    return true;
  } catch (const dos::Failure&) {
    folder.id = -1;  // the log's open says why
    return false;
  }
}

LookFound Watcher::Look(size_t index) {
  Node& node = nodes_[index];
  LookFound found;
  if (!node.have_config) {
    if (!ReadSetup(node)) {
      found.kind = LookFound::Kind::kNoConfig;
      return found;
    }
    plan_.SetLog(index, node.log_dos);
  }
  found.host_log = dos::HostPath(node.log_dos);
  // The link's folder tells when the link is replaced; the target's, when
  // the log is written. A link pointed elsewhere is followed at the look
  // that its replacement brings.
  found.unwatched = !Watch(node.folder, ParentOf(found.host_log));
  // A socket table is read when TRIBBS.SYS is written, as the call begins.
  if (node.address && node.address->source().from == AddressFrom::kPort) {
    Watch(node.sys_folder, ParentOf(dos::HostPath(node.sys_dos)));
  }
  node.target = LinkTarget(found.host_log);
  if (node.target.empty()) {
    node.target_folder.id = -1;
  } else {
    node.target_name = node.target.substr(node.target.rfind('/') + 1);
    found.unwatched =
        !Watch(node.target_folder, ParentOf(node.target)) || found.unwatched;
  }

  std::ostringstream kept;  // the step's detail lines, shown by Report
  shell::StepRunner steps(kProgram, TolvaneMessages(), quiet_, kept);
  std::optional<dos::FailureDetail> open_failure;
  if (steps.Run([&] {
        const dos::DosPath path = dos::DosPath::Resolve(node.log_dos);
        steps.SetTag(ErrorTag::kNoCallersLog, node.log_dos);
        try {
          node.log = dos::SharedFile::Open(path, dos::OpenMode::kReadExisting);
        } catch (const dos::Failure& failure) {
          open_failure = failure.detail();
          throw;
        }
      }) == Next::kFinish) {
    found.kind = LookFound::Kind::kNoLog;
    if (open_failure && open_failure->error == ENOENT) {
      found.presence = open_failure->missing_directory.empty()
                           ? LogPresence::kLogMissing
                           : LogPresence::kFolderMissing;
    }
    Report(node, steps);
    return found;
  }
  node.reported.clear();
  try {
    found.sight = SeeLog(node.log, plan_.state(index));
  } catch (const dos::Failure& failure) {
    Tell(failure.Describe());
    found.kind = LookFound::Kind::kSeeFailed;  // the next change tries again
  }
  return found;
}

NewCalls Watcher::ReadCalls(Node& node, int64_t from, int64_t to) {
  try {
    // Read from the start of the line that `from` stands in when it stands
    // between the CR and the LF of a line end.
    char before = 0;
    int64_t start = from;
    if (from > 0 && node.log.ReadAt(from - 1, &before, 1) == 1 &&
        before == '\r') {
      --start;
    }
    return ReadNewCalls(node.log, start, to);
  } catch (const dos::Failure& failure) {
    Tell(failure.Describe());
    return NewCalls{};  // the next change tries again
  }
}

std::vector<std::string> Watcher::NameCallers(
    const std::vector<size_t>& members) {
  std::vector<std::string> names;
  for (size_t member : members) {
    std::ostringstream kept;
    names.push_back(CallerName(nodes_[member], kept));
    // A node's own caller is read for its line alone: the run says why
    // TRIBBS.SYS does not open.
    if (members.size() > 1) out_ << kept.str() << std::flush;
  }
  return names;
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

std::optional<bool> Watcher::WasCounted(const CallWrite& write) {
  if (write.drop_file.empty()) return true;  // its drop screens were begun
  try {
    const bbs::DropFile file =
        bbs::DropFile::Open(write.drop_file, bbs::DropAccess::kReadIfExists);
    if (write.record > file.RecordCount()) return false;
    const bbs::DropRecord record = file.Read(write.record);
    return base::EqualsUpperCased(base::TrimView(record.UserName()),
                                  base::TrimView(write.name)) &&
           (record.DropCount() != write.count_before ||
            write.count_before == INT16_MAX);
  } catch (const dos::Failure& failure) {
    Tell(failure.Describe() + "; the call in hand is finished later");
    return std::nullopt;
  }
}

WatchActions Watcher::StartRun(const WatchAction& action) {
  CallStates states{{}, action.state};
  for (size_t member : action.members) {
    states.paths.push_back(nodes_[member].state_path);
  }
  // The caller's address as the call was followed, for the run's machine
  // log and the call's line.
  Node& node = nodes_[action.node];
  std::optional<AddressSample> address;
  if (node.address) {
    struct stat sys;
    const std::string sys_host = dos::HostPath(node.sys_dos);
    const std::time_t began =
        stat(sys_host.c_str(), &sys) == 0 ? sys.st_mtime : 0;
    address = node.address->Take(began, node.call_seen);
    node.call_address = address->address;
  }
  // The run goes on in a process of its own: another node's call is
  // handled meanwhile.
  console_.Flush();
  try {
    runs_.push_back(RunInHand{action.node, action.members,
                              CallRun::Start(node.tail, states, address)});
  } catch (const dos::Failure& failure) {
    Tell(failure.Describe());
    return plan_.OnRunNotStarted(action.node, WatchClock::now());
  }
  return {};
}

void Watcher::CollectRuns() {
  for (size_t i = 0; i < runs_.size();) {
    if (!runs_[i].run->Collect()) {
      ++i;
      continue;
    }
    const RunInHand done = std::move(runs_[i]);
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
    const CallRun& run = *done.run;
    run.Replay(console_);
    console_.Flush();
    out_ << run.details() << std::flush;
    std::optional<RunOutcome> outcome;
    std::vector<std::optional<WatchState>> found;
    if (run.answered()) {
      outcome = run.outcome();
    } else {
      for (size_t member : done.members) found.push_back(Load(nodes_[member]));
    }
    Carry(plan_.OnRunEnded(done.chosen, outcome, found, WatchClock::now()),
          LookFor::kCalls);
  }
}

void Watcher::Apply(const dos::DirectoryEvent& event, WatchTime now) {
  const std::optional<LogNews> news = NewsOf(event.change);
  if (!news) return;
  if (*news == LogNews::kLostTrack) {
    Carry(plan_.OnNews(0, *news, now), LookFor::kCalls);
    return;
  }
  for (Node& node : nodes_) {
    if (node.address && node.sys_folder.id >= 0 &&
        event.watch == node.sys_folder.id &&
        base::EqualsUpperCased(event.name, node.sys_name)) {
      node.address->Note();
    }
  }
  bool forget = false;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    Node& node = nodes_[i];
    const bool link_folder =
        node.folder.id >= 0 && event.watch == node.folder.id;
    const bool target_folder =
        node.target_folder.id >= 0 && event.watch == node.target_folder.id;
    if (!link_folder && !target_folder) continue;
    if (*news == LogNews::kFolderGone) {
      if (link_folder) node.folder.id = -1;
      if (target_folder) node.target_folder.id = -1;
      forget = true;
    } else if (!(link_folder &&
                 base::EqualsUpperCased(event.name, node.log_name)) &&
               !(target_folder && event.name == node.target_name)) {
      continue;
    }
    Carry(plan_.OnNews(i, *news, now), LookFor::kCalls);
  }
  if (forget) watch_.Forget(event.watch);
}

std::string Watcher::LogNames(const Node& node) const {
  return node.log_dos + " (" + dos::HostPath(node.log_dos) +
         (node.target.empty() ? "" : ", a link to " + node.target) + ")";
}

bool Watcher::Start() {
  Carry(plan_.Start(), LookFor::kStartNote);
  std::string line;
  bool any_config = false;
  for (size_t i = 0; i < nodes_.size(); ++i) {
    const Node& node = nodes_[i];
    const std::string note = node.have_config
                                 ? LogNames(node) + " " + plan_.start_from(i)
                                 : plan_.start_from(i);
    line += (line.empty() ? "" : "; ") + node.word + ": " + note;
    any_config = any_config || node.have_config;
  }
  if (any_config) {
    console_.PrintLine(clock_.Date() + " " + clock_.Time() +
                       " watching: " + line);
    console_.Flush();
  }
  return any_config;
}

const char* SignalName(int signal_number) {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGHUP:
      return "SIGHUP";
    default:
      return "SIGTERM";
  }
}

void Watcher::Loop() {
  // After a stop signal no look is taken; the runs in hand are asked to
  // stop, and those that have begun to write are waited for.
  while (!ended_) {
    if (watch_.StopRequested()) {
      Carry(plan_.OnStop(SignalName(watch_.StopSignal())), LookFor::kCalls);
      if (ended_) return;
    }
    for (WatchActions due = plan_.OnTimer(WatchClock::now()); !due.empty();
         due = plan_.OnTimer(WatchClock::now())) {
      Carry(due, LookFor::kCalls);
    }
    std::chrono::milliseconds timeout(-1);
    if (const std::optional<WatchTime> next = plan_.NextLook()) {
      timeout = std::max(std::chrono::milliseconds(0),
                         std::chrono::ceil<std::chrono::milliseconds>(
                             *next - WatchClock::now()));
    }
    std::vector<int> fds;
    for (const RunInHand& run : runs_) fds.push_back(run.run->fd());
    for (const dos::DirectoryEvent& event : watch_.Wait(timeout, fds)) {
      Apply(event, WatchClock::now());
    }
    CollectRuns();
  }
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
