#include "platform/replace_file.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "platform/failure.h"
#include "tests/support/scoped_temp_dir.h"

namespace dos {
namespace {

using testing_support::ScopedTempDir;

TEST(ReplaceFile, PutsTheNewBytesInPlaceAndLeavesNothingBeside) {
  ScopedTempDir dir;
  for (const std::string bytes : {"first\n", "", "second, longer\n"}) {
    ReplaceFile(dir.Path("a.state"), bytes);
    EXPECT_EQ(dir.ReadFile("a.state"), bytes);
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1u);
}

TEST(ReplaceFile, AFailureLeavesTheOldFile) {
  ScopedTempDir dir;
  dir.WriteFile("a.state", "old\n");
  // The rename cannot replace a directory.
  dir.MakeDir("b.state");
  EXPECT_THROW(ReplaceFile(dir.Path("b.state"), "new\n"), Failure);
  EXPECT_THROW(ReplaceFile(dir.Path("missing/a.state"), "new\n"), Failure);
  EXPECT_EQ(dir.ReadFile("a.state"), "old\n");
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 2u);  // a.state and the directory b.state
}

// Another user of a shared folder who plants a link under the name of the
// new file makes the replacing fail; what the link points at stays as it
// was.
TEST(ReplaceFile, ALinkUnderTheNewFilesNameIsNotFollowed) {
  ScopedTempDir dir;
  dir.WriteFile("a.state", "old\n");
  dir.WriteFile("victim", "keep\n");
  const std::string planted =
      dir.Path("a.state") + ".new." + std::to_string(getpid());
  std::filesystem::create_symlink(dir.Path("victim"), planted);
  EXPECT_THROW(ReplaceFile(dir.Path("a.state"), "new\n"), Failure);
  EXPECT_EQ(dir.ReadFile("victim"), "keep\n");
  EXPECT_EQ(dir.ReadFile("a.state"), "old\n");
}

}  // namespace
}  // namespace dos
