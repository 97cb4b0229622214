// Kestrum's browser ended by SIGHUP, SIGTERM or SIGINT at different points
// (on a record, after paging, in the middle of a prompt, right after a
// write), in a tmux pane: afterwards the terminal's modes are those it had
// before kestrum started (stty -a compared whole, cursor visible, keypad mode
// off), the pane scrolls as a whole again, and the drop data file holds whole
// records, each as it was or as the key wrote it.
//
// The delay between the last key and the signal is drawn from a seeded
// generator; KESTRUM_SIGNAL_SEED=n picks another sequence.
//
// Also in the pane: a file operation of the browser that fails (the fault
// injector of tests/fault), at its start or in an editing key's write, ends
// the browser with its message on the screen, the terminal restored and the
// files as they were.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bbs_files.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

using testing_support::DropEntry;
using testing_support::ScopedTempDir;

std::string Output(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
    out.append(buffer, n);
  pclose(pipe);
  return out;
}

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

template <typename Condition>
bool WaitFor(Condition condition) {
  for (int i = 0; i < 6000; ++i) {  // 60 s at most, for a loaded machine
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

struct Scenario {
  const char* name;
  std::vector<std::string> keys;  // tmux send-keys words
  const char* shown;              // text on the screen before the signal
  bool writes;                    // the keys write record 1
};

const Scenario kScenarios[] = {
    {"on the first record", {}, "Record: 1 of 2", false},
    {"after paging", {"PageDown"}, "Record: 2 of 2", false},
    {"in the drop count prompt",
     {"b", "1", "2"},
     "Enter number of carriers dropped: 12",
     false},
    {"in the new user prompt",
     {"a", "J", "o"},
     "Enter New User's Name: Jo",
     false},
    {"after a redo from start", {"b", "x", "Enter"}, "Redo from start", false},
    {"in the call waiting prompt", {"c"}, "Call Waiting? (Y/N)", false},
    {"right after a written drop count", {"b", "7", "Enter"}, nullptr, true},
};

class KestrumSignal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("command -v tmux >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "tmux is not installed";
    }
    socket_ = "dropsuite-signal-" + std::to_string(getpid());
    dir_.WriteFile("BBS/K.CFG", testing_support::ConfigText(
                                    testing_support::KestrumConfigLines()));
    dir_.WriteFile("BBS/MWORK/USERS.DAT",
                   testing_support::BbsUsersFile({{.name = "John Smith"}}));
    drops_ =
        testing_support::DropFileBytes({{.name = "John Smith", .count = 2},
                                        {.name = "Ann Other", .count = 5}});
  }

  void TearDown() override {
    if (!socket_.empty()) {
      [[maybe_unused]] const int ended = std::system(
          ("tmux -L " + socket_ + " kill-server 2>/dev/null").c_str());
    }
  }

  std::string Tmux(const std::string& args) {
    return Output("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }

  // Starts `script` in a fresh 80x25 pane named `session`.
  void Start(const std::string& session, const std::string& script) {
    std::string path = dir_.Path(session + ".sh");
    dir_.WriteFile(session + ".sh", "#!/bin/sh\ncd " + Quoted(dir_.path()) +
                                        "\nexport DOS_DRIVE_C=" +
                                        Quoted(dir_.path()) + "\n" + script);
    chmod(path.c_str(), 0755);
    Tmux("new-session -d -s " + session + " -x 80 -y 25 " + Quoted(path));
  }

  std::string Screen(const std::string& session) {
    return Tmux("capture-pane -p -t " + session);
  }

  std::string Flags(const std::string& session) {
    return Tmux("display -p -t " + session +
                " '#{cursor_flag} #{keypad_flag} #{keypad_cursor_flag}'");
  }

  // The pane's modes without kestrum: stty -a and the tmux flags.
  std::pair<std::string, std::string> Baseline() {
    Start("baseline",
          "stty -a > baseline.stty\necho > baseline.done\nsleep 600\n");
    EXPECT_TRUE(WaitFor([&] { return dir_.Exists("baseline.done"); }));
    return {dir_.ReadFile("baseline.stty"), Flags("baseline")};
  }

  ScopedTempDir dir_;
  std::string socket_;
  std::string drops_;
};

TEST_F(KestrumSignal, TerminalIsRestoredAndNoRecordTorn) {
  const auto [baseline_stty, baseline_flags] = Baseline();
  ASSERT_FALSE(baseline_stty.empty());

  const char* seed_text = std::getenv("KESTRUM_SIGNAL_SEED");
  std::mt19937 random(seed_text != nullptr ? std::atoi(seed_text) : 1);
  int run = 0;
  for (const Scenario& scenario : kScenarios) {
    for (int signal_number : {SIGHUP, SIGTERM, SIGINT}) {
      const std::string session = "run" + std::to_string(++run);
      SCOPED_TRACE(std::string(scenario.name) + ", signal " +
                   std::to_string(signal_number) + " (" + session + ")");
      dir_.WriteFile("BBS/DROP.DAT", drops_);
      // The inner shell writes its process id and becomes kestrum; the outer
      // one then records how kestrum left the terminal.
      Start(session, "sh -c 'echo $$ > " + session +
                         ".pid; exec \"$0\" \"$@\"' " + Quoted(KESTRUM_BINARY) +
                         " 'C:\\BBS\\K.CFG'\n"
                         "echo $? > " +
                         session +
                         ".status\n"
                         "stty -a > " +
                         session +
                         ".stty\n"
                         "seq 1 30\n"
                         "echo > " +
                         session +
                         ".done\n"
                         "sleep 600\n");
      ASSERT_TRUE(WaitFor([&] {
        return Screen(session).find("Record: 1 of 2") != std::string::npos ||
               Screen(session).find("needs a terminal") != std::string::npos;
      })) << Screen(session);
      if (Screen(session).find("needs a terminal") != std::string::npos) {
        GTEST_SKIP() << "the browser is not available: " << Screen(session);
      }
      for (const std::string& key : scenario.keys) {
        Tmux("send-keys -t " + session + " " + key);
      }
      if (scenario.shown != nullptr) {
        ASSERT_TRUE(WaitFor([&] {
          return Screen(session).find(scenario.shown) != std::string::npos;
        })) << Screen(session);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 30));
      const pid_t pid = std::atoi(dir_.ReadFile(session + ".pid").c_str());
      ASSERT_GT(pid, 0);
      ASSERT_EQ(kill(pid, signal_number), 0);
      ASSERT_TRUE(WaitFor([&] { return dir_.Exists(session + ".done"); }))
          << Screen(session);

      const int status = std::atoi(dir_.ReadFile(session + ".status").c_str());
      EXPECT_TRUE(status == 0 || status == 128 + signal_number) << status;
      EXPECT_EQ(dir_.ReadFile(session + ".stty"), baseline_stty);
      EXPECT_EQ(Flags(session), baseline_flags);
      // The whole pane scrolls again: the last lines printed are at the
      // bottom of the screen and the kestrum screen has scrolled away.
      std::string screen = Screen(session);
      EXPECT_EQ(screen.find("Kestrum Version"), std::string::npos) << screen;
      EXPECT_NE(screen.find("\n29\n30\n"), std::string::npos) << screen;

      const std::string now = dir_.ReadFile("BBS/DROP.DAT");
      ASSERT_EQ(now.size(), drops_.size());
      EXPECT_EQ(now.substr(60), drops_.substr(60)) << "record 2 is untouched";
      std::string written = testing_support::DropRecordBytes(
          {.name = "John Smith", .time = "9:41:05 am", .count = 7});
      EXPECT_TRUE(now.substr(0, 60) == drops_.substr(0, 60) ||
                  (scenario.writes && now.substr(0, 60) == written))
          << "record 1 is whole";
      Tmux("kill-session -t " + session);
    }
  }
}

TEST_F(KestrumSignal, FailedFileOperationEndsTheBrowserInItsMessage) {
  const auto [baseline_stty, baseline_flags] = Baseline();
  ASSERT_FALSE(baseline_stty.empty());
  const std::string users = dir_.ReadFile("BBS/MWORK/USERS.DAT");
  const std::string kUsersNotFound =
      "File Not Found - C:\\BBS\\MWORK\\USERS.DAT";
  struct Case {
    std::vector<std::string> keys;
    std::string op;       // the operation that fails, its first call
    std::string file;     // on this file
    std::string message;  // shown, where the cursor stands
  };
  const Case kCases[] = {
      {{}, "open", "BBS/DROP.DAT", "Error in Configuration File!"},
      {{}, "open", "BBS/MWORK/USERS.DAT", kUsersNotFound},
      {{}, "pread", "BBS/DROP.DAT", kUsersNotFound},
      {{"b", "7", "Enter"}, "pwrite", "BBS/DROP.DAT", kUsersNotFound},
      {{"c", "y", "Enter"}, "pwrite", "BBS/DROP.DAT", kUsersNotFound},
      {{"d", "y", "Enter"}, "pwrite", "BBS/MWORK/USERS.DAT", kUsersNotFound},
  };
  int run = 0;
  for (const Case& c : kCases) {
    const std::string session = "write" + std::to_string(++run);
    SCOPED_TRACE(c.op + " of " + c.file + " after " +
                 std::to_string(c.keys.size()) + " keys");
    dir_.WriteFile("BBS/DROP.DAT", drops_);
    const char* asan = std::getenv("ASAN_OPTIONS");
    Start(session, "export LD_PRELOAD=" + Quoted(FAULT_INJECT_LIBRARY) +
                       " FAULT_OP=" + c.op +
                       " FAULT_ERRNO=ENOSPC FAULT_PATH_PREFIX=" +
                       Quoted(dir_.Path(c.file)) + " ASAN_OPTIONS=" +
                       Quoted(std::string(asan ? asan : "") +
                              (asan ? ":" : "") + "verify_asan_link_order=0") +
                       "\n" + Quoted(KESTRUM_BINARY) +
                       " 'C:\\BBS\\K.CFG'\n"
                       "echo $? > " +
                       session +
                       ".status\n"
                       "unset LD_PRELOAD\n"
                       "stty -a > " +
                       session +
                       ".stty\n"
                       "echo > " +
                       session +
                       ".done\n"
                       "sleep 600\n");
    if (!c.keys.empty()) {
      ASSERT_TRUE(WaitFor([&] {
        return Screen(session).find("Record: 1 of 2") != std::string::npos ||
               Screen(session).find("needs a terminal") != std::string::npos;
      })) << Screen(session);
    }
    if (Screen(session).find("needs a terminal") != std::string::npos) {
      GTEST_SKIP() << "the browser is not available: " << Screen(session);
    }
    for (const std::string& key : c.keys) {
      Tmux("send-keys -t " + session + " " + key);
    }
    ASSERT_TRUE(WaitFor([&] { return dir_.Exists(session + ".done"); }))
        << Screen(session);
    EXPECT_NE(Screen(session).find(c.message), std::string::npos)
        << Screen(session);
    EXPECT_EQ(dir_.ReadFile(session + ".status"), "0\n");
    EXPECT_EQ(dir_.ReadFile(session + ".stty"), baseline_stty);
    EXPECT_EQ(Flags(session), baseline_flags);
    EXPECT_EQ(dir_.ReadFile("BBS/DROP.DAT"), drops_);
    EXPECT_EQ(dir_.ReadFile("BBS/MWORK/USERS.DAT"), users);
    Tmux("kill-session -t " + session);
  }
}

}  // namespace
