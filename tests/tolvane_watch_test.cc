// tolvane --watch end to end: the test plays the BBS, appending call entries
// to the nodes' callers logs (each append closes the file) while the watcher
// runs, and does the same in a second tree where it runs tolvane by hand
// once per call. Afterwards the two trees hold the same bytes in every file
// (drop data, display files, the sysop's notices, the log), the watcher's
// state directory aside. Both sides run at the same frozen time
// (libfaketime; the watcher's own timers use the monotonic clock, which is
// left alone).
//
// Before the BBS starts a node's next call it waits for the watcher's line on
// that node's last one, as a node is busy for a while after a call; calls on
// different nodes come at random gaps down to 0.2 s.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "notifier/watch_state.h"
#include "platform/base/text.h"
#include "tests/support/background_program.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/dosbox.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BackgroundProgram;
using testing_support::ConfigText;
using testing_support::ProgramRun;
using testing_support::RunOptions;
using testing_support::ScopedTempDir;

const std::string kSeparator(40, '*');
constexpr char kFrozenTime[] = "2026-03-15 13:05:00";

struct Caller {
  std::string number;
  std::string name;
};

const Caller kCallers[] = {
    {"11", "Ann Example"}, {"12", "Bob Bystander"}, {"13", "Cy Caller"}};

// The configuration of a node: its BBS directory (which holds the callers
// log and the display files) and the directory of its TRIBBS.SYS. Every node
// shares the drop data file, the screens and the log.
std::string NodeConfig(const std::string& bbs_dir, const std::string& sys_dir) {
  return ConfigText({bbs_dir, sys_dir, "C:\\DROP.ANS", "C:\\DROP.ASC",
                     "C:\\DROP.RIP", "BRIGHT RED", "YELLOW", "1",
                     "SYSOPSCREEN=YES", "RIP=NO", "DAT=YES", "LOG=YES",
                     "C:\\DROP.DAT", "C:\\DROP.LOG"});
}

std::string TribbsSys(const Caller& caller, int node) {
  return ConfigText({caller.number, caller.name, "SECRET", "20", "", "", "",
                     "555-0100", "Springfield, ST", "", std::to_string(node),
                     "", "", "", "", "", "", "Sam Sysop", "Alias"});
}

// One call's entry as the BBS writes it: the separator line first.
std::string Entry(const Caller& caller, int node, bool dropped) {
  return kSeparator + "\r\n03-15-2026 13:04 Node " + std::to_string(node) +
         " " + base::UpperCase(caller.name) + " of Springfield, ST\r\n" +
         (dropped ? "     Loss of carrier detected!\r\n"
                  : "     Logged off normally\r\n");
}

// Appends `bytes` to `path` with one write, and closes it.
void AppendClosed(const std::string& path, const std::string& bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()),
            static_cast<ssize_t>(bytes.size()));
  close(fd);
}

// Every file below `root` but those under `skip`, by relative path.
std::map<std::string, std::string> TreeFiles(const std::string& root,
                                             const std::string& skip) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string relative = fs::relative(entry.path(), root).string();
    if (relative.rfind(skip, 0) == 0) continue;
    files[relative] = testing_support::ReadWholeFile(entry.path().string());
  }
  return files;
}

// The watcher's lines on handled calls: configuration, then what it found.
std::vector<std::pair<std::string, std::string>> CallLines(
    const std::string& out) {
  std::vector<std::pair<std::string, std::string>> lines;
  const std::string stamp = "03-15-2026 13:05:00 ";
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) break;
    std::string line = out.substr(at, end - at);
    at = end + 1;
    if (line.rfind(stamp, 0) != 0) continue;
    line.erase(0, stamp.size());
    size_t colon = line.find(": ");
    // The start line and the stop line.
    if (line.substr(0, colon) == "watching") continue;
    if (line.rfind("stopped by ", 0) == 0) continue;
    std::string what = line.substr(colon + 2);
    if (what.find("was replaced or cut shorter") != std::string::npos ||
        what.find("was cut and written again") != std::string::npos ||
        what.find("is there again") != std::string::npos) {
      continue;
    }
    lines.emplace_back(line.substr(0, colon), what);
  }
  return lines;
}

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// The processes whose parent is `parent`.
std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != 'Z') children.push_back(std::stoi(name));
  }
  return children;
}

// The process's state letter in /proc (R, S, T, Z, ...); 0 once it is gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return 0;
  const size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size()
             ? 0
             : line[close + 2];
}

// Waits, up to a bound for a process that hangs, until `holds`.
bool Eventually(const std::function<bool()>& holds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!holds()) {
    if (std::chrono::steady_clock::now() >= end) return holds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// What each open descriptor of `pid` but 0 to 2 leads to, by number.
std::map<int, std::string> OpenDescriptors(pid_t pid) {
  std::map<int, std::string> open;
  const fs::path dir = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const int fd = std::stoi(entry.path().filename().string());
    if (fd > 2) open[fd] = fs::read_symlink(entry.path(), error).string();
  }
  return open;
}

// A line of /proc/PID/status, such as "SigBlk", without its name.
std::string StatusLine(pid_t pid, const std::string& name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name + ":", 0) == 0) {
      const std::string value = line.substr(name.size() + 1);
      return value.substr(
          std::min(value.size(), value.find_first_not_of(" \t")));
    }
  }
  return "";
}

std::string Config(int node) {
  return "C:\\BBS" + std::to_string(node) + "\\TOLVANE.CFG";
}

class TolvaneWatch : public ::testing::Test {
 protected:
  void SetUp() override {
    library_ = testing_support::FaketimeLibrary();
    if (library_.empty()) GTEST_SKIP() << "libfaketime is not installed";
    for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
      tree->WriteFile("DROP.ANS", "\x1b[1;31mYour carrier dropped!\r\n");
      tree->WriteFile("DROP.ASC", "Your carrier dropped!\r\n");
      for (int node : {1, 2}) {
        std::string bbs = "BBS" + std::to_string(node);
        tree->WriteFile(bbs + "/TOLVANE.CFG",
                        NodeConfig("C:\\" + bbs, "C:\\" + bbs + "\\NODE"));
        tree->MakeDir(bbs + "/DISPLAY");
        // An old call that lost carrier: starting the watcher never counts it.
        tree->WriteFile(bbs + "/MWORK/CALLERS.LOG",
                        Entry(kCallers[2], node, true));
        tree->WriteFile(bbs + "/NODE/TRIBBS.SYS", TribbsSys(kCallers[2], node));
      }
    }
  }

  // What the first run that counts a drop tells on standard error: it
  // created the drop data file and the log, which no run had made before.
  std::string CreatedNotes() const {
    return testing_support::CreatedNote("tolvane", "C:\\DROP.DAT",
                                        watched_.Path("DROP.DAT")) +
           "\n" +
           testing_support::CreatedNote("tolvane", "C:\\DROP.LOG",
                                        watched_.Path("DROP.LOG")) +
           "\n";
  }

  std::map<std::string, std::string> Environment(const ScopedTempDir& tree) {
    return {{"DOS_DRIVE_C", tree.path()},
            {"STATE_DIRECTORY", watched_.Path("state")},
            {"LD_PRELOAD", library_},
            {"FAKETIME", kFrozenTime},
            {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
            {"NO_COLOR", "1"}};
  }

  std::unique_ptr<BackgroundProgram> StartWatcher(
      const std::vector<std::string>& configs) {
    std::vector<std::string> args = {"--watch"};
    args.insert(args.end(), configs.begin(), configs.end());
    return std::make_unique<BackgroundProgram>(TOLVANE_BINARY, args,
                                               Environment(watched_));
  }

  // Waits until the watcher has a state file for each of `count`
  // configurations: it has looked at their logs.
  void WaitForStates(BackgroundProgram& watcher, size_t count) {
    ASSERT_TRUE(watcher.WaitFor([&](const BackgroundProgram&) {
      size_t states = 0;
      if (fs::is_directory(watched_.Path("state"))) {
        for (const auto& entry :
             fs::directory_iterator(watched_.Path("state"))) {
          states += entry.path().extension() == ".state";
        }
      }
      return states >= count;
    })) << watcher.err();
  }

  // Waits for the watcher's start line: it has looked at every log.
  void WaitForStart(BackgroundProgram& watcher) {
    ASSERT_TRUE(watcher.WaitFor([&](const BackgroundProgram& program) {
      return program.out().find(" watching: ") != std::string::npos;
    })) << watcher.out()
        << watcher.err();
  }

  void WaitForCalls(BackgroundProgram& watcher, size_t count) {
    ASSERT_TRUE(watcher.WaitFor([&](const BackgroundProgram& program) {
      return CallLines(program.out()).size() >= count;
    })) << watcher.out()
        << watcher.err();
  }

  // Writes the call's TRIBBS.SYS and appends its entry in `tree`.
  void PlayCall(const ScopedTempDir& tree, int node, const Caller& caller,
                bool dropped, const std::string& log_dir = "") {
    std::string bbs = "BBS" + std::to_string(node);
    tree.WriteFile(bbs + "/NODE/TRIBBS.SYS", TribbsSys(caller, node));
    AppendClosed(
        tree.Path((log_dir.empty() ? bbs : log_dir) + "/MWORK/CALLERS.LOG"),
        Entry(caller, node, dropped));
  }

  // The same call in both trees, with tolvane run by hand in the second.
  void Call(int node, const Caller& caller, bool dropped) {
    PlayCall(watched_, node, caller, dropped);
    PlayCall(by_hand_, node, caller, dropped);
    RunByHand(Config(node));
  }

  void RunByHand(const std::string& config) {
    RunOptions options;
    options.env = Environment(by_hand_);
    ProgramRun run =
        testing_support::RunProgram(TOLVANE_BINARY, {config}, options);
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  void StopWatcher(BackgroundProgram& watcher, int signal = SIGTERM) {
    watcher.Signal(signal);
    EXPECT_EQ(watcher.Wait(), 0) << watcher.err();
  }

  void ExpectTreesEqual() {
    std::map<std::string, std::string> watched =
        TreeFiles(watched_.path(), "state");
    std::map<std::string, std::string> by_hand =
        TreeFiles(by_hand_.path(), "state");
    EXPECT_GT(watched.count("DROP.DAT"), 0u);
    for (const auto& [path, bytes] : by_hand) {
      EXPECT_EQ(watched[path], bytes) << path;
    }
    EXPECT_EQ(watched.size(), by_hand.size());
  }

  std::string library_;
  ScopedTempDir watched_;
  ScopedTempDir by_hand_;
};

TEST_F(TolvaneWatch, RunsOncePerCallAsTolvaneByHandWould) {
  std::unique_ptr<BackgroundProgram> watcher =
      StartWatcher({Config(1), Config(2)});
  WaitForStates(*watcher, 2);

  std::mt19937 random(15);
  std::uniform_int_distribution<int> gap_ms(200, 500);
  std::map<int, size_t> issued;  // calls per node
  std::map<int, std::vector<std::string>> expected;
  for (int call = 0; call < 10; ++call) {
    const int node = 1 + static_cast<int>(random() % 2);
    const Caller& caller = kCallers[random() % 3];
    const bool dropped = random() % 3 != 0;
    // The node's last call is done with before its next begins.
    ASSERT_TRUE(watcher->WaitFor([&](const BackgroundProgram& program) {
      size_t handled = 0;
      for (const auto& [config, what] : CallLines(program.out())) {
        handled += config == Config(node);
      }
      return handled == issued[node];
    })) << watcher->out()
        << watcher->err();
    Call(node, caller, dropped);
    ++issued[node];
    expected[node].push_back((dropped ? "drop: " : "no drop: ") + caller.name);
    std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms(random)));
  }
  WaitForCalls(*watcher, 10);
  StopWatcher(*watcher);

  std::map<int, std::vector<std::string>> seen;
  for (const auto& [config, what] : CallLines(watcher->out())) {
    seen[config == Config(1) ? 1 : 2].push_back(what);
  }
  EXPECT_EQ(seen, expected) << watcher->out();
  EXPECT_EQ(watcher->err(), CreatedNotes());
  ExpectTreesEqual();
}

TEST_F(TolvaneWatch, NothingIsHandledTwiceAcrossAStopOrAKill) {
  std::unique_ptr<BackgroundProgram> first =
      StartWatcher({Config(1), Config(2)});
  WaitForStates(*first, 2);
  Call(1, kCallers[0], true);
  WaitForCalls(*first, 1);
  StopWatcher(*first, SIGINT);

  // A call while no watcher runs is handled when the next one starts.
  Call(2, kCallers[1], true);
  std::unique_ptr<BackgroundProgram> second =
      StartWatcher({Config(1), Config(2)});
  WaitForCalls(*second, 1);
  Call(1, kCallers[1], false);
  WaitForCalls(*second, 2);
  second->Signal(SIGKILL);
  EXPECT_EQ(second->Wait(), -1);

  std::unique_ptr<BackgroundProgram> third =
      StartWatcher({Config(1), Config(2)});
  Call(2, kCallers[0], true);
  WaitForCalls(*third, 1);
  StopWatcher(*third);

  using Lines = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(CallLines(first->out()), (Lines{{Config(1), "drop: Ann Example"}}));
  EXPECT_EQ(CallLines(second->out()),
            (Lines{{Config(2), "drop: Bob Bystander"},
                   {Config(1), "no drop: Bob Bystander"}}));
  EXPECT_EQ(CallLines(third->out()), (Lines{{Config(2), "drop: Ann Example"}}));
  ExpectTreesEqual();
}

TEST_F(TolvaneWatch, ARotatedLogStartsOverAtItsNewEnd) {
  struct Case {
    const char* name;
    void (*rotate)(const std::string& log);
  };
  const Case cases[] = {
      {"replaced by an empty file",
       [](const std::string& log) {
         testing_support::WriteWholeFile(log + ".new", "");
         fs::rename(log, log + ".old");
         fs::rename(log + ".new", log);
       }},
      {"cut to nothing in place",
       [](const std::string& log) { fs::resize_file(log, 0); }},
  };
  for (const Case& rotation : cases) {
    SCOPED_TRACE(rotation.name);
    fs::remove_all(watched_.Path("state"));
    std::unique_ptr<BackgroundProgram> watcher = StartWatcher({Config(1)});
    WaitForStates(*watcher, 1);
    Call(1, kCallers[0], true);
    WaitForCalls(*watcher, 1);
    for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
      rotation.rotate(tree->Path("BBS1/MWORK/CALLERS.LOG"));
    }
    const std::string started_over =
        "C:\\BBS1\\TOLVANE.CFG: C:\\BBS1\\MWORK\\CALLERS.LOG was replaced or "
        "cut shorter: starting over at its end, byte 0\n";
    ASSERT_TRUE(watcher->WaitFor([&](const BackgroundProgram& program) {
      return program.out().find(started_over) != std::string::npos;
    })) << watcher->out();
    Call(1, kCallers[1], true);
    WaitForCalls(*watcher, 2);
    StopWatcher(*watcher);
    EXPECT_EQ(CountOf(watcher->out(), started_over), 1u);
    EXPECT_EQ(CallLines(watcher->out()).size(), 2u) << watcher->out();
    ExpectTreesEqual();
  }
}

// copytruncate (or > CALLERS.LOG) cuts the log to nothing in place, and the
// next call writes it past the old offset before the watcher looks, while it
// runs or while it is stopped: the same file, longer than before, but all of
// it new. It is read from its start.
TEST_F(TolvaneWatch, ALogCutAndWrittenAgainInPlaceIsReadFromItsStart) {
  // One call's entry that is longer than the whole log was.
  const std::string long_entry =
      kSeparator + "\r\n03-15-2026 13:04 Node 1 BOB BYSTANDER\r\n     " +
      std::string(400, 'd') + "\r\n     Loss of carrier detected!\r\n";
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "while stopped" : "while it runs");
    fs::remove_all(watched_.Path("state"));
    for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
      tree->WriteFile("BBS1/MWORK/CALLERS.LOG", Entry(kCallers[2], 1, true));
    }
    std::unique_ptr<BackgroundProgram> watcher = StartWatcher({Config(1)});
    WaitForStart(*watcher);
    Call(1, kCallers[0], true);
    WaitForCalls(*watcher, 1);
    if (stopped) {
      StopWatcher(*watcher);
      EXPECT_EQ(CallLines(watcher->out()).size(), 1u) << watcher->out();
    }
    ASSERT_LT(watched_.ReadFile("BBS1/MWORK/CALLERS.LOG").size(),
              long_entry.size());
    for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
      tree->WriteFile("BBS1/NODE/TRIBBS.SYS", TribbsSys(kCallers[1], 1));
      const std::string log = tree->Path("BBS1/MWORK/CALLERS.LOG");
      int fd = open(log.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(write(fd, long_entry.data(), long_entry.size()),
                static_cast<ssize_t>(long_entry.size()));
      close(fd);
    }
    RunByHand(Config(1));
    if (stopped) watcher = StartWatcher({Config(1)});
    WaitForCalls(*watcher, stopped ? 1 : 2);
    StopWatcher(*watcher);
    EXPECT_EQ(CallLines(watcher->out()).back(),
              std::make_pair(Config(1), std::string("drop: Bob Bystander")))
        << watcher->out();
    EXPECT_EQ(CountOf(watcher->out(),
                      "C:\\BBS1\\TOLVANE.CFG: C:\\BBS1\\MWORK\\CALLERS.LOG was "
                      "cut and written again: reading it from its start\n"),
              1u)
        << watcher->out();
    // The first call of the first round made the drop data file and the log.
    EXPECT_EQ(watcher->err(), stopped ? "" : CreatedNotes());
    ExpectTreesEqual();
  }
}

// A log that the watcher found missing (deleted or renamed away by the
// sysop's maintenance, or not made yet) is made anew by the next call: that
// call is handled, from the new log's first byte.
TEST_F(TolvaneWatch, TheCallThatMakesAMissingLogAnewIsHandled) {
  struct Case {
    const char* name;
    void (*take_away)(const std::string& log);
    bool with_state;  // the watcher has run on this log before
    // Makes the new log before the call, if not null.
    void (*make_anew)(const std::string& log) = nullptr;
  };
  const Case cases[] = {
      {"deleted", [](const std::string& log) { fs::remove(log); }, true},
      {"renamed away",
       [](const std::string& log) { fs::rename(log, log + ".OLD"); }, true},
      {"missing at the first start",
       [](const std::string& log) { fs::remove(log); }, false},
      // A file system may give a new file the inode of one just deleted.
      {"deleted, and the new log given the old one's inode",
       [](const std::string& log) { fs::rename(log, log + ".OLD"); }, true,
       [](const std::string& log) {
         fs::resize_file(log + ".OLD", 0);
         fs::rename(log + ".OLD", log);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(watched_.Path("state"));
    std::unique_ptr<BackgroundProgram> watcher;
    if (c.with_state) {
      watcher = StartWatcher({Config(1)});
      WaitForStates(*watcher, 1);
    }
    for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
      c.take_away(tree->Path("BBS1/MWORK/CALLERS.LOG"));
    }
    if (!c.with_state) watcher = StartWatcher({Config(1)});
    ASSERT_TRUE(watcher->WaitFor([](const BackgroundProgram& program) {
      return program.out().find(
                 "File Not Found - C:\\BBS1\\MWORK\\CALLERS.LOG\n") !=
             std::string::npos;
    })) << watcher->out();
    if (c.make_anew != nullptr) {
      for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
        c.make_anew(tree->Path("BBS1/MWORK/CALLERS.LOG"));
      }
    }
    Call(1, kCallers[0], true);
    WaitForCalls(*watcher, 1);
    Call(1, kCallers[1], false);
    WaitForCalls(*watcher, 2);
    StopWatcher(*watcher);
    using Lines = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(CallLines(watcher->out()),
              (Lines{{Config(1), "drop: Ann Example"},
                     {Config(1), "no drop: Bob Bystander"}}))
        << watcher->out();
    EXPECT_EQ(CountOf(watcher->out(),
                      "C:\\BBS1\\TOLVANE.CFG: C:\\BBS1\\MWORK\\CALLERS.LOG "
                      "is there again: reading it from its start\n"),
              1u)
        << watcher->out();
    ExpectTreesEqual();
  }
}

TEST_F(TolvaneWatch, TwoCallsInOneLookChargeOnlyTheLast) {
  std::unique_ptr<BackgroundProgram> watcher = StartWatcher({Config(1)});
  WaitForStates(*watcher, 1);
  for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
    tree->WriteFile("BBS1/NODE/TRIBBS.SYS", TribbsSys(kCallers[1], 1));
    AppendClosed(tree->Path("BBS1/MWORK/CALLERS.LOG"),
                 Entry(kCallers[0], 1, true) + Entry(kCallers[1], 1, true));
  }
  RunByHand(Config(1));
  WaitForCalls(*watcher, 1);
  StopWatcher(*watcher);
  EXPECT_EQ(watcher->err(),
            "tolvane: " + Config(1) +
                ": 1 call passed over: TRIBBS.SYS describes only the last: "
                "\"03-15-2026 13:04 Node 1 ANN EXAMPLE of Springfield, ST\" "
                "(lost carrier)\n" +
                CreatedNotes());
  ExpectTreesEqual();
}

// Two nodes on one callers log: the call goes to the node whose TRIBBS.SYS
// names the caller that the entry names, or to none.
TEST_F(TolvaneWatch, ASharedLogGivesEachCallToTheNodeThatNamesItsCaller) {
  const std::string node1 = "C:\\BBS1\\NODE1.CFG";
  const std::string node2 = "C:\\BBS1\\NODE2.CFG";
  for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
    tree->WriteFile("BBS1/NODE1.CFG", NodeConfig("C:\\BBS1", "C:\\BBS1\\N1"));
    tree->WriteFile("BBS1/NODE2.CFG", NodeConfig("C:\\BBS1", "C:\\BBS1\\N2"));
    tree->WriteFile("BBS1/N1/TRIBBS.SYS", TribbsSys(kCallers[0], 1));
    tree->WriteFile("BBS1/N2/TRIBBS.SYS", TribbsSys(kCallers[2], 2));
  }
  std::unique_ptr<BackgroundProgram> watcher = StartWatcher({node1, node2});
  WaitForStates(*watcher, 2);

  struct Step {
    int node;  // whose TRIBBS.SYS describes the new call; 0: none
    const Caller& entry_names;
    const char* runs;  // the configuration that runs; null: none
  };
  const Step steps[] = {
      {2, kCallers[1], "C:\\BBS1\\NODE2.CFG"},
      {0, kCallers[2], nullptr},  // Cy is named by no TRIBBS.SYS now
      {1, kCallers[0], "C:\\BBS1\\NODE1.CFG"},
  };
  size_t runs = 0;
  for (const Step& step : steps) {
    for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
      if (step.node != 0) {
        tree->WriteFile("BBS1/N" + std::to_string(step.node) + "/TRIBBS.SYS",
                        TribbsSys(step.entry_names, step.node));
      }
      AppendClosed(tree->Path("BBS1/MWORK/CALLERS.LOG"),
                   Entry(step.entry_names, 1, true));
    }
    if (step.runs != nullptr) {
      RunByHand(step.runs);
      WaitForCalls(*watcher, ++runs);
      EXPECT_EQ(CallLines(watcher->out()).back(),
                std::make_pair(std::string(step.runs),
                               "drop: " + step.entry_names.name));
    } else {
      ASSERT_TRUE(watcher->WaitFor([](const BackgroundProgram& program) {
        return program.err().find("no run\n") != std::string::npos;
      })) << watcher->err();
      // After the first call's run, which created the drop data file and
      // the log.
      EXPECT_EQ(watcher->err(),
                CreatedNotes() +
                    "tolvane: C:\\BBS1\\MWORK\\CALLERS.LOG: the new call names "
                    "no caller of the nodes' TRIBBS.SYS (" +
                    node1 + ", " + node2 + "); no run\n");
    }
  }
  StopWatcher(*watcher);
  EXPECT_EQ(CallLines(watcher->out()).size(), 2u);
  ExpectTreesEqual();
}

// A configuration that cannot be read and a log directory that goes away
// each give their message once; the other nodes are watched all along, and
// the lost directory is watched again when it is back.
TEST_F(TolvaneWatch, AFailingNodeIsToldOnceAndNeverStopsTheOthers) {
  std::unique_ptr<BackgroundProgram> watcher =
      StartWatcher({Config(1), "C:\\MISSING.CFG", Config(2)});
  WaitForStates(*watcher, 2);
  fs::remove_all(watched_.Path("BBS2/MWORK"));
  const std::string no_log = "File Not Found - C:\\BBS2\\MWORK\\CALLERS.LOG\n";
  ASSERT_TRUE(watcher->WaitFor([&](const BackgroundProgram& program) {
    return program.out().find(no_log) != std::string::npos;
  })) << watcher->out();
  Call(1, kCallers[0], true);
  WaitForCalls(*watcher, 1);
  // Time for the watcher to try both failing nodes again.
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));

  // The log comes back with a call (Cy's, whom node 2's TRIBBS.SYS names).
  // Its first line differs from the old log's: the file system may give it
  // the deleted log's inode, and a log whose folder was away and that comes
  // back as the same file with the same bytes is the old log.
  testing_support::WriteWholeFile(
      watched_.Path("BBS2/MWORK/CALLERS.LOG"),
      "Log begun 03-15-2026\r\n" + Entry(kCallers[2], 2, true));
  WaitForCalls(*watcher, 2);
  PlayCall(watched_, 2, kCallers[1], true);
  WaitForCalls(*watcher, 3);
  StopWatcher(*watcher);

  EXPECT_EQ(CountOf(watcher->out(), "File Not Found - C:\\MISSING.CFG\n"), 1u);
  EXPECT_EQ(CountOf(watcher->out(), no_log), 1u);
  EXPECT_EQ(CountOf(watcher->err(), "C:\\MISSING.CFG ("), 1u) << watcher->err();
  EXPECT_EQ(CountOf(watcher->err(), "C:\\BBS2\\MWORK\\CALLERS.LOG ("), 1u)
      << watcher->err();
  using Lines = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(CallLines(watcher->out()),
            (Lines{{Config(1), "drop: Ann Example"},
                   {Config(2), "drop: Cy Caller"},
                   {Config(2), "drop: Bob Bystander"}}));
}

// Node 1's MWORK\CALLERS.LOG is a symbolic link to the log that the BBS
// writes elsewhere: the calls written through the link and to the target
// are handled, and so is the call after the link is pointed at another log.
TEST_F(TolvaneWatch, ALogReachedThroughALinkIsWatchedWhereItIsWritten) {
  const std::string link = "BBS1/MWORK/CALLERS.LOG";
  for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
    tree->MakeDir("LOGS");
    fs::rename(tree->Path(link), tree->Path("LOGS/NODE1.LOG"));
    fs::create_symlink("../../LOGS/NODE1.LOG", tree->Path(link));
  }
  std::unique_ptr<BackgroundProgram> watcher = StartWatcher({Config(1)});
  WaitForStart(*watcher);
  EXPECT_NE(
      watcher->out().find("(" + watched_.Path(link) + ", a link to " +
                          watched_.Path("BBS1/MWORK/../../LOGS/NODE1.LOG") +
                          ") from its end"),
      std::string::npos)
      << watcher->out();
  Call(1, kCallers[0], true);  // written through the link
  WaitForCalls(*watcher, 1);
  for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
    tree->WriteFile("BBS1/NODE/TRIBBS.SYS", TribbsSys(kCallers[1], 1));
    AppendClosed(tree->Path("LOGS/NODE1.LOG"), Entry(kCallers[1], 1, false));
  }
  RunByHand(Config(1));
  WaitForCalls(*watcher, 2);

  // The link pointed at another log, as ln -sfn does it.
  for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
    tree->WriteFile("LOGS/NEW.LOG", Entry(kCallers[2], 1, true));
    fs::create_symlink("../../LOGS/NEW.LOG", tree->Path(link + ".NEW"));
    fs::rename(tree->Path(link + ".NEW"), tree->Path(link));
  }
  ASSERT_TRUE(watcher->WaitFor([](const BackgroundProgram& program) {
    return program.out().find(
               "CALLERS.LOG was replaced or cut shorter: "
               "starting over at its end") != std::string::npos;
  })) << watcher->out();
  Call(1, kCallers[1], true);
  WaitForCalls(*watcher, 3);
  StopWatcher(*watcher);
  using Lines = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(CallLines(watcher->out()),
            (Lines{{Config(1), "drop: Ann Example"},
                   {Config(1), "no drop: Bob Bystander"},
                   {Config(1), "drop: Bob Bystander"}}))
      << watcher->out();
  EXPECT_EQ(watcher->err(), CreatedNotes());
  ExpectTreesEqual();
}

// A stuck process holds a lock on node 1's display file, so node 1's run
// waits; node 2's calls that end meanwhile are each handled as they come,
// none passed over. A stop while node 1's run waits ends the watcher once
// that call is done.
TEST_F(TolvaneWatch, OneNodesStuckLockCostsAnotherNodeNothing) {
  std::unique_ptr<BackgroundProgram> watcher =
      StartWatcher({Config(1), Config(2)});
  WaitForStart(*watcher);
  watched_.WriteFile("BBS1/DISPLAY/11.ANS", "");
  auto holder = std::make_unique<testing_support::LockHolder>(
      watched_.Path("BBS1/DISPLAY/11.ANS"));
  PlayCall(watched_, 1, kCallers[0], true);
  ASSERT_TRUE(watcher->WaitFor([](const BackgroundProgram& program) {
    return program.err().find("waiting for the lock held by process") !=
           std::string::npos;
  })) << watcher->err();

  const Caller* node2_callers[] = {&kCallers[1], &kCallers[2], &kCallers[0]};
  size_t handled = 0;
  for (const Caller* caller : node2_callers) {
    PlayCall(watched_, 2, *caller, true);
    WaitForCalls(*watcher, ++handled);
    EXPECT_EQ(CallLines(watcher->out()).back(),
              std::make_pair(Config(2), "drop: " + caller->name));
  }
  watcher->Signal(SIGTERM);
  holder.reset();  // the stuck process goes: node 1's run goes on
  EXPECT_EQ(watcher->Wait(), 0);
  using Lines = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(CallLines(watcher->out()),
            (Lines{{Config(2), "drop: Bob Bystander"},
                   {Config(2), "drop: Cy Caller"},
                   {Config(2), "drop: Ann Example"},
                   {Config(1), "drop: Ann Example"}}))
      << watcher->out();
  EXPECT_EQ(CountOf(watcher->err(), "passed over"), 0u) << watcher->err();
  const std::string data = watched_.ReadFile("DROP.DAT");
  ASSERT_EQ(data.size(), 180u);
  EXPECT_EQ(data.substr(0, 11), "Ann Example");
  EXPECT_EQ(data.substr(54, 2), std::string("\x02\x00", 2));
  EXPECT_NE(watched_.ReadFile("BBS1/DISPLAY/11.ANS").find("carrier dropped"),
            std::string::npos);
}

// The soak: eight nodes watched at once, each making its calls as a busy
// node does (its next call once the watcher's line on its last is there),
// while a stuck process holds a lock on node 3's display file until every
// other node's calls are done with,
// node 5's log is reached through a symbolic link, and node 7's log is
// rotated by copytruncate halfway. Every call is a drop by a caller of its
// own: each must be counted exactly once.
TEST_F(TolvaneWatch, ASoakOfEightNodesCountsEveryDropOnce) {
  constexpr int kNodes = 8;
  constexpr int kCallsPerNode = 6;
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> configs;
  for (int node = 1; node <= kNodes; ++node) {
    const std::string bbs = "BBS" + std::to_string(node);
    watched_.WriteFile(bbs + "/TOLVANE.CFG",
                       NodeConfig("C:\\" + bbs, "C:\\" + bbs + "\\NODE"));
    watched_.MakeDir(bbs + "/DISPLAY");
    watched_.WriteFile(bbs + "/MWORK/CALLERS.LOG",
                       Entry(kCallers[2], node, true));
    configs.push_back(Config(node));
  }
  watched_.MakeDir("LOGS");
  fs::rename(watched_.Path("BBS5/MWORK/CALLERS.LOG"),
             watched_.Path("LOGS/NODE5.LOG"));
  fs::create_symlink("../../LOGS/NODE5.LOG",
                     watched_.Path("BBS5/MWORK/CALLERS.LOG"));
  // Node 3's first caller's display file, held by a stuck process.
  watched_.WriteFile("BBS3/DISPLAY/301.ANS", "");
  auto holder = std::make_unique<testing_support::LockHolder>(
      watched_.Path("BBS3/DISPLAY/301.ANS"));

  std::unique_ptr<BackgroundProgram> watcher = StartWatcher(configs);
  WaitForStart(*watcher);
  auto caller_of = [](int node, int call) {
    return Caller{
        std::to_string(node * 100 + call),
        "Caller " + std::to_string(node) + "-" + std::to_string(call)};
  };
  auto handled_on = [&](int node) {
    size_t handled = 0;
    for (const auto& [config, what] : CallLines(watcher->out())) {
      handled += config == Config(node);
    }
    return handled;
  };
  std::vector<int> issued(kNodes + 1, 0);
  auto others_done = [&] {
    for (int node = 1; node <= kNodes; ++node) {
      if (node != 3 && handled_on(node) != static_cast<size_t>(kCallsPerNode)) {
        return false;
      }
    }
    return true;
  };
  auto lock_told = [&] {
    return watcher->err().find("waiting for the lock held by process") !=
           std::string::npos;
  };
  bool rotated = false;
  bool released = false;
  int total = 0;
  while (total < kNodes * kCallsPerNode) {
    // Each node whose last call is done with makes its next one.
    bool any = false;
    for (int node = 1; node <= kNodes; ++node) {
      if (issued[node] == kCallsPerNode ||
          handled_on(node) != static_cast<size_t>(issued[node])) {
        continue;
      }
      if (node == 7 && issued[node] == kCallsPerNode / 2 && !rotated) {
        // copytruncate: the log copied aside, then cut to nothing in place.
        const std::string log = watched_.Path("BBS7/MWORK/CALLERS.LOG");
        fs::copy_file(log, log + ".1");
        fs::resize_file(log, 0);
        rotated = true;
      }
      ++issued[node];
      PlayCall(watched_, node, caller_of(node, issued[node]), true);
      ++total;
      any = true;
    }
    // Node 3's stuck process goes once node 3's run has waited for it and
    // every other node's calls are done with.
    if (!released && others_done() && lock_told()) {
      EXPECT_EQ(handled_on(3), 0u) << watcher->out();
      holder.reset();
      released = true;
      any = true;
    }
    if (!any) {
      const std::vector<int> before = issued;
      ASSERT_TRUE(watcher->WaitFor(
          [&](const BackgroundProgram&) {
            for (int node = 1; node <= kNodes; ++node) {
              if (before[node] < kCallsPerNode &&
                  handled_on(node) == static_cast<size_t>(before[node])) {
                return true;
              }
            }
            return !released && others_done() && lock_told();
          },
          std::chrono::seconds(60)))
          << watcher->out() << watcher->err();
    }
  }
  WaitForCalls(*watcher, kNodes * kCallsPerNode);
  StopWatcher(*watcher);

  // Every call's line once, a drop by its own caller.
  std::map<std::string, int> lines;
  for (const auto& [config, what] : CallLines(watcher->out())) ++lines[what];
  ASSERT_EQ(lines.size(), static_cast<size_t>(kNodes * kCallsPerNode))
      << watcher->out();
  for (int node = 1; node <= kNodes; ++node) {
    for (int call = 1; call <= kCallsPerNode; ++call) {
      EXPECT_EQ(lines["drop: " + caller_of(node, call).name], 1)
          << caller_of(node, call).name;
    }
  }
  // Every drop counted once in the drop data file, the log and the display
  // files.
  const std::string data = watched_.ReadFile("DROP.DAT");
  ASSERT_EQ(data.size(), 60u * kNodes * kCallsPerNode);
  for (size_t at = 0; at < data.size(); at += 60) {
    EXPECT_EQ(data.substr(at + 54, 2), std::string("\x01\x00", 2))
        << data.substr(at, 30);
  }
  EXPECT_EQ(CountOf(watched_.ReadFile("DROP.LOG"), "User Name.......: Caller "),
            static_cast<size_t>(kNodes * kCallsPerNode));
  for (int node = 1; node <= kNodes; ++node) {
    for (int call = 1; call <= kCallsPerNode; ++call) {
      EXPECT_EQ(
          CountOf(watched_.ReadFile("BBS" + std::to_string(node) + "/DISPLAY/" +
                                    caller_of(node, call).number + ".BBS"),
                  "Your carrier dropped!"),
          1u);
    }
  }
  EXPECT_EQ(CountOf(watcher->err(), "passed over"), 0u) << watcher->err();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started)
          .count();
  std::printf(
      "soak: %d nodes, %d calls, %zu drop records each counted once, %zu log "
      "entries; node 3 locked until the other nodes' calls were done, node 5 "
      "through "
      "a link, node 7 rotated by copytruncate; %.1f s\n",
      kNodes, kNodes * kCallsPerNode, data.size() / 60,
      CountOf(watched_.ReadFile("DROP.LOG"), "User Name.......: Caller "),
      seconds);
}

// A state file that is no state file (a FIFO, which would hang a plain
// open, a folder, a file that does not open, garbage) is told on standard
// error and taken as missing: the watcher starts at the log's end and
// handles the next call.
TEST_F(TolvaneWatch, AStateFileThatIsNoPlainFileIsTakenAsMissing) {
  const std::string state =
      watched_.Path("state/" + tolvane::WatchStateFileName(
                                   watched_.Path("BBS1/TOLVANE.CFG")));
  struct Case {
    const char* name;
    void (*make)(const std::string& state);
    const char* told;    // what the line says after the state file's name
    bool fault = false;  // its open fails with EACCES
  };
  const Case cases[] = {
      {"a FIFO",
       [](const std::string& state) {
         ASSERT_EQ(mkfifo(state.c_str(), 0600), 0);
       },
       ": open: not a regular file; watching from the callers log's end"},
      {"a folder",
       [](const std::string& state) { fs::create_directory(state); },
       ": open: Is a directory; watching from the callers log's end"},
      {"a file that does not open",
       [](const std::string& state) {
         testing_support::WriteWholeFile(
             state, "tolvane-watch 1\ndevice 1\ninode 2\noffset 0\n");
       },
       ": open: Permission denied; watching from the callers log's end", true},
      {"garbage",
       [](const std::string& state) {
         testing_support::WriteWholeFile(
             state, std::string("\x1b\0\xff\n", 4) + std::string(100000, 'x'));
       },
       ": not a state file of tolvane --watch; watching from the callers "
       "log's end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(watched_.Path("state"));
    fs::create_directories(watched_.Path("state"));
    c.make(state);
    std::map<std::string, std::string> env = Environment(watched_);
    if (c.fault) {
      env["LD_PRELOAD"] = std::string(FAULT_INJECT_LIBRARY) + ":" + library_;
      env["FAULT_OP"] = "open";
      env["FAULT_ERRNO"] = "EACCES";
      env["FAULT_PATH_PREFIX"] = state;
    }
    BackgroundProgram watcher(TOLVANE_BINARY, {"--watch", Config(1)}, env);
    const std::string told = "tolvane: " + state + c.told + "\n";
    WaitForStart(watcher);
    EXPECT_NE(watcher.err().find(told), std::string::npos) << watcher.err();
    // The log's old call was not handled; the next one is.
    Call(1, kCallers[0], true);
    WaitForCalls(watcher, 1);
    StopWatcher(watcher);
    EXPECT_EQ(CountOf(watcher.err(), told), 1u) << watcher.err();
    EXPECT_EQ(CallLines(watcher.out()).size(), 1u) << watcher.out();
    ExpectTreesEqual();
    // The by-hand tree has handled the call too; start both afresh.
    for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
      fs::remove(tree->Path("DROP.DAT"));
      fs::remove(tree->Path("DROP.LOG"));
      fs::remove_all(tree->Path("BBS1/DISPLAY"));
      tree->MakeDir("BBS1/DISPLAY");
    }
  }
}

// Real DOS writes the calls: one DOSBox that stays up ECHOes three calls'
// TRIBBS.SYS and entries line by line, each ECHO opening and closing the
// file, and waits between the calls for a flag that the test sets on D: once
// the watcher's line on the call is there.
TEST_F(TolvaneWatch, HandlesEachCallOfALongDosBoxRunOnce) {
  if (!testing_support::HaveDosBox()) GTEST_SKIP() << "dosbox is not installed";
  ScopedTempDir dos;
  dos.MakeDir("D");
  testing_support::DosBox dosbox(
      dos.path(), {{'C', watched_.path()}, {'D', dos.Path("D")}});
  struct DosCall {
    const Caller& caller;
    bool dropped;
  };
  const DosCall calls[] = {
      {kCallers[0], true}, {kCallers[1], false}, {kCallers[0], true}};
  const std::string log = "C:\\BBS1\\MWORK\\CALLERS.LOG";
  const std::string sys = "C:\\BBS1\\NODE\\TRIBBS.SYS";
  std::vector<std::string> batch = {"@ECHO OFF"};
  for (size_t i = 0; i < std::size(calls); ++i) {
    const DosCall& call = calls[i];
    const std::string values[] = {
        call.caller.number, call.caller.name, "SECRET",  "20",
        "line 5",           "line 6",         "line 7",  "555-0100",
        "Springfield, ST",  "line 10",        "1",       "line 12",
        "line 13",          "line 14",        "line 15", "line 16",
        "line 17",          "Sam Sysop",      "Alias"};
    for (const std::string& value : values) {
      batch.push_back("ECHO " + value + (&value == values ? "> " : ">> ") +
                      sys);
    }
    batch.push_back("ECHO " + kSeparator + ">> " + log);
    batch.push_back("ECHO 03-15-2026 13:04 Node 1 " +
                    base::UpperCase(call.caller.name) + ">> " + log);
    batch.push_back(
        std::string("ECHO ") +
        (call.dropped ? "Loss of carrier detected!" : "Logged off normally") +
        ">> " + log);
    // DOSBox sees a file that the host made only after a RESCAN of its drive.
    const std::string wait = ":WAIT" + std::to_string(i + 1);
    batch.insert(batch.end(), {wait, "D:", "RESCAN", "C:",
                               "IF NOT EXIST D:\\GO" + std::to_string(i + 1) +
                                   " GOTO " + wait.substr(1)});
  }
  watched_.WriteFile("CALLS.BAT", ConfigText(batch));

  std::unique_ptr<BackgroundProgram> watcher = StartWatcher({Config(1)});
  WaitForStates(*watcher, 1);
  std::vector<std::string> command = dosbox.Command("C:\\CALLS.BAT", 120);
  BackgroundProgram dos_run(command[0], {command.begin() + 1, command.end()},
                            dosbox.Environment());
  for (size_t i = 0; i < std::size(calls); ++i) {
    WaitForCalls(*watcher, i + 1);
    dos.WriteFile("D/GO" + std::to_string(i + 1), "");
  }
  EXPECT_EQ(dos_run.Wait(), 0) << dos_run.err();
  StopWatcher(*watcher);

  using Lines = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(CallLines(watcher->out()),
            (Lines{{Config(1), "drop: Ann Example"},
                   {Config(1), "no drop: Bob Bystander"},
                   {Config(1), "drop: Ann Example"}}));
  EXPECT_EQ(watcher->err(), CreatedNotes());
  const std::string data = watched_.ReadFile("DROP.DAT");
  ASSERT_EQ(data.size(), 60u);
  EXPECT_EQ(data.substr(0, 11), "Ann Example");
  EXPECT_EQ(data.substr(54, 2), std::string("\x02\x00", 2));
  EXPECT_EQ(CountOf(watched_.ReadFile("BBS1/DISPLAY/11.BBS"),
                    "Your carrier dropped!"),
            2u);
  EXPECT_EQ(
      CountOf(watched_.ReadFile("DROP.LOG"), "User Name.......: Ann Example"),
      2u);
}

TEST_F(TolvaneWatch, SetUpMistakesEndTheWatcherAtOnce) {
  ProgramRun none = testing_support::RunProgram(TOLVANE_BINARY, {"--watch"});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err,
            "tolvane: --watch needs a configuration file\n"
            "Usage: tolvane --watch CFG [CFG...]\n");

  RunOptions options;
  options.env = {{"STATE_DIRECTORY", ""}, {"XDG_STATE_HOME", ""}, {"HOME", ""}};
  ProgramRun homeless = testing_support::RunProgram(
      TOLVANE_BINARY, {"--watch", Config(1)}, options);
  EXPECT_EQ(homeless.exit_code, 1);
  EXPECT_EQ(homeless.err,
            "tolvane: no state directory: set STATE_DIRECTORY, XDG_STATE_HOME "
            "or HOME to an absolute directory\n");

  // No configuration can be read, the state folder cannot be made: each
  // ends the watcher with status 1 after its message, so that systemd shows
  // the unit failed.
  options.env = Environment(watched_);
  ProgramRun unread = testing_support::RunProgram(
      TOLVANE_BINARY, {"--watch", "C:\\MISSING.CFG", "C:\\NONE.CFG"}, options);
  EXPECT_EQ(unread.exit_code, 1);
  EXPECT_EQ(
      unread.out,
      "File Not Found - C:\\MISSING.CFG\nFile Not Found - C:\\NONE.CFG\n");
  EXPECT_EQ(CountOf(unread.err, "\n"), 3u) << unread.err;
  EXPECT_NE(unread.err.find("tolvane: no configuration file could be read; "
                            "nothing to watch\n"),
            std::string::npos)
      << unread.err;

  watched_.WriteFile("FILE", "");
  options.env["STATE_DIRECTORY"] = watched_.Path("FILE/state");
  ProgramRun stateless = testing_support::RunProgram(
      TOLVANE_BINARY, {"--watch", Config(1)}, options);
  EXPECT_EQ(stateless.exit_code, 1);
  EXPECT_EQ(stateless.err, "tolvane: " + watched_.Path("FILE/state") +
                               ": mkdir: Not a directory\n");
}

// The line at the start names each configuration's callers log, by its DOS
// and host path, and where the watch starts reading it.
TEST_F(TolvaneWatch, TheStartLineNamesEachLogAndWhereItIsRead) {
  std::unique_ptr<BackgroundProgram> first = StartWatcher({Config(1)});
  WaitForStart(*first);
  StopWatcher(*first);
  const std::string log1 = watched_.ReadFile("BBS1/MWORK/CALLERS.LOG");
  AppendClosed(watched_.Path("BBS1/MWORK/CALLERS.LOG"), "partly written");
  fs::remove(watched_.Path("BBS2/MWORK/CALLERS.LOG"));

  std::unique_ptr<BackgroundProgram> second =
      StartWatcher({Config(1), "C:\\MISSING.CFG", Config(2)});
  WaitForStart(*second);
  StopWatcher(*second);
  const std::string stamp = "03-15-2026 13:05:00 ";
  EXPECT_EQ(first->out(), stamp + "watching: " + Config(1) +
                              ": C:\\BBS1\\MWORK\\CALLERS.LOG (" +
                              watched_.Path("BBS1/MWORK/CALLERS.LOG") +
                              ") from its end, byte " +
                              std::to_string(log1.size()) + "\n" + stamp +
                              "stopped by SIGTERM: no run in hand\n");
  EXPECT_NE(second->out().find(
                stamp + "watching: " + Config(1) +
                ": C:\\BBS1\\MWORK\\CALLERS.LOG (" +
                watched_.Path("BBS1/MWORK/CALLERS.LOG") + ") from byte " +
                std::to_string(log1.size()) +
                "; C:\\MISSING.CFG: not read; tried again every 2 seconds; " +
                Config(2) + ": C:\\BBS2\\MWORK\\CALLERS.LOG (" +
                watched_.Path("BBS2/MWORK/CALLERS.LOG") +
                ") from its start, once made\n"),
            std::string::npos)
      << second->out();
}

// kill -9 of the watcher, of a call's run or of both, at each point of a
// call, each followed by a restart: the drop is counted once and the state
// file ends at the call's end. Each point is reached without a sleep: the
// fault injector stops the process right after the write that marks it
// (FAULT_MODE=stop), or the test holds the drop data file's lock, on which
// the run then waits before its first write.
TEST_F(TolvaneWatch, AKillAtAnyPointOfACallCountsItsDropOnce) {
  enum class Whom { kWatcher, kRun, kBoth };
  struct Point {
    const char* name;
    Whom whom;
    const char* op = nullptr;       // FAULT_OP; null: the lock is held
    const char* file = nullptr;     // what it counts calls on, in the tree
    const char* process = nullptr;  // FAULT_PROCESS
    int nth = 0;
    // Whether the drop screens, the notices and the log are written too: a
    // run killed between its count and its last write leaves them unwritten.
    bool outputs = true;
  };
  const Point points[] = {
      {"before the run, once the state holds the call in hand", Whom::kWatcher,
       "rename", "state", "parent", 1},
      {"while the run waits for the drop data file's lock", Whom::kWatcher},
      {"while the run waits for the drop data file's lock", Whom::kRun},
      {"after the count, before the state is saved", Whom::kWatcher, "pwrite",
       "DROP.DAT", "child", 1},
      {"after the count, before the state is saved", Whom::kRun, "pwrite",
       "DROP.DAT", "child", 1, false},
      {"after the count, before the state is saved", Whom::kBoth, "pwrite",
       "DROP.DAT", "child", 1, false},
      {"after the count and the run's state", Whom::kRun, "rename", "state",
       "child", 2},
      {"after the count and the run's state", Whom::kBoth, "rename", "state",
       "child", 2},
      {"after the count and the watcher's state", Whom::kWatcher, "rename",
       "state", "parent", 2},
  };
  const std::string first_log = Entry(kCallers[2], 1, true);
  const std::string log_path = watched_.Path("BBS1/MWORK/CALLERS.LOG");
  const std::string state_path =
      watched_.Path("state/" + tolvane::WatchStateFileName(
                                   watched_.Path("BBS1/TOLVANE.CFG")));
  auto at_call_end = [&] {
    const std::optional<tolvane::WatchState> state =
        tolvane::ParseWatchState(testing_support::ReadWholeFile(state_path));
    return state && !state->in_hand &&
           state->offset == static_cast<int64_t>(fs::file_size(log_path));
  };
  const char* const whom_names[] = {"the watcher", "the run", "both"};
  for (const Point& point : points) {
    SCOPED_TRACE(std::string(whom_names[static_cast<int>(point.whom)]) +
                 " killed " + point.name);
    for (const ScopedTempDir* tree : {&watched_, &by_hand_}) {
      for (const char* file : {"DROP.DAT", "DROP.LOG", "state"}) {
        fs::remove_all(tree->Path(file));
      }
      fs::remove_all(tree->Path("BBS1/DISPLAY"));
      tree->MakeDir("BBS1/DISPLAY");
      tree->WriteFile("BBS1/MWORK/CALLERS.LOG", first_log);
    }
    // A state file to start from: the start with the pause writes none.
    std::unique_ptr<BackgroundProgram> watcher = StartWatcher({Config(1)});
    WaitForStates(*watcher, 1);
    StopWatcher(*watcher);

    std::map<std::string, std::string> env = Environment(watched_);
    std::unique_ptr<testing_support::LockHolder> holder;
    if (point.op != nullptr) {
      env["LD_PRELOAD"] = std::string(FAULT_INJECT_LIBRARY) + ":" + library_;
      env["FAULT_OP"] = point.op;
      env["FAULT_MODE"] = "stop";
      env["FAULT_PROCESS"] = point.process;
      env["FAULT_NTH"] = std::to_string(point.nth);
      env["FAULT_PATH_PREFIX"] = watched_.Path(point.file);
    } else {
      watched_.WriteFile("DROP.DAT", "");
      holder = std::make_unique<testing_support::LockHolder>(
          watched_.Path("DROP.DAT"));
    }
    watcher = std::make_unique<BackgroundProgram>(
        TOLVANE_BINARY, std::vector<std::string>{"--watch", Config(1)}, env);
    WaitForStart(*watcher);
    const pid_t watcher_pid = watcher->pid();
    PlayCall(watched_, 1, kCallers[0], true);
    PlayCall(by_hand_, 1, kCallers[0], true);
    RunByHand(Config(1));
    ASSERT_TRUE(watcher->WaitFor([&](const BackgroundProgram& program) {
      return program.err().find(point.op != nullptr
                                    ? "fault_inject: stopped after"
                                    : "waiting for the lock held by process") !=
             std::string::npos;
    })) << watcher->err();
    pid_t run = -1;
    if (point.op == nullptr || std::string(point.process) == "child") {
      ASSERT_TRUE(
          Eventually([&] { return ChildrenOf(watcher_pid).size() == 1; }));
      run = ChildrenOf(watcher_pid).front();
    }
    if (point.op != nullptr) {
      const pid_t stopped =
          std::string(point.process) == "child" ? run : watcher_pid;
      ASSERT_TRUE(Eventually([&] { return ProcessState(stopped) == 'T'; }));
    }
    if (run > 0) {
      // The run holds none of the watcher's descriptors but its pipe.
      const std::map<int, std::string> watcher_fds =
          OpenDescriptors(watcher_pid);
      for (const auto& [fd, target] : OpenDescriptors(run)) {
        EXPECT_EQ(target.find("anon_inode:"), std::string::npos) << target;
        EXPECT_EQ(target.find(watched_.Path("state")), std::string::npos);
        EXPECT_NE(target, log_path);
        if (target.rfind("pipe:", 0) == 0) continue;
        for (const auto& [_, theirs] : watcher_fds) {
          EXPECT_NE(target, theirs) << "descriptor " << fd;
        }
      }
      if (point.op == nullptr) {
        // Not yet writing: the signals of a program started afresh beside
        // the watcher (which ignores SIGPIPE and blocks the stop signals).
        BackgroundProgram fresh("cat", {"/proc/self/status"});
        fresh.Wait();
        for (const char* mask : {"SigBlk", "SigIgn", "SigCgt"}) {
          EXPECT_NE(fresh.out().find(std::string("\n") + mask + ":\t" +
                                     StatusLine(run, mask) + "\n"),
                    std::string::npos)
              << mask << " " << StatusLine(run, mask);
        }
      }
    }
    if (point.whom != Whom::kRun) {
      watcher->Signal(SIGKILL);
      if (run > 0 && point.whom == Whom::kWatcher) {
        if (point.op != nullptr) {
          kill(run, SIGCONT);  // writing: it goes on to its end
        } else {
          // Not yet writing: it ends with the watcher, the lock still held.
          ASSERT_TRUE(Eventually([&] {
            return ProcessState(run) == 0 || ProcessState(run) == 'Z';
          }));
        }
      }
    }
    if (point.whom != Whom::kWatcher) kill(run, SIGKILL);
    if (run > 0) {
      ASSERT_TRUE(Eventually(
          [&] { return ProcessState(run) == 0 || ProcessState(run) == 'Z'; }));
    }
    holder.reset();
    if (point.whom == Whom::kRun) {
      // The watcher finishes the call that its run left.
      ASSERT_TRUE(watcher->WaitFor([&](const BackgroundProgram&) {
        return at_call_end();
      })) << watcher->out()
          << watcher->err();
      StopWatcher(*watcher);
    } else {
      EXPECT_EQ(watcher->Wait(), -1);
    }

    std::unique_ptr<BackgroundProgram> restarted = StartWatcher({Config(1)});
    WaitForStart(*restarted);
    ASSERT_TRUE(restarted->WaitFor([&](const BackgroundProgram&) {
      return at_call_end();
    })) << restarted->out()
        << restarted->err();
    StopWatcher(*restarted);
    EXPECT_EQ(CountOf(restarted->out(), " stopped by SIGTERM: "), 1u)
        << restarted->out();

    const std::string data = watched_.ReadFile("DROP.DAT");
    ASSERT_EQ(data.size(), 60u);
    EXPECT_EQ(data.substr(0, 11), "Ann Example");
    EXPECT_EQ(data.substr(54, 2), std::string("\x01\x00", 2));
    EXPECT_TRUE(at_call_end()) << testing_support::ReadWholeFile(state_path);
    if (point.outputs) {
      ExpectTreesEqual();
    }
  }
}

// SIGTERM while a call's run waits for the drop data file's lock, before it
// writes: the watcher stops the run and ends with the lock still held,
// saying so; the call stays in hand, and the next start counts its drop.
TEST_F(TolvaneWatch, AStopEndsARunNotYetWritingAndTheNextStartCountsItsCall) {
  watched_.WriteFile("DROP.DAT", "");
  std::unique_ptr<BackgroundProgram> watcher = StartWatcher({Config(1)});
  WaitForStart(*watcher);
  auto holder =
      std::make_unique<testing_support::LockHolder>(watched_.Path("DROP.DAT"));
  PlayCall(watched_, 1, kCallers[0], true);
  PlayCall(by_hand_, 1, kCallers[0], true);
  RunByHand(Config(1));
  ASSERT_TRUE(watcher->WaitFor([](const BackgroundProgram& program) {
    return program.err().find("waiting for the lock held by process") !=
           std::string::npos;
  })) << watcher->err();
  StopWatcher(*watcher);
  EXPECT_NE(watcher->out().find(
                " stopped by SIGTERM: 1 run in hand, waited for it\n"),
            std::string::npos)
      << watcher->out();
  EXPECT_TRUE(CallLines(watcher->out()).empty()) << watcher->out();
  EXPECT_NE(watcher->err().find(Config(1) +
                                ": the call in hand is finished at the next "
                                "start, by what its run wrote\n"),
            std::string::npos)
      << watcher->err();
  EXPECT_EQ(watched_.ReadFile("DROP.DAT"), "");
  holder.reset();

  std::unique_ptr<BackgroundProgram> restarted = StartWatcher({Config(1)});
  WaitForCalls(*restarted, 1);
  StopWatcher(*restarted);
  using Lines = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(CallLines(restarted->out()),
            (Lines{{Config(1), "drop: Ann Example"}}));
  ExpectTreesEqual();
}

}  // namespace
