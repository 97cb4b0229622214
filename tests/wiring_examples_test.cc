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

// The sweep's command of kestrum-lockout.service (ExecStart) and of
// kestrum-lockout.cron (the command inside "{ date; ...; }").
std::vector<std::vector<std::string>> ExampleCommands() {
  std::vector<std::vector<std::string>> commands;
  std::istringstream service(
      testing_support::ReadWholeFile(kWiring + "/kestrum-lockout.service"));
  for (std::string line; std::getline(service, line);) {
    if (line.rfind("ExecStart=", 0) == 0) {
      commands.push_back(KestrumArguments(line.substr(10)));
    }
  }
  std::istringstream cron(
      testing_support::ReadWholeFile(kWiring + "/kestrum-lockout.cron"));
  for (std::string line; std::getline(cron, line);) {
    const size_t start = line.find("{ date; ");
    if (line.empty() || line[0] == '#' || start == std::string::npos) continue;
    const size_t end = line.find(';', start + 8);
    commands.push_back(
        KestrumArguments(line.substr(start + 8, end - start - 8)));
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

}  // namespace
