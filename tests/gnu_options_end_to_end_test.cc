// tolvane --help and --version, kestrum --help and --version, as a new user
// meets them: the GNU layout from the one shared text, lines that fit a
// console, the licence of LICENSE and the banner that the usage screen shows.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "editor/run/about.h"
#include "gtest/gtest.h"
#include "notifier/about.h"
#include "shell/gnu_options.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"
#include "version.h"  // generated: DROPSUITE_VERSION, DROPSUITE_BUG_ADDRESS

namespace {

using testing_support::ProgramRun;
using testing_support::RunProgram;

struct Program {
  std::string name;
  std::string binary;
  const shell::ProgramAbout& about;
  std::vector<std::string> environment;  // variables --help must name
};

std::vector<Program> Programs() {
  return {
      {"tolvane",
       TOLVANE_BINARY,
       tolvane::TolvaneAbout(),
       {"DOS_DRIVE_X", "NO_COLOR", "TZ"}},
      {"kestrum",
       KESTRUM_BINARY,
       kestrum::KestrumAbout(),
       {"DOS_DRIVE_X", "NO_COLOR"}},
  };
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "2026 The dropsuite developers", from LICENSE's "Copyright (c) " line.
std::string LicenseCopyright() {
  std::ifstream in(FIXTURES_DIR "/../../LICENSE");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Copyright (c) ", 0) == 0) return line.substr(14);
  }
  return "(LICENSE has no copyright line)";
}

// The manual pages as the build installs them say where to report bugs as
// --help does: to the address the build was given, or else to whoever
// supplied it.
TEST(GnuOptionsEndToEnd, TheManualPagesNameABugAddressOnlyWhenTheBuildHasOne) {
  const std::string address = DROPSUITE_BUG_ADDRESS;
  const std::string line =
      address.empty()
          ? "Report bugs to whoever supplied this build of dropsuite."
          : "Report bugs to <" + address + ">.";
  for (const char* page : {"tolvane.1", "kestrum.1"}) {
    const std::string text =
        testing_support::ReadWholeFile(std::string(MAN_DIR) + "/" + page);
    EXPECT_NE(text.find("\n.SH BUGS\n"), std::string::npos) << page;
    EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << page;
    EXPECT_EQ(text.find(".example"), std::string::npos) << page;
  }
}

TEST(GnuOptionsEndToEnd, HelpGivesUsageOptionsEnvironmentManualAndBugAddress) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    ProgramRun run = RunProgram(program.binary, {"--help"});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, Joined(shell::GnuHelpText(program.about)));
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front().rfind("Usage: " + program.name + " FILENAME", 0),
              0u);
    // An address only when the build was given one; never a made-up one.
    EXPECT_EQ(lines.back(),
              std::string_view(DROPSUITE_BUG_ADDRESS).empty()
                  ? std::string("Report bugs to whoever supplied this build of "
                                "dropsuite.")
                  : "Report bugs to: <" DROPSUITE_BUG_ADDRESS ">");
    for (std::string_view heading : {"Options:", "Environment:"}) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), heading), lines.end())
          << heading;
    }
    for (const std::string& word :
         {std::string("  --help "), std::string("  --version "),
          "(man " + program.name + ")", program.name + "(1)"}) {
      EXPECT_NE(run.out.find(word), std::string::npos) << word;
    }
    for (const std::string& variable : program.environment) {
      EXPECT_NE(run.out.find("\n  " + variable + " "), std::string::npos)
          << variable;
    }
    for (const std::string& line : lines) {
      EXPECT_LE(line.size(), 79u) << line;
      EXPECT_EQ(line.find_first_of("\t\x1b"), std::string::npos) << line;
    }
  }
}

TEST(GnuOptionsEndToEnd, VersionNamesTheLicenceAndTheUsageScreensBanner) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    ProgramRun run = RunProgram(program.binary, {"--version"});
    EXPECT_EQ(run.exit_code, 0);
    std::vector<std::string> lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 6u) << run.out;
    EXPECT_EQ(lines[0], program.name + " (dropsuite) " DROPSUITE_VERSION);
    EXPECT_EQ(lines[2], "Copyright (C) " + LicenseCopyright());
    EXPECT_EQ(lines[3].rfind("License MIT", 0), 0u) << lines[3];
    EXPECT_NE(lines[5].find("NO WARRANTY"), std::string::npos);

    // "Start-up banner: version 3.0" is the version of the usage screen's
    // banner, "Tolvane Version 3.0 by Brannock".
    const std::string prefix = "Start-up banner: version ";
    ASSERT_EQ(lines[1].rfind(prefix, 0), 0u) << lines[1];
    ProgramRun usage = RunProgram(program.binary, {});
    EXPECT_NE(usage.out.find(" Version " + lines[1].substr(prefix.size()) +
                             " by Brannock\n"),
              std::string::npos)
        << usage.out;
  }
}

// A word that the program does not know goes on as the command tail, as
// ever (the console is unchanged), but standard error names it, what the
// program knows and --help; a first word beginning "--" is told in GNU's
// form before the console's first line.
TEST(GnuOptionsEndToEnd, UnknownWordsAreNamedOnStandardError) {
  testing_support::ScopedTempDir dir;
  std::filesystem::copy(std::string(FIXTURES_DIR) + "/browser", dir.path(),
                        std::filesystem::copy_options::recursive);
  const std::string config = "C:\\BBS\\KESTRUM.CFG";
  const std::string words =
      "the words are /LOCKOUT, /PREVIEW, /EXPORT, /STATS and /UNDO "
      "[/PREVIEW] (kestrum --help)";
  struct Case {
    std::string binary;
    std::vector<std::string> args;
    std::string console;              // a line of standard output
    std::vector<std::string> errors;  // the first lines of standard error
  };
  const Case cases[] = {
      {TOLVANE_BINARY,
       {"--bogus"},
       "File Not Found - --BOGUS",
       {"tolvane: unrecognized option '--bogus'; the options are --check, "
        "--watch, --help and --version (tolvane --help)"}},
      {KESTRUM_BINARY,
       {"--Bogus", "x"},
       "File Not Found - --BOGUS",
       {"kestrum: unrecognized option '--Bogus'; the options are --check, "
        "--help and --version (kestrum --help)"}},
      {KESTRUM_BINARY,
       {config, "--lockout"},
       "The record browser needs a terminal of at least 80x24.",
       {"kestrum: warning: unknown word '--lockout' after the configuration "
        "file, so the browser runs; " +
        words}},
      {KESTRUM_BINARY,
       {config, "/BOGUS"},
       "The record browser needs a terminal of at least 80x24.",
       {"kestrum: warning: unknown word '/BOGUS' after the configuration "
        "file, so the browser runs; " +
        words}},
      {KESTRUM_BINARY,
       {config, "/undo", "/preveiw"},
       "",
       {"kestrum: warning: unknown word '/preveiw' after /UNDO, so the undo "
        "runs; " +
        words}},
  };
  testing_support::RunOptions options;
  options.cwd = dir.path();
  options.env = {{"DOS_DRIVE_C", dir.path()}};
  const std::string drops = dir.ReadFile("BBS/DROP.DAT");
  const std::string users = dir.ReadFile("BBS/MWORK/USERS.DAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ProgramRun run = RunProgram(c.binary, c.args, options);
    EXPECT_EQ(run.exit_code, 0);
    if (!c.console.empty()) {
      const std::vector<std::string> out = Lines(run.out);
      EXPECT_NE(std::find(out.begin(), out.end(), c.console), out.end())
          << run.out;
    }
    std::vector<std::string> errors = Lines(run.err);
    errors.resize(std::min(errors.size(), c.errors.size()));
    EXPECT_EQ(errors, c.errors) << run.err;
  }
  // A known word is not named.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{config, "/preview"},
                                             {config, "/UNDO", "/preview"}}) {
    ProgramRun run = RunProgram(KESTRUM_BINARY, args, options);
    EXPECT_EQ(run.err.find("unknown word"), std::string::npos) << run.err;
  }
  EXPECT_EQ(dir.ReadFile("BBS/DROP.DAT"), drops);
  EXPECT_EQ(dir.ReadFile("BBS/MWORK/USERS.DAT"), users);
}

}  // namespace
