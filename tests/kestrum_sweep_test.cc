// kestrum /LOCKOUT run as a sysop runs it, on BBS trees built per test.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/config.h"
#include "gtest/gtest.h"
#include "platform/cp437.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/kestrum_output.h"
#include "tests/support/random_bbs.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

using testing_support::BbsUser;
using testing_support::BbsUsersFile;
using testing_support::ConfigText;
using testing_support::DropEntry;
using testing_support::DropFileBytes;
using testing_support::KestrumConfigLines;
using testing_support::kKestrumBanner;
using testing_support::kKestrumChecking;
using testing_support::ProgramRun;
using testing_support::RunProgram;
using testing_support::ScopedTempDir;
using testing_support::TribbsSysText;

// Line 18 of the trees' TRIBBS.SYS: no user of the tests but the sysop's.
const char kSysop[] = "Sam Sysop";
const std::string kRefusal =
    "Cannot process lock outs unless data file is used.\n"
    "Line 11 if the configuration file must be: DAT=YES\n";

// A BBS on drive C: C:\BBS\KESTRUM.CFG, C:\BBS\MWORK\USERS.DAT and
// C:\BBS\DROP.DAT.
class KestrumSweepTest : public ::testing::Test {
 protected:
  // Starts again with an empty tree.
  void Fresh() { dir_.emplace(); }

  // The bytes of a file of the tree; "<directory>" for a directory.
  std::string Contents(const std::string& relative) const {
    if (std::filesystem::is_directory(dir_->Path(relative))) {
      return "<directory>";
    }
    return dir_->ReadFile(relative);
  }

  void Write(const std::vector<std::string>& config,
             const std::vector<BbsUser>& users,
             const std::vector<DropEntry>& drops) {
    dir_->WriteFile("BBS/KESTRUM.CFG", ConfigText(config));
    dir_->WriteFile("BBS/MWORK/USERS.DAT", BbsUsersFile(users));
    dir_->WriteFile("BBS/DROP.DAT", DropFileBytes(drops));
    dir_->WriteFile("BBS/TRIBBS.SYS", TribbsSysText(kSysop));
  }

  ProgramRun Sweep(const std::string& config = "C:\\BBS\\KESTRUM.CFG",
                   const std::string& lockout = "/lockout",
                   const std::map<std::string, std::string>& env = {}) {
    testing_support::RunOptions options;
    options.cwd = dir_->path();
    options.env = env;
    options.env["DOS_DRIVE_C"] = dir_->path();
    ProgramRun run = RunProgram(KESTRUM_BINARY, {config, lockout}, options);
    EXPECT_EQ(run.exit_code, 0);
    // The summary and the warnings apart, standard error holds the detail of
    // each failure shown, nothing else.
    summary_ = testing_support::TakeSweepSummary(run, "kestrum");
    warnings_.clear();
    ProgramRun failures = run;
    failures.err.clear();
    for (const std::string& line : testing_support::TextLines(run.err)) {
      if (line.rfind("kestrum: warning: ", 0) == 0) {
        warnings_.push_back(line);
      } else {
        failures.err += line + "\n";
      }
    }
    if (env.empty()) {
      testing_support::ExpectOneDiagnosticPerFailure(failures, "kestrum");
      EXPECT_EQ(warnings_, expected_warnings_);
    }
    return run;
  }

  // `users` with BbsLockedOut 1 in the records numbered `locked` (from 1).
  static std::string LockedOut(std::vector<BbsUser> users,
                               const std::vector<int>& locked) {
    for (int n : locked) users[n - 1].locked_out = 1;
    return BbsUsersFile(users);
  }

  // The warning of a sweep whose user file C:\BBS\MWORK\USERS.DAT holds
  // nobody, for `why`, from C:\BBS\KESTRUM.CFG.
  std::string NoUsersWarning(const std::string& why) const {
    return "kestrum: warning: C:\\BBS\\MWORK\\USERS.DAT (" +
           dir_->Path("BBS/MWORK/USERS.DAT") + "): the BBS user file " + why +
           ", so no drop record's user is found and nobody is locked out; its "
           "folder is line 1 of C:\\BBS\\KESTRUM.CFG (\"C:\\BBS\"), which must "
           "be the BBS main folder";
  }

  std::optional<ScopedTempDir> dir_{std::in_place};
  // The summary note of the last sweep ("" when it gave none).
  std::string summary_;
  // The warnings of the last sweep, and those the next one must give.
  std::vector<std::string> warnings_;
  std::vector<std::string> expected_warnings_;
};

// The warning of a line 15 that holds no number.
std::string LimitZeroWarning(const std::string& line) {
  return "kestrum: warning: C:\\BBS\\KESTRUM.CFG line 15: \"" + line +
         "\" holds no number after its first eight characters, so the "
         "lockout limit is 0: every user with a drop record will be locked "
         "out";
}

TEST_F(KestrumSweepTest, LocksOutFoundUsersAtTheLimitAndSparesTheRest) {
  const std::vector<BbsUser> users = {
      {.name = "Ann Abuser", .password = "PW1", .seed = 1},    // 1
      {.name = "HALVORSK", .seed = 2},                         // 2
      {.name = "Cal Waiting", .seed = 3},                      // 3
      {.name = "Cw Two", .seed = 4},                           // 4
      {.name = "Already Locked", .locked_out = 1, .seed = 5},  // 5
      {.name = "Eq Limit", .seed = 6},                         // 6
      {.name = "Below Limit", .seed = 7},                      // 7
      {.name = "Twice User", .seed = 8},                       // 8
      {.name = "BOB LOWER", .seed = 9},                        // 9
      {.name = "Odd Flag", .locked_out = 2, .seed = 10},       // 10
      {.name = "Twice User", .seed = 11},                      // 11
      {.name = "Minus Count", .seed = 12},                     // 12
  };
  const std::vector<DropEntry> drops = {
      {.name = "Ann Abuser", .count = 5},
      {.name = "  halvorsk  ", .count = 9},
      {.name = "Cal Waiting", .count = 9, .call_waiting = 1},
      {.name = "Cw Two", .count = 9, .call_waiting = 2},
      {.name = "Already Locked", .count = 9},
      {.name = "Nobody Known", .count = 9},
      {.name = "Eq Limit", .count = 3},
      {.name = "Below Limit", .count = 2},
      {.name = "Twice User", .count = 4},
      {.name = "  bob lower", .count = 3, .locked_out = 1},
      {.name = "twice user", .count = 7},
      {.name = "Odd Flag", .count = 3},
      {.name = "Minus Count", .count = -5},
  };
  Write(KestrumConfigLines("3"), users, drops);

  ProgramRun run = Sweep();
  EXPECT_EQ(run.out, kKestrumBanner + kKestrumChecking +
                         "Locking User Out: Ann Abuser\n"
                         "Locking User Out: Cw Two\n"
                         "Locking User Out: Eq Limit\n"
                         "Locking User Out: Twice User\n"
                         "Locking User Out: bob lower\n"
                         "Locking User Out: Odd Flag\n");
  // Standard error gives the night's account, each drop record counted once.
  EXPECT_EQ(summary_,
            "kestrum: Locked out 6; passed over: call waiting 1, already "
            "locked out 2, exempt 1, below the limit 2, record in use by the "
            "BBS 0; drop records whose user was not found: 1");
  EXPECT_EQ(dir_->ReadFile("BBS/MWORK/USERS.DAT"),
            LockedOut(users, {1, 4, 5, 6, 8, 9, 10}));
  EXPECT_EQ(dir_->ReadFile("BBS/DROP.DAT"), DropFileBytes(drops));

  // A second sweep finds everyone locked out already.
  EXPECT_EQ(Sweep().out, kKestrumBanner + kKestrumChecking);
  EXPECT_EQ(dir_->ReadFile("BBS/MWORK/USERS.DAT"),
            LockedOut(users, {1, 4, 5, 6, 8, 9, 10}));
}

TEST_F(KestrumSweepTest, LimitLineAndDataSwitchVariants) {
  struct Case {
    std::string data_switch;
    std::string limit_line;
    std::string out;
    std::vector<int> locked;
  };
  const std::string ann = "Locking User Out: Ann\n";
  const std::string ben = "Locking User Out: Ben\n";
  const Case cases[] = {
      {"DAT=YES", "LIMIT = 3", kKestrumChecking + ann, {1}},
      {"dat=yes", "LIMIT = 3", kKestrumChecking + ann, {1}},
      {"   Dat=Yes  ", "LIMIT = 3", kKestrumChecking + ann, {1}},
      {"DAT = YES", "LIMIT = 3", kRefusal, {}},
      {"DAT=Y", "LIMIT = 3", kRefusal, {}},
      {"DAT=YES\t", "LIMIT = 3", kRefusal, {}},
      {"", "LIMIT = 3", kRefusal, {}},
      {"DAT=NO", "LIMIT = 40000", kRefusal, {}},  // refused before the limit
      {"DAT=YES", "LIMIT = ", kKestrumChecking + ann + ben, {1, 2}},  // limit 0
      {"DAT=YES", "", kKestrumChecking + ann + ben, {1, 2}},
      {"DAT=YES", "3", kKestrumChecking + ann + ben, {1, 2}},  // the slips
      {"DAT=YES", "LIMIT=3", kKestrumChecking + ann + ben, {1, 2}},
      {"DAT=YES", "LIMIT = x3", kKestrumChecking + ann + ben, {1, 2}},
      {"DAT=YES",
       "LIMIT = 0",
       kKestrumChecking + ann + ben,
       {1, 2}},                                                 // no warning
      {"DAT=YES", "LIMIT = 2.5", kKestrumChecking + ann, {1}},  // 2
      {"DAT=YES", "LIMIT = 3.5", kKestrumChecking, {}},         // 4
      {"DAT=YES", "LIMIT = -1", kKestrumChecking + ann + ben, {1, 2}},
      {"DAT=YES", "LIMIT = 40000", "Error in Configuration File!\n", {}},
  };
  const std::vector<BbsUser> users = {{.name = "Ann", .seed = 1},
                                      {.name = "Ben", .seed = 2},
                                      {.name = "Cy", .seed = 3}};
  const std::vector<DropEntry> drops = {{.name = "Ann", .count = 3},
                                        {.name = "Ben", .count = 0},
                                        {.name = "Cy", .count = -2}};
  for (const Case& c : cases) {
    SCOPED_TRACE("line 11 \"" + c.data_switch + "\", line 15 \"" +
                 c.limit_line + "\"");
    std::vector<std::string> config = KestrumConfigLines();
    config[10] = c.data_switch;
    config[14] = c.limit_line;
    Fresh();
    Write(config, users, drops);
    expected_warnings_.clear();
    const bool refused = c.out == kRefusal;
    if (!refused && !bbs::LockoutLimitHasNumber(c.limit_line)) {
      expected_warnings_ = {LimitZeroWarning(c.limit_line)};
    }
    const ProgramRun run = Sweep();
    EXPECT_EQ(run.out, kKestrumBanner + c.out);
    EXPECT_EQ(dir_->ReadFile("BBS/MWORK/USERS.DAT"),
              LockedOut(users, c.locked));
    // A refusal names the file, line 11 and what it holds (a tab as its
    // glyph).
    if (refused) {
      EXPECT_EQ(run.err, "kestrum: C:\\BBS\\KESTRUM.CFG (" +
                             dir_->Path("BBS/KESTRUM.CFG") + ") line 11: \"" +
                             dos::ControlsAsGlyphs(c.data_switch) +
                             "\": the sweep runs only when line 11 reads "
                             "DAT=YES (letter case and spaces before and "
                             "after it aside)\n");
    }
  }
}

// The sysop's guide's layout of several nodes: each node's folder holds its
// own callers log (NODE1\MWORK\CALLERS.LOG) and a configuration whose line
// 1 is that folder; the users are in the BBS main folder's MWORK. The sweep
// runs on C:\BBS\KESTRUM.CFG, whose line 1 is the main folder. Given a
// node's configuration instead, every mode that looks users up says on
// standard error that the user file it found holds nobody, and where that
// came from; the console is as the sweep's always is.
TEST_F(KestrumSweepTest, ANodesConfigurationFindsNoUsersAndSaysSo) {
  const std::vector<BbsUser> users = {{.name = "Ann", .seed = 1}};
  std::vector<std::string> main_config = KestrumConfigLines();
  main_config[1] = "C:\\BBS\\NODE1";
  std::vector<std::string> node_config = main_config;
  node_config[0] = "C:\\BBS\\NODE1";
  Write(main_config, users, {{.name = "Ann", .count = 5}});
  dir_->WriteFile("BBS/NODE1/TOLVANE.CFG", ConfigText(node_config));
  dir_->WriteFile("BBS/NODE1/TRIBBS.SYS", TribbsSysText(kSysop));
  dir_->WriteFile("BBS/NODE1/MWORK/CALLERS.LOG", "");
  const std::string node = "C:/BBS/NODE1/TOLVANE.CFG";
  auto warning = [&](const std::string& why, const std::string& consequence) {
    return "kestrum: warning: C:\\BBS\\NODE1\\MWORK\\USERS.DAT (" +
           dir_->Path("BBS/NODE1/MWORK/USERS.DAT") + "): the BBS user file " +
           why + ", so no drop record's user is found and " + consequence +
           "; its folder is line 1 of " + node +
           " (\"C:\\BBS\\NODE1\"), which must be the BBS main folder";
  };

  // The file is created empty, as the sweep's open does, and told.
  expected_warnings_ = {warning("was not there and has been created empty",
                                "nobody is locked out")};
  EXPECT_EQ(Sweep(node, "/LOCKOUT").out, kKestrumBanner + kKestrumChecking);
  EXPECT_EQ(Contents("BBS/NODE1/MWORK/USERS.DAT"), "");
  // Empty now, it holds no user record.
  expected_warnings_ = {
      warning("holds no user record", "nobody is locked out")};
  EXPECT_EQ(Sweep(node, "/LOCKOUT").out, kKestrumBanner + kKestrumChecking);
  std::filesystem::remove(dir_->Path("BBS/NODE1/MWORK/USERS.DAT"));

  expected_warnings_ = {warning("is not there", "nobody would be locked out")};
  EXPECT_EQ(Sweep(node, "/PREVIEW").out,
            kKestrumBanner + kKestrumChecking +
                "Would lock out 0; passed over: call waiting 0, already "
                "locked out 0, exempt 0, below the limit 0; drop records "
                "whose user was not found: 1 (the BBS user file "
                "C:\\BBS\\NODE1\\MWORK\\USERS.DAT is not there)\n");
  expected_warnings_ = {warning("is not there", "the user columns are empty")};
  Sweep(node, "/EXPORT");
  EXPECT_FALSE(dir_->Exists("BBS/NODE1/MWORK/USERS.DAT"));
  EXPECT_EQ(Contents("BBS/MWORK/USERS.DAT"), BbsUsersFile(users));

  // The main folder's configuration finds Ann, with no warning.
  expected_warnings_.clear();
  EXPECT_EQ(Sweep("C:/BBS/KESTRUM.CFG", "/LOCKOUT").out,
            kKestrumBanner + kKestrumChecking + "Locking User Out: Ann\n");
  EXPECT_EQ(Contents("BBS/MWORK/USERS.DAT"), LockedOut(users, {1}));
}

TEST_F(KestrumSweepTest, SparesTheSysopThatTribbsSysNames) {
  const std::vector<BbsUser> users = {{.name = "Sam Sysop", .seed = 1},
                                      {.name = "Ann", .seed = 2}};
  const std::vector<DropEntry> drops = {{.name = "  sam SYSOP ", .count = 9},
                                        {.name = "Ann", .count = 9}};
  const std::string sam = "Locking User Out: sam SYSOP\n";
  const std::string ann = "Locking User Out: Ann\n";
  const std::string not_identified =
      "kestrum: warning: the sysop could not be identified, so the sweep "
      "does not spare the sysop's own account: ";
  const std::string in_node = "C:\\BBS\\NODE1\\TRIBBS.SYS ({NODE1}/TRIBBS.SYS)";
  auto tribbs = [](int count, const std::string& sysop) {
    std::string text = TribbsSysText(sysop);
    size_t at = 0;
    for (int i = 0; i < count; ++i) at = text.find('\n', at) + 1;
    return text.substr(0, at);
  };
  struct Case {
    const char* what;
    std::string line2;
    std::string tribbs_sys;  // in BBS/NODE1; "-": none
    std::string out;
    std::string warning;  // after the fixed start; "" for none
  };
  const Case cases[] = {
      {"found", "C:\\BBS\\NODE1", TribbsSysText("Sam Sysop"), ann, ""},
      {"line 2 trimmed, name trimmed and in other case", "  c:\\bbs\\node1  ",
       TribbsSysText("  SAM sysop  "), ann, ""},
      {"another sysop", "C:\\BBS\\NODE1", TribbsSysText("Karl"), sam + ann, ""},
      {"exactly 18 lines", "C:\\BBS\\NODE1", tribbs(18, "Sam Sysop"), ann, ""},
      // Neither BBS\TRIBBS.SYS (Write's, naming Sam) nor user record 1 of
      // line 8 stands in for it.
      {"missing", "C:\\BBS\\NODE1", "-", sam + ann,
       in_node + ": open: No such file or directory (missing directory "
                 "{NODE1})"},
      {"17 lines", "C:\\BBS\\NODE1", tribbs(17, "Sam Sysop"), sam + ann,
       in_node + ": read past the end of the file"},
      {"blank line 18", "C:\\BBS\\NODE1", TribbsSysText("   "), sam + ann,
       in_node + " line 18: the sysop's name is blank"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    std::vector<std::string> config = KestrumConfigLines();
    config[1] = c.line2;
    Write(config, users, drops);
    if (c.tribbs_sys != "-") {
      dir_->WriteFile("BBS/NODE1/TRIBBS.SYS", c.tribbs_sys);
    }
    expected_warnings_.clear();
    if (!c.warning.empty()) {
      std::string warning = not_identified + c.warning;
      for (size_t at; (at = warning.find("{NODE1}")) != std::string::npos;) {
        warning.replace(at, 7, dir_->Path("BBS/NODE1"));
      }
      expected_warnings_ = {warning};
    }
    EXPECT_EQ(Sweep().out, kKestrumBanner + kKestrumChecking + c.out);
    EXPECT_EQ(dir_->ReadFile("BBS/MWORK/USERS.DAT"),
              LockedOut(users, c.out == ann ? std::vector<int>{2}
                                            : std::vector<int>{1, 2}));
    if (c.tribbs_sys != "-") {
      EXPECT_EQ(dir_->ReadFile("BBS/NODE1/TRIBBS.SYS"), c.tribbs_sys);
    }
  }
}

TEST_F(KestrumSweepTest, EmptyMissingAndPartialDropFiles) {
  const std::vector<BbsUser> users = {{.name = "Ann", .seed = 1}};
  const std::string ann = DropFileBytes({{.name = "Ann", .count = 9}});
  struct Case {
    const char* what;
    std::string drop_file;  // "-": no file
    std::string out;
  };
  const Case cases[] = {
      {"empty", "", kKestrumChecking},
      {"missing", "-", kKestrumChecking},
      {"partial record only", ann.substr(0, 59), kKestrumChecking},
      {"one record and a partial one",
       ann + DropFileBytes({{.name = "Ann", .count = 9}}).substr(0, 54),
       kKestrumChecking + "Locking User Out: Ann\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Write(KestrumConfigLines(), users, {});
    unlink(dir_->Path("BBS/DROP.DAT").c_str());
    if (c.drop_file != "-") dir_->WriteFile("BBS/DROP.DAT", c.drop_file);
    EXPECT_EQ(Sweep().out, kKestrumBanner + c.out);
    EXPECT_EQ(dir_->ReadFile("BBS/DROP.DAT"),
              c.drop_file == "-" ? "" : c.drop_file);
    EXPECT_TRUE(dir_->Exists("BBS/DROP.DAT"));
  }
}

TEST_F(KestrumSweepTest, UserFileOddities) {
  // Garbage records, names without zero bytes, a partial last record: the
  // sweep matches what it can and writes whole records only.
  std::string garbage;
  for (int i = 0; i < 3 * 256; ++i) {
    garbage += static_cast<char>((i * 131 + 7) % 256);
  }
  std::string full_name =
      testing_support::BbsUserBytes({.name = std::string(31, 'F'), .seed = 4});
  std::string ann = testing_support::BbsUserBytes({.name = "Ann", .seed = 5});
  const std::string partial = "Ann" + std::string(100, '\0');
  dir_->WriteFile("BBS/KESTRUM.CFG", ConfigText(KestrumConfigLines()));
  dir_->WriteFile("BBS/MWORK/USERS.DAT", garbage + full_name + ann + partial);
  dir_->WriteFile("BBS/TRIBBS.SYS", TribbsSysText(kSysop));
  dir_->WriteFile("BBS/DROP.DAT",
                  DropFileBytes({{.name = "Ann", .count = 3},
                                 {.name = std::string(31, 'f'), .count = 3},
                                 {.name = std::string(30, 'f'), .count = 3}}));
  // The drop name holds 30 characters, the BBS name 31: no match.
  EXPECT_EQ(Sweep().out,
            kKestrumBanner + kKestrumChecking + "Locking User Out: Ann\n");
  ann[147] = 1;
  ann[148] = 0;
  EXPECT_EQ(dir_->ReadFile("BBS/MWORK/USERS.DAT"),
            garbage + full_name + ann + partial);
}

TEST_F(KestrumSweepTest, FailuresShowTheirMessageAndChangeNothing) {
  const std::vector<BbsUser> users = {{.name = "Ann", .seed = 1}};
  const std::vector<DropEntry> drops = {{.name = "Ann", .count = 9}};
  struct Case {
    const char* what;
    std::vector<std::string> config;
    // Applied to the tree after it is written.
    void (*change)(const ScopedTempDir& dir);
    std::string out;
  };
  const std::vector<std::string> base = KestrumConfigLines();
  auto with = [&](int line, std::string text) {
    std::vector<std::string> config = base;
    config[line - 1] = std::move(text);
    return config;
  };
  const std::string no_users = "File Not Found - C:\\BBS\\MWORK\\USERS.DAT\n";
  const Case cases[] = {
      {"users file is a directory", base,
       [](const ScopedTempDir& dir) {
         unlink(dir.Path("BBS/MWORK/USERS.DAT").c_str());
         dir.MakeDir("BBS/MWORK/USERS.DAT");
       },
       kKestrumBanner + no_users},
      {"users directory missing", with(1, "C:\\NOBBS"), nullptr,
       kKestrumBanner + "File Not Found - C:\\NOBBS\\MWORK\\USERS.DAT\n"},
      {"BbsDir keeps its trailing spaces", with(1, "C:\\BBS  "), nullptr,
       kKestrumBanner + "File Not Found - C:\\BBS  \\MWORK\\USERS.DAT\n"},
      {"too many user records", base,
       [](const ScopedTempDir& dir) {
         EXPECT_EQ(
             truncate(dir.Path("BBS/MWORK/USERS.DAT").c_str(), 32767L * 256),
             0);
       },
       kKestrumBanner + no_users},
      {"drop file in a missing directory", with(13, "C:\\BBS\\NO\\DROP.DAT"),
       nullptr, kKestrumBanner + "File Not Found - C:\\BBS\\NO\\DROP.DAT\n"},
      {"drop file is a directory", with(13, "  C:\\BBS\\MWORK  "), nullptr,
       kKestrumBanner + "File Not Found - C:\\BBS\\MWORK\n"},
      {"empty DataFile", with(13, "   "), nullptr,
       kKestrumBanner + "File Not Found - \n"},
      {"too many drop records", base,
       [](const ScopedTempDir& dir) {
         EXPECT_EQ(truncate(dir.Path("BBS/DROP.DAT").c_str(), 32767L * 60), 0);
       },
       kKestrumBanner + "File Not Found - C:\\BBS\\DROP.DAT\n"},
      {"fourteen lines", std::vector<std::string>(base.begin(), base.end() - 1),
       nullptr, "Error in Configuration File!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    Write(c.config, users, drops);
    if (c.change != nullptr) c.change(*dir_);
    const std::string users_before = Contents("BBS/MWORK/USERS.DAT");
    const std::string drops_before = Contents("BBS/DROP.DAT");
    EXPECT_EQ(Sweep().out, c.out);
    EXPECT_EQ(Contents("BBS/MWORK/USERS.DAT"), users_before);
    EXPECT_EQ(Contents("BBS/DROP.DAT"), drops_before);
  }
}

TEST_F(KestrumSweepTest, FailedReadOrWriteEndsTheSweepKeepingWhatWasWritten) {
  const std::vector<BbsUser> users = {{.name = "Ann", .seed = 1},
                                      {.name = "Ben", .seed = 2},
                                      {.name = "Cy", .seed = 3}};
  const std::vector<DropEntry> drops = {{.name = "Ann", .count = 3},
                                        {.name = "Ben", .count = 3},
                                        {.name = "Cy", .count = 3}};
  struct Case {
    std::string op, file, nth, mode;
    std::string out;
    std::vector<int> locked;
  };
  const std::string ann = "Locking User Out: Ann\n";
  const std::string ben = "Locking User Out: Ben\n";
  const std::string failed = "File Not Found - C:\\BBS\\MWORK\\USERS.DAT\n";
  const Case cases[] = {
      {"pwrite",
       "BBS/MWORK/USERS.DAT",
       "2",
       "fail",
       kKestrumChecking + ann + ben + failed,
       {1}},
      {"pwrite",
       "BBS/MWORK/USERS.DAT",
       "2",
       "short_then_fail",
       kKestrumChecking + ann + ben + failed,
       {1}},
      // The drop records are read in one block, the user file's in one
      // block, then Ann's record, then Ben's.
      {"pread", "BBS/DROP.DAT", "1", "fail", kKestrumChecking + failed, {}},
      {"pread",
       "BBS/MWORK/USERS.DAT",
       "3",
       "fail",
       kKestrumChecking + ann + failed,
       {1}},
      {"fstat",
       "BBS/MWORK/USERS.DAT",
       "3",
       "fail",
       kKestrumChecking + failed,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op + " #" + c.nth + " " + c.mode + " on " + c.file);
    Fresh();
    Write(KestrumConfigLines(), users, drops);
    ProgramRun run = Sweep("C:\\BBS\\KESTRUM.CFG", "/LOCKOUT",
                           {{"LD_PRELOAD", FAULT_INJECT_LIBRARY},
                            {"FAULT_OP", c.op},
                            {"FAULT_NTH", c.nth},
                            {"FAULT_MODE", c.mode},
                            {"FAULT_ERRNO", "ENOSPC"},
                            {"FAULT_PATH_PREFIX", dir_->Path(c.file)}});
    EXPECT_NE(run.err.find("fault_inject: fired"), std::string::npos);
    EXPECT_EQ(run.out, kKestrumBanner + c.out);
    EXPECT_EQ(dir_->ReadFile("BBS/MWORK/USERS.DAT"),
              LockedOut(users, c.locked));
    EXPECT_EQ(dir_->ReadFile("BBS/DROP.DAT"), DropFileBytes(drops));
  }
}

TEST_F(KestrumSweepTest, DataFileIsTrimmedAndPathsIgnoreCase) {
  std::vector<std::string> config = KestrumConfigLines();
  config[12] = "   c:\\bbs\\drop.dat   ";
  Write(config, {{.name = "Ann", .seed = 1}}, {{.name = "Ann", .count = 3}});
  EXPECT_EQ(Sweep("c:\\Bbs\\Kestrum.Cfg", "/LoCkOuT").out,
            kKestrumBanner + kKestrumChecking + "Locking User Out: Ann\n");
  EXPECT_FALSE(dir_->Exists("BBS/drop.dat"));
}

// The sweep as the one-scan-per-record rule states it, on the bytes of the
// two files: for each drop record, a scan of the user file from its first
// record to the first whose name matches, and a lockout written into the
// user file's bytes at once, so that the scan for a later drop record sees
// it. Returns the console lines from "Checking..." on; `users` is changed.
std::string OneScanPerRecordSweep(std::string& users, const std::string& drops,
                                  int limit) {
  auto trim = [](std::string text) {
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  };
  auto upper = [](std::string text) {
    for (char& c : text) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
  };
  auto int16_at = [](const std::string& bytes, size_t offset) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[offset]) |
                                static_cast<uint8_t>(bytes[offset + 1]) << 8);
  };
  std::string out = kKestrumChecking;
  const size_t user_count = users.size() / 256;
  for (size_t d = 0; d + 60 <= drops.size(); d += 60) {
    const std::string drop = drops.substr(d, 60);
    const std::string name = trim(drop.substr(0, 30));
    size_t found = 0;
    for (size_t u = 1; u <= user_count && found == 0; ++u) {
      std::string field = users.substr((u - 1) * 256, 31);
      field = field.substr(0, field.find('\0'));
      if (upper(trim(field)) == upper(name)) found = u;
    }
    if (found == 0) continue;
    const size_t at = (found - 1) * 256;
    if (int16_at(drop, 54) >= limit && int16_at(drop, 56) != 1 &&
        int16_at(users, at + 147) != 1 && upper(name) != "HALVORSK") {
      out += "Locking User Out: " + name + "\n";
      users[at + 147] = 1;
      users[at + 148] = 0;
    }
  }
  return out;
}

// "" when `got` equals `want`, else where they first differ, by record of
// `size` bytes (files too large for a readable diff).
std::string FirstDifference(const std::string& got, const std::string& want,
                            size_t size) {
  if (got == want) return "";
  if (got.size() != want.size()) {
    return std::to_string(got.size()) + " bytes, not " +
           std::to_string(want.size());
  }
  size_t at = 0;
  while (got[at] == want[at]) ++at;
  return "record " + std::to_string(at / size + 1) + " differs at its byte " +
         std::to_string(at % size);
}

// The sweep against the rule on random trees: user files of every size up
// to the largest, with duplicate names, names in other case or spacing,
// fields with no zero byte, garbage and partial records; drop files naming
// those users (or none) several times, in any spelling, partial records too.
TEST_F(KestrumSweepTest, MatchesTheOneScanPerRecordRuleOnRandomTrees) {
  std::mt19937 random(2026);
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  const int kSizes[] = {0, 1, 2, 3, 5, 8, 20, 60, 600};
  for (int tree = 0; tree < 80; ++tree) {
    const int user_count = tree == 0 ? 32766 : kSizes[pick(9)];
    const int drop_count = tree == 0 ? 400 : pick(40);
    const int limit = pick(6) - 1;
    SCOPED_TRACE("tree " + std::to_string(tree) + ": " +
                 std::to_string(user_count) + " users, " +
                 std::to_string(drop_count) + " drop records, limit " +
                 std::to_string(limit));
    std::string users = testing_support::RandomUserFile(random, user_count);
    std::vector<DropEntry> entries;
    for (int i = 0; i < drop_count; ++i) {
      entries.push_back({.name = testing_support::RandomPoolName(random, 30),
                         .count = static_cast<int16_t>(pick(8) - 2),
                         .call_waiting = static_cast<int16_t>(
                             pick(4) == 0 ? 1 + pick(2) : 0)});
    }
    std::string drops = DropFileBytes(entries);
    if (pick(4) == 0)
      drops += std::string(static_cast<size_t>(1 + pick(59)), 'x');

    Fresh();
    dir_->WriteFile("BBS/KESTRUM.CFG",
                    ConfigText(KestrumConfigLines(std::to_string(limit))));
    dir_->WriteFile("BBS/MWORK/USERS.DAT", users);
    dir_->WriteFile("BBS/DROP.DAT", drops);
    dir_->WriteFile("BBS/TRIBBS.SYS", TribbsSysText(kSysop));
    expected_warnings_.clear();
    if (users.size() < 256) {
      expected_warnings_.push_back(NoUsersWarning("holds no user record"));
    }
    const std::string out = Sweep().out;
    EXPECT_EQ(out, kKestrumBanner + OneScanPerRecordSweep(users, drops, limit));
    EXPECT_EQ(
        FirstDifference(dir_->ReadFile("BBS/MWORK/USERS.DAT"), users, 256), "");
    EXPECT_EQ(FirstDifference(dir_->ReadFile("BBS/DROP.DAT"), drops, 60), "");
    if (HasFailure()) return;
  }
}

// The sweep reads the user file once, in blocks, and then one record for
// each drop record: never the whole file again for each drop record.
TEST_F(KestrumSweepTest, ReadsTheUserFileOnceThenOneRecordPerDropRecord) {
  std::vector<BbsUser> users(5000);
  for (size_t i = 0; i < users.size(); ++i) {
    users[i].name = "User " + std::to_string(i + 1);
  }
  std::vector<DropEntry> drops;
  for (int i = 0; i < 200; ++i) {
    drops.push_back(
        {.name = i % 10 == 0 ? "Nobody" : "USER " + std::to_string(4999 - i),
         .count = 1});
  }
  Write(KestrumConfigLines(), users, drops);
  const std::string trace = dir_->Path("trace");
  ProgramRun run =
      Sweep("C:\\BBS\\KESTRUM.CFG", "/LOCKOUT",
            {{"LD_PRELOAD", FAULT_INJECT_LIBRARY},
             {"FAULT_OP", "pread"},
             {"FAULT_NTH", "1000000000"},
             {"FAULT_PATH_PREFIX", dir_->Path("BBS/MWORK/USERS.DAT")},
             {"FAULT_TRACE", trace}});
  EXPECT_EQ(run.out, kKestrumBanner + kKestrumChecking);
  const std::string reads = dir_->ReadFile("trace");
  const long blocks = (5000 + 511) / 512;
  EXPECT_LE(std::count(reads.begin(), reads.end(), '\n'), blocks + 200);
}

}  // namespace
