// kestrum's browser as a sysop meets it: the built program in a tmux pane of
// exactly 80x25 on a copy of the fixture BBS (tests/fixtures/browser), driven
// with send-keys and read with capture-pane.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/browser_records.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

using testing_support::BbsUser;
using testing_support::BbsUserBytes;
using testing_support::ConfigText;
using testing_support::DropEntry;
using testing_support::DropRecordBytes;
using testing_support::JohnRows;
using testing_support::KestrumConfigLines;
using testing_support::kJohn;
using testing_support::kJohnDrop;
using testing_support::kMary;
using testing_support::kMaryDrop;
using testing_support::kNobodyDrop;
using testing_support::MaryRows;
using testing_support::NobodyRows;
using testing_support::RunProgram;
using testing_support::ScopedTempDir;

using testing_support::Contains;
using testing_support::ForegroundAt;
using testing_support::Foregrounds;
using testing_support::HaveTmux;
using testing_support::Joined;
using testing_support::RightTrimmed;
using testing_support::RowIs;
using testing_support::Rows;
using testing_support::SaneStty;
using testing_support::Tmux;

const std::string kNeedsTerminal =
    "The record browser needs a terminal of at least 80x24.";
const std::string kKeyLine = "<F1> Keys  <F> Find  <G> Go To  <L> List";

// The fixture's records as the browser shows them.
const Rows kJohnRows = JohnRows(1, 3);
const Rows kMaryRows = MaryRows(2, 3);
const Rows kNobodyRows = NobodyRows(3, 3);

Rows RecordRows(const Rows& rows) {
  if (rows.size() < 18) return {};
  return Rows(rows.begin() + 5, rows.begin() + 18);
}

// `entry` as the editing keys write it back: DropTime trimmed.
std::string Rewritten(DropEntry entry) {
  size_t first = entry.time.find_first_not_of(' ');
  size_t last = entry.time.find_last_not_of(' ');
  entry.time = first == std::string::npos
                   ? ""
                   : entry.time.substr(first, last - first + 1);
  return DropRecordBytes(entry);
}

class KestrumBrowserTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveTmux()) GTEST_SKIP() << "tmux is not installed";
    std::filesystem::copy(std::string(FIXTURES_DIR) + "/browser", dir_.path(),
                          std::filesystem::copy_options::recursive);
    // The fixture is what the builders make of its records
    // (tests/support/browser_records.h).
    ASSERT_EQ(Drops(), DropRecordBytes(kJohnDrop) + DropRecordBytes(kMaryDrop) +
                           DropRecordBytes(kNobodyDrop));
    ASSERT_EQ(Users(), BbsUserBytes(kMary) + BbsUserBytes(kJohn));
    ASSERT_EQ(dir_.ReadFile("BBS/KESTRUM.CFG"),
              ConfigText(KestrumConfigLines()));
  }

  std::string Drops() const { return dir_.ReadFile("BBS/DROP.DAT"); }
  std::string Users() const { return dir_.ReadFile("BBS/MWORK/USERS.DAT"); }

  // Starts kestrum on the tree in a pane of `columns` x `rows`. When it
  // ends, the pane shows "[exit N]" and the terminal's modes (stty -a).
  void StartKestrum(int columns = 80, int rows = 25,
                    std::map<std::string, std::string> env = {}) {
    std::string command =
        "trap : INT; cd '" + dir_.path() +
        "' && sh -c 'echo $$ > kestrum.pid; exec \"$0\" \"$@\"' '" +
        std::string(KESTRUM_BINARY) +
        "' 'C:\\BBS\\KESTRUM.CFG'; echo \"[exit $?]\"; stty -a; exec sleep 600";
    env["DOS_DRIVE_C"] = dir_.path();
    ASSERT_TRUE(tmux_->Start(command, env, columns, rows));
  }

  // Waits for record `rows` to be on screen.
  void ExpectRecord(const Rows& rows) {
    Rows seen;
    EXPECT_TRUE(tmux_->WaitFor(
        [&](const Rows& screen) { return RecordRows(screen) == rows; }, &seen))
        << Joined(seen);
  }
  // Waits for `text` in a row (a row's trailing spaces are not seen).
  void ExpectText(const std::string& wanted) {
    std::string text = RightTrimmed(wanted);
    Rows seen;
    EXPECT_TRUE(tmux_->WaitFor(
        [&](const Rows& screen) { return Contains(screen, text); }, &seen))
        << "waiting for [" << text << "] on\n"
        << Joined(seen);
  }
  // Presses ESC and waits for kestrum's end; returns the screen then.
  Rows Exit() {
    tmux_->Keys({"Escape"});
    return WaitForEnd();
  }
  Rows WaitForEnd() {
    Rows seen;
    EXPECT_TRUE(tmux_->WaitFor(
        [](const Rows& screen) {
          return Contains(screen, "[exit ") && Contains(screen, "icanon");
        },
        &seen))
        << Joined(seen);
    return seen;
  }
  pid_t KestrumPid() const {
    return static_cast<pid_t>(std::stol("0" + dir_.ReadFile("kestrum.pid")));
  }

  ScopedTempDir dir_;
  std::unique_ptr<Tmux> tmux_ = std::make_unique<Tmux>();
};

TEST_F(KestrumBrowserTmux, ShowsTheRecordScreenAndLeavesTheTerminalSane) {
  std::string drops = Drops();
  std::string users = Users();
  StartKestrum();
  ExpectRecord(kJohnRows);
  Rows screen = tmux_->Screen();
  ASSERT_EQ(screen.size(), 25u);
  EXPECT_EQ(screen[0],
            std::string(24, ' ') + "Kestrum Version 1.0 by Brannock");
  EXPECT_EQ(screen[1], std::string(24, ' ') + "Brannock's Drop Carrier Editor");
  EXPECT_EQ(
      screen[2].find_first_not_of(' '),
      (82 - (screen[2].size() - screen[2].find_first_not_of(' '))) / 2 - 1);
  EXPECT_EQ(screen[3], "");
  EXPECT_EQ(screen[4], std::string(77, '~'));
  EXPECT_EQ(screen[18], "");
  EXPECT_EQ(screen[19],
            "<PGDN> - Next User  <PGUP> - Previous User  <ESC> - Exit");
  EXPECT_EQ(screen[20], kKeyLine);
  for (size_t row = 21; row < 25; ++row) EXPECT_EQ(screen[row], "") << row;

  // Colours as tmux holds them: 92 bright green (10), 97 bright white (15).
  auto colours = Foregrounds(tmux_->ColouredScreen());
  EXPECT_EQ(ForegroundAt(colours, 1, 25), 92);   // banner line 1
  EXPECT_EQ(ForegroundAt(colours, 2, 25), 97);   // banner line 2
  EXPECT_EQ(ForegroundAt(colours, 5, 1), 97);    // the rule
  EXPECT_EQ(ForegroundAt(colours, 6, 1), 92);    // "Record: "
  EXPECT_EQ(ForegroundAt(colours, 6, 9), 97);    // "1 of 3"
  EXPECT_EQ(ForegroundAt(colours, 7, 1), 97);    // "<"
  EXPECT_EQ(ForegroundAt(colours, 7, 2), 92);    // "A"
  EXPECT_EQ(ForegroundAt(colours, 7, 3), 97);    // ">"
  EXPECT_EQ(ForegroundAt(colours, 7, 5), 92);    // label
  EXPECT_EQ(ForegroundAt(colours, 7, 23), 97);   // value
  EXPECT_EQ(ForegroundAt(colours, 16, 22), 97);  // the count's sign
  EXPECT_EQ(ForegroundAt(colours, 20, 1), 97);   // key help
  for (size_t column = 1; column <= kKeyLine.size(); ++column) {
    EXPECT_EQ(ForegroundAt(colours, 21, column), 97) << column;  // key line
  }

  Rows end = Exit();
  // ESC cleared the screen: kestrum's last output leaves the cursor at the
  // top left, where the shell's next line begins.
  EXPECT_EQ(end[0], "[exit 0]") << Joined(end);
  EXPECT_TRUE(SaneStty(end)) << Joined(end);
  EXPECT_EQ(Drops(), drops);
  EXPECT_EQ(Users(), users);
}

TEST_F(KestrumBrowserTmux, PagesAroundBothEnds) {
  StartKestrum();
  ExpectRecord(kJohnRows);
  tmux_->Keys({"PgDn"});
  ExpectRecord(kMaryRows);
  tmux_->Keys({"PgDn"});
  ExpectRecord(kNobodyRows);
  tmux_->Keys({"PgDn"});
  ExpectRecord(kJohnRows);
  tmux_->Keys({"PgUp"});
  ExpectRecord(kNobodyRows);
  // Capital Q and I page; i, q, Left, Right and Enter do nothing, so the
  // PgUp after them goes back from where Q left.
  tmux_->Keys({"Q"});
  ExpectRecord(kJohnRows);
  tmux_->Keys({"I"});
  ExpectRecord(kNobodyRows);
  tmux_->Keys({"q", "i", "Left", "Right", "Enter", "PgUp"});
  ExpectRecord(kMaryRows);
  Rows end = Exit();
  EXPECT_TRUE(SaneStty(end));
}

TEST_F(KestrumBrowserTmux, KeyBAsksAgainAndWritesTheCount) {
  std::string users = Users();
  StartKestrum();
  ExpectRecord(kJohnRows);
  tmux_->Keys({"b"});
  ExpectText("Enter number of carriers dropped: ");
  tmux_->Type("abc");
  tmux_->Keys({"Enter"});
  ExpectText("Redo from start");
  tmux_->Type("40000");
  tmux_->Keys({"Enter"});
  ExpectText("Overflow");
  tmux_->Type("-49");
  ExpectText("Enter number of carriers dropped: -49");
  tmux_->Keys({"BSpace"});  // takes the 9 back
  tmux_->Keys({"Enter"});
  DropEntry john = kJohnDrop;
  john.count = -4;
  Rows rows = kJohnRows;
  rows[10] = "<B> Carriers Doppped:-4";
  ExpectRecord(rows);
  Rows end = Exit();
  EXPECT_TRUE(SaneStty(end));
  EXPECT_EQ(Drops(), Rewritten(john) + DropRecordBytes(kMaryDrop) +
                         DropRecordBytes(kNobodyDrop));
  EXPECT_EQ(Users(), users);
}

TEST_F(KestrumBrowserTmux, KeyCClearsTheMark) {
  StartKestrum();
  ExpectRecord(kJohnRows);
  tmux_->Keys({"PgDn"});
  ExpectRecord(kMaryRows);
  tmux_->Keys({"C"});
  ExpectText("Call Waiting? (Y/N) ");
  tmux_->Type("no");
  tmux_->Keys({"Enter"});
  Rows rows = kMaryRows;
  rows[11] = "<C> Call Waiting....: No";
  ExpectRecord(rows);
  Exit();
  DropEntry mary = kMaryDrop;
  mary.call_waiting = 0;
  EXPECT_EQ(Drops(), DropRecordBytes(kJohnDrop) + Rewritten(mary) +
                         DropRecordBytes(kNobodyDrop));
}

TEST_F(KestrumBrowserTmux, KeyDLocksTheUserOut) {
  std::string drops = Drops();
  StartKestrum();
  ExpectRecord(kJohnRows);
  tmux_->Keys({"d"});
  ExpectText("Lock Out? (Y/N) ");
  tmux_->Type("y");
  tmux_->Keys({"Enter"});
  Rows rows = kJohnRows;
  rows[12] = "<D> Locked Out......: Yes";
  ExpectRecord(rows);
  Exit();
  BbsUser john = kJohn;
  john.locked_out = 1;
  EXPECT_EQ(Users(), BbsUserBytes(kMary) + BbsUserBytes(john));
  EXPECT_EQ(Drops(), drops);
}

TEST_F(KestrumBrowserTmux, KeyATiesTheRecordToAUserAndResets) {
  StartKestrum();
  ExpectRecord(kJohnRows);
  tmux_->Keys({"PgUp"});
  ExpectRecord(kNobodyRows);
  tmux_->Keys({"a"});
  ExpectText("Enter New User's Name: ");
  tmux_->Type("  mary JONES ");
  tmux_->Keys({"Enter"});
  ExpectText("Reset Fields (Y/n): ");
  tmux_->Keys({"Enter"});
  const Rows reset = {
      "Record: 3 of 3",
      "<A> User Name.......: Mary Jones",
      "<*> User Alias......: MJ",
      "<*> User Password...: **",
      "<*> Security Level..:-5",
      "<*> City, State.....: Bergen, NO",
      "<*> Phone Number....: 555-9876",
      "<*> Date Dropped....: 00/00/00",
      "<*> Time Dropped....: 00:00:00 am",
      "<*> Node Dropped....: 0",
      "<B> Carriers Doppped: 0",
      "<C> Call Waiting....: No",
      "<D> Locked Out......: No",
  };
  ExpectRecord(reset);
  Exit();
  DropEntry tied{.name = "Mary Jones",
                 .date = "00/00/00",
                 .time = "00:00:00 am",
                 .node = 0,
                 .count = 0,
                 .call_waiting = 0,
                 .locked_out = 0};
  EXPECT_EQ(Drops(), DropRecordBytes(kJohnDrop) + DropRecordBytes(kMaryDrop) +
                         DropRecordBytes(tied));
  BbsUser mary = kMary;
  mary.locked_out = 0;
  EXPECT_EQ(Users(), BbsUserBytes(mary) + BbsUserBytes(kJohn));
}

TEST_F(KestrumBrowserTmux, KeyAWithAnUnknownNameSaysSoAndWritesNothing) {
  std::string drops = Drops();
  std::string users = Users();
  StartKestrum();
  ExpectRecord(kJohnRows);
  tmux_->Keys({"A"});
  ExpectText("Enter New User's Name: ");
  tmux_->Type("Zed");
  tmux_->Keys({"Enter"});
  Rows seen;
  EXPECT_TRUE(tmux_->WaitFor(
      [](const Rows& screen) { return RowIs(screen, 22, "Name Not Found."); },
      &seen))
      << Joined(seen);
  // The message goes with the pause; the record is shown again.
  EXPECT_TRUE(tmux_->WaitFor(
      [](const Rows& screen) {
        return RowIs(screen, 22, "") && RecordRows(screen) == kJohnRows;
      },
      &seen))
      << Joined(seen);
  Exit();
  EXPECT_EQ(Drops(), drops);
  EXPECT_EQ(Users(), users);
}

TEST_F(KestrumBrowserTmux, EscBacksOutOfEachQuestionAndWritesNothing) {
  const std::string drops = Drops();
  const std::string users = Users();
  StartKestrum();
  ExpectRecord(kJohnRows);
  tmux_->Keys({"PgDn"});
  ExpectRecord(kMaryRows);
  struct Case {
    const char* key;
    std::string prompt;
    std::string typed;  // typed before ESC, Enter given as "\r"
  };
  const Case cases[] = {
      {"a", "Enter New User's Name: ", "John"},
      {"A", "Reset Fields (Y/n): ", "john smith\rn"},
      {"b", "Enter number of carriers dropped: ", "12"},
      {"c", "Call Waiting? (Y/N) ", "n"},
      {"d", "Lock Out? (Y/N) ", "y"},
      {"f", "Find User: ", "smith"},
      {"g", "Go To Record: ", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    tmux_->Keys({c.key});
    std::string typed = c.typed;
    for (size_t end; (end = typed.find('\r')) != std::string::npos;) {
      tmux_->Type(typed.substr(0, end));
      tmux_->Keys({"Enter"});
      typed.erase(0, end + 1);
    }
    tmux_->Type(typed);
    ExpectText(c.prompt + typed);
    tmux_->Keys({"Escape"});
    // The band is cleared and the record stays, in the browser still.
    Rows seen;
    EXPECT_TRUE(tmux_->WaitFor(
        [](const Rows& screen) {
          return RecordRows(screen) == kMaryRows && RowIs(screen, 22, "") &&
                 RowIs(screen, 23, "") && RowIs(screen, 24, "");
        },
        &seen))
        << Joined(seen);
  }
  tmux_->Keys({"PgDn"});
  ExpectRecord(kNobodyRows);
  Rows end = Exit();
  EXPECT_EQ(end[0], "[exit 0]") << Joined(end);
  EXPECT_EQ(Drops(), drops);
  EXPECT_EQ(Users(), users);
}

TEST_F(KestrumBrowserTmux, SignalsRestoreTheTerminal) {
  for (const char* how : {"C-c", "TERM", "HUP"}) {
    SCOPED_TRACE(how);
    tmux_ = std::make_unique<Tmux>();  // the last one's server goes
    StartKestrum();
    ExpectRecord(kJohnRows);
    if (std::string(how) == "C-c") {
      tmux_->Keys({"C-c"});
    } else {
      pid_t pid = KestrumPid();
      ASSERT_GT(pid, 1);
      kill(pid, std::string(how) == "TERM" ? SIGTERM : SIGHUP);
    }
    Rows end = WaitForEnd();
    EXPECT_TRUE(SaneStty(end)) << Joined(end);
    EXPECT_FALSE(Contains(end, "[exit 0]")) << Joined(end);
    // The shell's lines come below the browser's rows (and scroll the
    // screen): the key help is whole, the rows under it as they were, and
    // the first of the shell's lines stands where row 25 was.
    size_t help = 0;
    while (help < end.size() &&
           end[help] !=
               "<PGDN> - Next User  <PGUP> - Previous User  <ESC> - Exit") {
      ++help;
    }
    ASSERT_LT(help + 5, end.size()) << Joined(end);
    for (size_t row = help + 2; row < help + 5; ++row) {
      EXPECT_EQ(end[row], "") << Joined(end);
    }
    EXPECT_NE(end[help + 5], "") << Joined(end);
  }
}

TEST_F(KestrumBrowserTmux, FailureMessageStandsInTheRecordBand) {
  std::filesystem::remove(dir_.Path("BBS/MWORK/USERS.DAT"));
  dir_.MakeDir("BBS/MWORK/USERS.DAT");
  StartKestrum();
  Rows end = WaitForEnd();
  EXPECT_EQ(end[5], "File Not Found - C:\\BBS\\MWORK\\USERS.DAT")
      << Joined(end);
  EXPECT_EQ(end[0], std::string(24, ' ') + "Kestrum Version 1.0 by Brannock");
  EXPECT_EQ(end[4], std::string(77, '~'));
  // Below the screen the terminal was given back: the failure's detail on
  // standard error (wrapped at 80 columns), then the shell.
  std::string detail = "kestrum: C:\\BBS\\MWORK\\USERS.DAT (" +
                       dir_.Path("BBS/MWORK/USERS.DAT") +
                       "): open: Is a directory";
  EXPECT_EQ(end[6] + end[7], detail) << Joined(end);
  EXPECT_EQ(end[8], "[exit 0]") << Joined(end);
  EXPECT_TRUE(SaneStty(end));
  EXPECT_EQ(ForegroundAt(Foregrounds(tmux_->ColouredScreen()), 6, 1), 91);
}

TEST_F(KestrumBrowserTmux, TooManyDropRecordsAreRefusedNamingCountAndLimit) {
  std::filesystem::resize_file(dir_.Path("BBS/DROP.DAT"), 32767 * 60);
  StartKestrum();
  Rows end = WaitForEnd();
  std::string below;  // the rows after the message, joined
  bool after = false;
  for (const std::string& row : end) {
    if (after) below += row;
    if (row.find("Error in Configuration File!") != std::string::npos) {
      after = true;
    }
  }
  EXPECT_TRUE(after) << Joined(end);
  EXPECT_NE(
      below.find("kestrum: C:\\BBS\\DROP.DAT (" + dir_.Path("BBS/DROP.DAT") +
                 "): holds 32767 records; the limit is 32766[exit 0]"),
      std::string::npos)
      << Joined(end);
  EXPECT_TRUE(SaneStty(end));
}

TEST_F(KestrumBrowserTmux, LargerTerminalIsDrawnFromTheTopLeft) {
  StartKestrum(100, 30);
  ExpectRecord(kJohnRows);
  Rows screen = tmux_->Screen();
  ASSERT_EQ(screen.size(), 30u);
  EXPECT_EQ(screen[0],
            std::string(24, ' ') + "Kestrum Version 1.0 by Brannock");
  EXPECT_EQ(screen[19],
            "<PGDN> - Next User  <PGUP> - Previous User  <ESC> - Exit");
  EXPECT_EQ(screen[20], kKeyLine);
  for (size_t row = 21; row < 30; ++row) EXPECT_EQ(screen[row], "") << row;
  Rows end = Exit();
  EXPECT_EQ(end[0], "[exit 0]");
  EXPECT_TRUE(SaneStty(end));
}

TEST_F(KestrumBrowserTmux, SmallTerminalIsRefusedBeforeAnythingIsOpened) {
  std::filesystem::remove(dir_.Path("BBS/DROP.DAT"));
  std::filesystem::remove(dir_.Path("BBS/MWORK/USERS.DAT"));
  StartKestrum(79, 25);
  Rows end = WaitForEnd();
  EXPECT_EQ(end[0],
            "The record browser needs a terminal of at least 80x24; this one "
            "is 79x25.")
      << Joined(end);
  EXPECT_EQ(end[1], "[exit 0]");
  EXPECT_FALSE(dir_.Exists("BBS/DROP.DAT"));
  EXPECT_FALSE(dir_.Exists("BBS/MWORK/USERS.DAT"));
}

// The number of reads of the drop data file that the fault injector's trace
// has counted so far.
size_t DropFileReads(const ScopedTempDir& dir) {
  std::istringstream trace(
      dir.Exists("reads.trace") ? dir.ReadFile("reads.trace") : "");
  size_t reads = 0;
  for (std::string line; std::getline(trace, line);) {
    if (line.rfind("pread", 0) == 0) ++reads;
  }
  return reads;
}

TEST_F(KestrumBrowserTmux, FindsAndJumpsThroughThreeThousandRecords) {
  // Record 2500 is Mary's; the others are callers without a BBS user.
  std::vector<DropEntry> drops;
  for (int n = 1; n <= 3000; ++n) {
    drops.push_back({.name = "Caller " + std::to_string(n)});
  }
  drops[2499] = kMaryDrop;
  drops[2899].name = "\x99STER, ANNA";  // CP437: O-umlaut
  dir_.WriteFile("BBS/DROP.DAT", testing_support::DropFileBytes(drops));
  const std::string before = Drops();
  const std::string users = Users();
  // The fault injector counts the reads of the drop data file, failing none.
  const char* asan = std::getenv("ASAN_OPTIONS");
  StartKestrum(
      80, 25,
      {{"LD_PRELOAD", FAULT_INJECT_LIBRARY},
       {"FAULT_OP", "pread"},
       {"FAULT_NTH", "1000000000"},
       {"FAULT_PATH_PREFIX", dir_.Path("BBS/DROP.DAT")},
       {"FAULT_TRACE", dir_.Path("reads.trace")},
       {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                            "verify_asan_link_order=0"}});
  auto expect_record_line = [&](const std::string& line) {
    Rows seen;
    EXPECT_TRUE(tmux_->WaitFor(
        [&](const Rows& screen) { return RowIs(screen, 6, line); }, &seen))
        << "waiting for [" << line << "] on\n"
        << Joined(seen);
  };
  expect_record_line("Record: 1 of 3000");
  tmux_->Keys({"End"});
  expect_record_line("Record: 3000 of 3000");
  tmux_->Keys({"Down"});
  expect_record_line("Record: 1 of 3000");
  tmux_->Keys({"Up"});
  expect_record_line("Record: 3000 of 3000");
  tmux_->Keys({"Home"});
  expect_record_line("Record: 1 of 3000");

  // One search reads the records in blocks, not one read each.
  size_t reads = DropFileReads(dir_);
  tmux_->Keys({"f"});
  ExpectText("Find User: ");
  tmux_->Type("JONES");
  tmux_->Keys({"Enter"});
  ExpectRecord(MaryRows(2500, 3000));
  EXPECT_LE(DropFileReads(dir_) - reads, 4u);

  tmux_->Keys({"G"});
  ExpectText("Go To Record: ");
  tmux_->Type("9999");
  tmux_->Keys({"Enter"});
  expect_record_line("Record: 3000 of 3000");
  tmux_->Keys({"g"});
  tmux_->Type("7");
  tmux_->Keys({"Enter"});
  expect_record_line("Record: 7 of 3000");
  tmux_->Keys({"F"});
  ExpectText("Find User: ");
  tmux_->Keys({"Enter"});  // the last search again
  ExpectRecord(MaryRows(2500, 3000));

  tmux_->Keys({"f"});
  tmux_->Type("zed");
  tmux_->Keys({"Enter"});
  Rows seen;
  EXPECT_TRUE(tmux_->WaitFor(
      [](const Rows& screen) { return RowIs(screen, 22, "Not Found."); },
      &seen))
      << Joined(seen);
  EXPECT_TRUE(tmux_->WaitFor(
      [](const Rows& screen) {
        return RowIs(screen, 22, "") &&
               RecordRows(screen) == MaryRows(2500, 3000);
      },
      &seen))
      << Joined(seen);

  // The CP437 letters fold: typed o-umlaut finds the capital.
  tmux_->Keys({"f"});
  ExpectText("Find User: ");
  tmux_->Type("\xc3\xb6st");  // UTF-8
  ExpectText("Find User: \xc3\xb6st");
  tmux_->Keys({"Enter"});
  expect_record_line("Record: 2900 of 3000");
  ExpectText("<A> User Name.......: \xc3\x96STER, ANNA");
  tmux_->Keys({"g"});
  tmux_->Type("2500");
  tmux_->Keys({"Enter"});
  ExpectRecord(MaryRows(2500, 3000));

  // F1: the key help in the prompt band, row 20 as it was; the next key
  // (ESC here) only takes it away.
  tmux_->Keys({"F1"});
  ExpectText("<L> List, <S> its order  <CTRL-Z> Suspend");
  Rows help = tmux_->Screen();
  EXPECT_EQ(help[19],
            "<PGDN> - Next User  <PGUP> - Previous User  <ESC> - Exit");
  EXPECT_EQ(help[21].substr(0, 12), "<A> New User") << Joined(help);
  tmux_->Keys({"Escape"});
  EXPECT_TRUE(tmux_->WaitFor(
      [](const Rows& screen) {
        return RowIs(screen, 22, "") && RowIs(screen, 24, "") &&
               RecordRows(screen) == MaryRows(2500, 3000);
      },
      &seen))
      << Joined(seen);

  Rows end = Exit();
  EXPECT_EQ(end[0], "[exit 0]") << Joined(end);
  EXPECT_TRUE(SaneStty(end));
  EXPECT_EQ(Drops(), before);
  EXPECT_EQ(Users(), users);
}

// The number of preads that the fault injector's trace has counted so far
// on paths holding `part`.
size_t ReadsOf(const ScopedTempDir& dir, const std::string& part) {
  std::istringstream trace(
      dir.Exists("reads.trace") ? dir.ReadFile("reads.trace") : "");
  size_t reads = 0;
  for (std::string line; std::getline(trace, line);) {
    if (line.rfind("pread", 0) == 0 && line.find(part) != std::string::npos) {
      ++reads;
    }
  }
  return reads;
}

// The record numbers of the list's rows 8 to 18 on `screen`.
std::vector<int> ListedRecords(const Rows& screen) {
  std::vector<int> records;
  for (size_t row = 8; row <= 18 && row <= screen.size(); ++row) {
    const std::string& text = screen[row - 1];
    if (text.size() < 6) break;
    records.push_back(std::atoi(text.substr(0, 5).c_str()));
  }
  return records;
}

TEST_F(KestrumBrowserTmux, ListsThreeThousandRecordsBySortedColumns) {
  // Callers 1 to 3000 with counts n % 97 and dates in January; record 7 is
  // John's with the highest count, record 2500 Mary's with the newest drop.
  std::vector<DropEntry> drops;
  for (int n = 1; n <= 3000; ++n) {
    std::string day = std::to_string(1 + n % 28);
    if (day.size() == 1) day = "0" + day;
    drops.push_back({.name = "Caller " + std::to_string(n),
                     .date = "01-" + day + "-2026",
                     .count = static_cast<int16_t>(n % 97)});
  }
  drops[6] = kJohnDrop;
  drops[6].count = 500;
  drops[2499] = kMaryDrop;
  dir_.WriteFile("BBS/DROP.DAT", testing_support::DropFileBytes(drops));
  const std::string before = Drops();
  // The order by count: highest first, ties by record number.
  std::vector<int> by_count;
  for (int n = 1; n <= 3000; ++n) by_count.push_back(n);
  std::stable_sort(by_count.begin(), by_count.end(), [&](int a, int b) {
    return drops[a - 1].count > drops[b - 1].count;
  });
  auto page_of = [](const std::vector<int>& order, size_t first) {
    return std::vector<int>(order.begin() + first, order.begin() + first + 11);
  };

  const char* asan = std::getenv("ASAN_OPTIONS");
  StartKestrum(
      80, 25,
      {{"LD_PRELOAD", FAULT_INJECT_LIBRARY},
       {"FAULT_OP", "pread"},
       {"FAULT_NTH", "1000000000"},
       {"FAULT_PATH_PREFIX", dir_.Path("BBS")},
       {"FAULT_TRACE", dir_.Path("reads.trace")},
       {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                            "verify_asan_link_order=0"}});
  auto expect_row = [&](size_t row, const std::string& text) {
    Rows seen;
    EXPECT_TRUE(tmux_->WaitFor(
        [&](const Rows& screen) { return RowIs(screen, row, text); }, &seen))
        << "waiting for [" << text << "] on row " << row << "\n"
        << Joined(seen);
  };
  expect_row(6, "Record: 1 of 3000");

  // L: the list by count; one block of drop records, the page's records,
  // and the page's users looked up, not the whole list's.
  const size_t user_reads = ReadsOf(dir_, "USERS.DAT");
  const size_t drop_reads = ReadsOf(dir_, "DROP.DAT");
  tmux_->Keys({"l"});
  expect_row(6, "By drop count, highest first  1 of 3000");
  Rows screen = tmux_->Screen();
  EXPECT_EQ(ListedRecords(screen), page_of(by_count, 0)) << Joined(screen);
  EXPECT_EQ(screen[6],
            "  Rec User Name                      Drops Date       Time        "
            "Node Locked");
  EXPECT_EQ(screen[7],
            "    7>JOHN SMITH                       500 03-15-2026 9:41:05 am  "
            "   2 No");
  EXPECT_EQ(screen[8].substr(0, 16), "   96 Caller 96 ");
  EXPECT_EQ(screen[8].substr(71), "not found");
  EXPECT_EQ(screen[19],
            "<PGDN> - Next User  <PGUP> - Previous User  <ESC> - Exit");
  EXPECT_LE(ReadsOf(dir_, "USERS.DAT") - user_reads, 11u);
  EXPECT_LE(ReadsOf(dir_, "DROP.DAT") - drop_reads, 16u);

  // A page on; then Home and S: by the last drop, newest first, the bar
  // still on John's record and on the page's first row.
  tmux_->Keys({"PgDn"});
  expect_row(6, "By drop count, highest first  12 of 3000");
  screen = tmux_->Screen();
  EXPECT_EQ(ListedRecords(screen), page_of(by_count, 11)) << Joined(screen);
  EXPECT_EQ(screen[7].substr(5, 1), ">");
  tmux_->Keys({"Home"});
  expect_row(6, "By drop count, highest first  1 of 3000");
  tmux_->Keys({"S"});
  expect_row(6, "By last drop, newest first  2 of 3000");
  screen = tmux_->Screen();
  EXPECT_EQ(ListedRecords(screen), (std::vector<int>{7, 27, 55, 83, 111, 139,
                                                     167, 195, 223, 251, 279}))
      << Joined(screen);
  tmux_->Keys({"Up"});
  expect_row(6, "By last drop, newest first  1 of 3000");
  EXPECT_EQ(tmux_->Screen()[7].substr(0, 17), " 2500>Mary Jones ");
  tmux_->Keys({"s"});
  expect_row(6, "By record number  2500 of 3000");
  EXPECT_EQ(ListedRecords(tmux_->Screen()),
            (std::vector<int>{2500, 2501, 2502, 2503, 2504, 2505, 2506, 2507,
                              2508, 2509, 2510}));

  // Enter shows the record under the bar.
  tmux_->Keys({"Enter"});
  ExpectRecord(MaryRows(2500, 3000));
  // ESC goes back to the record that was on screen.
  tmux_->Keys({"l"});
  expect_row(6, "By record number  2500 of 3000");
  tmux_->Keys({"End"});
  expect_row(6, "By record number  3000 of 3000");
  tmux_->Keys({"Escape"});
  ExpectRecord(MaryRows(2500, 3000));

  // Key D on John's record, and the list shows him locked out.
  tmux_->Keys({"g"});
  tmux_->Type("7");
  tmux_->Keys({"Enter"});
  expect_row(6, "Record: 7 of 3000");
  tmux_->Keys({"d"});
  ExpectText("Lock Out? (Y/N) ");
  tmux_->Type("y");
  tmux_->Keys({"Enter"});
  expect_row(18, "<D> Locked Out......: Yes");
  tmux_->Keys({"L"});
  expect_row(6, "By record number  3000 of 3000");
  tmux_->Keys({"s"});
  const size_t place_of_3000 =
      std::find(by_count.begin(), by_count.end(), 3000) - by_count.begin();
  expect_row(6, "By drop count, highest first  " +
                    std::to_string(place_of_3000 + 1) + " of 3000");
  tmux_->Keys({"Home"});
  expect_row(8,
             "    7>JOHN SMITH                       500 03-15-2026 9:41:05 am "
             "    2 Yes");
  tmux_->Keys({"Enter"});
  expect_row(6, "Record: 7 of 3000");
  // ESC on a record reached from the list: the list again, the bar on it.
  tmux_->Keys({"Escape"});
  expect_row(8,
             "    7>JOHN SMITH                       500 03-15-2026 9:41:05 am "
             "    2 Yes");
  tmux_->Keys({"Escape"});
  expect_row(6, "Record: 7 of 3000");

  Rows end = Exit();
  EXPECT_EQ(end[0], "[exit 0]") << Joined(end);
  EXPECT_EQ(Drops(), before);
  BbsUser john = kJohn;
  john.locked_out = 1;
  EXPECT_EQ(Users(), BbsUserBytes(kMary) + BbsUserBytes(john));
}

// ESC from a record that Enter on the list showed goes back to the list,
// the bar where it was, also after paging; ESC on the list goes back to the
// record on screen before L; only ESC on a record not reached from the list
// ends kestrum. Nothing is written.
TEST_F(KestrumBrowserTmux, EscFromAListedRecordGoesBackToTheList) {
  const std::string drops = Drops();
  const std::string users = Users();
  StartKestrum();
  ExpectRecord(kJohnRows);
  tmux_->Keys({"PgDn"});
  ExpectRecord(kMaryRows);
  tmux_->Keys({"l"});
  ExpectText("By drop count, highest first  1 of 3");
  ExpectText("<ESC> Back");
  tmux_->Keys({"Down"});
  ExpectText("By drop count, highest first  2 of 3");
  const Rows list = tmux_->Screen();
  tmux_->Keys({"Enter"});
  Rows seen;
  EXPECT_TRUE(tmux_->WaitFor(
      [](const Rows& screen) {
        return RowIs(screen, 6, "Record: 1 of 3") ||
               RowIs(screen, 6, "Record: 3 of 3");
      },
      &seen))
      << Joined(seen);
  tmux_->Keys({"PgDn"});
  ExpectRecord(kMaryRows);
  tmux_->Keys({"Escape"});
  EXPECT_TRUE(
      tmux_->WaitFor([&](const Rows& screen) { return screen == list; }, &seen))
      << Joined(seen);
  tmux_->Keys({"Escape"});
  ExpectRecord(kMaryRows);
  // The record before L stays on screen; a stray key proves kestrum still
  // runs, and then ESC ends it.
  tmux_->Keys({"PgUp"});
  ExpectRecord(kJohnRows);
  Rows end = Exit();
  EXPECT_EQ(end[0], "[exit 0]") << Joined(end);
  EXPECT_EQ(Drops(), drops);
  EXPECT_EQ(Users(), users);
}

// The clock of a run held at `when`, local time UTC, through libfaketime
// (the monotonic clock left to run, for the key decoder's wait).
std::map<std::string, std::string> HeldClock(const std::string& when) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan == nullptr ? "" : std::string(asan) + ":";
  return {{"LD_PRELOAD", testing_support::FaketimeLibrary()},
          {"FAKETIME", when},
          {"FAKETIME_DONT_FAKE_MONOTONIC", "1"},
          {"TZ", "UTC"},
          // libfaketime comes before a sanitizer's runtime.
          {"ASAN_OPTIONS", options + "verify_asan_link_order=0"}};
}

// With the DAYS line, key D asks after Y for the days and journals the
// lockout with its end; key H shows it; the first sweep on the day it ends
// releases it, one the evening before keeps it.
TEST_F(KestrumBrowserTmux, KeyDsDaysAreJournaledShownAndReleasedOnTheirDay) {
  if (!testing_support::HaveFaketime()) GTEST_SKIP() << "no libfaketime";
  std::vector<std::string> config = KestrumConfigLines();
  config.push_back("DAYS = 0");
  dir_.WriteFile("BBS/KESTRUM.CFG", ConfigText(config));
  const std::string drops = Drops();
  StartKestrum(80, 25, HeldClock("2027-01-09 10:00:00"));
  ExpectRecord(kJohnRows);
  EXPECT_EQ(tmux_->Screen()[20],
            "<F1> Keys  <F> Find  <G> Go To  <L> List  <H> History");
  tmux_->Keys({"h"});
  ExpectText("Lockout history, newest first: JOHN SMITH");
  ExpectText("No lockouts or releases of this user in the journal.");
  tmux_->Keys({"Escape"});
  ExpectRecord(kJohnRows);
  tmux_->Keys({"d"});
  ExpectText("Lock Out? (Y/N) ");
  tmux_->Type("y");
  tmux_->Keys({"Enter"});
  ExpectText("Days (Enter = until unlocked): ");
  tmux_->Type("-2");
  tmux_->Keys({"Enter"});
  ExpectText("Redo from start");
  tmux_->Type("2");
  tmux_->Keys({"Enter"});
  Rows rows = kJohnRows;
  rows[12] = "<D> Locked Out......: Yes";
  ExpectRecord(rows);
  ExpectText(std::string(22, ' ') +
             "Locked out until 01-11-2027 (key D, 01-09-2027)");
  tmux_->Keys({"h"});
  ExpectText("Lockout history, newest first: JOHN SMITH  1 of 1");
  const Rows history = tmux_->Screen();
  EXPECT_EQ(history[6],
            " Date       Time     What        By      Drops Limit Until");
  EXPECT_EQ(history[7],
            ">01-09-2027 10:00:00 Locked out  key D       3     - 01-11-2027");
  EXPECT_EQ(history[8], "");
  EXPECT_EQ(history[18],
            "<UP>/<DOWN>/<PGUP>/<PGDN> Move  <HOME> First  <END> Last  <ESC> "
            "Back");
  tmux_->Keys({"Escape"});
  ExpectRecord(rows);
  Rows end = Exit();
  EXPECT_EQ(end[0], "[exit 0]") << Joined(end);

  const std::string locked =
      "2027-01-09 10:00:00\tkey-D\t-\t2\tJohn Smith\t3\t-\t0\t1\t2027-01-11 "
      "00:00:00\n";
  EXPECT_EQ(dir_.ReadFile("BBS/LOCKOUTS.JNL"), locked);
  EXPECT_EQ(dir_.ReadFile("BBS/LOCKOUTS.PND"), "");
  BbsUser john = kJohn;
  john.locked_out = 1;
  EXPECT_EQ(Users(), BbsUserBytes(kMary) + BbsUserBytes(john));
  EXPECT_EQ(Drops(), drops);

  auto sweep = [&](const std::string& when) {
    return RunProgram(KESTRUM_BINARY, {"C:\\BBS\\KESTRUM.CFG", "/LOCKOUT"},
                      {.cwd = dir_.path(),
                       .env =
                           [&] {
                             auto env = HeldClock(when);
                             env["DOS_DRIVE_C"] = dir_.path();
                             return env;
                           }(),
                       .faketime = "",
                       .closed = {}});
  };
  auto kept = sweep("2027-01-10 23:59:59");
  EXPECT_EQ(kept.err, "");
  EXPECT_EQ(kept.out.find("Releasing"), std::string::npos) << kept.out;
  EXPECT_EQ(Users(), BbsUserBytes(kMary) + BbsUserBytes(john));
  EXPECT_EQ(dir_.ReadFile("BBS/LOCKOUTS.JNL"), locked);

  auto released = sweep("2027-01-11 00:00:05");
  EXPECT_EQ(released.err, "");
  EXPECT_NE(released.out.find("Releasing User: John Smith\n"),
            std::string::npos)
      << released.out;
  EXPECT_EQ(Users(), BbsUserBytes(kMary) + BbsUserBytes(kJohn));
  const std::string journal = dir_.ReadFile("BBS/LOCKOUTS.JNL");
  ASSERT_EQ(journal.substr(0, locked.size()), locked);
  EXPECT_TRUE(std::regex_match(
      journal.substr(locked.size()),
      std::regex("2027-01-11 00:00:05\trelease\t20270111-000005-[0-9]+\t2\t"
                 "John Smith\t3\t3\t1\t0\t-\n")))
      << journal;
}

// Without the DAYS line key H says in the prompt band that there is no
// journal, and every file and the screen stay as they were.
TEST_F(KestrumBrowserTmux, KeyHWithoutTheJournalSaysSoAndWritesNothing) {
  const std::string drops = Drops();
  const std::string users = Users();
  StartKestrum();
  ExpectRecord(kJohnRows);
  const Rows before = tmux_->Screen();
  tmux_->Keys({"h"});
  ExpectText("The lockout journal is off, so there is no history.");
  Rows seen;
  EXPECT_TRUE(tmux_->WaitFor(
      [&](const Rows& screen) { return screen == before; }, &seen))
      << Joined(seen);
  EXPECT_EQ(seen[20], kKeyLine);
  Rows end = Exit();
  EXPECT_EQ(end[0], "[exit 0]") << Joined(end);
  EXPECT_EQ(Drops(), drops);
  EXPECT_EQ(Users(), users);
  EXPECT_FALSE(dir_.Exists("BBS/LOCKOUTS.JNL"));
  EXPECT_FALSE(dir_.Exists("BBS/LOCKOUTS.PND"));
}

TEST(KestrumBrowserNoTerminal, SaysSoInOneLineAndOpensNothing) {
  ScopedTempDir dir;
  dir.WriteFile("BBS/KESTRUM.CFG", ConfigText(KestrumConfigLines()));
  auto run = RunProgram(KESTRUM_BINARY, {"C:\\BBS\\KESTRUM.CFG"},
                        {.cwd = dir.path(),
                         .env = {{"DOS_DRIVE_C", dir.path()}},
                         .faketime = "",
                         .closed = {}});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, kNeedsTerminal + "\n");
  EXPECT_FALSE(dir.Exists("BBS/DROP.DAT"));
  EXPECT_FALSE(dir.Exists("BBS/MWORK/USERS.DAT"));
}

}  // namespace
