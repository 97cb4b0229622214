// tolvane between the calls of a BBS played by real DOS in DOSBox.
//
// DOS (DOSBox, headless) builds the BBS's files as a DOS BBS does, with ECHO
// and COPY: C:\BBS\MWORK\CALLERS.LOG whose last entry lost carrier,
// C:\BBS\NODE1\TRIBBS.SYS, the caller's display files (the .ANS one tagged
// with a SAUCE record, as ANSI editors save it), the sysop's display files
// and the log. tolvane then runs on the host with a configuration that spells
// every path in lower or mixed case, and a fresh DOSBox reads back what it
// wrote, with TYPE, DIR and COPY /B, into D:, where the test compares it.
//
// The wiring example examples/wiring/dosbox-node1.sh is run too, for three
// calls on a scratch copy of the layout it expects.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/dosbox.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::DosBox;
using testing_support::ProgramRun;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::SauceCommentBytes;
using testing_support::SauceRecordBytes;
using testing_support::ScopedTempDir;

const std::string kSeparator(40, '*');
const std::string kDetected = "Carrier Loss Has Been Detected!!!";

// The sysop's drop screens, as the host puts them on D: for DOS to copy.
const std::string kAnsiScreen =
    "\x1b[2J\x1b[1;31mYour carrier dropped!\x1b[0m\r\n@MORE@\r\n";
const std::string kAsciiScreen =
    "Your carrier dropped!\r\nPlease log off properly.\r\n";

// The caller's .ANS display file as an ANSI editor saved it: the text, a
// Ctrl-Z, two comment lines and the SAUCE record.
const std::string kArt = "\x1b[1;36mWelcome back, Ann!\x1b[0m\r\n";
const std::string kArtFile =
    kArt + '\x1a' + SauceCommentBytes(2) +
    SauceRecordBytes(static_cast<uint32_t>(kArt.size()), 2);

// The lines that DOS ECHOes into the callers log for one call that lost
// carrier.
std::vector<std::string> CallLines() {
  const std::string log = "C:\\BBS\\MWORK\\CALLERS.LOG";
  return {"ECHO " + kSeparator + ">> " + log,
          "ECHO Ann Example from Springfield, ST>> " + log,
          "ECHO Loss of carrier detected!>> " + log};
}

// The lines that ECHO TRIBBS.SYS for caller 7 on node 1.
std::vector<std::string> TribbsSysLines() {
  const char* values[] = {"7",       "Ann Example", "SECRET",
                          "20",      "line 5",      "line 6",
                          "line 7",  "555-0100",    "Springfield, ST",
                          "line 10", "1",           "line 12",
                          "line 13", "line 14",     "line 15",
                          "line 16", "line 17",     "Sam Sysop",
                          "Annie"};
  std::vector<std::string> lines;
  for (const char* value : values) {
    lines.push_back(std::string("ECHO ") + value +
                    (lines.empty() ? "> " : ">> ") +
                    "C:\\BBS\\NODE1\\TRIBBS.SYS");
  }
  return lines;
}

// `lines` after "@ECHO OFF", as a batch file.
std::string Batch(std::vector<std::string> lines) {
  lines.insert(lines.begin(), "@ECHO OFF");
  return ConfigText(lines);
}

// The batch file that sets up the BBS as DOS would have it after a call.
std::string SetUpBatch() {
  const std::string log = "C:\\BBS\\MWORK\\CALLERS.LOG";
  std::vector<std::string> lines = {
      "MD C:\\BBS",
      "MD C:\\BBS\\MWORK",
      "MD C:\\BBS\\NODE1",
      "MD C:\\BBS\\DISPLAY",
      "COPY /B D:\\IN\\DROP.ANS C:\\BBS\\DROP.ANS",
      "COPY /B D:\\IN\\DROP.ASC C:\\BBS\\DROP.ASC",
      "COPY /B D:\\IN\\ART.ANS C:\\BBS\\DISPLAY\\7.ANS",
      "ECHO Hello again, Ann.> C:\\BBS\\DISPLAY\\7.BBS",
      "COPY /B D:\\IN\\NOTES.BBS C:\\BBS\\DISPLAY\\1.BBS",
      "ECHO Sysop's notes> C:\\BBS\\DISPLAY\\1.ANS",
      "ECHO Drop log of node 1> C:\\BBS\\DROP.LOG",
      "ECHO " + kSeparator + "> " + log,
      "ECHO Bob Bystander from Shelbyville, ST>> " + log,
  };
  for (const std::string& line : CallLines()) lines.push_back(line);
  for (const std::string& line : TribbsSysLines()) lines.push_back(line);
  return Batch(lines);
}

// The batch file that reads back, into D:\%1, what DOS sees of the files.
std::string ReadBackBatch() {
  return Batch({
      "MD D:\\%1",
      "TYPE C:\\BBS\\DISPLAY\\7.ANS > D:\\%1\\7ANS.TXT",
      "TYPE C:\\BBS\\DISPLAY\\7.BBS > D:\\%1\\7BBS.TXT",
      "TYPE C:\\BBS\\DISPLAY\\1.ANS > D:\\%1\\1ANS.TXT",
      "TYPE C:\\BBS\\DISPLAY\\1.BBS > D:\\%1\\1BBS.TXT",
      "TYPE C:\\BBS\\DROP.LOG > D:\\%1\\LOG.TXT",
      "DIR C:\\BBS > D:\\%1\\DIR.TXT",
      "COPY /B C:\\BBS\\DROP.DAT D:\\%1\\DROP.DAT",
  });
}

// The configuration: every path in lower or mixed case, where DOS wrote the
// names in upper case.
const std::vector<std::string> kConfigLines = {"c:\\bbs",
                                               "C:\\Bbs\\Node1",
                                               "c:\\bbs\\drop.ans",
                                               "C:\\BBS\\Drop.Asc",
                                               "c:\\bbs\\drop.rip",
                                               "BRIGHT RED",
                                               "YELLOW",
                                               "1",
                                               "SYSOPSCREEN=YES",
                                               "RIP=NO",
                                               "DAT=YES",
                                               "LOG=YES",
                                               "c:\\Bbs\\drop.dat",
                                               "c:\\bbs\\Drop.Log",
                                               "LIMIT = 3"};

int Occurrences(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// A directory entry that differs from another only in letter case: a file
// that a program created beside the one it should have found.
std::string CaseTwins(const std::string& root) {
  std::string twins;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = entry.path().filename().string();
    for (const auto& other :
         fs::directory_iterator(entry.path().parent_path())) {
      std::string other_name = other.path().filename().string();
      if (other_name != name && other_name.size() == name.size() &&
          std::equal(name.begin(), name.end(), other_name.begin(),
                     [](char a, char b) {
                       return std::toupper(static_cast<unsigned char>(a)) ==
                              std::toupper(static_cast<unsigned char>(b));
                     })) {
        twins += entry.path().string() + " ";
      }
    }
  }
  return twins;
}

// The size that DIR shows for DROP.DAT, or -1.
long DirSize(const std::string& listing) {
  std::smatch match;
  static const std::regex kLine(R"((^|\n)DROP +DAT +([0-9,.]+) )");
  if (!std::regex_search(listing, match, kLine)) return -1;
  std::string digits;
  for (char c : match[2].str()) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return std::stol(digits);
}

int16_t DropCountOf(const std::string& record) {
  return static_cast<int16_t>(static_cast<unsigned char>(record[54]) |
                              (static_cast<unsigned char>(record[55]) << 8));
}

class DosBoxRoundTrip : public testing::Test {
 protected:
  void SetUp() override {
    if (!testing_support::HaveDosBox())
      GTEST_SKIP() << "dosbox is not installed";
  }
};

// DOS builds the BBS, tolvane runs, DOS reads back; a second call the same.
TEST_F(DosBoxRoundTrip, DosReadsWhatTolvaneWrote) {
  ScopedTempDir dir;
  dir.MakeDir("c");
  dir.WriteFile("d/IN/DROP.ANS", kAnsiScreen);
  dir.WriteFile("d/IN/DROP.ASC", kAsciiScreen);
  dir.WriteFile("d/IN/ART.ANS", kArtFile);
  dir.WriteFile("d/IN/NOTES.BBS", "Sysop's notes\r\n\x1a");
  dir.WriteFile("d/SETUP.BAT", SetUpBatch());
  dir.WriteFile("d/CALL2.BAT", Batch(CallLines()));
  dir.WriteFile("d/READ.BAT", ReadBackBatch());
  DosBox dosbox(dir.path(), {{'C', dir.Path("c")}, {'D', dir.Path("d")}});

  ProgramRun setup = dosbox.Run("D:\\SETUP.BAT");
  ASSERT_EQ(setup.exit_code, 0) << setup.out << setup.err;
  ASSERT_TRUE(dir.Exists("c/BBS/NODE1/TRIBBS.SYS")) << setup.out;
  dir.WriteFile("c/BBS/NODE1/TOLVANE.CFG", ConfigText(kConfigLines));

  RunOptions tolvane_options;
  tolvane_options.env = {{"DOS_DRIVE_C", dir.Path("c")}};
  const std::string sysop_ans_before = dir.ReadFile("c/BBS/DISPLAY/1.ANS");
  const std::string log_before = dir.ReadFile("c/BBS/DROP.LOG");
  ASSERT_EQ(log_before, "Drop log of node 1\r\n");

  for (int drop = 1; drop <= 2; ++drop) {
    SCOPED_TRACE("drop " + std::to_string(drop));
    if (drop == 2) {
      ProgramRun call = dosbox.Run("D:\\CALL2.BAT");
      ASSERT_EQ(call.exit_code, 0) << call.out << call.err;
    }
    ProgramRun tolvane = RunProgram(
        TOLVANE_BINARY, {"c:\\bbs\\node1\\tolvane.cfg"}, tolvane_options);
    EXPECT_NE(tolvane.out.find(kDetected), std::string::npos) << tolvane.out;
    // The drop data file is new at the first drop, under the name as the
    // configuration spells it.
    EXPECT_EQ(tolvane.err, drop == 1 ? testing_support::CreatedNote(
                                           "tolvane", "c:\\Bbs\\drop.dat",
                                           dir.Path("c/BBS/drop.dat")) +
                                           "\n"
                                     : "");
    EXPECT_EQ(CaseTwins(dir.Path("c")), "");

    const std::string out = "OUT" + std::to_string(drop);
    ProgramRun read = dosbox.Run("D:\\READ.BAT " + out);
    ASSERT_EQ(read.exit_code, 0) << read.out << read.err;
    auto seen = [&](const std::string& name) {
      return dir.ReadFile("d/" + out + "/" + name);
    };

    std::string ansi_screens, ascii_screens;
    for (int i = 0; i < drop; ++i) {
      ansi_screens += kAnsiScreen;
      ascii_screens += kAsciiScreen;
    }
    // TYPE stops at the Ctrl-Z: the drop screens stand before it, and the
    // SAUCE trailer still ends the file, its size counting the new text.
    EXPECT_EQ(seen("7ANS.TXT"), kArt + ansi_screens);
    const std::string text = kArt + ansi_screens;
    EXPECT_EQ(dir.ReadFile("c/BBS/DISPLAY/7.ANS"),
              text + '\x1a' + SauceCommentBytes(2) +
                  SauceRecordBytes(text.size(), 2));
    EXPECT_EQ(seen("7BBS.TXT"), "Hello again, Ann.\r\n" + ascii_screens);

    // The sysop's notices and the log: DOS sees the whole of each file, one
    // report per drop after the text that DOS wrote.
    const std::string sysop_ans = dir.ReadFile("c/BBS/DISPLAY/1.ANS");
    const std::string sysop_bbs = dir.ReadFile("c/BBS/DISPLAY/1.BBS");
    const std::string log = dir.ReadFile("c/BBS/DROP.LOG");
    EXPECT_EQ(seen("1ANS.TXT"), sysop_ans);
    EXPECT_EQ(seen("1BBS.TXT"), sysop_bbs);
    EXPECT_EQ(seen("LOG.TXT"), log);
    EXPECT_EQ(sysop_ans.rfind(sysop_ans_before, 0), 0u);
    EXPECT_EQ(sysop_bbs.rfind("Sysop's notes\r\n@CLS@", 0), 0u) << sysop_bbs;
    EXPECT_EQ(log.rfind(log_before + std::string(52, '~') + "\r\n", 0), 0u);
    for (const std::string* file : {&sysop_ans, &sysop_bbs}) {
      EXPECT_EQ(Occurrences(*file, "@CLS@"), drop);
      EXPECT_EQ(Occurrences(*file, "User Name.......: "), drop);
      EXPECT_TRUE(file->ends_with("\x1b[0m\r\n@MORE@\r\n"));
    }
    EXPECT_EQ(Occurrences(log, std::string(52, '~')), drop);
    EXPECT_TRUE(log.ends_with("Locked Out......: No\r\n")) << log;
    EXPECT_NE(log.find("Carriers Dropped: " + std::to_string(drop) + "\r\n"),
              std::string::npos)
        << log;

    // DROP.DAT: byte for byte what the host holds, whole records, the
    // caller's count raised by each drop.
    const std::string drop_dat = dir.ReadFile("c/BBS/drop.dat");
    EXPECT_EQ(seen("DROP.DAT"), drop_dat);
    EXPECT_EQ(DirSize(seen("DIR.TXT")), static_cast<long>(drop_dat.size()))
        << seen("DIR.TXT");
    ASSERT_EQ(drop_dat.size() % 60, 0u);
    ASSERT_EQ(drop_dat.size(), 60u);
    EXPECT_EQ(drop_dat.substr(0, 30), "Ann Example" + std::string(19, ' '));
    EXPECT_EQ(DropCountOf(drop_dat), drop);
  }
}

// The shipped wiring example, three calls in a scratch copy of the layout it
// expects: DOSBox runs the node's CALL.BAT, which plays one call that drops
// carrier, and tolvane runs on the host between the DOSBox runs.
TEST_F(DosBoxRoundTrip, WiringExampleRunsThreeCalls) {
  ScopedTempDir dir;
  const std::string examples = EXAMPLES_DIR;
  dir.WriteFile(
      "drive_c/BBS/NODE1/TOLVANE.CFG",
      testing_support::ReadWholeFile(examples + "/wiring/TOLVANE.CFG"));
  dir.WriteFile("drive_c/BBS/DROP.ANS", kAnsiScreen);
  dir.WriteFile("drive_c/BBS/DROP.ASC", kAsciiScreen);
  dir.MakeDir("drive_c/BBS/MWORK");
  dir.MakeDir("drive_c/BBS/DISPLAY");
  std::vector<std::string> call = CallLines();
  for (const std::string& line : TribbsSysLines()) call.push_back(line);
  dir.WriteFile("drive_c/BBS/NODE1/CALL.BAT", Batch(call));
  dir.WriteFile("drives.env", "DOS_DRIVE_C=" + dir.Path("drive_c") + "\n");
  // DOSBox takes dosbox.conf from the folder it starts in.
  dir.WriteFile("dosbox.conf", testing_support::DosBoxConfText({}));

  RunOptions options;
  options.cwd = dir.path();
  options.env = testing_support::DosBoxEnvironment(dir.path());
  options.env["DROPSUITE_DRIVES"] = dir.Path("drives.env");
  const char* path = std::getenv("PATH");
  options.env["PATH"] = fs::path(TOLVANE_BINARY).parent_path().string() + ":" +
                        (path != nullptr ? path : "/usr/bin:/bin");
  ProgramRun run = RunProgram(
      "timeout",
      {"-k", "5", "120", "sh", examples + "/wiring/dosbox-node1.sh", "3"},
      options);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(Occurrences(run.out, kDetected), 3) << run.out;

  const std::string drop_dat = dir.ReadFile("drive_c/BBS/DROP.DAT");
  ASSERT_EQ(drop_dat.size(), 60u);
  EXPECT_EQ(drop_dat.substr(0, 30), "Ann Example" + std::string(19, ' '));
  EXPECT_EQ(DropCountOf(drop_dat), 3);
  EXPECT_EQ(dir.ReadFile("drive_c/BBS/DISPLAY/7.ANS"),
            kAnsiScreen + kAnsiScreen + kAnsiScreen);
  EXPECT_EQ(dir.ReadFile("drive_c/BBS/DISPLAY/7.BBS"),
            kAsciiScreen + kAsciiScreen + kAsciiScreen);
  EXPECT_EQ(
      Occurrences(dir.ReadFile("drive_c/BBS/DROP.LOG"), std::string(52, '~')),
      3);
}

}  // namespace
