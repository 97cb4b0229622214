/*
 * Runs SendDropScreen on real files in a temporary directory and compares the target's bytes
 * afterwards, then tries the sources and targets it must refuse. The copy cases are a table, with
 * a new directory for each, so no case sees another's files. CallerNumberIsPlain is checked on
 * strings alone.
 */
#include "notifier/drop_screens.h"

#include <chrono>
#include <filesystem>
#include <string>

#include "gtest/gtest.h"
#include "platform/failure.h"
#include "tests/support/scoped_temp_dir.h"

namespace tolvane {
namespace {

using testing_support::ScopedTempDir;

dos::DosPath Host(const ScopedTempDir& dir, const std::string& name) {
  return dos::DosPath::OfHost(dir.Path(name));
}

// Upper bound on the wait for the target's lock; no test here holds that lock itself.
const dos::LockPatience kPatient{.limit = std::chrono::seconds(10)};

TEST(DropScreenCopy, AppendsTextLinesWithTheCtrlZRule) {
  const std::string z(1, '\x1a');
  const std::string nul(1, '\0');
  struct Case {
    const char* name;
    std::string target;  // before; "-" for a missing file
    std::string source;
    std::string expected;
  };
  // In the "tail-bytes" case the Ctrl-Z is at offset 3, and the three bytes A, CR, LF replace it
  // and "ta", so "il-bytes" remains: the target is not cut at its Ctrl-Z. In the last case 128
  // bytes follow the Ctrl-Z, which puts it just outside the range searched, so the text goes to
  // the very end.
  const Case cases[] = {
      {"missing target is created", "-", "A\r\nB\r\n", "A\r\nB\r\n"},
      {"empty source creates an empty target", "-", "", ""},
      {"no final line end", "old\r\n", "A\r\nB", "old\r\nA\r\nB\r\n"},
      {"Ctrl-Z in the source ends it", "", "A\r\nB" + z + "C\r\n",
       "A\r\nB\r\n"},
      {"zero bytes dropped", "", "A" + nul + "B\r\n" + nul, "AB\r\n"},
      {"line feeds stay inside the line", "", "A\nB\r\n", "A\nB\r\n"},
      {"lone CR ends a line", "", "A\rB", "A\r\nB\r\n"},
      {"target's Ctrl-Z is written over", "old\r\n" + z, "A\r\n",
       "old\r\nA\r\n"},
      {"target's Ctrl-Z and what follows it, as far as the text reaches",
       "old" + z + "tail-bytes", "A\r\n", "oldA\r\nil-bytes"},
      {"a Ctrl-Z before the last 128 bytes stays",
       "old" + z + std::string(128, 'x'), "A\r\n",
       "old" + z + std::string(128, 'x') + "A\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedTempDir dir;
    dir.WriteFile("DROP.ANS", c.source);
    if (c.target != "-") dir.WriteFile("17.ANS", c.target);
    SendDropScreen(Host(dir, "DROP.ANS"), Host(dir, "17.ANS"), kPatient);
    // An empty source expects an empty target, so that the file exists is checked apart from its
    // contents.
    EXPECT_TRUE(dir.Exists("17.ANS"));
    EXPECT_EQ(dir.ReadFile("17.ANS"), c.expected);
  }
}

TEST(DropScreenCopy, FailuresLeaveTheTargetAsItWas) {
  ScopedTempDir dir;
  dir.WriteFile("DROP.ANS", "A\r\n");
  dir.WriteFile("17.ANS", "old\r\n");
  // A missing source creates no target.
  EXPECT_THROW(
      SendDropScreen(Host(dir, "NONE.ANS"), Host(dir, "18.ANS"), kPatient),
      dos::Failure);
  EXPECT_FALSE(dir.Exists("18.ANS"));
  // A directory is no source, and no target.
  dir.MakeDir("SCREENS");
  EXPECT_THROW(
      SendDropScreen(Host(dir, "SCREENS"), Host(dir, "17.ANS"), kPatient),
      dos::Failure);
  EXPECT_THROW(
      SendDropScreen(Host(dir, "DROP.ANS"), Host(dir, "SCREENS"), kPatient),
      dos::Failure);
  // A source that is the target itself would grow without end.
  EXPECT_THROW(
      SendDropScreen(Host(dir, "17.ANS"), Host(dir, "17.ANS"), kPatient),
      dos::Failure);
  // Checked after the calls with a directory as source and with the file as its own source, both
  // of which had this file as target.
  EXPECT_EQ(dir.ReadFile("17.ANS"), "old\r\n");
  // A device is no display file.
  std::filesystem::create_symlink("/dev/full", dir.Path("19.ANS"));
  EXPECT_THROW(
      SendDropScreen(Host(dir, "DROP.ANS"), Host(dir, "19.ANS"), kPatient),
      dos::Failure);
}

TEST(DropScreenCopy, CallerNumbersThatNameNoDisplayFile) {
  // Only the exact names "." and ".." are refused, so "..." and "17.X" pass, as do inner spaces
  // and a minus sign.
  for (const char* plain : {"17", "1", "A B", "17.X", "...", "-1"}) {
    EXPECT_TRUE(CallerNumberIsPlain(plain)) << plain;
  }
  // One separator or colon anywhere is enough: "17/" fails for its last character, "C:17" for the
  // drive colon.
  for (const char* refused :
       {"", ".", "..", "..\\17", "../17", "\\17", "17/", "C:17", ":"}) {
    EXPECT_FALSE(CallerNumberIsPlain(refused)) << refused;
  }
}

}  // namespace
}  // namespace tolvane
