// The colours of kestrum's line-mode output, which piped runs do not show,
// and the console seam of the error handler.
#include "editor/kestrum_run.h"

#include <sstream>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/failure.h"
#include "shell/step_runner.h"
#include "tests/support/bbs_files.h"
#include "tests/support/recording_console.h"
#include "tests/support/scoped_temp_dir.h"

namespace kestrum {
namespace {

using testing_support::RecordingConsole;

// Gives both forms of the tail the same text. RunMode compares the switch exactly as it stands in
// the shown form, so tests write switches in capitals.
dos::CommandTail Tail(const std::string& text) { return {text, text}; }

// An empty tail returns before any configuration is read, so no files are needed. In the recorded
// text "|" is the cleared screen and {n} a colour, marked at the next text printed: the green set
// before Clear shows only after the line feed.
TEST(KestrumRunColours, UsageScreen) {
  RecordingConsole console;
  RunKestrum(console, Tail(""));
  EXPECT_EQ(console.text(),
            "|\n{10}Kestrum Version 1.0 by Brannock\n"
            "{15}Brannock's Drop Carrier Editor \n"
            "Edits drop carrier records and locks out abusers.\n\n"
            "{10}Usage: {14}KESTRUM filename [/LOCKOUT]\n\n"
            "{9}Where filename is the name of the configuration file and\n"
            "where /LOCKOUT is an optional switch to lock out abusers.\n");
}

TEST(KestrumRunColours, SweepLinesRefusalAndErrors) {
  testing_support::ScopedTempDir dir;
  std::vector<std::string> config = testing_support::KestrumConfigLines();
  config[0] = dir.Path("BBS");
  config[12] = dir.Path("BBS/DROP.DAT");
  // Written before config[10] changes, so only OFF.CFG carries DAT=NO.
  dir.WriteFile("OK.CFG", testing_support::ConfigText(config));
  config[10] = "DAT=NO";
  dir.WriteFile("OFF.CFG", testing_support::ConfigText(config));
  // Ann stands in both files, with drops enough for the helper's limit, so the sweep has one user
  // to lock out.
  dir.WriteFile("BBS/MWORK/USERS.DAT",
                testing_support::BbsUsersFile({{.name = "Ann"}}));
  dir.WriteFile("BBS/DROP.DAT",
                testing_support::DropFileBytes({{.name = "Ann", .count = 3}}));
  const std::string header =
      "{10}Kestrum Version 1.0 by Brannock\n"
      "{15}Brannock's Drop Carrier Editor \n"
      "Edits drop carrier records and locks out abusers.\n" +
      std::string(52, '~') + "\n";

  RecordingConsole swept;
  RunKestrum(swept, Tail(dir.Path("OK.CFG") + " /LOCKOUT"));
  EXPECT_EQ(swept.text(), header +
                              "Checking Dropped Carrier Count...\n"
                              "Locking User Out: {10}Ann\n");

  // The header shows that the configuration was read; the missing "Checking" line, that the
  // refusal comes before the sweep starts.
  RecordingConsole refused;
  RunKestrum(refused, Tail(dir.Path("OFF.CFG") + " /LOCKOUT"));
  EXPECT_EQ(refused.text(),
            header +
                "{12}Cannot process lock outs unless data file is used.\n"
                "Line 11 if the configuration file must be: DAT=YES\n");

  // Reading the configuration fails ahead of the header, so the message stands alone.
  RecordingConsole missing;
  RunKestrum(missing, Tail("NO.CFG /LOCKOUT"));
  EXPECT_EQ(missing.text(), "{12}File Not Found - NO.CFG\n");
}

TEST(KestrumErrorHandler, MessageByTagOnTheConsoleInForce) {
  RecordingConsole line_mode;
  std::ostringstream diagnostics;
  shell::StepRunner steps("kestrum", kMessages, line_mode, diagnostics);
  // The space after BBS must reach the messages untrimmed.
  EditorRun run(steps, "C:\\BBS\\DROP.DAT", "C:\\BBS \\MWORK\\USERS.DAT");
  using shell::ErrorTag;
  const std::pair<ErrorTag, std::string> cases[] = {
      {ErrorTag::kNone,
       "Unknown Error! Please contact Halvorsk for further assistance."},
      {ErrorTag::kConfigurationError, "Error in Configuration File!"},
      {ErrorTag::kNoDataFileForLockout, "File Not Found - C:\\BBS\\DROP.DAT"},
      {ErrorTag::kNoUsersDat, "File Not Found - C:\\BBS \\MWORK\\USERS.DAT"},
      {ErrorTag::kNoLog,
       "Unknown Error! Please contact Halvorsk for further "
       "assistance."},  // a tag of the other program
  };
  // The run passes its tag on to `steps`, whose Message() gives the text without any failure
  // having happened.
  for (const auto& [tag, message] : cases) {
    run.SetErrorTag(tag);
    EXPECT_EQ(steps.Message(), message) << static_cast<int>(tag);
  }
  // Set on `steps` itself, path included, because RunMode reads the configuration before an
  // EditorRun exists.
  steps.SetTag(ErrorTag::kNoConfig, "C:\\BBS\\KESTRUM.CFG");
  EXPECT_EQ(steps.Message(), "File Not Found - C:\\BBS\\KESTRUM.CFG");

  // The console the failing step prints on takes the message; the detail
  // waits for the finish step.
  RecordingConsole screen;
  // Without this the kNoConfig tag set above would still be in force.
  run.SetErrorTag(ErrorTag::kNoUsersDat);
  EXPECT_EQ(steps.RunOn(screen, [] { throw dos::Failure("gone"); }),
            shell::Next::kFinish);
  EXPECT_EQ(screen.text(), "{12}File Not Found - C:\\BBS \\MWORK\\USERS.DAT\n");
  // Also proves that the Message() calls above printed nothing.
  EXPECT_EQ(line_mode.text(), "");
  EXPECT_EQ(diagnostics.str(), "");
  // Joins the program's name, the tag's path and the failure's own text, "gone".
  steps.Finish();
  EXPECT_EQ(diagnostics.str(), "kestrum: C:\\BBS \\MWORK\\USERS.DAT: gone\n");
}

}  // namespace
}  // namespace kestrum
