// Many nodes finishing calls at once: tolvane runs started together on one
// drop data file must count every drop and give each caller one record.
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

using testing_support::ConfigText;
using testing_support::DropEntry;
using testing_support::ScopedTempDir;

// Builds a small BBS tree with a large drop data file, gives each node its own TRIBBS.SYS and
// configuration, and starts one program run per node from its own thread. While preparing the
// nodes it tallies the expected drops by upper-cased caller name. Only after every thread has
// joined does it read the shared data file, display files and log and compare them with that
// tally.
constexpr int kNodes = 32;
constexpr int kFillerRecords = 20000;

// Nodes 3, 15 and 27 all give "KNOWN CALLER 3", while nodes 1, 11, 16, 26 and 31 all give "New
// Caller 1".
std::string CallerOfNode(int node) {
  // Every third node has a caller already in the file; the others have one
  // of five new callers, so several nodes add the same new caller at once.
  return node % 3 == 0 ? "KNOWN CALLER " + std::to_string(node % 4)
                       : "New Caller " + std::to_string(node % 5);
}

// Names the caller's display file, so the set-up and the final check must both pass the same
// upper-cased spelling.
std::string NumberOfCaller(const std::string& name) {
  return std::to_string(std::hash<std::string>{}(name) % 1000);
}

TEST(TolvaneConcurrency, EveryDropIsCountedOnce) {
  ScopedTempDir dir;
  dir.WriteFile("BBS/MWORK/CALLERS.LOG",
                std::string(40, '*') + "\r\nLoss of carrier detected!\r\n");
  dir.WriteFile("BBS/DROP.ASC", "Please hang up properly.\r\n");
  dir.WriteFile("BBS/DROP.ANS", "\x1b[1;31;40mPlease hang up properly.\r\n");
  dir.MakeDir("BBS/DISPLAY");
  // Many records before the known callers make each search take a while, so
  // the runs overlap.
  std::vector<DropEntry> known;
  for (int i = 0; i < kFillerRecords; ++i) {
    known.push_back(DropEntry{.name = "FILLER " + std::to_string(i)});
  }
  for (int i = 0; i < 4; ++i) {
    known.push_back(
        DropEntry{.name = "KNOWN CALLER " + std::to_string(i), .count = 10});
  }
  dir.WriteFile("BBS/DROP.DAT", testing_support::DropFileBytes(known));

  std::map<std::string, int> drops;  // by caller, upper-cased
  for (int node = 1; node <= kNodes; ++node) {
    std::string name = CallerOfNode(node);
    std::string upper = name;
    for (char& c : upper) c = static_cast<char>(std::toupper(c));
    ++drops[upper];
    // TRIBBS.SYS needs all 19 lines; with 18 the run reports it as not found.
    std::vector<std::string> sys(19, "x");
    sys[0] = NumberOfCaller(upper);
    sys[1] = name;
    sys[10] = std::to_string(node);
    std::string node_dir = "NODE" + std::to_string(node);
    dir.WriteFile(node_dir + "/TRIBBS.SYS", ConfigText(sys));
    dir.WriteFile(node_dir + "/TOLVANE.CFG",
                  ConfigText({"C:\\BBS", "C:\\" + node_dir, "C:\\BBS\\DROP.ANS",
                              "C:\\BBS\\DROP.ASC", "", "RED", "GREEN", "1",
                              "SYSOPSCREEN=NO", "RIP=NO", "DAT=YES", "LOG=YES",
                              "C:\\BBS\\DROP.DAT", "C:\\BBS\\DROP.LOG"}));
  }

  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<testing_support::ProgramRun> runs(kNodes);
  std::vector<std::thread> threads;
  for (int node = 1; node <= kNodes; ++node) {
    // The node is captured by value because the loop changes it while earlier threads still run.
    threads.emplace_back([&, node] {
      testing_support::RunOptions options;
      options.env["DOS_DRIVE_C"] = dir.path();
      runs[node - 1] = testing_support::RunProgram(
          TOLVANE_BINARY, {"C:\\NODE" + std::to_string(node) + "\\TOLVANE.CFG"},
          options);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& run : runs) {
    EXPECT_EQ(run.exit_code, 0);
    // The exit status is 0 even when a file step fails, so only the console text reveals a
    // failure.
    EXPECT_EQ(run.out.find("File Not Found"), std::string::npos) << run.out;
  }

  std::string data = dir.ReadFile("BBS/DROP.DAT");
  // Whole 60-byte records keep the fixed offsets below inside the data.
  ASSERT_EQ(data.size() % 60, 0u);
  std::map<std::string, int> counts;
  for (size_t at = 0; at < data.size(); at += 60) {
    std::string name = data.substr(at, 30);
    name.erase(name.find_last_not_of(' ') + 1);
    for (char& c : name) c = static_cast<char>(std::toupper(c));
    // The count is a signed 16-bit number, low byte first: bytes 13 and 0 at offsets 54 and 55
    // give 13.
    int count =
        static_cast<int16_t>(static_cast<uint8_t>(data[at + 54]) |
                             (static_cast<uint8_t>(data[at + 55]) << 8));
    EXPECT_EQ(counts.count(name), 0u) << name << " has two records";
    counts[name] = count;
  }
  for (const auto& [name, dropped] : drops) {
    int before = name.rfind("KNOWN", 0) == 0 ? 10 : 0;
    // Stops before the look-up below could insert a missing name and so change the record total
    // checked at the end.
    ASSERT_EQ(counts.count(name), 1u) << name;
    // KNOWN CALLER 3 starts at 10 and drops on three nodes, so 13 is expected.
    EXPECT_EQ(counts[name], before + dropped) << name;
    // Every drop screen arrived whole.
    std::string screens =
        dir.ReadFile("BBS/DISPLAY/" + NumberOfCaller(name) + ".BBS");
    std::string expected;
    for (int i = 0; i < dropped; ++i)
      expected += "Please hang up properly.\r\n";
    EXPECT_EQ(screens, expected) << name;
  }
  // 20000 fillers, 4 known and 5 new callers make 20009 records.
  EXPECT_EQ(counts.size(), kFillerRecords + 4 + 5u);
  std::string log = dir.ReadFile("BBS/DROP.LOG");
  size_t entries = 0;
  // Each log entry opens with one line of 52 tildes, so a match stands for one entry.
  for (size_t at = log.find(std::string(52, '~')); at != std::string::npos;
       at = log.find(std::string(52, '~'), at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, static_cast<size_t>(kNodes));
}

}  // namespace
