// kestrum's start-up as users meet it: the usage screen, the command words,
// the configuration file and the choice of mode.
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

using testing_support::BbsUsersFile;
using testing_support::ConfigText;
using testing_support::DropFileBytes;
using testing_support::KestrumConfigLines;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScopedTempDir;

const std::string kBanner =
    "Kestrum Version 1.0 by Brannock\n"
    "Brannock's Drop Carrier Editor \n"
    "Edits drop carrier records and locks out abusers.\n";
const std::string kUsage =
    "\n" + kBanner +
    "\n"
    "Usage: KESTRUM filename [/LOCKOUT]\n"
    "\n"
    "Where filename is the name of the configuration file and\n"
    "where /LOCKOUT is an optional switch to lock out abusers.\n";
const std::string kSwept = kBanner + std::string(52, '~') + "\n" +
                           "Checking Dropped Carrier Count...\n" +
                           "Locking User Out: Ann\n";
const char kBrowser[] = "<browser>";

class KestrumStartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Relative paths, so that the lower-case spelling of a name still opens
    // the upper-case file: the tail is upper-cased only for messages.
    std::vector<std::string> config = KestrumConfigLines();
    config[0] = "BBS";
    config[1] = "BBS";
    config[12] = "BBS\\DROP.DAT";
    dir_.WriteFile("BBS/KESTRUM.CFG", ConfigText(config));
    dir_.WriteFile("BBS/K14.CFG",
                   ConfigText({config.begin(), config.end() - 1}));
    std::string lf_only;
    for (const std::string& line : config) lf_only += line + "\n";
    dir_.WriteFile("BBS/LF.CFG", lf_only);
    dir_.WriteFile("BBS/MWORK/USERS.DAT", BbsUsersFile({{.name = "Ann"}}));
    dir_.WriteFile("BBS/DROP.DAT",
                   DropFileBytes({{.name = "Ann", .count = 9}}));
    dir_.WriteFile("BBS/TRIBBS.SYS",
                   testing_support::TribbsSysText("The Sysop"));
  }

  ProgramRun Run(const std::vector<std::string>& args) {
    testing_support::RunOptions options;
    options.cwd = dir_.path();
    ProgramRun run = RunProgram(KESTRUM_BINARY, args, options);
    EXPECT_EQ(run.exit_code, 0);
    // Beside a sweep's summary and the line that names a word kestrum does
    // not know (tested with
    // GnuOptionsEndToEnd.UnknownWordsAreNamedOnStandardError), standard
    // error holds the detail of each failure shown, nothing else.
    testing_support::TakeSweepSummary(run, "kestrum");
    std::string rest;
    for (const std::string& line : testing_support::TextLines(run.err)) {
      if (line.find(": unrecognized option '") == std::string::npos &&
          line.find(": warning: unknown word '") == std::string::npos) {
        rest += line + "\n";
      }
    }
    run.err = rest;
    testing_support::ExpectOneDiagnosticPerFailure(run, "kestrum");
    return run;
  }

  ScopedTempDir dir_;
};

TEST_F(KestrumStartupTest, CommandWordsChooseWhatRuns) {
  struct Case {
    std::vector<std::string> args;
    std::string out;  // kBrowser: the browser ran, not the sweep
  };
  const Case cases[] = {
      {{}, kUsage},
      {{"   "}, kUsage},
      {{"", ""}, kUsage},
      {{"\t"}, "File Not Found - \n"},
      {{"\t", "/lockout"}, "File Not Found - /LOCKOUT\n"},
      {{"nope.cfg", "/lockout"}, "File Not Found - NOPE.CFG\n"},
      {{"/lockout", "bbs/kestrum.cfg"}, "File Not Found - /LOCKOUT\n"},
      {{"bbs/kestrum.cfg/lockout"},
       "File Not Found - BBS/KESTRUM.CFG/LOCKOUT\n"},
      {{"BBS"}, "File Not Found - BBS\n"},
      {{"bbs/k14.cfg", "/lockout"}, "Error in Configuration File!\n"},
      {{"bbs/k14.cfg"}, "Error in Configuration File!\n"},
      {{"bbs/lf.cfg", "/LOCKOUT"}, "Error in Configuration File!\n"},
      {{"bbs/kestrum.cfg", "/lockout"}, kSwept},
      {{"  bbs\\kestrum.cfg \t /LoCkOuT  "}, kSwept},
      {{"bbs/kestrum.cfg", "/LOCKOUT", "third", "words"}, kSwept},
      {{"bbs/kestrum.cfg", "other", "/LOCKOUT"}, kBrowser},
      {{"bbs/kestrum.cfg"}, kBrowser},
      {{"bbs/kestrum.cfg\r/LOCKOUT"}, kBrowser},  // the tail ends at the CR
      {{"bbs/kestrum.cfg", "/LOCKOUTS"}, kBrowser},
      {{"bbs/kestrum.cfg", "/PREVIEWS"}, kBrowser},
      {{"bbs/kestrum.cfg", "EXPORT"}, kBrowser},
      {{"--help", "x"}, "File Not Found - --HELP\n"},
      {{"--VERSION"}, "File Not Found - --VERSION\n"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& arg : c.args) shown += "[" + arg + "]";
    SCOPED_TRACE(shown);
    const std::string users_before = dir_.ReadFile("BBS/MWORK/USERS.DAT");
    ProgramRun run = Run(c.args);
    if (c.out == kBrowser) {
      EXPECT_EQ(run.out.find("Checking Dropped Carrier Count..."),
                std::string::npos);
      EXPECT_EQ(run.out.find("Error"), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("File Not Found"), std::string::npos) << run.out;
    } else {
      EXPECT_EQ(run.out, c.out);
    }
    if (c.out != kSwept) {
      EXPECT_EQ(dir_.ReadFile("BBS/MWORK/USERS.DAT"), users_before);
    }
    // Start again from an unlocked user for the next sweep.
    dir_.WriteFile("BBS/MWORK/USERS.DAT", BbsUsersFile({{.name = "Ann"}}));
  }
}

TEST_F(KestrumStartupTest, AnswersHelpAndVersionAlone) {
  const std::string users_before = dir_.ReadFile("BBS/MWORK/USERS.DAT");
  EXPECT_EQ(Run({"--help"}).out.rfind("Usage: kestrum FILENAME\n", 0), 0u);
  EXPECT_EQ(Run({"--version"}).out.rfind("kestrum (dropsuite) ", 0), 0u);
  EXPECT_EQ(dir_.ReadFile("BBS/MWORK/USERS.DAT"), users_before);
}

}  // namespace
