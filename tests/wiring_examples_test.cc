// The nightly sweep of the wiring examples (examples/wiring), run as cron
// and systemd run it, on a drive C laid out as the sysop's guide lays out
// several nodes: each node's folder holds its callers log in its own MWORK
// and a TOLVANE.CFG whose line 1 is that folder; the BBS's users are in
// C:\BBS\MWORK\USERS.DAT, and the sweep's configuration is the example
// C:\BBS\KESTRUM.CFG.
#include <filesystem>
#include <sstream>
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

const std::string kWiring = std::string(EXAMPLES_DIR) + "/wiring";

// The words of `command` after its program, which must be /usr/bin/kestrum.
std::vector<std::string> KestrumArguments(const std::string& command) {
  std::istringstream words(command);
  std::string program;
  words >> program;
  EXPECT_EQ(program, "/usr/bin/kestrum") << command;
  std::vector<std::string> args;
  for (std::string word; words >> word;) args.push_back(word);
  return args;
}

// The cron line of kestrum-lockout.cron: what it runs, after the user.
std::string CronCommand() {
  std::istringstream cron(
      testing_support::ReadWholeFile(kWiring + "/kestrum-lockout.cron"));
  std::string command;
  for (std::string line; std::getline(cron, line);) {
    if (line.empty() || line[0] == '#') continue;
    EXPECT_TRUE(command.empty()) << "a second cron line: " << line;
    std::istringstream words(line);
    std::string word;
    for (int field = 0; field < 6; ++field) words >> word;  // time, user
    EXPECT_EQ(word, "bbs") << line;
    std::getline(words, command);
  }
  return command;
}

// The sweep's command of kestrum-lockout.service (ExecStart) and of
// kestrum-lockout.cron (the kestrum command in the line's "{ ...; }").
std::vector<std::vector<std::string>> ExampleCommands() {
  std::vector<std::vector<std::string>> commands;
  std::istringstream service(
      testing_support::ReadWholeFile(kWiring + "/kestrum-lockout.service"));
  for (std::string line; std::getline(service, line);) {
    if (line.rfind("ExecStart=", 0) == 0) {
      commands.push_back(KestrumArguments(line.substr(10)));
    }
  }
  const std::string cron = CronCommand();
  const size_t start = cron.find("/usr/bin/kestrum ");
  if (start != std::string::npos) {
    commands.push_back(
        KestrumArguments(cron.substr(start, cron.find(';', start) - start)));
  }
  EXPECT_EQ(commands.size(), 2u);
  return commands;
}

// A node's configuration as the guide's table of several nodes has it: the
// example's node 1 file with lines 1 and 2 naming the node's folder.
std::string NodeConfig(int node) {
  std::string text = testing_support::ReadWholeFile(kWiring + "/TOLVANE.CFG");
  const std::string folder = "C:\\BBS\\NODE" + std::to_string(node);
  const size_t second = text.find("\r\n") + 2;
  const size_t third = text.find("\r\n", second) + 2;
  return folder + "\r\n" + folder + "\r\n" + text.substr(third);
}

TEST(WiringExamples, TheNightlySweepLocksOutInTheGuidesLayoutOfSeveralNodes) {
  for (const std::vector<std::string>& args : ExampleCommands()) {
    SCOPED_TRACE(testing::PrintToString(args));
    testing_support::ScopedTempDir dir;
    dir.WriteFile("BBS/KESTRUM.CFG",
                  testing_support::ReadWholeFile(kWiring + "/KESTRUM.CFG"));
    for (int node : {1, 2}) {
      const std::string folder = "BBS/NODE" + std::to_string(node);
      dir.WriteFile(folder + "/TOLVANE.CFG", NodeConfig(node));
      dir.WriteFile(folder + "/MWORK/CALLERS.LOG", "");
      dir.WriteFile(folder + "/TRIBBS.SYS",
                    testing_support::TribbsSysText("Hal Sysop"));
    }
    const std::string users = testing_support::BbsUsersFile(
        {{.name = "JOHN DOE", .seed = 1}, {.name = "JANE ROE", .seed = 2}});
    dir.WriteFile("BBS/MWORK/USERS.DAT", users);
    dir.WriteFile("BBS/DROP.DAT", testing_support::DropFileBytes(
                                      {{.name = "JANE ROE", .count = 3},
                                       {.name = "JOHN DOE", .count = 1}}));
    testing_support::RunOptions options;
    options.cwd = dir.path();
    options.env["DOS_DRIVE_C"] = dir.path();
    ProgramRun run = testing_support::RunProgram(KESTRUM_BINARY, args, options);
    testing_support::TakeSweepSummary(run, "kestrum");
    EXPECT_NE(run.out.find("Checking Dropped Carrier Count...\n"
                           "Locking User Out: JANE ROE\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.err, "");
    std::string locked = users;
    locked[256 + 147] = 1;
    EXPECT_EQ(dir.ReadFile("BBS/MWORK/USERS.DAT"), locked);
    EXPECT_FALSE(dir.Exists("BBS/NODE1/MWORK/USERS.DAT"));
  }
}

// The cron line takes its drives from drives.env, the file of the systemd
// units and the node scripts, and sets none of its own: run by sh as cron
// runs it, with that file in its place, it sweeps the drive the file names
// and logs the date and the sweep's lines.
TEST(WiringExamples, TheCronLineReadsTheDrivesOfDrivesEnv) {
  const std::string cron =
      testing_support::ReadWholeFile(kWiring + "/kestrum-lockout.cron");
  EXPECT_EQ(cron.find("\nDOS_DRIVE_"), std::string::npos) << cron;
  std::string command = CronCommand();
  ASSERT_NE(command.find(". /etc/dropsuite/drives.env;"), std::string::npos)
      << command;
  testing_support::ScopedTempDir dir;
  dir.WriteFile("drives.env", "DOS_DRIVE_C=" + dir.Path("C") + "\n");
  dir.WriteFile("C/BBS/KESTRUM.CFG",
                testing_support::ReadWholeFile(kWiring + "/KESTRUM.CFG"));
  dir.WriteFile("C/BBS/NODE1/TRIBBS.SYS",
                testing_support::TribbsSysText("Hal Sysop"));
  dir.WriteFile("C/BBS/MWORK/USERS.DAT",
                testing_support::BbsUsersFile({{.name = "JANE ROE"}}));
  dir.WriteFile("C/BBS/DROP.DAT", testing_support::DropFileBytes(
                                      {{.name = "JANE ROE", .count = 3}}));
  auto replace = [&command](const std::string& from, const std::string& to) {
    const size_t at = command.find(from);
    ASSERT_NE(at, std::string::npos) << from << " in " << command;
    command.replace(at, from.size(), to);
  };
  replace("/etc/dropsuite/drives.env", dir.Path("drives.env"));
  replace("/usr/bin/kestrum", KESTRUM_BINARY);
  replace("/var/log/dropsuite/kestrum-lockout.log", dir.Path("sweep.log"));
  testing_support::RunOptions options;
  options.cwd = dir.path();
  options.env["DOS_DRIVE_C"] = dir.Path("elsewhere");  // drives.env wins
  const ProgramRun run =
      testing_support::RunProgram("/bin/sh", {"-c", command}, options);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string log = dir.ReadFile("sweep.log");
  EXPECT_NE(log.find("Checking Dropped Carrier Count...\n"
                     "Locking User Out: JANE ROE\n"),
            std::string::npos)
      << log;
}

}  // namespace
