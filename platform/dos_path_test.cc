/*
 * Runs HostPath against real files in temporary directories, with drive variables and the current
 * directory changed for the length of a test. The scoped helpers undo those changes in reverse
 * order of declaration. The case tests need a file system that tells upper from lower case.
 */
#include "platform/dos_path.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/scoped_temp_dir.h"

namespace dos {
namespace {

using testing_support::ScopedTempDir;

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before setenv replaces it. The name is kept as a pointer, so it must
  // outlive the object; the tests pass literals.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Runs in `dir` for the life of the object.
class ScopedCwd {
 public:
  // With a null buffer getcwd allocates the result itself, so it is copied and then freed.
  explicit ScopedCwd(const std::string& dir) {
    char* old = getcwd(nullptr, 0);
    old_ = old;
    free(old);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~ScopedCwd() { EXPECT_EQ(chdir(old_.c_str()), 0); }

 private:
  std::string old_;
};

TEST(DosPathDrive, MappedDriveEitherCaseAndBothSeparators) {
  ScopedTempDir dir;
  dir.WriteFile("bbs/Drop.Dat", "");
  ScopedEnv drive("DOS_DRIVE_C", dir.path());
  const std::string expected = dir.Path("bbs/Drop.Dat");
  // The last spelling doubles its separators, which must not produce empty components.
  for (const char* dos_path : {"C:\\BBS\\DROP.DAT", "c:/bbs/drop.dat",
                               "C:\\bbs/DROP.DAT", "c:\\\\BBS\\\\Drop.Dat"}) {
    EXPECT_EQ(HostPath(dos_path), expected) << dos_path;
  }
  // A bare drive gives its directory without a slash; a trailing separator, as in the next check,
  // is kept.
  EXPECT_EQ(HostPath("C:"), dir.path());
  EXPECT_EQ(HostPath("C:\\BBS\\"), dir.Path("bbs/"));
}

TEST(DosPathDrive, DriveRootWithTrailingSlash) {
  ScopedTempDir dir;
  dir.WriteFile("BBS/X", "");
  // The variable's own trailing slash must not be doubled when the first component is joined on.
  ScopedEnv drive("DOS_DRIVE_D", dir.path() + "/");
  EXPECT_EQ(HostPath("D:\\bbs\\x"), dir.path() + "/BBS/X");
}

TEST(DosPathDrive, UnmappedDriveIsTheHostRoot) {
  unsetenv("DOS_DRIVE_Q");
  ScopedEnv empty("DOS_DRIVE_R", "");
  EXPECT_EQ(HostPath("Q:\\"), "/");
  EXPECT_EQ(HostPath("q:\\NO-SUCH-DIR-ANYWHERE\\F"), "/NO-SUCH-DIR-ANYWHERE/F");
  EXPECT_EQ(HostPath("R:\\NO-SUCH-DIR-ANYWHERE"), "/NO-SUCH-DIR-ANYWHERE");
}

TEST(DosPathCase, ExactNameWinsThenFirstInByteOrder) {
  ScopedTempDir dir;
  dir.WriteFile("daTa", "");
  dir.WriteFile("dAta", "");
  dir.WriteFile("Data", "");
  ScopedEnv drive("DOS_DRIVE_C", dir.path());
  EXPECT_EQ(HostPath("C:\\daTa"), dir.Path("daTa"));  // exists as spelt
  // "DATA" does not: of the three, "Data" comes first in byte order.
  EXPECT_EQ(HostPath("C:\\DATA"), dir.Path("Data"));
  // All three files match "data" and none is spelt so; 'D' (0x44) sorts before 'd' (0x64), so
  // "Data" wins.
  EXPECT_EQ(HostPath("C:\\data"), dir.Path("Data"));
}

TEST(DosPathCase, OnlyAToZIgnoreCase) {
  ScopedTempDir dir;
  dir.WriteFile("\x81x", "");  // CP437 u umlaut: no case to ignore
  ScopedEnv drive("DOS_DRIVE_C", dir.path());
  EXPECT_EQ(HostPath("C:\\\x81X"), dir.Path("\x81x"));
  // 0x9A is the capital of 0x81 in CP437, but paths fold a-z only, so nothing matches and the
  // whole name, X included, stays as given.
  EXPECT_EQ(HostPath("C:\\\x9aX"), dir.Path("\x9aX"));
}

TEST(DosPathCase, MissingComponentKeepsItsSpelling) {
  ScopedTempDir dir;
  dir.MakeDir("mwork");
  ScopedEnv drive("DOS_DRIVE_C", dir.path());
  EXPECT_EQ(HostPath("C:\\MWORK\\New.Log"), dir.Path("mwork/New.Log"));
  // "Missing" does not exist, so there is no directory to search and MWORK keeps its capitals,
  // although "mwork" exists one level up.
  EXPECT_EQ(HostPath("C:\\Missing\\MWORK"), dir.Path("Missing/MWORK"));
}

TEST(DosPathRelative, RelativeToTheCurrentDirectory) {
  ScopedTempDir dir;
  dir.WriteFile("sub/file.cfg", "");
  // Declared after the directory, so the process has moved back out before `dir` is destroyed.
  ScopedCwd cwd(dir.path());
  EXPECT_EQ(HostPath("SUB\\FILE.CFG"), "sub/file.cfg");
  EXPECT_EQ(HostPath(".\\sub\\FILE.CFG"), "./sub/file.cfg");
  // The second SUB is looked up in "sub/..", where it finds "sub" again.
  EXPECT_EQ(HostPath("sub\\..\\SUB"), "sub/../sub");
  EXPECT_EQ(HostPath("NEW.CFG"), "NEW.CFG");
  EXPECT_EQ(HostPath(""), "");
}

TEST(DosPathRelative, LeadingSeparatorStartsAtTheHostRoot) {
  ScopedTempDir dir;
  dir.WriteFile("Cfg", "");
  std::string dos_path = dir.Path("CFG");
  for (char& c : dos_path) {
    if (c == '/') c = '\\';
  }
  ScopedCwd cwd("/");  // not where the file is found
  EXPECT_EQ(HostPath(dos_path), dir.Path("Cfg"));
  EXPECT_EQ(HostPath("\\"), "/");
}

}  // namespace
}  // namespace dos
