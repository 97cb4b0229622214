// The colours of kestrum's line-mode output, which piped runs do not show,
// and the console seam of the error handler.
#include "editor/kestrum_run.h"

#include <memory>
#include <string>
#include <vector>

#include "editor/error_handler.h"
#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/recording_console.h"
#include "tests/support/scoped_temp_dir.h"

namespace kestrum {
namespace {

using testing_support::RecordingConsole;

dos::CommandTail Tail(const std::string& text) { return {text, text}; }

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
  dir.WriteFile("OK.CFG", testing_support::ConfigText(config));
  config[10] = "DAT=NO";
  dir.WriteFile("OFF.CFG", testing_support::ConfigText(config));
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

  RecordingConsole refused;
  RunKestrum(refused, Tail(dir.Path("OFF.CFG") + " /LOCKOUT"));
  EXPECT_EQ(refused.text(),
            header +
                "{12}Cannot process lock outs unless data file is used.\n"
                "Line 11 if the configuration file must be: DAT=YES\n");

  RecordingConsole missing;
  RunKestrum(missing, Tail("NO.CFG /LOCKOUT"));
  EXPECT_EQ(missing.text(), "{12}File Not Found - NO.CFG\n");
}

TEST(KestrumErrorHandler, MessageByTagOnTheConsoleInForce) {
  RecordingConsole line_mode;
  EditorRun run(line_mode);
  run.config_name_shown = "C:\\BBS\\KESTRUM.CFG";
  run.data_file = "C:\\BBS\\DROP.DAT";
  run.users_path = "C:\\BBS \\MWORK\\USERS.DAT";
  const std::pair<std::string, std::string> cases[] = {
      {"", "Unknown Error! Please contact Halvorsk for further assistance."},
      {"No Config", "File Not Found - C:\\BBS\\KESTRUM.CFG"},
      {"Configuration Error", "Error in Configuration File!"},
      {"No Data File for LockOut", "File Not Found - C:\\BBS\\DROP.DAT"},
      {"No Users.Dat", "File Not Found - C:\\BBS \\MWORK\\USERS.DAT"},
      {"no users.dat", "Unknown Error! Please contact Halvorsk for further "
                       "assistance."},
  };
  for (const auto& [tag, message] : cases) {
    run.SetErrorTag(tag);
    EXPECT_EQ(ErrorMessage(run), message) << tag;
  }

  // A console a mode installs takes the message, and lives as long as the
  // run.
  RecordingConsole& screen =
      run.UseConsole(std::make_unique<RecordingConsole>());
  run.SetErrorTag("No Users.Dat");
  ShowErrorMessage(run);
  EXPECT_EQ(screen.text(), "{12}File Not Found - C:\\BBS \\MWORK\\USERS.DAT\n");
  EXPECT_EQ(line_mode.text(), "");
}

}  // namespace
}  // namespace kestrum
