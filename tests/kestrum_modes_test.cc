// kestrum /PREVIEW, /EXPORT and /STATS run as a sysop runs them, on BBS trees
// built per test: none of them may change a byte of the tree.
#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/kestrum_output.h"
#include "tests/support/random_bbs.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;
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
using testing_support::TextLines;
using testing_support::TribbsSysText;

// Every file of a tree and its bytes.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // The map is keyed by path relative to the root, so two snapshots compare equal whatever order
  // the directory iterator visits entries in.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    // Directories get a marker in place of bytes. Without an entry for them, a mode that created
    // or removed an empty directory would go unnoticed.
    files[name] = entry.is_directory()
                      ? "<directory>"
                      : testing_support::ReadWholeFile(entry.path().string());
  }
  return files;
}

// A BBS on drive C: C:\BBS\KESTRUM.CFG, C:\BBS\MWORK\USERS.DAT,
// C:\BBS\DROP.DAT, C:\BBS\TRIBBS.SYS (sysop Sam Sysop) and C:\BBS\DROP.LOG.
class KestrumModesTest : public ::testing::Test {
 protected:
  // Replaces the temporary directory with a new, empty one. emplace destroys the old object first,
  // so a path string taken from dir_ before this call no longer names the tree under test and has
  // to be asked for again.
  void Fresh() { dir_.emplace(); }

  // Lays down the four input files of a tree. It makes no DROP.LOG and removes nothing, so tests
  // that need a log or a missing file arrange that after this call, and a second call puts back a
  // file that was deleted.
  void Write(const std::vector<std::string>& config, const std::string& users,
             const std::string& drops) {
    dir_->WriteFile("BBS/KESTRUM.CFG", ConfigText(config));
    dir_->WriteFile("BBS/MWORK/USERS.DAT", users);
    dir_->WriteFile("BBS/DROP.DAT", drops);
    dir_->WriteFile("BBS/TRIBBS.SYS", TribbsSysText("Sam Sysop"));
  }

  // Runs kestrum with `mode`; checks that a read-only mode left every byte
  // of the tree as it was and created nothing. Warnings are kept apart in
  // warnings_.
  ProgramRun Kestrum(const std::string& mode, bool read_only = true,
                     const std::map<std::string, std::string>& env = {}) {
    // Taken before the program starts, since the comparison below needs the state the run began
    // with.
    const auto before = Snapshot(dir_->path());
    testing_support::RunOptions options;
    options.env = env;
    options.cwd = dir_->path();
    // Maps drive C: to the temporary tree. It comes after the assignment of env, which replaces
    // the whole map and would otherwise wipe this entry out.
    options.env["DOS_DRIVE_C"] = dir_->path();
    ProgramRun run =
        RunProgram(KESTRUM_BINARY, {"C:\\BBS\\KESTRUM.CFG", mode}, options);
    // Holds for refused and failed runs too: the tests tell those apart by their output, not by
    // the exit code.
    EXPECT_EQ(run.exit_code, 0);
    if (read_only) {
      EXPECT_EQ(Snapshot(dir_->path()), before) << mode;
    }
    testing_support::TakeSweepSummary(run, "kestrum");
    // Emptied on each run, so a test has to look at warnings_ before it calls Kestrum again.
    warnings_.clear();
    // The split works on a copy. The caller gets run, whose err still holds the warning lines,
    // while the copy keeps just the other lines for the check on failures.
    ProgramRun failures = run;
    failures.err.clear();
    for (const std::string& line : TextLines(run.err)) {
      // rfind with position 0 can match at the very start alone, which makes this a test for a
      // prefix. A line that mentions a warning further in counts as a failure line.
      if (line.rfind("kestrum: warning: ", 0) == 0) {
        warnings_.push_back(line);
      } else {
        failures.err += line + "\n";
      }
    }
    // Runs with extra environment are left out because the fault injector writes lines of its own
    // to standard error, such as "fault_inject: fired", which are not kestrum's diagnostics.
    if (env.empty()) {
      testing_support::ExpectOneDiagnosticPerFailure(failures, "kestrum");
    }
    return run;
  }

  // Built together with the fixture, so a test can call Write without calling Fresh first. It is
  // optional so that Fresh can swap the directory in the middle of a test.
  std::optional<ScopedTempDir> dir_{std::in_place};
  std::vector<std::string> warnings_;
};

// The names after `prefix` on the lines of `out` that begin with it, cut at
// " (" when `cut` says so.
std::vector<std::string> Listed(const std::string& out,
                                const std::string& prefix, bool cut) {
  std::vector<std::string> names;
  for (const std::string& line : TextLines(out)) {
    if (line.rfind(prefix, 0) != 0) continue;
    std::string name = line.substr(prefix.size());
    // Cuts at the last " (", so a name that itself contains " (" keeps that part: "Ann Abuser
    // (drops 5, limit 3)" gives "Ann Abuser". When there is no " (", rfind returns npos and substr
    // keeps the whole name.
    if (cut) name = name.substr(0, name.rfind(" ("));
    names.push_back(name);
  }
  return names;
}

// ---------------------------------------------------------------------------
// /PREVIEW

TEST_F(KestrumModesTest, PreviewListsWhatTheSweepLocksOutAndWritesNothing) {
  const std::vector<BbsUser> users = {
      {.name = "Ann Abuser", .password = "PW1", .seed = 1},
      {.name = "HALVORSK", .seed = 2},
      {.name = "Cal Waiting", .seed = 3},
      {.name = "Already Locked", .locked_out = 1, .seed = 4},
      {.name = "Below Limit", .seed = 5},
      {.name = "Twice User", .seed = 6},
      {.name = "Sam Sysop", .seed = 7},
  };
  // With limit 3 the nine records split up as follows: Ann and the first Twice User are locked
  // out, Cal has a call waiting, Already Locked and the second "twice user" are already locked
  // out, halvorsk and SAM SYSOP are exempt, Below Limit has 2 drops, and Nobody Known has no user
  // record. The padded and differently cased names check that matching ignores both.
  const std::vector<DropEntry> drops = {
      {.name = "Ann Abuser", .count = 5},
      {.name = "  halvorsk  ", .count = 9},
      {.name = "Cal Waiting", .count = 9, .call_waiting = 1},
      {.name = "Already Locked", .count = 9},
      {.name = "Nobody Known", .count = 9},
      {.name = "Below Limit", .count = 2},
      {.name = "Twice User", .count = 4},
      {.name = "twice user", .count = 7},
      {.name = "SAM SYSOP", .count = 8},
  };
  Write(KestrumConfigLines("3"), BbsUsersFile(users), DropFileBytes(drops));

  // The mode is in lower case here and in upper case below, so both spellings are covered.
  ProgramRun preview = Kestrum("/preview");
  EXPECT_EQ(preview.out,
            kKestrumBanner + kKestrumChecking +
                "Would Lock Out: Ann Abuser (drops 5, limit 3)\n"
                "Would Lock Out: Twice User (drops 4, limit 3)\n"
                "Would lock out 2; passed over: call waiting 1, already "
                "locked out 2, exempt 2, below the limit 1; drop records "
                "whose user was not found: 1\n");
  // The preview has to run before this, because the sweep changes the tree both of them judge. It
  // may write, hence read_only is false.
  ProgramRun sweep = Kestrum("/LOCKOUT", /*read_only=*/false);
  // The preview's lines carry the drops and the limit after the name and the sweep's do not, so
  // just the first list is cut. Order and repeats count in the comparison too.
  EXPECT_EQ(Listed(preview.out, "Would Lock Out: ", true),
            Listed(sweep.out, "Locking User Out: ", false));
  // After the sweep, the preview finds them locked out.
  EXPECT_EQ(Kestrum("/PREVIEW").out,
            kKestrumBanner + kKestrumChecking +
                "Would lock out 0; passed over: call waiting 1, already "
                "locked out 4, exempt 2, below the limit 1; drop records "
                "whose user was not found: 1\n");
}

TEST_F(KestrumModesTest, PreviewNamesWhatTheSweepNamesOnRandomTrees) {
  // A fixed seed, so a tree number reported by the trace can be reached again by running the same
  // test binary.
  std::mt19937 random(1616);
  // Gives 0 to n - 1. n must be above zero, as it is the divisor.
  auto pick = [&](int n) { return static_cast<int>(random() % n); };
  for (int tree = 0; tree < 40; ++tree) {
    SCOPED_TRACE("tree " + std::to_string(tree));
    std::vector<DropEntry> entries;
    const int drop_count = pick(30);
    for (int i = 0; i < drop_count; ++i) {
      // Counts run from -2 to 5 and call_waiting is 0 in about three of four records, else 1 or 2.
      // With the limit of -1 to 4 drawn below, counts fall on both sides of it and also equal it,
      // and limits of zero and below occur.
      entries.push_back({.name = testing_support::RandomPoolName(random, 30),
                         .count = static_cast<int16_t>(pick(8) - 2),
                         .call_waiting = static_cast<int16_t>(
                             pick(4) == 0 ? 1 + pick(2) : 0)});
    }
    Fresh();
    Write(KestrumConfigLines(std::to_string(pick(6) - 1)),
          testing_support::RandomUserFile(random, pick(40)),
          DropFileBytes(entries));
    ProgramRun preview = Kestrum("/PREVIEW");
    ProgramRun sweep = Kestrum("/LOCKOUT", /*read_only=*/false);
    EXPECT_EQ(Listed(preview.out, "Would Lock Out: ", true),
              Listed(sweep.out, "Locking User Out: ", false));
    // Stops at the first tree that fails, including on a check inside Kestrum, so the report is
    // about one tree and not up to 40.
    if (HasFailure()) return;
  }
}

TEST_F(KestrumModesTest, PreviewRunsTheSweepsStepsAndCreatesNoFile) {
  const std::string users = BbsUsersFile({{.name = "Ann"}});
  const std::string drops = DropFileBytes({{.name = "Ann", .count = 0}});
  // Ends just before the last number, because the cases below differ there: 0 when the drop file
  // is missing, 1 when the user file is.
  const std::string none =
      "Would lock out 0; passed over: call waiting 0, "
      "already locked out 0, exempt 0, below the limit "
      "0; drop records whose user was not found: ";
  std::vector<std::string> no_data = KestrumConfigLines();
  no_data[10] = "DAT=NO";

  // Refused as the sweep refuses.
  Write(no_data, users, drops);
  EXPECT_EQ(Kestrum("/PREVIEW").out,
            kKestrumBanner +
                "Cannot process lock outs unless data file is used.\n"
                "Line 11 if the configuration file must be: DAT=YES\n");

  // The limit-0 slip: the same warning as the sweep's.
  Fresh();
  std::vector<std::string> slip = KestrumConfigLines();
  slip[14] = "LIMIT=3";
  Write(slip, users, drops);
  EXPECT_EQ(Kestrum("/PREVIEW").out,
            kKestrumBanner + kKestrumChecking +
                "Would Lock Out: Ann (drops 0, limit 0)\n" +
                "Would lock out 1; passed over: call waiting 0, already "
                "locked out 0, exempt 0, below the limit 0; drop records "
                "whose user was not found: 0\n");
  // An ASSERT, since the next statement indexes the first element and must not run on an empty
  // vector.
  ASSERT_EQ(warnings_.size(), 1u);
  EXPECT_NE(warnings_[0].find("line 15: \"LIMIT=3\" holds no number"),
            std::string::npos);

  // Missing files read as empty and stay missing.
  Fresh();
  // Write creates DROP.DAT and the next line removes it again, which leaves the directory there
  // and just the file missing.
  Write(KestrumConfigLines(), users, drops);
  fs::remove(dir_->Path("BBS/DROP.DAT"));
  EXPECT_EQ(Kestrum("/PREVIEW").out,
            kKestrumBanner + kKestrumChecking + none + "0\n");
  // Opening a file for reading and writing in a mode that creates it would leave an empty one
  // behind; this names that case directly, besides the snapshot in Kestrum.
  EXPECT_FALSE(dir_->Exists("BBS/DROP.DAT"));
  Write(KestrumConfigLines(), users,
        DropFileBytes({{.name = "Ann", .count = 9}}));
  fs::remove(dir_->Path("BBS/MWORK/USERS.DAT"));
  // The summary says why no user was found, and so does standard error.
  EXPECT_EQ(Kestrum("/PREVIEW").out,
            kKestrumBanner + kKestrumChecking + none +
                "1 (the BBS user file C:\\BBS\\MWORK\\USERS.DAT is not "
                "there)\n");
  EXPECT_FALSE(dir_->Exists("BBS/MWORK/USERS.DAT"));
  // These are still the warnings of the last /PREVIEW run, as Kestrum has not been called since.
  // The text names both the DOS path and the host path of the file.
  EXPECT_EQ(
      warnings_,
      std::vector<std::string>{
          "kestrum: warning: C:\\BBS\\MWORK\\USERS.DAT (" +
          dir_->Path("BBS/MWORK/USERS.DAT") +
          "): the BBS user file is not there, so no drop record's user "
          "is found and nobody would be locked out; its folder is line "
          "1 of C:\\BBS\\KESTRUM.CFG (\"C:\\BBS\"), which must be the BBS "
          "main folder"});

  // A missing directory is the sweep's failure.
  fs::remove_all(dir_->Path("BBS/MWORK"));
  // A missing file counts as empty, but a missing directory ends the run, and it does so before
  // the line that says kestrum is checking.
  EXPECT_EQ(Kestrum("/PREVIEW").out,
            kKestrumBanner + "File Not Found - C:\\BBS\\MWORK\\USERS.DAT\n");
}

// ---------------------------------------------------------------------------
// /EXPORT

// `rows` as Python's json.dumps(rows, ensure_ascii=False) writes them.
std::string Json(const std::vector<std::vector<std::string>>& rows) {
  // Quotes and backslashes are the two characters escaped here. Python would also escape control
  // characters, so expected rows must hold none; characters outside ASCII pass through as UTF-8
  // because of ensure_ascii=False.
  std::string json = "[";
  for (size_t r = 0; r < rows.size(); ++r) {
    json += r == 0 ? "[" : ", [";
    for (size_t f = 0; f < rows[r].size(); ++f) {
      if (f > 0) json += ", ";
      json += '"';
      for (char c : rows[r][f]) {
        if (c == '"' || c == '\\') json += '\\';
        json += c;
      }
      json += '"';
    }
    json += "]";
  }
  return json + "]\n";
}

TEST_F(KestrumModesTest, ExportReadsBackWithPythonsCsvModule) {
  // CP437: 0x8F is Å, 0x94 ö, 0xEA Ω, 0x01 ☺, 0xDB █.
  const std::vector<BbsUser> users = {
      {.name = "Other User", .seed = 1},
      {.name = "\x8Fsa \"Ace\" Berg, Jr",
       .password = "SECRETPW",
       .city_state = "G\x94teborg, SE",
       .phone = "555-0100",
       .alias = "\xEA-man",
       .security_level = -5,
       .locked_out = 1,
       .seed = 2},
      {.name = "Plain",
       .password = "HUSH",
       .city_state = "  Oslo  ",
       .phone = "+47 2200",
       .alias = "=1+2",
       .security_level = 20,
       .seed = 3},
  };
  // Record 1 differs from its user in case and padding, yet must find user record 2, and the
  // export shows the drop file's spelling, trimmed. Record 2 has no user, so its BBS columns stay
  // empty. Negative numbers and 32767, the largest 16-bit signed value, must come out as plain
  // digits.
  const std::vector<DropEntry> drops = {
      {.name = "  \x8F"
               "sa \"ACE\" berg, Jr  ",
       .node = 2,
       .count = 3,
       .call_waiting = 1},
      {.name = "Nobody \x01\xDB Known",
       .date = "00/00/00",
       .time = "00:00:00 am",
       .node = -1,
       .count = -7,
       .call_waiting = 2,
       .locked_out = 1},
      {.name = "plain", .time = " 1:05:00 pm ", .node = 12, .count = 32767},
  };
  Write(KestrumConfigLines(), BbsUsersFile(users), DropFileBytes(drops));

  ProgramRun run = Kestrum("/export");
  // The export has no password column, and these two checks make sure that neither password
  // reaches the output in some other field.
  EXPECT_EQ(run.out.find("SECRETPW"), std::string::npos);
  EXPECT_EQ(run.out.find("HUSH"), std::string::npos);
  // CR LF ends every row, and there is no other CR or LF.
  int crlf = 0;
  for (size_t at = 0; (at = run.out.find("\r\n", at)) != std::string::npos;
       at += 2) {
    ++crlf;
  }
  // One header row and three drop records. The line feed count below is also 4, so no line feed
  // stands outside a CR LF pair, and the check after it puts the last pair at the very end.
  EXPECT_EQ(crlf, 4);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4);
  EXPECT_EQ(run.out.rfind("\r\n"), run.out.size() - 2);

  // Written after the run, so it has no part in the snapshots that Kestrum compared. The script
  // opens it with newline='' to hand the CR LF pairs to the csv module unchanged, and strict=True
  // turns malformed quoting into an error.
  dir_->WriteFile("export.csv", run.out);
  ProgramRun python =
      RunProgram("/usr/bin/python3",
                 {"-c",
                  "import csv, json, sys\n"
                  "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                  "    print(json.dumps(list(csv.reader(f, strict=True)),"
                  " ensure_ascii=False))\n",
                  dir_->Path("export.csv")});
  ASSERT_EQ(python.exit_code, 0) << python.err;
  // Text that begins with = or +, as in "=1+2" and "+47 2200", gains a leading apostrophe, which
  // keeps a spreadsheet from taking it for a formula. The numeric fields, such as -5 and -7, get
  // none.
  EXPECT_EQ(
      python.out,
      Json({{"Record", "User Name", "Drop Date", "Drop Time", "Drop Node",
             "Drop Count", "Call Waiting", "Locked Out", "User Record", "Alias",
             "City State", "Phone", "Security Level", "BBS Locked Out"},
            {"1", "\u00C5sa \"ACE\" berg, Jr", "03-15-2026", "9:41:05 am", "2",
             "3", "1", "0", "2", "\u03A9-man", "G\u00F6teborg, SE", "555-0100",
             "-5", "1"},
            {"2", "Nobody \u263A\u2588 Known", "00/00/00", "00:00:00 am", "-1",
             "-7", "2", "1", "", "", "", "", "", ""},
            {"3", "plain", "03-15-2026", "1:05:00 pm", "12", "32767", "0", "0",
             "3", "'=1+2", "Oslo", "'+47 2200", "20", "0"}}));
}

TEST_F(KestrumModesTest, ExportOfEmptyAndMissingFilesAndItsFailures) {
  const std::string header =
      "Record,User Name,Drop Date,Drop Time,Drop Node,Drop Count,Call "
      "Waiting,Locked Out,User Record,Alias,City State,Phone,Security "
      "Level,BBS Locked Out\r\n";
  // Files of zero bytes hold zero records, so the header row alone is left. The same output is
  // expected below once both files are gone.
  Write(KestrumConfigLines(), "", "");
  EXPECT_EQ(Kestrum("/EXPORT").out, header);
  fs::remove(dir_->Path("BBS/DROP.DAT"));
  fs::remove(dir_->Path("BBS/MWORK/USERS.DAT"));
  EXPECT_EQ(Kestrum("/EXPORT").out, header);

  // A drop record without its user file: the BBS columns stay empty.
  dir_->WriteFile("BBS/DROP.DAT", DropFileBytes({{.name = "Ann"}}));
  // The first eight columns come from the drop record, with the helper's defaults for date, time
  // and node. The six commas after the last 0 stand for the six empty BBS columns.
  EXPECT_EQ(Kestrum("/EXPORT").out,
            header + "1,Ann,03-15-2026,9:41:05 am,1,0,0,0,,,,,,\r\n");

  struct Case {
    const char* what;
    int line;  // of the configuration, from 1
    std::string value;
    std::string out;
  };
  const Case cases[] = {
      {"drop data in a missing directory", 13, "C:\\BBS\\NO\\DROP.DAT",
       "File Not Found - C:\\BBS\\NO\\DROP.DAT\n"},
      {"users in a missing directory", 1, "C:\\NOBBS",
       "File Not Found - C:\\NOBBS\\MWORK\\USERS.DAT\n"},
      {"drop data is a directory", 13, "C:\\BBS\\MWORK",
       "File Not Found - C:\\BBS\\MWORK\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> config = KestrumConfigLines();
    // Each case starts from the default configuration and changes one line; the table counts lines
    // from 1 and the vector from 0.
    config[static_cast<size_t>(c.line - 1)] = c.value;
    dir_->WriteFile("BBS/KESTRUM.CFG", ConfigText(config));
    // The message is the whole of standard output. /EXPORT prints no banner, so its output can be
    // redirected straight into a CSV file.
    EXPECT_EQ(Kestrum("/EXPORT").out, c.out);
  }
}

// ---------------------------------------------------------------------------
// /STATS

// One entry of tolvane's log, as the notifier writes it.
std::string LogEntry(const std::string& node, const std::string& date,
                     const std::string& time, bool data_in_use = true) {
  // An entry is 14 lines long, from the row of tildes to the node, and 17 with the three data
  // lines below. The expected counts of skipped lines rest on these lengths.
  std::string entry = std::string(52, '~') + "\r\n" +
                      "This is a note from Tolvane to Sam Sysop.\r\n"
                      "The following user has dropped carrier:\r\n \r\n"
                      "User Name.......: John Q Public                 \r\n"
                      "User Alias......: JQP\r\nUser Number.....: 17\r\n"
                      "User Password...: *******\r\nSecurity Level..: 50\r\n"
                      "City, State.....: Springfield, IL\r\n"
                      "Phone Number....: 555-123-4567\r\n"
                      "Date Dropped....: " +
                      date + "\r\n" + "Time Dropped....: " + time + "\r\n" +
                      "Node Dropped....: " + node + "\r\n";
  if (data_in_use) {
    entry +=
        "Carriers Dropped: 3\r\nCall Waiting....: No\r\n"
        "Locked Out......: No\r\n";
  }
  return entry;
}

// The block character takes three bytes in UTF-8, so the string constructor that repeats one char
// cannot build the bar.
std::string Blocks(int n) {
  std::string bar;
  for (int i = 0; i < n; ++i) bar += "\u2588";
  return bar;
}

// The chart of hours when the hours in `hours` have one drop each.
std::string HourChart(const std::vector<int>& hours) {
  std::string chart = "Drops per hour of the day:\n";
  for (int h = 0; h < 24; ++h) {
    const std::string hh = (h < 10 ? "0" : "") + std::to_string(h);
    // A repeated hour would still be drawn as 1, so callers pass distinct hours. With one drop as
    // the highest count, each hour that has a drop gets the full bar of 50 blocks.
    const bool one = std::count(hours.begin(), hours.end(), h) > 0;
    chart += hh + ":00-" + hh + ":59 " + (one ? Blocks(50) + " 1" : "0") + "\n";
  }
  return chart;
}

TEST_F(KestrumModesTest, StatsChartsTheLogAndListsTheTopTen) {
  std::vector<DropEntry> drops;
  // Eleven of the 13 counts are above zero, so the list of ten must leave one out. Users 7 and 13
  // tie at 1 and the earlier record wins, as User 2 comes before User 6 at 3. User 3 with 0 and
  // User 4 with -1 fall below the cut.
  const int counts[] = {5, 3, 0, -1, 7, 3, 1, 2, 9, 4, 6, 8, 1};
  for (int i = 0; i < 13; ++i) {
    drops.push_back({.name = "  User " + std::to_string(i + 1) + " ",
                     .date = "03-" + std::to_string(10 + i) + "-2026",
                     .count = static_cast<int16_t>(counts[i])});
  }
  Write(KestrumConfigLines(), "", DropFileBytes(drops));
  const std::string top_ten =
      "Top ten users by drops, from the drop data file C:\\BBS\\DROP.DAT "
      "(13 records):\n"
      " 1. User 9                              9  last 03-18-2026\n"
      " 2. User 12                             8  last 03-21-2026\n"
      " 3. User 5                              7  last 03-14-2026\n"
      " 4. User 11                             6  last 03-20-2026\n"
      " 5. User 1                              5  last 03-10-2026\n"
      " 6. User 10                             4  last 03-19-2026\n"
      " 7. User 2                              3  last 03-11-2026\n"
      " 8. User 6                              3  last 03-15-2026\n"
      " 9. User 8                              2  last 03-17-2026\n"
      "10. User 7                              1  last 03-16-2026\n";

  // Four entries are good, at hours 13, 0, 12 and 23. "2" and " 2" are the same node, and the
  // second entry lacks the three data lines but still counts. The broken entry in the middle must
  // not swallow the good one after it.
  const std::string log =
      "Log kept by hand\r\n" + LogEntry("2", "03-15-2026", "1:05:00 pm") +
      LogEntry(" 2", "03-16-2026", "0:10:00 am", /*data_in_use=*/false) +
      LogEntry("12", "03-17-2026", "12:30:00 pm") + std::string(52, '~') +
      "\r\nThis is a note from Tolvane to X.\r\n"
      "The following user has dropped carrier:\r\n \r\ngarbage\r\n" +
      LogEntry("1", "03-18-2026", "11:59:59 pm") +
      LogEntry("1", "03-19-2026", "13:00:00 pm") +    // no such time
      LogEntry("40000", "03-19-2026", "1:00:00 am");  // no such node
  dir_->WriteFile("BBS/DROP.LOG", log);
  // Node 2 has the most drops, 2, and gets 50 blocks, so one drop gets 25. The dates end at 03-18
  // because the rejected entries of 03-19 do not count. Skipped are 1 handwritten line, 5 of the
  // broken entry and 17 for each rejected one, 40 in all.
  EXPECT_EQ(Kestrum("/stats").out,
            kKestrumBanner +
                "Drops per node, from the log C:\\BBS\\DROP.LOG (4 drops, "
                "03-15-2026 to 03-18-2026):\n"
                "Node 1      " +
                Blocks(25) +
                " 1\n"
                "Node 2      " +
                Blocks(50) +
                " 2\n"
                "Node 12     " +
                Blocks(25) + " 1\n\n" + HourChart({13, 0, 12, 23}) + "\n" +
                top_ten + "\n" +
                "Lines of the log skipped, not entries of tolvane: " +
                std::to_string(1 + 5 + 17 + 17) + "\n");
  EXPECT_TRUE(warnings_.empty());

  struct Case {
    const char* what;
    std::string log_switch;
    std::string log;  // "-": none; "/": a directory
    std::string charts;
    std::string closing;
    size_t warnings;
  };
  // In the junk case the byte 0x1A is the DOS end-of-file mark. Just the 2 lines before it count
  // as skipped, so reading stops there; the entry behind it would otherwise add its own lines.
  const Case cases[] = {
      {"switched off", "LOG=NO", log,
       "The log is switched off (line 12 is not LOG=YES): no drops per node "
       "or per hour.\n",
       "", 0},
      {"missing", "LOG=YES", "-",
       "No log file C:\\BBS\\DROP.LOG: no drops per node or per hour.\n", "",
       0},
      {"a directory", "LOG=YES", "/",
       "The log file C:\\BBS\\DROP.LOG could not be read: no drops per node "
       "or per hour.\n",
       "", 1},
      {"empty", "log=yes", "",
       "The log C:\\BBS\\DROP.LOG holds no entries of tolvane.\n",
       "\nLines of the log skipped, not entries of tolvane: 0\n", 0},
      {"junk only", "LOG=YES", "one\r\ntwo\r\n\x1a" + LogEntry("1", "x", "y"),
       "The log C:\\BBS\\DROP.LOG holds no entries of tolvane.\n",
       "\nLines of the log skipped, not entries of tolvane: 2\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> config = KestrumConfigLines();
    config[11] = c.log_switch;
    dir_->WriteFile("BBS/KESTRUM.CFG", ConfigText(config));
    // remove_all deals with whatever the case before left under this name: a file, a directory or
    // nothing.
    fs::remove_all(dir_->Path("BBS/DROP.LOG"));
    if (c.log == "/") {
      dir_->MakeDir("BBS/DROP.LOG");
    } else if (c.log != "-") {
      dir_->WriteFile("BBS/DROP.LOG", c.log);
    }
    // The top ten comes from the drop data file, which stays the same in these cases, so it is
    // expected in full even when the log is off, missing or unreadable.
    EXPECT_EQ(Kestrum("/STATS").out,
              kKestrumBanner + c.charts + "\n" + top_ten + c.closing);
    EXPECT_EQ(warnings_.size(), c.warnings);
  }
}

TEST_F(KestrumModesTest, StatsReadsTheLogThatTolvaneWrites) {
  if (!testing_support::HaveFaketime()) GTEST_SKIP() << "no faketime";
  Write(KestrumConfigLines(), "", "");
  dir_->WriteFile("BBS/MWORK/CALLERS.LOG",
                  "****************************************\r\nCall 1\r\n"
                  "Loss of carrier detected!\r\n");
  dir_->WriteFile("BBS/DROP.ANS", "ANSI\r\n");
  dir_->WriteFile("BBS/DROP.ASC", "ASCII\r\n");
  dir_->WriteFile("BBS/DROP.RIP", "RIP\r\n");
  dir_->MakeDir("BBS/DISPLAY");
  dir_->WriteFile("BBS/TOLVANE.CFG", ConfigText(KestrumConfigLines()));
  // Each time stands for one run of tolvane that records one drop. The hours 0, 12, 13 and 23
  // cover both ends of the day and the am/pm turn at noon, and as they differ, HourChart can
  // describe them.
  for (const char* time : {"2026-03-15 00:10:00", "2026-03-15 12:30:00",
                           "2026-03-16 13:05:00", "2026-03-17 23:59:59"}) {
    testing_support::RunOptions options;
    options.env["DOS_DRIVE_C"] = dir_->path();
    // Pins the time zone, so the hour that tolvane writes is the faked one and not shifted by the
    // machine's own zone.
    options.env["TZ"] = "UTC";
    options.faketime = time;
    ProgramRun tolvane =
        RunProgram(TOLVANE_BINARY, {"C:\\BBS\\TOLVANE.CFG"}, options);
    // The first run makes the log.
    ASSERT_EQ(tolvane.err,
              time == std::string_view("2026-03-15 00:10:00")
                  ? testing_support::CreatedNote("tolvane", "C:\\BBS\\DROP.LOG",
                                                 dir_->Path("BBS/DROP.LOG")) +
                        "\n"
                  : "")
        << tolvane.out;
  }
  ProgramRun stats = Kestrum("/STATS");
  EXPECT_NE(stats.out.find("Drops per node, from the log C:\\BBS\\DROP.LOG "
                           "(4 drops, 03-15-2026 to 03-17-2026):\n"
                           "Node 1      " +
                           Blocks(50) + " 4\n\n" + HourChart({0, 12, 13, 23})),
            std::string::npos)
      << stats.out;
  // Zero skipped lines is the point of the test: the reader must accept every line that the real
  // writer produced. The four runs add up in one drop record, dated by the last of them.
  EXPECT_NE(stats.out.find(" 1. Some Caller                         4  last "
                           "03-17-2026\n\nLines of the log skipped, not "
                           "entries of tolvane: 0\n"),
            std::string::npos)
      << stats.out;
}

TEST_F(KestrumModesTest, AFailedReadEndsEachModeInItsFilesMessage) {
  const std::vector<DropEntry> drops = {{.name = "Ann", .count = 9},
                                        {.name = "Ben", .count = 9}};
  const std::string users = BbsUsersFile({{.name = "Ann"}, {.name = "Ben"}});
  const std::string no_drops = "File Not Found - C:\\BBS\\DROP.DAT\n";
  const std::string no_users = "File Not Found - C:\\BBS\\MWORK\\USERS.DAT\n";
  // nth picks which pread of the file fails. With "2" the first one succeeds, so the fault strikes
  // after reading has begun and not at the first access.
  const struct {
    const char* mode;
    const char* file;
    const char* nth;
    std::string message;
  } cases[] = {
      {"/STATS", "BBS/DROP.DAT", "2", no_drops},
      {"/EXPORT", "BBS/DROP.DAT", "2", no_users},  // as in the sweep
      {"/EXPORT", "BBS/MWORK/USERS.DAT", "2", no_users},
      {"/PREVIEW", "BBS/MWORK/USERS.DAT", "2", no_users},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " pread #" + c.nth + " of " + c.file);
    Fresh();
    Write(KestrumConfigLines(), users, DropFileBytes(drops));
    // Kestrum still checks the exit code and that the tree is unchanged after the fault. The path
    // prefix is the host path, which dir_ gives anew after each Fresh.
    ProgramRun run = Kestrum(c.mode, /*read_only=*/true,
                             {{"LD_PRELOAD", FAULT_INJECT_LIBRARY},
                              {"FAULT_OP", "pread"},
                              {"FAULT_NTH", c.nth},
                              {"FAULT_ERRNO", "EIO"},
                              {"FAULT_PATH_PREFIX", dir_->Path(c.file)}});
    // Proves that the fault was really hit. A run with fewer preads on that file would otherwise
    // be judged as if it had been disturbed.
    EXPECT_NE(run.err.find("fault_inject: fired"), std::string::npos);
    // Compares the last line alone, as the modes may print a banner or part of their work before
    // the read fails.
    EXPECT_EQ(TextLines(run.out).back() + "\n", c.message) << run.out;
    EXPECT_NE(run.err.find("read: Input/output error"), std::string::npos)
        << run.err;
  }
}

TEST_F(KestrumModesTest, StatsWarnsNearTheRecordLimitWhichTheModesNameWhenHit) {
  Write(KestrumConfigLines(), "", "");
  const std::string data = dir_->Path("BBS/DROP.DAT");
  // A drop record is 60 bytes, so growing the empty file to 30001 * 60 bytes gives that many
  // records filled with zeros, without building them in memory.
  fs::resize_file(data, 30001 * 60);
  ProgramRun run = Kestrum("/STATS");
  EXPECT_NE(run.out.find("Warning: the drop data file holds 30001 records; "
                         "kestrum refuses a file of more than 32766.\n"),
            std::string::npos)
      << run.out;
  // One record fewer must give no warning, which fixes the threshold at more than 30000.
  fs::resize_file(data, 30000 * 60);
  EXPECT_EQ(Kestrum("/STATS").out.find("Warning"), std::string::npos);

  // One record more than kestrum takes: each mode names the count and the
  // limit on standard error.
  fs::resize_file(data, 32767 * 60);
  for (const char* mode : {"/STATS", "/EXPORT", "/PREVIEW", "/LOCKOUT"}) {
    SCOPED_TRACE(mode);
    // read_only keeps its default for /LOCKOUT too: a sweep that refuses the file must leave the
    // tree as it was.
    ProgramRun refused = Kestrum(mode);
    EXPECT_NE(refused.out.find("File Not Found - C:\\BBS\\DROP.DAT\n"),
              std::string::npos);
    EXPECT_EQ(refused.err, "kestrum: C:\\BBS\\DROP.DAT (" + data +
                               "): holds 32767 records; the limit is 32766\n");
  }
}

}  // namespace
