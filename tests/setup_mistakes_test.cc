// Set-up mistakes a sysop makes, run through the built programs on fixture
// trees: each keeps its console message on standard output and tells on
// standard error, in one line, which file (by its DOS name and the host path
// it resolved to), which operation and why.
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ProgramRun;

// One row of a test table. The rows name fields with designated initializers, which must keep the
// declaration order below, so a new field has to go where every row can still list its fields in
// that order. A field that a row leaves out takes its default: no change to the tree, C: mapped,
// no fault.
struct Mistake {
  std::string what;
  // Changes the tree in `dir`, whose folder "C" drive C: stands for.
  std::function<void(const testing_support::ScopedTempDir& dir)> make =
      [](const testing_support::ScopedTempDir&) {};
  // When false, Check leaves DOS_DRIVE_C out of the options, and the expected host path then
  // starts at the file system root: C:\TOLVANE.CFG becomes /TOLVANE.CFG.
  bool drive_mapped = true;
  // When not empty, Check preloads the fault library and also requires that the fault fired.
  std::map<std::string, std::string> fault = {};  // FAULT_*; path relative
  // Matched as a substring of standard output, so other console lines may stand around it.
  std::string message = "";                       // a console line it shows
  // The complete list in order, not a selection: notices such as "created C:\BBS\DROP.LOG" must be
  // listed too. Lines from the fault library are left out.
  std::vector<std::string> errors = {};           // standard error; {C}: C:
};

// Puts the host root in place of each {C}. The tables need this mark because the temporary
// directory does not exist yet when they are written. With root /tmp/x/C, "{C}/bbs/NODE2" becomes
// "/tmp/x/C/bbs/NODE2".
std::string WithRoot(std::string text, const std::string& root) {
  // The search goes on after the inserted root, not at its start, so a root that itself held "{C}"
  // would not be expanded again and the loop ends.
  for (size_t at = text.find("{C}"); at != std::string::npos;
       at = text.find("{C}", at + root.size())) {
    text.replace(at, 3, root);
  }
  return text;
}

// Runs `binary` with `args` in a fresh copy of `fixture` after `mistake`,
// and checks its console message and standard error.
void Check(const Mistake& mistake, const std::string& fixture,
           const std::string& binary, const std::vector<std::string>& args) {
  // All rows of a table pass through the same checks, so the source line of a failure does not
  // tell which mistake failed; the trace adds its description.
  SCOPED_TRACE(mistake.what);
  testing_support::ScopedTempDir dir;
  const std::string root = dir.Path("C");
  // The copy comes before the mistake so that the mistake changes only this tree and the next row
  // starts from the unchanged fixture. It also lets a row put in a dangling link: a plain
  // recursive copy follows links and would fail on one.
  fs::copy(fixture, root, fs::copy_options::recursive);
  mistake.make(dir);
  testing_support::RunOptions options;
  options.cwd = dir.path();
  // The drive stands for the folder C, not for the temporary directory above it, so C:\BBS is
  // looked for as C/BBS under dir.path().
  if (mistake.drive_mapped) options.env["DOS_DRIVE_C"] = root;
  if (!mistake.fault.empty()) {
    // The dynamic linker loads this library into the program before its other libraries, so a
    // chosen call can fail with a chosen error. That gives a full disk without filling one, and a
    // refused open even when the tests run as root, whom file modes would not stop.
    options.env["LD_PRELOAD"] = FAULT_INJECT_LIBRARY;
    for (const auto& [name, value] : mistake.fault) {
      // Only the path prefix depends on the temporary directory: "bbs/DROP.DAT" becomes root +
      // "/bbs/DROP.DAT". FAULT_OP and FAULT_ERRNO go through unchanged.
      options.env[name] =
          name == "FAULT_PATH_PREFIX" ? root + "/" + value : value;
    }
  }
  ProgramRun run = testing_support::RunProgram(binary, args, options);
  // The programs are expected to end with 0 in spite of the mistake, so the exit code tells
  // nothing about it; the two output streams carry the whole report.
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.out.find(mistake.message), std::string::npos) << run.out;
  std::vector<std::string> errors;
  bool fired = false;
  for (const std::string& line : testing_support::TextLines(run.err)) {
    // rfind with position 0 tests only whether the line starts with the marker. Such lines come
    // from the preloaded library, not from the program, and would otherwise break the exact
    // comparison below.
    if (line.rfind("fault_inject: fired ", 0) == 0) {
      fired = true;
    } else {
      errors.push_back(line);
    }
  }
  // Checked both ways. A row with a fault must see it fire, or a mistyped path prefix would leave
  // the fault untested; a row without one must see none.
  EXPECT_EQ(fired, !mistake.fault.empty());
  std::vector<std::string> expected;
  for (const std::string& line : mistake.errors) {
    expected.push_back(WithRoot(line, root));
  }
  // Comparing whole vectors makes a missing, extra, repeated or reordered line fail, as well as a
  // message that spreads over two lines. Standard output is shown on failure because it tells how
  // far the run got.
  EXPECT_EQ(errors, expected) << run.out;
}

// The tolvane fixture (tests/fixtures/tolvane) as C:\BBS, whose names differ
// in letter case from the DOS names, and its configuration C:\TOLVANE.CFG
// with every switch on.
void MakeTolvaneFixture(const testing_support::ScopedTempDir& fixtures) {
  // The parent must be there first: fs::copy creates the target folder itself but not the folders
  // above it.
  fixtures.MakeDir("tolvane");
  fs::copy(std::string(FIXTURES_DIR) + "/tolvane/bbs",
           fixtures.Path("tolvane/bbs"), fs::copy_options::recursive);
  // These are the 14 lines tolvane asks for, in the order it reads them. The rows about 17.RIP,
  // DROP.DAT and DROP.LOG depend on the switches and paths given here.
  fixtures.WriteFile(
      "tolvane/TOLVANE.CFG",
      testing_support::ConfigText(
          {"C:\\BBS", "C:\\BBS\\NODE2", "C:\\BBS\\DROP.ANS",
           "C:\\BBS\\DROP.ASC", "C:\\BBS\\DROP.RIP", "BRIGHT RED", "YELLOW",
           "1", "SYSOPSCREEN=YES", "RIP=YES", "DAT=YES", "LOG=YES",
           "C:\\BBS\\DROP.DAT", "C:\\BBS\\DROP.LOG"}));
}

// The expected host paths also fix how letter case is resolved: a name that exists is shown as the
// host spells it, and a missing one keeps its DOS spelling. So TRIBBS.SYS is reported under
// {C}/bbs/node2 while that folder exists, and under {C}/bbs/NODE2 once it is removed.
TEST(SetupMistakes, TolvaneNamesTheFileTheHostPathAndTheReason) {
  testing_support::ScopedTempDir fixtures;
  const std::string fixture = fixtures.Path("tolvane");
  MakeTolvaneFixture(fixtures);
  // The system's text for ENOENT, which the programs are expected to pass on word for word.
  const std::string kNoFile = "No such file or directory";
  const Mistake kMistakes[] = {
      {.what = "drive C: not mapped",
       .drive_mapped = false,
       .message = "File Not Found - C:\\TOLVANE.CFG",
       .errors = {"tolvane: C:\\TOLVANE.CFG (/TOLVANE.CFG): open: " + kNoFile +
                  " (DOS_DRIVE_C is not set)"}},
      {.what = "a missing node directory",
       .make = [](const auto& dir) { fs::remove_all(dir.Path("C/bbs/node2")); },
       .message = "File Not Found - C:\\BBS\\NODE2\\TRIBBS.SYS",
       .errors = {"tolvane: C:\\BBS\\NODE2\\TRIBBS.SYS "
                  "({C}/bbs/NODE2/TRIBBS.SYS): open: " +
                  kNoFile + " (missing directory {C}/bbs/NODE2)"}},
      {.what = "a missing display directory: each output goes on",
       .make =
           [](const auto& dir) { fs::remove_all(dir.Path("C/bbs/display")); },
       .message = "File Not Found - C:\\BBS\\DROP.ANS",
       .errors = {"tolvane: C:\\BBS\\DISPLAY\\17.ANS ({C}/bbs/DISPLAY/17.ANS): "
                  "open: " +
                      kNoFile + " (missing directory {C}/bbs/DISPLAY)",
                  "tolvane: C:\\BBS\\DISPLAY\\17.BBS ({C}/bbs/DISPLAY/17.BBS): "
                  "open: " +
                      kNoFile + " (missing directory {C}/bbs/DISPLAY)",
                  "tolvane: C:\\BBS\\DISPLAY\\17.RIP ({C}/bbs/DISPLAY/17.RIP): "
                  "open: " +
                      kNoFile + " (missing directory {C}/bbs/DISPLAY)",
                  "tolvane: C:\\BBS\\DISPLAY\\1.ANS ({C}/bbs/DISPLAY/1.ANS): "
                  "open: " +
                      kNoFile + " (missing directory {C}/bbs/DISPLAY)",
                  "tolvane: C:\\BBS\\DISPLAY\\1.BBS ({C}/bbs/DISPLAY/1.BBS): "
                  "open: " +
                      kNoFile + " (missing directory {C}/bbs/DISPLAY)",
                  "tolvane: created C:\\BBS\\DROP.LOG ({C}/bbs/DROP.LOG)"}},
      {.what = "a dangling symbolic link where the display directory belongs",
       .make =
           [](const auto& dir) {
             // The old folder must go first, since a link cannot be created over an existing name.
             // The link keeps the lower-case name, so the errors show {C}/bbs/display here, where
             // the row with no such entry shows {C}/bbs/DISPLAY.
             fs::remove_all(dir.Path("C/bbs/display"));
             // A relative target is resolved from the folder that holds the link, so this one
             // points to {C}/SHARED/DISPLAY. The error is expected to quote the target as stored
             // in the link, not resolved.
             fs::create_directory_symlink("../SHARED/DISPLAY",
                                          dir.Path("C/bbs/display"));
             // Sent nowhere, the sysop's notice alone would not tell why.
           },
       .message = "File Not Found - C:\\BBS\\DROP.ANS",
       .errors = {"tolvane: C:\\BBS\\DISPLAY\\17.ANS ({C}/bbs/display/17.ANS): "
                  "open: " +
                      kNoFile +
                      " (dangling symbolic link {C}/bbs/display "
                      "to ../SHARED/DISPLAY)",
                  "tolvane: C:\\BBS\\DISPLAY\\17.BBS ({C}/bbs/display/17.BBS): "
                  "open: " +
                      kNoFile +
                      " (dangling symbolic link {C}/bbs/display "
                      "to ../SHARED/DISPLAY)",
                  "tolvane: C:\\BBS\\DISPLAY\\17.RIP ({C}/bbs/display/17.RIP): "
                  "open: " +
                      kNoFile +
                      " (dangling symbolic link {C}/bbs/display "
                      "to ../SHARED/DISPLAY)",
                  "tolvane: C:\\BBS\\DISPLAY\\1.ANS ({C}/bbs/display/1.ANS): "
                  "open: " +
                      kNoFile +
                      " (dangling symbolic link {C}/bbs/display "
                      "to ../SHARED/DISPLAY)",
                  "tolvane: C:\\BBS\\DISPLAY\\1.BBS ({C}/bbs/display/1.BBS): "
                  "open: " +
                      kNoFile +
                      " (dangling symbolic link {C}/bbs/display "
                      "to ../SHARED/DISPLAY)",
                  "tolvane: created C:\\BBS\\DROP.LOG ({C}/bbs/DROP.LOG)"}},
      {.what = "a dangling symbolic link where TRIBBS.SYS belongs",
       .make =
           [](const auto& dir) {
             fs::remove(dir.Path("C/bbs/node2/TRIBBS.SYS"));
             // Here the file itself is the link, so the expected reason gives only the target;
             // when a folder on the way is the link, the reason names that folder too.
             fs::create_symlink("/nonexistent/TRIBBS.SYS",
                                dir.Path("C/bbs/node2/TRIBBS.SYS"));
           },
       .message = "File Not Found - C:\\BBS\\NODE2\\TRIBBS.SYS",
       .errors = {"tolvane: C:\\BBS\\NODE2\\TRIBBS.SYS "
                  "({C}/bbs/node2/TRIBBS.SYS): open: " +
                  kNoFile +
                  " (dangling symbolic link to /nonexistent/TRIBBS.SYS)"}},
      {.what = "a control byte in a TRIBBS.SYS value stays on its line",
       .make =
           [](const auto& dir) {
             std::string sys = dir.ReadFile("C/bbs/node2/TRIBBS.SYS");
             // Replaces the first line up to its CR LF, so the later lines keep their places. The
             // bare LF stays inside the value. In the error, LF, ESC and BEL must appear as their
             // code page 437 symbols (U+25D9, U+2190, U+2022); a raw LF would split the message
             // and make its second half look like a separate tolvane error.
             sys.replace(0, sys.find("\r\n"), "1\ntolvane: \x1b]0;owned\x07");
             dir.WriteFile("C/bbs/node2/TRIBBS.SYS", sys);
           },
       .message = "File Not Found - C:\\BBS\\DROP.ANS",
       .errors =
           {"tolvane: C:\\BBS\\NODE2\\TRIBBS.SYS ({C}/bbs/node2/TRIBBS.SYS): "
            "1\u25D9tolvane: "
            "\u2190]0;owned\u2022: the caller number names no display "
            "file",
            "tolvane: C:\\BBS\\NODE2\\TRIBBS.SYS ({C}/bbs/node2/TRIBBS.SYS): "
            "1\u25D9tolvane: "
            "\u2190]0;owned\u2022: the caller number names no display "
            "file",
            "tolvane: C:\\BBS\\NODE2\\TRIBBS.SYS ({C}/bbs/node2/TRIBBS.SYS): "
            "1\u25D9tolvane: "
            "\u2190]0;owned\u2022: the caller number names no display "
            "file",
            "tolvane: created C:\\BBS\\DROP.LOG ({C}/bbs/DROP.LOG)"}},
      {.what = "a directory where the callers log belongs",
       .make =
           [](const auto& dir) {
             fs::remove(dir.Path("C/bbs/mwork/Callers.Log"));
             // The directory takes the exact host name of the removed file, so the lookup still
             // finds it and the failure comes from open, as "Is a directory", rather than as a
             // missing file.
             dir.MakeDir("C/bbs/mwork/Callers.Log");
           },
       .message = "File Not Found - C:\\BBS\\MWORK\\CALLERS.LOG",
       .errors = {"tolvane: C:\\BBS\\MWORK\\CALLERS.LOG "
                  "({C}/bbs/mwork/Callers.Log): open: Is a directory"}},
      {.what = "a drop data file the program may not write",
       .fault = {{"FAULT_OP", "open"},
                 {"FAULT_ERRNO", "EACCES"},
                 {"FAULT_PATH_PREFIX", "bbs/DROP.DAT"}},
       .message = "File Not Found - C:\\BBS\\DROP.DAT",
       .errors = {"tolvane: C:\\BBS\\DROP.DAT ({C}/bbs/DROP.DAT): open: "
                  "Permission denied"}},
      {.what = "a full disk under the log",
       .fault = {{"FAULT_OP", "pwrite"},
                 {"FAULT_ERRNO", "ENOSPC"},
                 {"FAULT_PATH_PREFIX", "bbs/DROP.LOG"}},
       .message = "File Not Found - C:\\BBS\\DROP.LOG",
       .errors = {"tolvane: created C:\\BBS\\DROP.LOG ({C}/bbs/DROP.LOG)",
                  "tolvane: C:\\BBS\\DROP.LOG ({C}/bbs/DROP.LOG): write: "
                  "No space left on device"}},
      {.what = "a configuration file that ends early",
       .make =
           [](const auto& dir) {
             dir.WriteFile("C/TOLVANE.CFG", testing_support::ConfigText(
                                                {"C:\\BBS", "C:\\BBS\\NODE2"}));
           },
       .message = "Error in Configuration File!",
       .errors = {"tolvane: C:\\TOLVANE.CFG ({C}/TOLVANE.CFG): the file has "
                  "2 lines; tolvane needs 14"}},
      {.what = "a configuration file saved with Unix line ends",
       .make =
           [](const auto& dir) {
             // Without any CR LF the whole text counts as one line, hence "1 line" in the
             // singular, and the error must add the line-end hint that the row above, with proper
             // line ends, does not get.
             dir.WriteFile("C/TOLVANE.CFG",
                           "C:\\BBS\nC:\\BBS\\NODE2\n\n\n\n\n\n\n\n\n\n\n\n\n");
           },
       .message = "Error in Configuration File!",
       .errors = {"tolvane: C:\\TOLVANE.CFG ({C}/TOLVANE.CFG): the file has "
                  "1 line; tolvane needs 14: line ends are LF only (Unix); "
                  "the file must use CR LF"}},
  };
  // Check uses EXPECT, not ASSERT, so one failed row does not keep the later ones from running.
  for (const Mistake& mistake : kMistakes) {
    Check(mistake, fixture, TOLVANE_BINARY, {"C:\\TOLVANE.CFG"});
  }
}

TEST(SetupMistakes, KestrumLockoutNamesTheFileTheHostPathAndTheReason) {
  // Used as it stands, with no prepared copy as for tolvane, because Check works on its own copy
  // and never changes the fixture.
  const std::string fixture = std::string(FIXTURES_DIR) + "/browser";
  const std::string kNoFile = "No such file or directory";
  // Still holds {C} at this point; Check fills it in for each run.
  const std::string kUsers =
      "C:\\BBS\\MWORK\\USERS.DAT ({C}/BBS/MWORK/USERS.DAT)";
  // The unmapped row expects "missing directory /BBS", so it needs a host without a /BBS folder.
  // Tolvane's row has no such part because its file lies directly under the root, which exists.
  const Mistake kMistakes[] = {
      {.what = "drive C: not mapped",
       .drive_mapped = false,
       .message = "File Not Found - C:\\BBS\\KESTRUM.CFG",
       .errors = {"kestrum: C:\\BBS\\KESTRUM.CFG (/BBS/KESTRUM.CFG): open: " +
                  kNoFile +
                  " (missing directory /BBS) (DOS_DRIVE_C is not set)"}},
      {.what = "a missing MWORK directory",
       .make = [](const auto& dir) { fs::remove_all(dir.Path("C/BBS/MWORK")); },
       .message = "File Not Found - C:\\BBS\\MWORK\\USERS.DAT",
       .errors = {"kestrum: " + kUsers + ": open: " + kNoFile +
                  " (missing directory {C}/BBS/MWORK)"}},
      {.what = "a directory where the drop data file belongs",
       .make =
           [](const auto& dir) {
             fs::remove(dir.Path("C/BBS/DROP.DAT"));
             dir.MakeDir("C/BBS/DROP.DAT");
           },
       .message = "File Not Found - C:\\BBS\\DROP.DAT",
       .errors = {"kestrum: C:\\BBS\\DROP.DAT ({C}/BBS/DROP.DAT): open: Is a "
                  "directory"}},
      {.what = "a user file the program may not write",
       .fault = {{"FAULT_OP", "open"},
                 {"FAULT_ERRNO", "EACCES"},
                 {"FAULT_PATH_PREFIX", "BBS/MWORK/USERS.DAT"}},
       .message = "File Not Found - C:\\BBS\\MWORK\\USERS.DAT",
       .errors = {"kestrum: " + kUsers + ": open: Permission denied"}},
      {.what = "a full disk under the user file",
       .fault = {{"FAULT_OP", "pwrite"},
                 {"FAULT_ERRNO", "ENOSPC"},
                 {"FAULT_PATH_PREFIX", "BBS/MWORK/USERS.DAT"}},
       .message = "File Not Found - C:\\BBS\\MWORK\\USERS.DAT",
       .errors = {"kestrum: " + kUsers + ": write: No space left on device"}},
      {.what = "a lockout limit outside 16 bits",
       .make =
           [](const auto& dir) {
             dir.WriteFile("C/BBS/KESTRUM.CFG",
                           testing_support::ConfigText(
                               testing_support::KestrumConfigLines("40000")));
           },
       .message = "Error in Configuration File!",
       .errors = {"kestrum: C:\\BBS\\KESTRUM.CFG ({C}/BBS/KESTRUM.CFG) line "
                  "15: 40000: does not fit 16 bits"}},
      {.what = "a line 15 whose value brings a line feed and an escape",
       .make =
           [](const auto& dir) {
             // The number is again too large, so the value is quoted in the error, where its LF
             // and ESC must appear as symbols on the same line instead of starting a second
             // "kestrum:" line.
             dir.WriteFile("C/BBS/KESTRUM.CFG",
                           testing_support::ConfigText(
                               testing_support::KestrumConfigLines(
                                   "40000\nkestrum: forged\x1b[2J")));
           },
       .message = "Error in Configuration File!",
       .errors = {"kestrum: C:\\BBS\\KESTRUM.CFG ({C}/BBS/KESTRUM.CFG) line "
                  "15: 40000\u25D9kestrum: forged\u2190[2J: does not fit 16 "
                  "bits"}},
      {.what = "a configuration file of tolvane's 14 lines",
       .make =
           [](const auto& dir) {
             std::vector<std::string> lines =
                 testing_support::KestrumConfigLines();
             lines.resize(14);
             dir.WriteFile("C/BBS/KESTRUM.CFG",
                           testing_support::ConfigText(lines));
           },
       .message = "Error in Configuration File!",
       .errors = {"kestrum: C:\\BBS\\KESTRUM.CFG ({C}/BBS/KESTRUM.CFG): the "
                  "file has 14 lines; kestrum needs 15"}},
      {.what = "a dangling symbolic link where MWORK belongs",
       .make =
           [](const auto& dir) {
             fs::remove_all(dir.Path("C/BBS/MWORK"));
             // An absolute target this time, in a parent folder of the file being opened: the
             // error names both the link and its target.
             fs::create_directory_symlink("/nonexistent/MWORK",
                                          dir.Path("C/BBS/MWORK"));
           },
       .message = "File Not Found - C:\\BBS\\MWORK\\USERS.DAT",
       .errors = {"kestrum: " + kUsers + ": open: " + kNoFile +
                  " (dangling symbolic link {C}/BBS/MWORK to "
                  "/nonexistent/MWORK)"}},
  };
  for (const Mistake& mistake : kMistakes) {
    Check(mistake, fixture, KESTRUM_BINARY,
          {"C:\\BBS\\KESTRUM.CFG", "/LOCKOUT"});
  }
}

}  // namespace
