#include "common/setup.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace bbs {
namespace {

Config ConfigOf(std::string bbs_dir, std::string sys_file_dir) {
  return Config(
      std::vector<std::string>{std::move(bbs_dir), std::move(sys_file_dir)});
}

TEST(SetupPaths, TailsAppendedToTheConfiguredDirectories) {
  const bbs::Setup setup(ConfigOf("C:\\BBS", "C:\\BBS\\NODE1"));
  EXPECT_EQ(setup.callers_log(), "C:\\BBS\\MWORK\\CALLERS.LOG");
  EXPECT_EQ(setup.tribbs_sys(), "C:\\BBS\\NODE1\\TRIBBS.SYS");
  EXPECT_EQ(setup.user_file(), "C:\\BBS\\MWORK\\USERS.DAT");
  EXPECT_EQ(setup.display_folder(), "C:\\BBS\\DISPLAY");
  EXPECT_EQ(setup.DisplayFile("17", ".ANS"), "C:\\BBS\\DISPLAY\\17.ANS");
}

// The callers log and TRIBBS.SYS trim their directory; the user file and
// the display files take BbsDir as read.
TEST(SetupPaths, WhichPathsTrimTheirDirectory) {
  const bbs::Setup setup(ConfigOf(" C:\\BBS ", "  C:\\SYS "));
  EXPECT_EQ(setup.callers_log(), "C:\\BBS\\MWORK\\CALLERS.LOG");
  EXPECT_EQ(setup.tribbs_sys(), "C:\\SYS\\TRIBBS.SYS");
  EXPECT_EQ(setup.user_file(), " C:\\BBS \\MWORK\\USERS.DAT");
  EXPECT_EQ(setup.DisplayFile("17", ".ANS"), " C:\\BBS \\DISPLAY\\17.ANS");
  EXPECT_EQ(bbs::Setup(ConfigOf("C:\\BBS ", "")).DisplayFile("17", ".ANS"),
            "C:\\BBS \\DISPLAY\\17.ANS");
}

// Both programs open the drop data file by line 13 without its spaces at
// either end (a tab stays), and their messages name it so.
TEST(SetupPaths, TheDropDataFileIsLine13Trimmed) {
  for (const char* line : {"C:\\BBS\\DROP.DAT", "  C:\\BBS\\DROP.DAT "}) {
    std::vector<std::string> lines(13);
    lines[12] = line;
    EXPECT_EQ(bbs::Setup(Config(lines)).drop_data_file(), "C:\\BBS\\DROP.DAT")
        << line;
  }
  std::vector<std::string> lines(13);
  lines[12] = " C:\\BBS\\DROP.DAT\t";
  EXPECT_EQ(bbs::Setup(Config(lines)).drop_data_file(), "C:\\BBS\\DROP.DAT\t");
  EXPECT_EQ(bbs::Setup(Config()).drop_data_file(), "");
}

}  // namespace
}  // namespace bbs
