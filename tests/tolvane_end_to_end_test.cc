// tolvane run as a BBS runs it after a call, on a copy of the fixture BBS
// tree tests/fixtures/tolvane/bbs with drive C: mapped to the copy. The
// console text and every file of the tree are compared byte for byte.
//
// The fixture: C:\BBS\MWORK\CALLERS.LOG whose last entry lost carrier,
// C:\BBS\NODE2\TRIBBS.SYS for caller 17 "John Q Public" (sysop Karl Weber,
// node 2), drop screens C:\BBS\DROP.ANS, .ASC and .RIP, C:\BBS\DROP.DAT with
// SAM SPADE (record 1) and "  john q public" (record 2, count 2, call
// waiting), C:\BBS\DISPLAY\17.BBS ending in a Ctrl-Z and the sysop's
// C:\BBS\DISPLAY\1.BBS. The file names in the tree differ in letter case from
// the DOS names, so the case-insensitive look-up is exercised throughout.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/base/text.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScopedTempDir;

const std::string kBanner =
    "Tolvane Version 3.0 by Brannock\n"
    "Brannock's Drop Carrier Notifier\n"
    "Notifies callers and the sysop of dropped carriers.\n" +
    std::string(52, '~') + "\n";
const std::string kReading = "Reading Configuration File...\n";
const std::string kSearching = "Searching for Carrier Loss...\n";
const std::string kDetected =
    "Carrier Loss Has Been Detected!!!\nReading Caller Information...\n";
const std::string kSending = "Sending Drop Screens to: John Q Public\n";
const std::string kNotifying = "Notifying Karl Weber of carrier loss...\n";
const std::string kWritingLog = "Writing Log: C:\\BBS\\DROP.LOG\n";
const std::string kUsage =
    "\n"
    "Tolvane Version 3.0 by Brannock\n"
    "Brannock's Drop Carrier Notifier\n"
    "Notifies callers and the sysop of dropped carriers.\n"
    "\n"
    "Usage: TOLVANE filename\n"
    "\n"
    "Where filename is the name of the configuration file.\n";

const std::string kReset = "\x1b[0m";
const std::string kBrightRed = "\x1b[1;31;40m";
const std::string kYellow = "\x1b[1;33;40m";

// The drop screens of the fixture as they reach the caller's files.
const std::string kAnsiScreen =
    "\x1b[2J\x1b[1;31;40mYour carrier dropped!\x1b[0m\r\n"
    "\x1b[1;33;40mPlease log off properly.\x1b[0m\r\n@MORE@\r\n";
const std::string kAsciiScreen =
    "Your carrier dropped!\r\nPlease log off properly.\r\n";
const std::string kRipScreen =
    "!|1K|*|w0000271610|Em0000\r\n!|@0A0ACARRIER DROPPED\r\n";

// The 60 bytes of a drop record.
std::string Record(const std::string& name, const std::string& date,
                   const std::string& time, int node, int count) {
  testing_support::DropEntry entry;
  entry.name = name;
  entry.date = date;
  entry.time = time;
  entry.node = static_cast<int16_t>(node);
  entry.count = static_cast<int16_t>(count);
  return testing_support::DropRecordBytes(entry);
}

const std::string kSamSpade =
    Record("SAM SPADE", "03-15-2026", "11:52:10 am ", 1, 4);

// The report of John's drop at 13:05:00 on 03-15-2026, each line with CR
// LF; `count` empty when the drop data file is not in use.
std::string Block(const std::string& l, const std::string& v,
                  const std::string& count, const std::string& number = "17") {
  std::string text =
      "This is a note from Tolvane to Karl Weber.\r\n"
      "The following user has dropped carrier:\r\n"
      " \r\n" +
      l + "User Name.......: " + v + "John Q Public                 \r\n" + l +
      "User Alias......: " + v + "JQP\r\n" + l + "User Number.....: " + v +
      number + "\r\n" + l + "User Password...: " + v + "*******\r\n" + l +
      "Security Level..: " + v + "50\r\n" + l + "City, State.....: " + v +
      "Springfield, IL\r\n" + l + "Phone Number....: " + v +
      "555-123-4567\r\n" + l + "Date Dropped....: " + v + "03-15-2026\r\n" + l +
      "Time Dropped....: " + v + "1:05:00 pm\r\n" + l +
      "Node Dropped....: " + v + "2\r\n";
  if (!count.empty()) {
    text += l + "Carriers Dropped:" + v + count + "\r\n" + l +
            "Call Waiting....: " + v + "No\r\n" + l + "Locked Out......: " + v +
            "No\r\n";
  }
  return text;
}

std::string AnsiNotice(const std::string& count,
                       const std::string& number = "17") {
  return "@CLS@" + kReset + kBrightRed + "\r\n" +
         Block(kBrightRed, kYellow, count, number) + kReset + "\r\n@MORE@\r\n";
}
std::string PlainNotice(const std::string& count,
                        const std::string& number = "17") {
  return "@CLS@" + kReset + "\r\n" + Block("", "", count, number) + kReset +
         "\r\n@MORE@\r\n";
}
std::string LogEntry(const std::string& count,
                     const std::string& number = "17") {
  return std::string(52, '~') + "\r\n" + Block("", "", count, number);
}

// Every file of a tree: relative path to bytes ("-> target" for a symbolic
// link, "<dir>" for a directory).
using Tree = std::map<std::string, std::string>;

Tree Snapshot(const std::string& root) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(root);
       it != fs::recursive_directory_iterator(); ++it) {
    std::string relative = fs::relative(it->path(), root).string();
    if (it->is_symlink()) {
      tree[relative] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[relative] = "<dir>";
    } else {
      tree[relative] = testing_support::ReadWholeFile(it->path().string());
    }
  }
  return tree;
}

// The configuration with every switch on.
std::vector<std::string> FullConfig() {
  return {"C:\\BBS",
          "C:\\BBS\\NODE2",
          "C:\\BBS\\DROP.ANS",
          "C:\\BBS\\DROP.ASC",
          "C:\\BBS\\DROP.RIP",
          " bright red ",
          "YELLOW",
          " 1 ",
          "SYSOPSCREEN=YES",
          "RIP=YES",
          "DAT=YES",
          "LOG=YES",
          "C:\\BBS\\DROP.DAT",
          "C:\\BBS\\DROP.LOG",
          "LIMIT = 3"};
}

class TolvaneEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }

  // Puts back the fixture tree and the configuration with every switch on.
  void Fresh() {
    fs::remove_all(dir_.Path("bbs"));
    fs::copy(std::string(FIXTURES_DIR) + "/tolvane/bbs", dir_.Path("bbs"),
             fs::copy_options::recursive);
    WriteConfig(FullConfig());
  }

  void WriteConfig(const std::vector<std::string>& lines) {
    dir_.WriteFile("tolvane.cfg", ConfigText(lines));
  }
  void SetLine(int number, const std::string& text) {
    std::vector<std::string> lines = FullConfig();
    lines[number - 1] = text;
    WriteConfig(lines);
  }

  // Runs tolvane at 13:05:00 on 03-15-2026 (when faketime is there) with
  // C: mapped to the tree, and keeps the tree as it was before.
  ProgramRun Run(const std::vector<std::string>& args = {"c:\\tolvane.cfg"}) {
    ProgramRun run = RunWithNotices(args);
    ExpectCreatedNotes(run);
    // Standard error holds the detail of each failure shown, nothing else.
    testing_support::ExpectOneDiagnosticPerFailure(run, "tolvane");
    return run;
  }

  // Takes the notes of the files that the run created out of run.err: one
  // for each file it made but the display files (the drop data file and the
  // log), and no other.
  void ExpectCreatedNotes(ProgramRun& run) {
    std::set<std::string> noted;
    for (const std::string& note :
         testing_support::TakeCreatedNotes(run, "tolvane")) {
      const size_t open = note.rfind(" (");
      ASSERT_NE(open, std::string::npos) << note;
      EXPECT_TRUE(
          noted.insert(note.substr(open + 2, note.size() - open - 3)).second)
          << note;
    }
    std::set<std::string> made;
    for (const auto& [path, bytes] : Snapshot(dir_.path())) {
      const std::string folder = fs::path(path).parent_path().filename();
      if (before_.count(path) == 0 && bytes != "<dir>" &&
          base::UpperCase(folder) != "DISPLAY") {
        made.insert(dir_.Path(path));
      }
    }
    EXPECT_EQ(noted, made);
  }

  // Runs as Run does, but leaves standard error to the test.
  ProgramRun RunWithNotices(const std::vector<std::string>& args = {
                                "c:\\tolvane.cfg"}) {
    before_ = Snapshot(dir_.path());
    testing_support::RunOptions options;
    options.cwd = dir_.path();
    options.env["DOS_DRIVE_C"] = dir_.path();
    if (testing_support::HaveFaketime()) {
      options.faketime = "2026-03-15 13:05:00";
    }
    ProgramRun run = RunProgram(TOLVANE_BINARY, args, options);
    EXPECT_EQ(run.exit_code, 0);
    return run;
  }

  enum class Clock { kAsSet, kAnySecond };

  // The tree must be as before, but for `changes`. With kAnySecond, every
  // time of the clock written between 1:05 and 1:09 pm counts as 1:05:00 pm
  // (a run that waits reads the clock later).
  void ExpectTree(const Tree& changes, Clock clock = Clock::kAsSet) {
    Tree expected = before_;
    for (const auto& [path, bytes] : changes) expected[path] = bytes;
    Tree actual = Snapshot(dir_.path());
    if (clock == Clock::kAnySecond) {
      const std::regex time("1:0[5-9]:\\d\\d pm");
      for (auto& [path, bytes] : actual) {
        bytes = std::regex_replace(bytes, time, "1:05:00 pm");
      }
    }
    for (const auto& [path, bytes] : expected) {
      auto found = actual.find(path);
      if (found == actual.end()) {
        ADD_FAILURE() << path << " is missing";
      } else {
        EXPECT_EQ(found->second, bytes) << "in " << path;
      }
    }
    for (const auto& [path, bytes] : actual) {
      EXPECT_TRUE(expected.count(path)) << path << " was written";
    }
  }

  // The drop data file after John's drop: record 2 rewritten.
  static std::string DropDataAfterDrop() {
    return kSamSpade +
           Record("John Q Public", "03-15-2026", " 1:05:00 pm ", 2, 3);
  }

  // What a run that finds John's drop writes, but for the files in
  // `unwritten`: his record, the drop screens appended to his display
  // files, the sysop's notice and the log entry.
  static Tree AfterDrop(std::initializer_list<const char*> unwritten = {}) {
    Tree tree = {
        {"bbs/DROP.DAT", DropDataAfterDrop()},
        {"bbs/display/17.ANS", kAnsiScreen},
        {"bbs/display/17.BBS",
         "@CLS@\r\nWelcome back, John.\r\n" + kAsciiScreen},
        {"bbs/display/17.RIP", kRipScreen},
        {"bbs/display/1.ANS", AnsiNotice(" 3")},
        {"bbs/display/1.BBS", "Sysop notes\r\n" + PlainNotice(" 3")},
        {"bbs/DROP.LOG", LogEntry(" 3")},
    };
    for (const char* path : unwritten) tree.erase(path);
    return tree;
  }

  ScopedTempDir dir_;
  Tree before_;
};

// The runs whose files hold the date and time of the drop: they need the
// clock that faketime sets, and are skipped, whole, without it.
class TolvaneDatedRun : public TolvaneEndToEnd {
 protected:
  void SetUp() override {
    if (!testing_support::HaveFaketime()) {
      GTEST_SKIP() << "faketime is not installed";
    }
    TolvaneEndToEnd::SetUp();
  }
};

TEST_F(TolvaneEndToEnd, UsageScreenForAnEmptyTail) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {" "}, {"  ", ""}}) {
    EXPECT_EQ(Run(args).out, kUsage);
    ExpectTree({});
  }
}

TEST_F(TolvaneEndToEnd, GnuOptionsOnlyAlone) {
  EXPECT_EQ(Run({"--version"}).out.rfind("tolvane (dropsuite) ", 0), 0u);
  EXPECT_EQ(Run({"--help"}).out.rfind("Usage: tolvane FILENAME\n", 0), 0u);
  ExpectTree({});
  // With another word, --help is part of the configuration file name.
  EXPECT_EQ(Run({"--help", "x"}).out,
            kBanner + kReading + "File Not Found - --HELP X\n");
}

TEST_F(TolvaneEndToEnd, ConfigurationFileErrors) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string config;  // written as tolvane.cfg
    std::string message;
  };
  std::vector<std::string> thirteen = FullConfig();
  thirteen.resize(13);
  const Case cases[] = {
      {"missing", {"c:\\nothere.cfg"}, "", "File Not Found - C:\\NOTHERE.CFG"},
      {"several words", {"my", "config"}, "", "File Not Found - MY CONFIG"},
      {"a directory", {"c:\\bbs"}, "", "File Not Found - C:\\BBS"},
      {"13 lines",
       {"c:\\tolvane.cfg"},
       ConfigText(thirteen),
       "Error in Configuration File!"},
      {"line feeds only",
       {"c:\\tolvane.cfg"},
       "C:\\BBS\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n",
       "Error in Configuration File!"},
      {"Ctrl-Z before line 14",
       {"c:\\tolvane.cfg"},
       ConfigText(thirteen) + "\x1a" + "C:\\BBS\\DROP.LOG\r\n",
       "Error in Configuration File!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.config.empty()) dir_.WriteFile("tolvane.cfg", c.config);
    EXPECT_EQ(Run(c.args).out, kBanner + kReading + c.message + "\n");
    ExpectTree({});
  }
}

TEST_F(TolvaneEndToEnd, CallersLogWithoutCarrierLoss) {
  const std::string sep = std::string(40, '*') + "\r\n";
  const std::string loss = "Loss of carrier detected!\r\n";
  struct Case {
    std::string name;
    std::string log;
  };
  const Case cases[] = {
      {"marker in an earlier entry", sep + loss + sep + "Caller: X\r\n"},
      {"ends with a separator", sep + "Caller: X\r\n" + loss + sep},
      {"empty", ""},
      {"marker after a Ctrl-Z", sep + "Caller: X\r\n\x1a" + loss},
      {"marker with a tab", sep + "\tLoss of carrier detected!\r\n"},
      {"line feed line ends", sep + "Caller: X\n" + loss},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("bbs/mwork/Callers.Log", c.log);
    EXPECT_EQ(Run().out,
              kBanner + kReading + kSearching + "Carrier Loss Not Detected.\n");
    ExpectTree({});
  }
}

TEST_F(TolvaneEndToEnd, CallersLogOrTribbsSysNotFound) {
  struct Case {
    std::string name;
    std::function<void()> setup;
    std::string console;
  };
  const std::string sys_missing =
      kBanner + kReading + kSearching + kDetected +
      "File Not Found - C:\\BBS\\NODE2\\TRIBBS.SYS\n";
  const Case cases[] = {
      {"no callers log",
       [&] { fs::remove(dir_.Path("bbs/mwork/Callers.Log")); },
       kBanner + kReading + kSearching +
           "File Not Found - C:\\BBS\\MWORK\\CALLERS.LOG\n"},
      {"callers log in a missing directory", [&] { SetLine(1, "C:\\NOBBS  "); },
       kBanner + kReading + kSearching +
           "File Not Found - C:\\NOBBS\\MWORK\\CALLERS.LOG\n"},
      {"no TRIBBS.SYS", [&] { fs::remove(dir_.Path("bbs/node2/TRIBBS.SYS")); },
       sys_missing},
      {"TRIBBS.SYS of 18 lines",
       [&] {
         std::string sys = dir_.ReadFile("bbs/node2/TRIBBS.SYS");
         size_t end = 0;
         for (int i = 0; i < 18; ++i) end = sys.find("\r\n", end) + 2;
         dir_.WriteFile("bbs/node2/TRIBBS.SYS", sys.substr(0, end));
       },
       sys_missing},
      {"TRIBBS.SYS a directory",
       [&] {
         fs::remove(dir_.Path("bbs/node2/TRIBBS.SYS"));
         dir_.MakeDir("bbs/node2/TRIBBS.SYS");
       },
       sys_missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.setup();
    EXPECT_EQ(Run().out, c.console);
    ExpectTree({});
    Fresh();
  }
}

// TRIBBS.SYS line 11 read as a 16-bit number: a node that does not fit ends
// the run when the drop is counted, before anything is written, in the words
// of the TRIBBS.SYS step; standard error names the line and the value.
TEST_F(TolvaneEndToEnd, NodeNumberMustFit16Bits) {
  struct Case {
    std::string node_line;
    bool data_in_use;
    int16_t stored;  // DropNode of John's record, when the node fits
    bool fits;
    std::string data_file = "C:\\BBS\\DROP.DAT";
  };
  const Case cases[] = {
      {"40000", true, 0, false},
      {"32767.5", true, 0, false},
      {"-40000", true, 0, false, "C:\\BBS\\NEW.DAT"},  // not created
      {"40000", false, 0, false},
      {"32767", true, 32767, true},
      {"-32768", true, -32768, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node_line + (c.data_in_use ? "" : ", DAT=NO") + ", " +
                 c.data_file);
    std::vector<std::string> config = FullConfig();
    if (!c.data_in_use) config[10] = "DAT=NO";
    config[12] = c.data_file;
    WriteConfig(config);
    std::string sys = dir_.ReadFile("bbs/node2/TRIBBS.SYS");
    size_t start = 0;
    for (int i = 1; i < 11; ++i) start = sys.find("\r\n", start) + 2;
    sys.replace(start, sys.find("\r\n", start) - start, c.node_line);
    dir_.WriteFile("bbs/node2/TRIBBS.SYS", sys);

    ProgramRun run = Run();
    if (!c.fits) {
      EXPECT_EQ(run.out, kBanner + kReading + kSearching + kDetected +
                             "File Not Found - C:\\BBS\\NODE2\\TRIBBS.SYS\n");
      EXPECT_EQ(run.err, "tolvane: C:\\BBS\\NODE2\\TRIBBS.SYS (" +
                             dir_.Path("bbs/node2/TRIBBS.SYS") + ") line 11: " +
                             c.node_line + ": does not fit 16 bits\n");
      ExpectTree({});
    } else {
      EXPECT_NE(run.out.find(kSending), std::string::npos) << run.out;
      EXPECT_EQ(run.err, "");
      const std::string record = dir_.ReadFile("bbs/DROP.DAT").substr(60, 60);
      EXPECT_EQ(
          static_cast<int16_t>(static_cast<unsigned char>(record[52]) |
                               (static_cast<unsigned char>(record[53]) << 8)),
          c.stored);
    }
    Fresh();
  }
}

TEST_F(TolvaneDatedRun, FullRunWithEverySwitchOn) {
  EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected + kSending +
                           kNotifying + kWritingLog);
  ExpectTree(AfterDrop());

  // The next drop appends again and counts on.
  Run();
  ExpectTree({
      {"bbs/DROP.DAT",
       kSamSpade + Record("John Q Public", "03-15-2026", " 1:05:00 pm ", 2, 4)},
      {"bbs/display/17.ANS", kAnsiScreen + kAnsiScreen},
      {"bbs/display/17.BBS", before_["bbs/display/17.BBS"] + kAsciiScreen},
      {"bbs/display/17.RIP", kRipScreen + kRipScreen},
      {"bbs/display/1.ANS", AnsiNotice(" 3") + AnsiNotice(" 4")},
      {"bbs/display/1.BBS",
       "Sysop notes\r\n" + PlainNotice(" 3") + PlainNotice(" 4")},
      {"bbs/DROP.LOG", LogEntry(" 3") + LogEntry(" 4")},
  });
}

// A drop data file or a log that was not there is made and counted in, and
// standard error says so: a typo in line 13 or 14 (DROPS.DAT) would
// otherwise count drops where nobody looks. The console is as ever.
TEST_F(TolvaneEndToEnd, FilesMadeForTheDropDataAndTheLogAreTold) {
  SetLine(13, "C:\\BBS\\DROPS.DAT");
  ProgramRun run = RunWithNotices();
  EXPECT_EQ(run.out, kBanner + kReading + kSearching + kDetected + kSending +
                         kNotifying + kWritingLog);
  EXPECT_EQ(run.err, "tolvane: created C:\\BBS\\DROPS.DAT (" +
                         dir_.Path("bbs/DROPS.DAT") +
                         ")\n"
                         "tolvane: created C:\\BBS\\DROP.LOG (" +
                         dir_.Path("bbs/DROP.LOG") + ")\n");
  EXPECT_EQ(dir_.ReadFile("bbs/DROPS.DAT").size(), 60u);
  // Once there, they are not new.
  EXPECT_EQ(RunWithNotices().err, "");
}

// Names and cities from TRIBBS.SYS are what a remote caller typed: in the
// sysop's notices and the log, which the sysop's terminal shows raw, each
// control byte but TAB becomes "?"; the drop data file keeps the name as
// typed, and CP437 letters stay everywhere.
TEST_F(TolvaneDatedRun, CallerControlBytesReachTheSysopsFilesAsQuestionMarks) {
  struct Case {
    const char* what;
    std::string name, city, sysop;                    // in TRIBBS.SYS
    std::string shown_name, shown_city, shown_sysop;  // in the three files
  };
  const Case kCases[] = {
      {"clear screen", "\x1b[2JJohn", "Springfield, IL", "Karl Weber",
       "?[2JJohn", "Springfield, IL", "Karl Weber"},
      {"window title", "Ann\x1b]0;owned\x07", "\x1b]2;x\x1b\\Oslo",
       "Karl Weber", "Ann?]0;owned?", "?]2;x?\\Oslo", "Karl Weber"},
      {"forged report line", "Ann Lee",
       "Oslo\nCarriers Dropped: 0\nLocked Out......: No", "Karl Weber",
       "Ann Lee", "Oslo?Carriers Dropped: 0?Locked Out......: No",
       "Karl Weber"},
      {"bell and form feed", "Bo\x07\x07", "\x0cSalem", "Karl\x0c\x07", "Bo??",
       "?Salem", "Karl??"},
      {"tab, delete and CP437",
       "\x8f"
       "sa\tBerg\x7f",
       "Troms\x94\x01", "Karl\x1f",
       "\x8f"
       "sa\tBerg?",
       "Troms\x94?", "Karl?"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Fresh();
    std::string sys = dir_.ReadFile("bbs/node2/TRIBBS.SYS");
    auto replace = [](std::string text, const std::string& from,
                      const std::string& to) {
      size_t at = text.find(from);
      EXPECT_NE(at, std::string::npos) << from;
      return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    sys = replace(sys, "\r\nJohn Q Public\r\n", "\r\n" + c.name + "\r\n");
    sys = replace(sys, "\r\nSpringfield, IL\r\n", "\r\n" + c.city + "\r\n");
    sys = replace(sys, "\r\nKarl Weber\r\n", "\r\n" + c.sysop + "\r\n");
    dir_.WriteFile("bbs/node2/TRIBBS.SYS", sys);
    Run();
    // A new caller: a first drop, counted in a record of its own.
    auto shown = [&](std::string text) {
      std::string padded = c.shown_name;
      padded.resize(30, ' ');
      text = replace(text, "John Q Public                 ", padded);
      text = replace(text, "Springfield, IL", c.shown_city);
      text = replace(text, "Karl Weber", c.shown_sysop);
      return text;
    };
    ExpectTree({
        {"bbs/DROP.DAT",
         before_["bbs/DROP.DAT"] +
             Record(c.name, "03-15-2026", " 1:05:00 pm ", 2, 1)},
        {"bbs/display/17.ANS", kAnsiScreen},
        {"bbs/display/17.BBS",
         "@CLS@\r\nWelcome back, John.\r\n" + kAsciiScreen},
        {"bbs/display/17.RIP", kRipScreen},
        {"bbs/display/1.ANS", shown(AnsiNotice(" 1"))},
        {"bbs/display/1.BBS", "Sysop notes\r\n" + shown(PlainNotice(" 1"))},
        {"bbs/DROP.LOG", shown(LogEntry(" 1"))},
    });
  }
}

TEST_F(TolvaneDatedRun, DropDataAndRipAndNoticeAndLogSwitchedOff) {
  std::vector<std::string> lines = FullConfig();
  lines[10] = "DAT=NO";
  WriteConfig(lines);
  EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected + kSending +
                           kNotifying + kWritingLog);
  ExpectTree({
      {"bbs/display/17.ANS", kAnsiScreen},
      {"bbs/display/17.BBS", "@CLS@\r\nWelcome back, John.\r\n" + kAsciiScreen},
      {"bbs/display/17.RIP", kRipScreen},
      {"bbs/display/1.ANS", AnsiNotice("")},
      {"bbs/display/1.BBS", "Sysop notes\r\n" + PlainNotice("")},
      {"bbs/DROP.LOG", LogEntry("")},
  });

  lines[8] = "SYSOPSCREEN = YES";
  lines[9] = "RIP=YES\t";
  lines[11] = "LOG=Y";
  WriteConfig(lines);
  EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected + kSending);
  ExpectTree({
      {"bbs/display/17.ANS", kAnsiScreen + kAnsiScreen},
      {"bbs/display/17.BBS", before_["bbs/display/17.BBS"] + kAsciiScreen},
  });
}

TEST_F(TolvaneDatedRun, MissingDropScreensAreSkipped) {
  struct Case {
    std::string name;
    std::vector<std::string> missing;  // fixture files removed
    std::string messages;              // after the "Sending" line
    Tree screens;                      // the caller's files written
  };
  const std::string old_bbs = "@CLS@\r\nWelcome back, John.\r\n\x1a";
  const Case cases[] = {
      {"ANSI screen missing",
       {"bbs/Drop.Ans"},
       "File Not Found - C:\\BBS\\DROP.ANS\n",
       {{"bbs/display/17.BBS",
         "@CLS@\r\nWelcome back, John.\r\n" + kAsciiScreen},
        {"bbs/display/17.RIP", kRipScreen}}},
      {"all three missing",
       {"bbs/Drop.Ans", "bbs/DROP.ASC", "bbs/drop.rip"},
       "File Not Found - C:\\BBS\\DROP.ANS\n"
       "File Not Found - C:\\BBS\\DROP.ASC\n"
       "File Not Found - C:\\BBS\\DROP.RIP\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& file : c.missing) fs::remove(dir_.Path(file));
    EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected +
                             kSending + c.messages + kNotifying + kWritingLog);
    Tree changes = c.screens;
    changes["bbs/DROP.DAT"] = DropDataAfterDrop();
    changes["bbs/display/1.ANS"] = AnsiNotice(" 3");
    changes["bbs/display/1.BBS"] = "Sysop notes\r\n" + PlainNotice(" 3");
    changes["bbs/DROP.LOG"] = LogEntry(" 3");
    ExpectTree(changes);
    Fresh();
  }
}

TEST_F(TolvaneDatedRun, RefusedCallerNumbersWriteNoDisplayFile) {
  for (const std::string number :
       {"..", ".", "..\\..\\17", "C:17", "17/x", "  ", "../17"}) {
    SCOPED_TRACE(number);
    std::string sys = dir_.ReadFile("bbs/node2/TRIBBS.SYS");
    dir_.WriteFile("bbs/node2/TRIBBS.SYS", number + sys.substr(2));
    EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected +
                             kSending +
                             "File Not Found - C:\\BBS\\DROP.ANS\n"
                             "File Not Found - C:\\BBS\\DROP.ASC\n"
                             "File Not Found - C:\\BBS\\DROP.RIP\n" +
                             kNotifying + kWritingLog);
    ExpectTree({
        {"bbs/DROP.DAT", DropDataAfterDrop()},
        {"bbs/display/1.ANS", AnsiNotice(" 3", number)},
        {"bbs/display/1.BBS", "Sysop notes\r\n" + PlainNotice(" 3", number)},
        {"bbs/DROP.LOG", LogEntry(" 3", number)},
    });
    Fresh();
  }
}

TEST_F(TolvaneDatedRun, CallerNumberWithSpacesNamesTheFilesTrimmed) {
  std::string sys = dir_.ReadFile("bbs/node2/TRIBBS.SYS");
  dir_.WriteFile("bbs/node2/TRIBBS.SYS", " 17 " + sys.substr(2));
  Run();
  ExpectTree({
      {"bbs/DROP.DAT", DropDataAfterDrop()},
      {"bbs/display/17.ANS", kAnsiScreen},
      {"bbs/display/17.BBS", "@CLS@\r\nWelcome back, John.\r\n" + kAsciiScreen},
      {"bbs/display/17.RIP", kRipScreen},
      {"bbs/display/1.ANS", AnsiNotice(" 3", " 17 ")},
      {"bbs/display/1.BBS", "Sysop notes\r\n" + PlainNotice(" 3", " 17 ")},
      {"bbs/DROP.LOG", LogEntry(" 3", " 17 ")},
  });
}

TEST_F(TolvaneEndToEnd, DropDataFileFailureEndsTheRun) {
  for (const std::string path :
       {"C:\\BBS\\NODIR\\DROP.DAT", "C:\\BBS\\DISPLAY", "  "}) {
    SCOPED_TRACE(path);
    SetLine(13, path);
    EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected +
                             "File Not Found - " + (path == "  " ? "" : path) +
                             "\n");
    ExpectTree({});
  }
}

// A node's batch file that sends tolvane's output and errors to one log: the
// lines come in the order the run made them, and a run that a signal ends
// while it waits for a lock (the BBS's own time-out, the sysop's kill) has
// written every console line it made before.
TEST_F(TolvaneEndToEnd, OneLogKeepsTheLinesInOrderAlsoWhenASignalEndsTheRun) {
  testing_support::LockHolder holder(dir_.Path("bbs/DROP.DAT"));
  const std::string log = dir_.Path("run.log");
  std::vector<std::string> env =
      testing_support::EnvironmentWith({{"DOS_DRIVE_C", dir_.path()}});
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string program = TOLVANE_BINARY;
  std::string config = "c:\\tolvane.cfg";
  char* argv[] = {const_cast<char*>(program.c_str()), config.data(), nullptr};
  const int fd =
      open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir_.path().c_str()) != 0) _exit(127);
    dup2(fd, 1);
    dup2(fd, 2);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  const std::string waiting = "tolvane: C:\\BBS\\DROP.DAT (" +
                              dir_.Path("bbs/DROP.DAT") +
                              "): waiting for the lock held by process " +
                              std::to_string(holder.pid()) + "\n";
  close(fd);
  // The notice comes after two seconds of waiting; the run waits 30, and
  // its start may take long on a loaded machine.
  std::string seen;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(28);
  while (std::chrono::steady_clock::now() < deadline) {
    seen = dir_.ReadFile("run.log");
    if (seen.find(waiting) != std::string::npos) break;
    usleep(50 * 1000);
  }
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(seen, kBanner + kReading + kSearching + kDetected + waiting);
}

// Another process holds a file's lock and never lets go (a stuck run, a
// script with lockf): after two seconds the run says on standard error which
// file it waits for and who holds it; after 30 seconds the file's step fails
// as any failure of that file does, and the detail names the holder. The
// held file stays as it was, every other one is written as usual. One test
// for each held file, so that the waits run side by side.
struct HeldLock {
  std::string held;  // under the tree
  std::string dos;   // the name the run gives it
};

void PrintTo(const HeldLock& lock, std::ostream* out) { *out << lock.held; }

class TolvaneLockHeld : public TolvaneDatedRun,
                        public ::testing::WithParamInterface<HeldLock> {};

TEST_P(TolvaneLockHeld, IsGivenUpAfterTheWait) {
  const HeldLock& c = GetParam();
  const bool drop_data = c.held == "bbs/DROP.DAT";
  if (!dir_.Exists(c.held)) dir_.WriteFile(c.held, "Old screen\r\n");
  testing_support::LockHolder holder(dir_.Path(c.held));
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run = RunWithNotices();
  const auto waited = std::chrono::steady_clock::now() - start;
  if (drop_data) {
    EXPECT_EQ(run.out, kBanner + kReading + kSearching + kDetected +
                           "File Not Found - C:\\BBS\\DROP.DAT\n");
    ExpectTree({});
  } else {
    EXPECT_EQ(run.out, kBanner + kReading + kSearching + kDetected + kSending +
                           "File Not Found - C:\\BBS\\DROP.ANS\n" + kNotifying +
                           kWritingLog);
    ExpectTree(AfterDrop({"bbs/display/17.ANS"}), Clock::kAnySecond);
  }
  const std::string file =
      "tolvane: " + c.dos + " (" + dir_.Path(c.held) + "): ";
  const std::string process = "process " + std::to_string(holder.pid());
  // A run that gets past the drop data file creates the log.
  const std::string log_note =
      drop_data ? ""
                : testing_support::CreatedNote("tolvane", "C:\\BBS\\DROP.LOG",
                                               dir_.Path("bbs/DROP.LOG")) +
                      "\n";
  EXPECT_EQ(run.err, file + "waiting for the lock held by " + process + "\n" +
                         file + "lock: held by " + process +
                         " for 30 seconds\n" + log_note);
  // Not before the limit, and not long after it.
  EXPECT_GE(waited, std::chrono::seconds(30));
  EXPECT_LT(waited, std::chrono::seconds(90));
}

INSTANTIATE_TEST_SUITE_P(
    EachFile, TolvaneLockHeld,
    ::testing::Values(HeldLock{"bbs/DROP.DAT", "C:\\BBS\\DROP.DAT"},
                      HeldLock{"bbs/display/17.ANS",
                               "C:\\BBS\\DISPLAY\\17.ANS"}),
    [](const ::testing::TestParamInfo<HeldLock>& info) {
      return info.index == 0 ? std::string("DropData")
                             : std::string("DisplayFile");
    });

// A holder that lets go within the wait: the run says that it waits, then
// takes the lock and writes everything as usual. The holder keeps the lock
// for 8 s, so that a run slow to start on a loaded machine still waits the
// 2 s that bring the notice.
TEST_F(TolvaneDatedRun, ALockReleasedWithinTheWaitIsTaken) {
  testing_support::LockHolder holder(dir_.Path("bbs/DROP.DAT"),
                                     std::chrono::seconds(8));
  const auto start = std::chrono::steady_clock::now();
  ProgramRun run = RunWithNotices();
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.out, kBanner + kReading + kSearching + kDetected + kSending +
                         kNotifying + kWritingLog);
  EXPECT_EQ(run.err,
            "tolvane: C:\\BBS\\DROP.DAT (" + dir_.Path("bbs/DROP.DAT") +
                "): waiting for the lock held by process " +
                std::to_string(holder.pid()) + "\n" +
                testing_support::CreatedNote("tolvane", "C:\\BBS\\DROP.LOG",
                                             dir_.Path("bbs/DROP.LOG")) +
                "\n");
  ExpectTree(AfterDrop(), Clock::kAnySecond);
  EXPECT_GE(waited, std::chrono::seconds(2));
  EXPECT_LT(waited, std::chrono::seconds(30));
}

// The same with a holder whose lock the system ties to no process (the BBS
// under dosemu2, another run of this suite): the notice says "another
// program".
TEST_F(TolvaneDatedRun, AnOpenFileLocksHolderIsAnotherProgram) {
  testing_support::LockHolder holder(
      dir_.Path("bbs/DROP.DAT"), std::chrono::seconds(4),
      testing_support::LockHolder::Kind::kOpenFile);
  ProgramRun run = RunWithNotices();
  EXPECT_EQ(run.out, kBanner + kReading + kSearching + kDetected + kSending +
                         kNotifying + kWritingLog);
  EXPECT_EQ(run.err,
            "tolvane: C:\\BBS\\DROP.DAT (" + dir_.Path("bbs/DROP.DAT") +
                "): waiting for the lock held by another program\n" +
                testing_support::CreatedNote("tolvane", "C:\\BBS\\DROP.LOG",
                                             dir_.Path("bbs/DROP.LOG")) +
                "\n");
  ExpectTree(AfterDrop(), Clock::kAnySecond);
}

TEST_F(TolvaneDatedRun, FailedNoticeAndLogGoOnWithTheNextOutput) {
  // No DISPLAY directory: every display file fails; the log is still written.
  fs::remove_all(dir_.Path("bbs/display"));
  EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected + kSending +
                           "File Not Found - C:\\BBS\\DROP.ANS\n"
                           "File Not Found - C:\\BBS\\DROP.ASC\n"
                           "File Not Found - C:\\BBS\\DROP.RIP\n" +
                           kNotifying +
                           "File Not Found - C:\\BBS\\DISPLAY\\1.ANS\n"
                           "File Not Found - C:\\BBS\\DISPLAY\\1.BBS\n" +
                           kWritingLog);
  ExpectTree({{"bbs/DROP.DAT", DropDataAfterDrop()},
              {"bbs/DROP.LOG", LogEntry(" 3")}});

  // The log in a missing directory.
  Fresh();
  SetLine(14, "C:\\NOLOGS\\drop.log");
  EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected + kSending +
                           kNotifying + "Writing Log: C:\\NOLOGS\\DROP.LOG\n" +
                           "File Not Found - C:\\NOLOGS\\drop.log\n");
  ExpectTree(AfterDrop({"bbs/DROP.LOG"}));
}

TEST_F(TolvaneDatedRun, DisplayFileOnAFullDisk) {
  fs::create_symlink("/dev/full", dir_.Path("bbs/display/17.ANS"));
  fs::create_symlink("/dev/full", dir_.Path("bbs/display/1.ANS"));
  EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected + kSending +
                           "File Not Found - C:\\BBS\\DROP.ANS\n" + kNotifying +
                           "File Not Found - C:\\BBS\\DISPLAY\\1.ANS\n" +
                           kWritingLog);
  ExpectTree(AfterDrop({"bbs/display/17.ANS", "bbs/display/1.ANS"}));
}

TEST(TolvaneDemoBbs, RunsAsTheDemoShowsIt) {
  // examples/demo-bbs, which tools/demo.sh runs: the last call dropped.
  ScopedTempDir dir;
  const std::string demo =
      std::string(FIXTURES_DIR) + "/../../examples/demo-bbs";
  fs::copy(demo, dir.path(), fs::copy_options::recursive);
  testing_support::RunOptions options;
  options.env["DOS_DRIVE_C"] = dir.path();
  ProgramRun run =
      RunProgram(TOLVANE_BINARY, {"C:\\BBS\\TOLVANE.CFG"}, options);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find("Sending Drop Screens to: John Q Public\n"
                         "Notifying Karl Weber of carrier loss...\n"
                         "Writing Log: C:\\BBS\\DROP.LOG\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(dir.ReadFile("BBS/DISPLAY/3.ANS"),
            testing_support::ReadWholeFile(demo + "/BBS/SCREENS/DROP.ANS"));
  EXPECT_EQ(dir.ReadFile("BBS/DROP.DAT").size(), 180u);
}

// Bad input of every kind: the run ends with a message or goes on, exit
// status 0, and no file is changed beyond what was written whole.
using TolvaneBadInput = TolvaneEndToEnd;
using TolvaneDatedBadInput = TolvaneDatedRun;

// `count` lines of pseudo-random bytes (no CR, LF, NUL or Ctrl-Z inside),
// each ended by CR LF.
std::string GarbageLines(int count, unsigned seed) {
  std::string text;
  for (int line = 0; line < count; ++line) {
    int length = 1 + static_cast<int>(seed % 40);
    for (int i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      char c = static_cast<char>((seed >> 16) & 0xFF);
      if (c == 0 || c == 10 || c == 13 || c == 26) c = '?';
      text += c;
    }
    text += "\r\n";
  }
  return text;
}

TEST_F(TolvaneBadInput, GarbageConfigurationAndCallersLog) {
  // Garbage lines as the configuration: the callers log is not found.
  dir_.WriteFile("tolvane.cfg", GarbageLines(14, 7));
  ProgramRun run = Run();
  EXPECT_EQ(
      run.out.substr(0, kBanner.size() + kReading.size() + kSearching.size()),
      kBanner + kReading + kSearching);
  EXPECT_EQ(run.out.substr(run.out.size() - 19), "\\MWORK\\CALLERS.LOG\n");
  ExpectTree({});

  // A callers log of garbage has no marker.
  Fresh();
  dir_.WriteFile("bbs/mwork/Callers.Log", GarbageLines(500, 11));
  EXPECT_EQ(Run().out,
            kBanner + kReading + kSearching + "Carrier Loss Not Detected.\n");
  ExpectTree({});
}

TEST_F(TolvaneDatedBadInput, GarbageTribbsSysAndScreens) {
  dir_.WriteFile("bbs/node2/TRIBBS.SYS", GarbageLines(19, 3));
  dir_.WriteFile("bbs/Drop.Ans", GarbageLines(30, 5) + '\0' + "\x1a\x1a");
  ProgramRun run = Run();
  EXPECT_EQ(run.out.substr(0, kBanner.size()), kBanner);
  // One record more, whatever the name; every other change is in the DISPLAY
  // directory or the log, and nothing else is touched.
  Tree after = Snapshot(dir_.path());
  EXPECT_EQ(after["bbs/DROP.DAT"].size(), 180u);
  EXPECT_EQ(after["bbs/DROP.DAT"].substr(0, 120), before_["bbs/DROP.DAT"]);
  for (const auto& [path, bytes] : after) {
    if (before_.count(path) && before_[path] == bytes) continue;
    EXPECT_TRUE(path.rfind("bbs/display/", 0) == 0 || path == "bbs/DROP.LOG" ||
                path == "bbs/DROP.DAT")
        << path;
  }
}

TEST_F(TolvaneDatedBadInput, HugeLinesStreamThrough) {
  // Far beyond every buffer; the scan's own tests go to 100 MiB.
  constexpr size_t kHuge = 24u << 20;
  const std::string huge(kHuge, 'x');
  dir_.WriteFile("bbs/mwork/Callers.Log", std::string(40, '*') + "\r\n" + huge +
                                              "\r\nLoss of carrier detected!");
  dir_.WriteFile("bbs/Drop.Ans", huge + '\0' + "\n\r" + huge.substr(1));
  EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected + kSending +
                           kNotifying + kWritingLog);
  std::string ans = dir_.ReadFile("bbs/display/17.ANS");
  EXPECT_EQ(ans.size(), 2 * kHuge + 3);
  EXPECT_TRUE(ans == huge + "\n\r" + huge.substr(1) + "\r\n");
}

TEST_F(TolvaneDatedBadInput, DevicesAndDirectoriesWhereFilesBelong) {
  // The drop data file is a device: the run ends before the drop screens.
  fs::remove(dir_.Path("bbs/DROP.DAT"));
  fs::create_symlink("/dev/full", dir_.Path("bbs/DROP.DAT"));
  EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected +
                           "File Not Found - C:\\BBS\\DROP.DAT\n");
  ExpectTree({});

  // The log is a device and a drop screen a directory: both are reported,
  // everything else is written.
  Fresh();
  fs::remove(dir_.Path("bbs/drop.rip"));
  dir_.MakeDir("bbs/drop.rip");
  fs::create_symlink("/dev/full", dir_.Path("bbs/DROP.LOG"));
  EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected + kSending +
                           "File Not Found - C:\\BBS\\DROP.RIP\n" + kNotifying +
                           kWritingLog +
                           "File Not Found - C:\\BBS\\DROP.LOG\n");
  ExpectTree(AfterDrop({"bbs/display/17.RIP", "bbs/DROP.LOG"}));
}

TEST_F(TolvaneBadInput, UnreadableTribbsSys) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  fs::permissions(dir_.Path("bbs/node2/TRIBBS.SYS"), fs::perms::none);
  EXPECT_EQ(Run().out, kBanner + kReading + kSearching + kDetected +
                           "File Not Found - C:\\BBS\\NODE2\\TRIBBS.SYS\n");
  fs::permissions(dir_.Path("bbs/node2/TRIBBS.SYS"), fs::perms::owner_all);
  ExpectTree({});
}

}  // namespace
