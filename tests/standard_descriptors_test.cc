// Both programs started with standard input, output or error closed (one,
// two or all three),
// as a careless cron line or a daemon wrapper starts them: the first file a
// program opens must not take the closed descriptor, so every file of the
// tree ends byte for byte as after a run with all three open (but for the
// clock's date and time, which the runs do not share: libfaketime cannot hold
// the clock here, since it opens a file of its own before main and so would
// take a closed descriptor itself).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/bbs_files.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::ProgramRun;
using testing_support::RunOptions;
using testing_support::ScopedTempDir;

using Snapshot = std::map<std::string, std::string>;

// Every file under `root`, with each date "mm-dd-yyyy" and time "h:mm:ss am"
// of the clock replaced by a mark of the same length.
Snapshot TakeSnapshot(const std::string& root) {
  const std::regex date("\\d\\d-\\d\\d-\\d\\d\\d\\d");
  const std::regex time("\\d?\\d:\\d\\d:\\d\\d [ap]m");
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes = testing_support::ReadWholeFile(entry.path().string());
    bytes = std::regex_replace(bytes, date, "<date....>");
    bytes = std::regex_replace(bytes, time, "<time>");
    files[fs::relative(entry.path(), root).string()] = bytes;
  }
  return files;
}

// A BBS on drive C: whose last call lost carrier, with every output of
// tolvane switched on, and drop records at the sweep's limit.
void BuildTree(const ScopedTempDir& dir, const std::string& root) {
  auto write = [&](const std::string& relative, const std::string& bytes) {
    dir.WriteFile(root + "/" + relative, bytes);
  };
  write("BBS/DROPSUITE.CFG",
        ConfigText(testing_support::KestrumConfigLines("3")));
  write("BBS/MWORK/CALLERS.LOG",
        "****************************************\r\nCall 1\r\n"
        "Loss of carrier detected!\r\nLogged off\r\n");
  write("BBS/TRIBBS.SYS",
        ConfigText({"17", "John Smith", "SECRET", "10", "", "", "", "555-0100",
                    "OSLO, NO", "", " 2", "", "", "", "", "", "", "The Sysop",
                    "Johnny"}));
  write("BBS/DROP.ANS", "\x1b[1;31mYou dropped carrier!\r\n");
  write("BBS/DROP.ASC", "You dropped carrier!\r\n");
  write("BBS/DROP.RIP", "!|RIP screen\r\n");
  write("BBS/DROP.DAT",
        testing_support::DropFileBytes({{.name = "Ann Other", .count = 5},
                                        {.name = "JOHN SMITH", .count = 2},
                                        {.name = "Bob Brown", .count = 3}}));
  write("BBS/MWORK/USERS.DAT",
        testing_support::BbsUsersFile({{.name = "ANN OTHER", .seed = 3},
                                       {.name = "John Smith", .seed = 4},
                                       {.name = "bob brown", .seed = 5}}));
  write("BBS/DISPLAY/17.BBS", "Welcome back.\r\n\x1a");
  write("BBS/DISPLAY/1.ANS", "Old notice\r\n");
  write("BBS/DROP.LOG", "Old log entry\r\n");
}

struct Program {
  const char* name;
  const char* binary;
  std::vector<std::string> args;
  // The run changes these files (a check that the runs do write).
  std::vector<std::string> written;
};

TEST(StandardDescriptors, AClosedOneChangesNoFile) {
  const Program kPrograms[] = {
      {"tolvane",
       TOLVANE_BINARY,
       {"C:\\BBS\\DROPSUITE.CFG"},
       {"BBS/DROP.DAT", "BBS/DISPLAY/17.ANS", "BBS/DISPLAY/17.BBS",
        "BBS/DISPLAY/17.RIP", "BBS/DISPLAY/1.ANS", "BBS/DISPLAY/1.BBS",
        "BBS/DROP.LOG"}},
      {"kestrum /LOCKOUT",
       KESTRUM_BINARY,
       {"C:\\BBS\\DROPSUITE.CFG", "/LOCKOUT"},
       {"BBS/MWORK/USERS.DAT"}},
      // Without a terminal the browser says so and opens nothing.
      {"kestrum", KESTRUM_BINARY, {"C:\\BBS\\DROPSUITE.CFG"}, {}},
  };
  ScopedTempDir dir;
  int runs = 0;
  auto run = [&](const Program& program, std::vector<int> closed,
                 Snapshot& files) {
    const std::string root = "run" + std::to_string(++runs);
    BuildTree(dir, root);
    RunOptions options;
    options.env["DOS_DRIVE_C"] = dir.Path(root);
    options.closed = std::move(closed);
    ProgramRun result =
        testing_support::RunProgram(program.binary, program.args, options);
    files = TakeSnapshot(dir.Path(root));
    return result;
  };
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    Snapshot before;
    BuildTree(dir, "before");
    before = TakeSnapshot(dir.Path("before"));
    Snapshot normal;
    const ProgramRun reference = run(program, {}, normal);
    ASSERT_EQ(reference.exit_code, 0);
    ASSERT_NE(reference.out, "");
    for (const std::string& name : program.written) {
      EXPECT_NE(normal[name], before[name]) << name << " is written";
    }
    // Each of the three alone, and every two or three together.
    for (int set = 1; set < 8; ++set) {
      std::vector<int> closed_fds;
      std::string described;
      for (int fd : {0, 1, 2}) {
        if ((set & (1 << fd)) == 0) continue;
        closed_fds.push_back(fd);
        described += " " + std::to_string(fd);
      }
      SCOPED_TRACE("closed:" + described);
      Snapshot files;
      const ProgramRun closed = run(program, closed_fds, files);
      EXPECT_EQ(closed.exit_code, 0);
      EXPECT_EQ(files, normal);
      if ((set & 2) == 0) {
        EXPECT_EQ(closed.out, reference.out);
      }
      if ((set & 4) == 0) {
        EXPECT_EQ(closed.err, reference.err);
      }
    }
  }
  std::printf("closed descriptors: %d runs\n", runs);
}

}  // namespace
