#include "notifier/call_run.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/clock.h"
#include "platform/failure.h"
#include "platform/replace_file.h"
#include "platform/retry.h"
#include "platform/signal_hold.h"
#include "shell/step_runner.h"

namespace tolvane {
namespace {

// The recorded console: one letter per call, then its arguments.
constexpr char kColour = 'c';  // foreground and background, a byte each
constexpr char kText = 't';    // the length in 4 bytes, then the text
constexpr char kNewLine = 'n';
constexpr char kClear = 'x';

void PutLength(std::string& out, size_t length) {
  const uint32_t n = static_cast<uint32_t>(length);
  for (int shift = 0; shift < 32; shift += 8) {
    out += static_cast<char>((n >> shift) & 0xff);
  }
}

// Takes a length and that many bytes off the front of `in`.
bool TakeCounted(std::string_view& in, std::string_view& bytes) {
  if (in.size() < 4) return false;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i) {
    n |= static_cast<uint32_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  }
  in.remove_prefix(4);
  if (in.size() < n) return false;
  bytes = in.substr(0, n);
  in.remove_prefix(n);
  return true;
}

class TapeConsole : public dos::Console {
 public:
  void SetColour(int foreground, int background) override {
    tape_ += kColour;
    tape_ += static_cast<char>(foreground);
    tape_ += static_cast<char>(background);
  }
  void Print(std::string_view text) override {
    tape_ += kText;
    PutLength(tape_, text.size());
    tape_.append(text);
  }
  void NewLine() override { tape_ += kNewLine; }
  void Clear() override { tape_ += kClear; }

  const std::string& tape() const { return tape_; }

 private:
  std::string tape_;
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t wrote = dos::RetryInterrupted(
        [&] { return write(fd, bytes.data(), bytes.size()); });
    if (wrote <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(wrote));
  }
}

// The descriptor the child sends its message on, once it is fresh.
constexpr int kChildPipe = 3;

// Makes the child a fresh program: the default disposition of every signal,
// the end of the watcher its end, no descriptor but 0 to 2 and its pipe
// `fd` (moved to kChildPipe), then no signal blocked.
void MakeFresh(int fd, pid_t watcher) {
  struct sigaction fresh = {};
  fresh.sa_handler = SIG_DFL;
  sigemptyset(&fresh.sa_mask);
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
    if (signal_number == SIGKILL || signal_number == SIGSTOP) continue;
    sigaction(signal_number, &fresh, nullptr);  // glibc's own fail: kept
  }
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != watcher) _exit(1);
  if (fd != kChildPipe && dup2(fd, kChildPipe) != kChildPipe) _exit(1);
  if (close_range(kChildPipe + 1, ~0U, 0) != 0) {
    // A kernel before 5.9: each descriptor the limit allows.
    const long limit = std::min(sysconf(_SC_OPEN_MAX), 1L << 20);
    for (int fd_number = kChildPipe + 1; fd_number < limit; ++fd_number) {
      close(fd_number);
    }
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Writes `state` into each of the call's state files; a failure is told and
// the run goes on (the files then show less of the call).
void SaveStates(const CallStates& states, const WatchState& state) {
  for (const std::string& path : states.paths) {
    try {
      dos::ReplaceFile(path, WatchStateText(state));
    } catch (const dos::Failure& failure) {
      std::cerr << shell::StandardErrorLine("tolvane", failure.Describe())
                << '\n'
                << std::flush;
    }
  }
}

// The child: the run, the call recorded as handled, its message, the end.
// From the run's first write on, the signals that end a run are held off
// until the end, which comes by _exit while they are held.
[[noreturn]] void RunChild(const dos::CommandTail& tail,
                           const CallStates& states,
                           const std::optional<AddressSample>& address, int fd,
                           pid_t watcher) {
  MakeFresh(fd, watcher);
  fd = kChildPipe;
  try {
    std::optional<dos::SignalHold> hold;
    const FirstWriteHook before_first_write = [&](const FirstWrite& first) {
      hold.emplace();
      WatchState writing = states.in_hand;
      writing.in_hand->writing = CallWrite{first.drop_file, first.record,
                                           first.count_before, first.name};
      SaveStates(states, writing);
    };
    TapeConsole tape;
    dos::SystemClock clock;
    std::ostringstream details;
    const RunOutcome outcome = RunTolvane(
        tail, tape, clock, details, &std::cerr, before_first_write, address);
    if (!hold) hold.emplace();
    SaveStates(states, states.in_hand.Handled());
    std::string message(1, static_cast<char>(outcome.answer));
    PutLength(message, outcome.caller_name.size());
    message += outcome.caller_name;
    PutLength(message, details.str().size());
    message += details.str();
    message += tape.tape();
    WriteAll(fd, message);
    _exit(0);  // the signals still held
  } catch (...) {
    _exit(1);
  }
}

}  // namespace

std::unique_ptr<CallRun> CallRun::Start(
    const dos::CommandTail& tail, const CallStates& states,
    const std::optional<AddressSample>& address) {
  const pid_t watcher = getpid();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) dos::ThrowErrno("pipe");
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    errno = error;
    dos::ThrowErrno("fork");
  }
  if (pid == 0) {
    RunChild(tail, states, address, fds[1], watcher);
  }
  close(fds[1]);
  const int flags = fcntl(fds[0], F_GETFL);
  if (flags >= 0) fcntl(fds[0], F_SETFL, flags | O_NONBLOCK);
  return std::unique_ptr<CallRun>(new CallRun(pid, fds[0]));
}

CallRun::~CallRun() {
  if (ended_) return;
  close(fd_);
  int status = 0;
  dos::RetryInterrupted([&] { return waitpid(pid_, &status, 0); });
}

void CallRun::Stop() const {
  if (!ended_) kill(pid_, SIGTERM);
}

bool CallRun::Collect() {
  if (ended_) return true;
  char buffer[16 * 1024];
  for (;;) {
    const ssize_t got =
        dos::RetryInterrupted([&] { return read(fd_, buffer, sizeof buffer); });
    if (got > 0) {
      received_.append(buffer, static_cast<size_t>(got));
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    break;  // the end, or a pipe that fails: the child is done with it
  }
  Finish();
  return true;
}

void CallRun::Finish() {
  close(fd_);
  ended_ = true;
  int status = 0;
  const pid_t waited =
      dos::RetryInterrupted([&] { return waitpid(pid_, &status, 0); });
  std::string_view in(received_);
  std::string_view name;
  std::string_view details;
  const bool told =
      waited == pid_ && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
      !in.empty() && static_cast<unsigned char>(in[0]) <= 2 &&
      (in.remove_prefix(1), TakeCounted(in, name)) && TakeCounted(in, details);
  if (!told) {
    std::string how = "ended without an answer";
    if (waited == pid_ && WIFSIGNALED(status)) {
      how += std::string(" (") + strsignal(WTERMSIG(status)) + ")";
    }
    outcome_ = RunOutcome{};
    details_ =
        shell::StandardErrorLine("tolvane", "the call's run " + how) + "\n";
    tape_.clear();
    return;
  }
  answered_ = true;
  outcome_.answer = static_cast<CallAnswer>(received_[0]);
  outcome_.caller_name = std::string(name);
  details_ = std::string(details);
  tape_ = std::string(in);
}

void CallRun::Replay(dos::Console& console) const {
  std::string_view in(tape_);
  while (!in.empty()) {
    const char op = in.front();
    in.remove_prefix(1);
    std::string_view text;
    if (op == kColour && in.size() >= 2) {
      console.SetColour(static_cast<unsigned char>(in[0]),
                        static_cast<unsigned char>(in[1]));
      in.remove_prefix(2);
    } else if (op == kText && TakeCounted(in, text)) {
      console.Print(text);
    } else if (op == kNewLine) {
      console.NewLine();
    } else if (op == kClear) {
      console.Clear();
    } else {
      return;  // nothing the child writes
    }
  }
}

}  // namespace tolvane
