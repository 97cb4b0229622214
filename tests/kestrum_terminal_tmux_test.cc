// kestrum's browser in the terminals sysops use, in tmux panes on a copy of
// the fixture BBS (tests/fixtures/browser): windows resized under it, a
// screen spoiled from outside and Ctrl-L, the 80x24 terminal and the sizes
// refused, a stop and going on, and the attributes both programs leave for
// the shell, NO_COLOR included (tolvane on a BBS of its own,
// tests/fixtures/tolvane).
//
// kestrum runs as the pane's foreground job in a process group of its own
// (tests/support/foreground_job.py), as an interactive shell starts it, so
// that a stop is not discarded as it is for an orphaned group. When it ends,
// the wrapper shell prints the marker "[exit N]" and the terminal's modes.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/browser_records.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

using testing_support::CellColours;
using testing_support::Colours;
using testing_support::Contains;
using testing_support::DropEntry;
using testing_support::DropRecordBytes;
using testing_support::HaveTmux;
using testing_support::Joined;
using testing_support::kJohnDrop;
using testing_support::kMaryDrop;
using testing_support::kNobodyDrop;
using testing_support::RowIs;
using testing_support::Rows;
using testing_support::RunProgram;
using testing_support::SaneStty;
using testing_support::ScopedTempDir;
using testing_support::Tmux;

const Rows kJohnRows = testing_support::JohnRows(1, 3);
const Rows kMaryRows = testing_support::MaryRows(2, 3);
const Rows kNobodyRows = testing_support::NobodyRows(3, 3);
const std::string kPrompt = "Enter number of carriers dropped: ";
const std::string kSmallNote =
    "Please make the window at least 80x24; it is 60x20.";

Rows RecordRows(const Rows& rows) {
  if (rows.size() < 18) return {};
  return Rows(rows.begin() + 5, rows.begin() + 18);
}

// The first `count` lines of a capture-pane text.
std::string FirstLines(const std::string& text, size_t count) {
  size_t at = 0;
  for (size_t line = 0; line < count && at != std::string::npos; ++line) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return text.substr(0, at);
}

// Whether a capture-pane -e text holds a colour: an SGR that selects a
// foreground or background other than the terminal's own.
bool HasColour(const std::string& coloured) {
  for (const auto& row : Colours(coloured)) {
    for (const CellColours& cell : row) {
      if (!(cell == CellColours{})) return true;
    }
  }
  return false;
}

class KestrumTerminalTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    if (std::system("command -v python3 >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "python3 is not installed";
    }
    std::filesystem::copy(std::string(FIXTURES_DIR) + "/browser", dir_.path(),
                          std::filesystem::copy_options::recursive);
  }

  std::string Drops() const { return dir_.ReadFile("BBS/DROP.DAT"); }

  // A BBS of its own for tolvane (tests/fixtures/tolvane), every switch on,
  // whose last caller dropped carrier; the environment that runs tolvane on
  // it with "c:\tolvane.cfg".
  std::map<std::string, std::string> TolvaneBbs() {
    std::filesystem::copy(
        std::string(FIXTURES_DIR) + "/tolvane/bbs", tolvane_dir_.Path("bbs"),
        std::filesystem::copy_options::recursive |
            std::filesystem::copy_options::overwrite_existing);
    tolvane_dir_.WriteFile(
        "tolvane.cfg",
        testing_support::ConfigText(
            {"C:\\BBS", "C:\\BBS\\NODE2", "C:\\BBS\\DROP.ANS",
             "C:\\BBS\\DROP.ASC", "C:\\BBS\\DROP.RIP", "bright red", "YELLOW",
             "1", "SYSOPSCREEN=YES", "RIP=YES", "DAT=YES", "LOG=YES",
             "C:\\BBS\\DROP.DAT", "C:\\BBS\\DROP.LOG", "3"}));
    return {{"DOS_DRIVE_C", tolvane_dir_.path()}};
  }

  // Runs `program` with `args` (shell words) in a new pane of `columns` x
  // `rows` as the terminal's foreground job, in `tmux`.
  void Start(Tmux& tmux, const std::string& program, const std::string& args,
             int columns = 80, int rows = 25,
             std::map<std::string, std::string> env = {}) {
    std::string command =
        "trap : INT; cd '" + dir_.path() + "' && python3 '" +
        std::string(FIXTURES_DIR) + "/../support/foreground_job.py' job.pid '" +
        program + "' " + args + "; echo \"[exit $?]\"; stty -a; exec sleep 600";
    env.emplace("DOS_DRIVE_C", dir_.path());
    ASSERT_TRUE(tmux.Start(command, env, columns, rows));
  }
  void StartKestrum(int columns = 80, int rows = 25,
                    std::map<std::string, std::string> env = {}) {
    Start(*tmux_, KESTRUM_BINARY, "'C:\\BBS\\KESTRUM.CFG'", columns, rows, env);
  }

  bool WaitFor(Tmux& tmux, const std::function<bool(const Rows&)>& done,
               Rows* seen) {
    return tmux.WaitFor(done, seen);
  }
  void ExpectRecord(const Rows& rows) {
    Rows seen;
    EXPECT_TRUE(tmux_->WaitFor(
        [&](const Rows& screen) { return RecordRows(screen) == rows; }, &seen))
        << Joined(seen);
  }
  // Waits for `wanted` in a row (a row's trailing spaces are not seen).
  void ExpectText(const std::string& wanted) {
    std::string text = testing_support::RightTrimmed(wanted);
    Rows seen;
    EXPECT_TRUE(tmux_->WaitFor(
        [&](const Rows& screen) { return Contains(screen, text); }, &seen))
        << "waiting for [" << text << "] on\n"
        << Joined(seen);
  }
  // Waits until the coloured capture equals `wanted` (up to 30 s).
  void ExpectColouredScreen(const std::string& wanted, size_t lines = 100) {
    Rows seen;
    std::string last;
    bool same = tmux_->WaitFor(
        [&](const Rows&) {
          last = FirstLines(tmux_->ColouredScreen(), lines);
          return last == wanted;
        },
        &seen);
    EXPECT_TRUE(same) << "wanted\n" << wanted << "\nseen\n" << last;
  }
  Rows WaitForEnd(Tmux& tmux) {
    Rows seen;
    EXPECT_TRUE(tmux.WaitFor(
        [](const Rows& screen) {
          return Contains(screen, "[exit ") && Contains(screen, "icanon");
        },
        &seen))
        << Joined(seen);
    return seen;
  }
  pid_t JobPid() const {
    return static_cast<pid_t>(std::stol("0" + dir_.ReadFile("job.pid")));
  }
  // The process state letter of `pid` (R, S, T, ...).
  static char StateOf(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)),
                     std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size()
               ? '?'
               : text[close + 2];
  }

  // Waits (up to 60 s: the machine may be loaded) until process `pid` is
  // in state `state` ('T' stopped, 'S' waiting, as for a key).
  static bool WaitForState(pid_t pid, char state) {
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (StateOf(pid) != state) {
      if (std::chrono::steady_clock::now() > give_up) return false;
      usleep(10 * 1000);
    }
    return true;
  }

  // The coloured screen of a fresh start, on record 1.
  std::string FreshScreen() {
    ExpectRecord(kJohnRows);
    return tmux_->ColouredScreen();
  }

  ScopedTempDir dir_;
  ScopedTempDir tolvane_dir_;
  std::unique_ptr<Tmux> tmux_ = std::make_unique<Tmux>();
};

TEST_F(KestrumTerminalTmux, ResizeShowsANoteHoldsKeysAndBringsTheScreenBack) {
  StartKestrum();
  const std::string fresh = FreshScreen();
  tmux_->Keys({"PgUp"});
  ExpectRecord(kNobodyRows);
  tmux_->Resize(60, 20);
  Rows seen;
  EXPECT_TRUE(tmux_->WaitFor(
      [](const Rows& screen) { return RowIs(screen, 1, kSmallNote); }, &seen))
      << Joined(seen);
  // PgDn waits while the window is too small...
  tmux_->Keys({"PgDn"});
  usleep(300 * 1000);
  EXPECT_TRUE(RowIs(tmux_->Screen(), 1, kSmallNote));
  // ...and pages once it is large enough: record 1 as a fresh start shows
  // it, cell for cell and colour for colour.
  tmux_->Resize(80, 25);
  ExpectColouredScreen(fresh);
  tmux_->Keys({"PgDn"});
  ExpectRecord(kMaryRows);
  tmux_->Keys({"Escape"});
  EXPECT_TRUE(SaneStty(WaitForEnd(*tmux_)));
}

TEST_F(KestrumTerminalTmux, ResizeInAPromptKeepsTheAnswerTyped) {
  StartKestrum();
  const std::string fresh = FreshScreen();
  tmux_->Keys({"b"});
  ExpectText(kPrompt);
  tmux_->Type("12");
  ExpectText(kPrompt + "12");
  tmux_->Resize(60, 20);
  ExpectText(kSmallNote);
  tmux_->Resize(80, 25);
  // The screen above the prompt band as it was, the prompt and the digits.
  ExpectColouredScreen(FirstLines(fresh, 20), 20);
  Rows seen;
  EXPECT_TRUE(tmux_->WaitFor(
      [](const Rows& screen) { return RowIs(screen, 22, kPrompt + "12"); },
      &seen))
      << Joined(seen);
  tmux_->Keys({"Enter"});
  Rows rows = kJohnRows;
  rows[10] = "<B> Carriers Doppped: 12";
  ExpectRecord(rows);
  tmux_->Keys({"Escape"});
  WaitForEnd(*tmux_);
  DropEntry john = kJohnDrop;
  john.count = 12;
  john.time = "9:41:05 am";  // the editing keys write DropTime trimmed
  EXPECT_EQ(Drops().substr(0, 60), DropRecordBytes(john)) << "record 1";
}

TEST_F(KestrumTerminalTmux, CtrlLDrawsASpoiledScreenAgain) {
  StartKestrum();
  const std::string fresh = FreshScreen();
  const std::string tty = tmux_->PaneTty();
  ASSERT_FALSE(tty.empty());
  auto spoil = [&] {
    std::ofstream(tty) << "\x1b[2J\x1b[3;10H\x1b[31mJUNK\x1b[7;1HJUNK";
    ExpectText("JUNK");
  };
  spoil();
  tmux_->Keys({"C-l"});
  ExpectColouredScreen(fresh);
  // In a prompt too; Ctrl-L is no part of the answer.
  tmux_->Keys({"b"});
  tmux_->Type("7");
  ExpectText(kPrompt + "7");
  spoil();
  tmux_->Keys({"C-l"});
  ExpectColouredScreen(FirstLines(fresh, 20), 20);
  ExpectText(kPrompt + "7");
  tmux_->Keys({"Enter"});
  Rows rows = kJohnRows;
  rows[10] = "<B> Carriers Doppped: 7";
  ExpectRecord(rows);
  tmux_->Keys({"Escape"});
  WaitForEnd(*tmux_);
}

TEST_F(KestrumTerminalTmux, EightyByTwentyFourShowsTheFirst24Rows) {
  // The same screens on 80x25, for comparison.
  Tmux tall;
  Start(tall, KESTRUM_BINARY, "'C:\\BBS\\KESTRUM.CFG'", 80, 25);
  Rows seen;
  ASSERT_TRUE(tall.WaitFor(
      [](const Rows& screen) { return RecordRows(screen) == kJohnRows; },
      &seen));
  const std::string tall_screen = tall.ColouredScreen();
  tall.Keys({"Escape"});
  WaitForEnd(tall);

  StartKestrum(80, 24);
  ExpectRecord(kJohnRows);
  EXPECT_EQ(tmux_->ColouredScreen(), FirstLines(tall_screen, 24));
  Rows shown = tmux_->Screen();
  EXPECT_EQ(shown.size(), 24u);
  // Row 21 names the keys beyond row 20's, in row 20's colours.
  ASSERT_GE(shown.size(), 21u);
  EXPECT_EQ(shown[19],
            "<PGDN> - Next User  <PGUP> - Previous User  <ESC> - Exit");
  EXPECT_EQ(shown[20], "<F1> Keys  <F> Find  <G> Go To  <L> List");
  auto colours = Colours(tmux_->ColouredScreen());
  ASSERT_GE(colours.size(), 21u);
  for (size_t column = 0; column < shown[20].size(); ++column) {
    EXPECT_EQ(colours[20][column], colours[19][0]) << column;
  }
  EXPECT_EQ(colours[19][0].foreground, 97);
  // Every key works, the prompt band's scrolling on row 24 included.
  for (const char* key : {"PgDn", "PgUp", "End", "Home", "Down", "Up"}) {
    tmux_->Keys({key});
  }
  ExpectRecord(kJohnRows);
  tmux_->Keys({"b"});
  tmux_->Type("x");
  tmux_->Keys({"Enter"});
  ExpectText("Redo from start");
  tmux_->Type("3");
  tmux_->Keys({"Enter"});
  Rows rows = kJohnRows;
  rows[10] = "<B> Carriers Doppped: 3";
  ExpectRecord(rows);
  tmux_->Keys({"Escape"});
  Rows end = WaitForEnd(*tmux_);
  EXPECT_EQ(end[0], "[exit 0]") << Joined(end);
}

TEST_F(KestrumTerminalTmux, TooSmallTerminalsAreRefusedBeforeAFileIsOpened) {
  std::filesystem::remove(dir_.Path("BBS/DROP.DAT"));
  std::filesystem::remove(dir_.Path("BBS/MWORK/USERS.DAT"));
  for (auto [columns, rows] : {std::pair{80, 23}, std::pair{79, 24}}) {
    tmux_ = std::make_unique<Tmux>();
    StartKestrum(columns, rows);
    Rows end = WaitForEnd(*tmux_);
    EXPECT_EQ(end[0],
              "The record browser needs a terminal of at least 80x24; this "
              "one is " +
                  std::to_string(columns) + "x" + std::to_string(rows) + ".")
        << Joined(end);
    EXPECT_EQ(end[1], "[exit 0]");
    EXPECT_FALSE(dir_.Exists("BBS/DROP.DAT"));
    EXPECT_FALSE(dir_.Exists("BBS/MWORK/USERS.DAT"));
  }
}

TEST_F(KestrumTerminalTmux, StopGivesTheTerminalBackAndGoingOnRedraws) {
  StartKestrum();
  const std::string fresh = FreshScreen();
  pid_t pid = JobPid();
  ASSERT_GT(pid, 1);
  const std::string stty = "stty -a < '" + tmux_->PaneTty() + "'";
  kill(pid, SIGTSTP);
  for (int i = 0; i < 3000 && StateOf(pid) != 'T'; ++i) usleep(10 * 1000);
  ASSERT_EQ(StateOf(pid), 'T');
  std::istringstream modes(RunProgram("sh", {"-c", stty}).out);
  Rows lines;
  for (std::string line; std::getline(modes, line);) lines.push_back(line);
  EXPECT_TRUE(SaneStty(lines)) << Joined(lines);
  // The cursor waits on a fresh line below the browser's rows, so that the
  // shell's line on the stop spoils nothing; the screen stays as it was.
  EXPECT_EQ(tmux_->Cursor(), std::make_pair(25, 1));
  EXPECT_EQ(FirstLines(tmux_->ColouredScreen(), 24), FirstLines(fresh, 24));

  // Spoiled while stopped; going on draws it all again.
  std::ofstream(tmux_->PaneTty()) << "\x1b[2J$ ";
  kill(pid, SIGCONT);
  ExpectColouredScreen(fresh);
  tmux_->Keys({"PgDn"});
  ExpectRecord(kMaryRows);
  tmux_->Keys({"Escape"});
  EXPECT_TRUE(SaneStty(WaitForEnd(*tmux_)));
}

// Ctrl-Z typed in the browser stops it as SIGTSTP does, here in the middle
// of a question; going on (fg) draws the screen whole, and the question
// keeps the answer typed so far.
TEST_F(KestrumTerminalTmux, CtrlZStopsInAQuestionAndFgKeepsTheAnswer) {
  StartKestrum();
  const std::string fresh = FreshScreen();
  pid_t pid = JobPid();
  ASSERT_GT(pid, 1);
  tmux_->Keys({"b"});
  tmux_->Type("12");
  ExpectText(kPrompt + "12");
  const std::string asking = tmux_->ColouredScreen();
  tmux_->Keys({"C-z"});
  ASSERT_TRUE(WaitForState(pid, 'T'));
  // The shell's modes while it is stopped, the cursor on a fresh line below
  // the browser's rows, the screen as it was.
  const std::string stty = "stty -a < '" + tmux_->PaneTty() + "'";
  std::istringstream modes(RunProgram("sh", {"-c", stty}).out);
  Rows lines;
  for (std::string line; std::getline(modes, line);) lines.push_back(line);
  EXPECT_TRUE(SaneStty(lines)) << Joined(lines);
  EXPECT_EQ(tmux_->Cursor(), std::make_pair(25, 1));
  EXPECT_EQ(FirstLines(tmux_->ColouredScreen(), 24), FirstLines(asking, 24));

  std::ofstream(tmux_->PaneTty()) << "\x1b[2J$ fg";
  kill(pid, SIGCONT);
  ASSERT_TRUE(WaitForState(pid, 'S'));
  ExpectColouredScreen(FirstLines(fresh, 20), 20);
  Rows seen;
  EXPECT_TRUE(tmux_->WaitFor(
      [](const Rows& screen) {
        return RowIs(screen, 22, kPrompt + "12") && screen.size() >= 25 &&
               screen[24].empty();
      },
      &seen))
      << Joined(seen);
  tmux_->Type("3");
  tmux_->Keys({"Enter"});
  Rows rows = kJohnRows;
  rows[10] = "<B> Carriers Doppped: 123";
  ExpectRecord(rows);
  // Ctrl-Z on the record itself, and on again.
  tmux_->Keys({"C-z"});
  ASSERT_TRUE(WaitForState(pid, 'T'));
  kill(pid, SIGCONT);
  tmux_->Keys({"PgDn"});
  ExpectRecord(kMaryRows);
  tmux_->Keys({"Escape"});
  Rows end = WaitForEnd(*tmux_);
  EXPECT_EQ(end[0], "[exit 0]") << Joined(end);
  EXPECT_TRUE(SaneStty(end)) << Joined(end);
  DropEntry john = kJohnDrop;
  john.count = 123;
  john.time = "9:41:05 am";
  EXPECT_EQ(Drops().substr(0, 60), DropRecordBytes(john));
}

// Ctrl-Z under a real interactive shell, with kestrum its job and with
// kestrum inside a script that the shell runs: the whole job stops, so the
// shell's prompt comes back with the shell's own terminal modes, and `fg`
// draws the whole screen again and keys act.
TEST_F(KestrumTerminalTmux, CtrlZGivesAShellItsPromptAlsoFromAScript) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "bash is not installed";
  }
  dir_.WriteFile("browse.sh", std::string("'") + KESTRUM_BINARY +
                                  "' 'C:\\BBS\\KESTRUM.CFG'\necho "
                                  "\"[script goes on]\"\n");
  dir_.WriteFile("shell.rc", "PS1='READY> '\n");
  struct Case {
    const char* name;
    std::string command;  // typed at the shell's prompt
    const char* after;    // what the shell shows once kestrum has ended
  };
  const std::string drops = Drops();
  const Case cases[] = {
      {"job of the shell",
       std::string("'") + KESTRUM_BINARY + "' 'C:\\BBS\\KESTRUM.CFG'",
       "READY> "},
      {"inside sh script", "sh browse.sh", "[script goes on]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tmux_ = std::make_unique<Tmux>();
    ASSERT_TRUE(
        tmux_->Start("cd '" + dir_.path() +
                         "' && exec bash --rcfile shell.rc --noprofile -i",
                     {{"DOS_DRIVE_C", dir_.path()}}));
    ExpectText("READY>");
    tmux_->Type(c.command);
    tmux_->Keys({"Enter"});
    const std::string fresh = FreshScreen();
    tmux_->Keys({"C-z"});
    ExpectText("READY>");
    tmux_->Type("stty -a");
    tmux_->Keys({"Enter"});
    Rows seen;
    EXPECT_TRUE(tmux_->WaitFor(
        [](const Rows& rows) { return Contains(rows, "icanon"); }, &seen))
        << Joined(seen);
    EXPECT_TRUE(SaneStty(seen)) << Joined(seen);
    tmux_->Type("fg");
    tmux_->Keys({"Enter"});
    ExpectColouredScreen(FirstLines(fresh, 24), 24);
    tmux_->Keys({"PgDn"});
    ExpectRecord(kMaryRows);
    tmux_->Keys({"Escape"});
    ExpectText(c.after);
  }
  EXPECT_EQ(Drops(), drops);
}

// Whatever way a run ends, the wrapper's marker comes out in the terminal's
// own colours; a signal included that ends tolvane's line-mode run while it
// waits for a lock held by another process.
TEST_F(KestrumTerminalTmux, ShellTextAfterARunHasDefaultAttributes) {
  struct Case {
    const char* name;
    const char* program;
    const char* args;
    const char* key;  // pressed once the record is on screen; none: waits
    int signal = 0;   // sent while the run waits for the drop data's lock
  };
  const Case cases[] = {
      {"ESC", KESTRUM_BINARY, "'C:\\BBS\\KESTRUM.CFG'", "Escape"},
      {"Ctrl-C", KESTRUM_BINARY, "'C:\\BBS\\KESTRUM.CFG'", "C-c"},
      {"error message", KESTRUM_BINARY, "'C:\\BBS\\MISSING.CFG'", nullptr},
      {"usage screen", KESTRUM_BINARY, "", nullptr},
      {"tolvane usage screen", TOLVANE_BINARY, "", nullptr},
      {"tolvane drop run", TOLVANE_BINARY, "'c:\\tolvane.cfg'", nullptr},
      {"tolvane SIGTERM in a lock wait", TOLVANE_BINARY, "'c:\\tolvane.cfg'",
       nullptr, SIGTERM},
      {"tolvane SIGINT in a lock wait", TOLVANE_BINARY, "'c:\\tolvane.cfg'",
       nullptr, SIGINT},
      // Last: the BBS user file becomes a directory, which cannot be read.
      {"browser failure", KESTRUM_BINARY, "'C:\\BBS\\KESTRUM.CFG'", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "browser failure") {
      std::filesystem::remove(dir_.Path("BBS/MWORK/USERS.DAT"));
      dir_.MakeDir("BBS/MWORK/USERS.DAT");
    }
    tmux_ = std::make_unique<Tmux>();
    std::string name = c.name;
    const bool tolvane_run = name == "tolvane drop run" || c.signal != 0;
    std::map<std::string, std::string> env;
    if (tolvane_run) env = TolvaneBbs();
    std::unique_ptr<testing_support::LockHolder> holder;
    if (c.signal != 0) {
      holder = std::make_unique<testing_support::LockHolder>(
          tolvane_dir_.Path("bbs/DROP.DAT"));
    }
    Start(*tmux_, c.program, c.args, 80, 25, env);
    if (c.key) {
      ExpectRecord(kJohnRows);
      tmux_->Keys({c.key});
    }
    if (c.signal != 0) {
      ExpectText("): waiting for the l");  // the line wraps there
      kill(JobPid(), c.signal);
    }
    Rows end = WaitForEnd(*tmux_);
    if (c.signal != 0) {
      EXPECT_TRUE(
          Contains(end, "[exit " + std::to_string(128 + c.signal) + "]"))
          << Joined(end);
    }
    size_t marker = 0;
    while (marker < end.size() && end[marker].rfind("[exit ", 0) != 0) {
      ++marker;
    }
    ASSERT_LT(marker, end.size()) << Joined(end);
    auto colours = Colours(tmux_->ColouredScreen());
    ASSERT_GT(colours.size(), marker);
    for (const CellColours& cell : colours[marker]) {
      EXPECT_EQ(cell, CellColours{}) << Joined(end);
    }
    if (std::string(c.name) == "ESC") {
      // ESC's clear is in the terminal's own colours: nothing is coloured.
      EXPECT_FALSE(HasColour(tmux_->ColouredScreen()));
    }
  }
}

TEST_F(KestrumTerminalTmux, NoColorSendsNoColour) {
  StartKestrum(80, 25, {{"NO_COLOR", "1"}});
  ExpectRecord(kJohnRows);
  EXPECT_FALSE(HasColour(tmux_->ColouredScreen()));
  tmux_->Keys({"b"});
  ExpectText(kPrompt);
  EXPECT_FALSE(HasColour(tmux_->ColouredScreen()));
  tmux_->Type("5");
  tmux_->Keys({"Enter"});
  Rows rows = kJohnRows;
  rows[10] = "<B> Carriers Doppped: 5";
  ExpectRecord(rows);
  EXPECT_FALSE(HasColour(tmux_->ColouredScreen()));
  tmux_->Keys({"Escape"});
  WaitForEnd(*tmux_);
  // The usage screens, and a tolvane run that counts a drop.
  struct Case {
    const char* program;
    const char* args;
    const char* shown;
  };
  const Case cases[] = {
      {KESTRUM_BINARY, "", "Usage: "},
      {TOLVANE_BINARY, "", "Usage: "},
      {TOLVANE_BINARY, "'c:\\tolvane.cfg'", "[exit 0]"},
  };
  std::map<std::string, std::string> tolvane_env = TolvaneBbs();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.args);
    tmux_ = std::make_unique<Tmux>();
    std::map<std::string, std::string> env = tolvane_env;
    env["NO_COLOR"] = "1";
    Start(*tmux_, c.program, c.args, 80, 25, env);
    Rows end = WaitForEnd(*tmux_);
    EXPECT_TRUE(Contains(end, c.shown)) << Joined(end);
    EXPECT_FALSE(HasColour(tmux_->ColouredScreen())) << Joined(end);
  }
}

}  // namespace
