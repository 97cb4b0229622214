// Both programs on a fixture BBS tree with a file operation failing, one call
// at a time: every call of the operation on the tree's files, from the first
// to the last, is made to fail in turn (tests/fault/fault_inject.cc, loaded
// with LD_PRELOAD). Each run must show the message of the step whose file
// failed, go on or end as that step does, exit with 0, and leave every file
// with its old content or its new content (for record files: every record),
// never anything in between. Interrupted calls (EINTR) and short transfers
// are retried, and then the run is byte for byte the run without a fault.
//
// The clock is held still (libfaketime, FAKETIME without "@"), so a run
// without a fault gives the "new" content of every file.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bbs_files.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::BbsUser;
using testing_support::DropEntry;
using testing_support::FaketimeLibrary;
using testing_support::ProgramRun;
using testing_support::RunOptions;
using testing_support::ScopedTempDir;

constexpr char kFrozenTime[] = "2026-03-15 13:05:00";

// The bytes of every file under `root`, by path relative to it.
using Snapshot = std::map<std::string, std::string>;

Snapshot TakeSnapshot(const std::string& root) {
  Snapshot files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    files[fs::relative(entry.path(), root).string()] =
        testing_support::ReadWholeFile(entry.path().string());
  }
  return files;
}

// A file's content; a missing file counts as empty (a failed append may leave
// the display file it created, empty).
std::string ContentOf(const Snapshot& files, const std::string& name) {
  auto it = files.find(name);
  return it == files.end() ? std::string() : it->second;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// ---------------------------------------------------------------------------
// The fixture tree. Drive C: is the run's folder; every file is under BBS\.

std::vector<std::string> ConfigLines() {
  return {"C:\\BBS",
          "C:\\BBS\\NODE1",
          "C:\\BBS\\DROP.ANS",
          "C:\\BBS\\DROP.ASC",
          "C:\\BBS\\DROP.RIP",
          "BRIGHT RED",
          "YELLOW",
          "1",
          "SYSOPSCREEN=YES",
          "RIP=YES",
          "DAT=YES",
          "LOG=YES",
          "C:\\BBS\\DROP.DAT",
          "C:\\BBS\\DROP.LOG",
          "LIMIT = 3"};
}

std::string TribbsSys(const std::string& name) {
  std::vector<std::string> lines = {
      "17", name, "SECRET", "10", "", "", "", "555-0100",  "OSLO, NO", "",
      " 2", "",   "",       "",   "", "", "", "The Sysop", "Johnny"};
  return testing_support::ConfigText(lines);
}

enum class Caller { kKnown, kNew };

void BuildTree(const std::string& root, Caller caller) {
  auto write = [&](const std::string& relative, const std::string& bytes) {
    testing_support::WriteWholeFile(root + "/" + relative, bytes);
  };
  write("BBS/TOLVANE.CFG", testing_support::ConfigText(ConfigLines()));
  write("BBS/MWORK/CALLERS.LOG",
        "****************************************\r\nCall 1\r\n"
        "Loss of carrier detected!\r\n"
        "****************************************\r\nCall 2\r\n"
        "Loss of carrier detected!\r\nLogged off\r\n");
  write("BBS/NODE1/TRIBBS.SYS",
        TribbsSys(caller == Caller::kKnown ? "John Smith" : "New Caller"));
  write("BBS/DROP.ANS", "\x1b[1;31mYou dropped carrier!\r\nCall again.\r\n");
  write("BBS/DROP.ASC", "You dropped carrier!\r\n");
  write("BBS/DROP.RIP", "!|RIP screen\r\n");
  // Two records at the limit and one below it; a partial record at the end
  // for the new caller, whose record is written over it.
  std::string drops = testing_support::DropFileBytes(
      {{.name = "Ann Other", .count = 5},
       {.name = "JOHN SMITH", .count = 2, .call_waiting = 1},
       {.name = "Bob Brown", .count = 3}});
  if (caller == Caller::kNew) drops += "PARTIAL RECORD";
  write("BBS/DROP.DAT", drops);
  write("BBS/MWORK/USERS.DAT",
        testing_support::BbsUsersFile({{.name = "ANN OTHER", .seed = 3},
                                       {.name = "John Smith", .seed = 4},
                                       {.name = "bob brown", .seed = 5}}));
  write("BBS/DISPLAY/17.ANS", "Welcome back.\r\n");
  write("BBS/DISPLAY/17.BBS", "Welcome back.\r\n\x1a\x1a");
  write("BBS/DISPLAY/1.ANS", "Old notice\r\n");
  write("BBS/DROP.LOG", "Old log entry\r\n");
}

// ---------------------------------------------------------------------------
// What a failure of one file operation must do.

enum class After {
  kEnds,      // the message, then the finish step
  kGoesOn,    // the message, then the next output
  kUnharmed,  // no message; the run is the run without a fault
};

struct Expectation {
  std::string message;
  After after = After::kEnds;
  // The output file that the failing step was writing ("" for none); the
  // outputs before it in `outputs` order are written, those after it are
  // not (kEnds) or are (kGoesOn).
  std::string output;
};

struct Program {
  std::string name;
  std::string binary;
  std::vector<std::string> args;
  std::vector<std::string> outputs;       // files the run may change, in order
  std::vector<std::string> record_files;  // outputs compared record by record
  int record_size = 0;
  // What a failure of `op` on `file` (relative to the run's folder) must do.
  Expectation (*expect)(const std::string& file, const std::string& op);
};

const std::string kConfigNotFound = "File Not Found - C:\\BBS\\TOLVANE.CFG";
const std::string kConfigError = "Error in Configuration File!";

Expectation TolvaneExpects(const std::string& file, const std::string& op) {
  auto not_found = [](const std::string& dos) {
    return "File Not Found - " + dos;
  };
  if (file == "BBS/TOLVANE.CFG") {
    if (op == "close") return {"", After::kUnharmed, ""};
    if (op == "open" || op == "fstat")
      return {kConfigNotFound, After::kEnds, ""};
    return {kConfigError, After::kEnds, ""};
  }
  if (file == "BBS/MWORK/CALLERS.LOG") {
    return {not_found("C:\\BBS\\MWORK\\CALLERS.LOG"), After::kEnds, ""};
  }
  if (file == "BBS/NODE1/TRIBBS.SYS") {
    return {not_found("C:\\BBS\\NODE1\\TRIBBS.SYS"), After::kEnds, ""};
  }
  if (file == "BBS/DROP.DAT") {
    return {not_found("C:\\BBS\\DROP.DAT"), After::kEnds, file};
  }
  // A drop screen kind: its source and its target both report the source.
  const std::map<std::string, std::pair<std::string, std::string>> kinds = {
      {"BBS/DROP.ANS", {"C:\\BBS\\DROP.ANS", "BBS/DISPLAY/17.ANS"}},
      {"BBS/DISPLAY/17.ANS", {"C:\\BBS\\DROP.ANS", "BBS/DISPLAY/17.ANS"}},
      {"BBS/DROP.ASC", {"C:\\BBS\\DROP.ASC", "BBS/DISPLAY/17.BBS"}},
      {"BBS/DISPLAY/17.BBS", {"C:\\BBS\\DROP.ASC", "BBS/DISPLAY/17.BBS"}},
      {"BBS/DROP.RIP", {"C:\\BBS\\DROP.RIP", "BBS/DISPLAY/17.RIP"}},
      {"BBS/DISPLAY/17.RIP", {"C:\\BBS\\DROP.RIP", "BBS/DISPLAY/17.RIP"}},
  };
  if (auto kind = kinds.find(file); kind != kinds.end()) {
    return {not_found(kind->second.first), After::kGoesOn, kind->second.second};
  }
  if (file == "BBS/DISPLAY/1.ANS") {
    return {not_found("C:\\BBS\\DISPLAY\\1.ANS"), After::kGoesOn, file};
  }
  if (file == "BBS/DISPLAY/1.BBS") {
    return {not_found("C:\\BBS\\DISPLAY\\1.BBS"), After::kGoesOn, file};
  }
  if (file == "BBS/DROP.LOG") {
    return {not_found("C:\\BBS\\DROP.LOG"), After::kGoesOn, file};
  }
  return {"(a file tolvane should not touch: " + file + ")", After::kEnds, ""};
}

Expectation KestrumLockoutExpects(const std::string& file,
                                  const std::string& op) {
  const std::string kUsersNotFound =
      "File Not Found - C:\\BBS\\MWORK\\USERS.DAT";
  if (file == "BBS/TOLVANE.CFG") {
    if (op == "open" || op == "fstat")
      return {kConfigNotFound, After::kEnds, ""};
    return {kConfigError, After::kEnds, ""};
  }
  if (file == "BBS/DROP.DAT") {
    // Opened under its own tag; read and closed under the user file's.
    if (op == "open" || op == "fstat") {
      return {"File Not Found - C:\\BBS\\DROP.DAT", After::kEnds, ""};
    }
    return {kUsersNotFound, After::kEnds, "BBS/MWORK/USERS.DAT"};
  }
  if (file == "BBS/MWORK/USERS.DAT") {
    return {kUsersNotFound, After::kEnds, file};
  }
  if (file == "BBS/NODE1/TRIBBS.SYS") {
    // Read for the sysop's name alone, who has no drop record here: without
    // it the sweep runs as it would, with a warning on standard error.
    return {"", After::kUnharmed, ""};
  }
  return {"(a file kestrum should not touch: " + file + ")", After::kEnds, ""};
}

const Program& Tolvane() {
  static const Program program = {
      "tolvane",
      TOLVANE_BINARY,
      {"C:\\BBS\\TOLVANE.CFG"},
      {"BBS/DROP.DAT", "BBS/DISPLAY/17.ANS", "BBS/DISPLAY/17.BBS",
       "BBS/DISPLAY/17.RIP", "BBS/DISPLAY/1.ANS", "BBS/DISPLAY/1.BBS",
       "BBS/DROP.LOG"},
      {"BBS/DROP.DAT"},
      60,
      TolvaneExpects};
  return program;
}

const Program& KestrumLockout() {
  static const Program program = {"kestrum /LOCKOUT",
                                  KESTRUM_BINARY,
                                  {"C:\\BBS\\TOLVANE.CFG", "/LOCKOUT"},
                                  {"BBS/MWORK/USERS.DAT"},
                                  {"BBS/MWORK/USERS.DAT"},
                                  256,
                                  KestrumLockoutExpects};
  return program;
}

// ---------------------------------------------------------------------------
// Running with a fault.

struct Fault {
  std::string op;
  std::string error;  // errno name
  std::string mode;   // "fail", "short" or "short_then_fail"
  std::string count = "1";
  bool console = false;  // count the console's writes instead of the tree's
};

std::string Describe(const Fault& fault) {
  return fault.op + " " + fault.mode + " " + fault.error + " x" + fault.count;
}

struct FaultRun {
  std::string root;
  ProgramRun run;
  Snapshot files;
  std::string fired_file;  // relative to the run's folder; "" when none fired
  int fired = 0;
};

class FaultInjection : public ::testing::Test {
 protected:
  void SetUp() override {
    faketime_ = FaketimeLibrary();
    if (faketime_.empty()) GTEST_SKIP() << "libfaketime is not installed";
  }
  void TearDown() override { std::printf("fault injection: %d runs\n", runs_); }

  // Runs `program` on a fresh tree, with `fault` at call `nth` (none when
  // `fault` is null).
  FaultRun Run(const Program& program, Caller caller, const Fault* fault,
               int nth) {
    std::string root = dir_.Path("run" + std::to_string(++runs_));
    BuildTree(root, caller);
    if (before_.empty()) before_ = TakeSnapshot(root);
    RunOptions options;
    options.env["DOS_DRIVE_C"] = root;
    options.env["LD_PRELOAD"] =
        std::string(FAULT_INJECT_LIBRARY) + ":" + faketime_;
    options.env["FAKETIME"] = kFrozenTime;
    options.env["TZ"] = "UTC";
    options.env["FAULT_PATH_PREFIX"] =
        fault != nullptr && fault->console ? "" : root + "/";
    if (fault != nullptr) {
      options.env["FAULT_OP"] = fault->op;
      options.env["FAULT_NTH"] = std::to_string(nth);
      options.env["FAULT_ERRNO"] = fault->error;
      options.env["FAULT_MODE"] = fault->mode;
      options.env["FAULT_COUNT"] = fault->count;
    }
    FaultRun result;
    result.root = root;
    result.run =
        testing_support::RunProgram(program.binary, program.args, options);
    result.files = TakeSnapshot(root);
    const std::string kFired = "fault_inject: fired ";
    for (const std::string& line : Lines(result.run.err)) {
      if (line.rfind(kFired, 0) != 0) continue;
      ++result.fired;
      std::string path = line.substr(line.find(' ', line.find('#')) + 1);
      result.fired_file =
          path.rfind(root + "/", 0) == 0 ? path.substr(root.size() + 1) : path;
    }
    return result;
  }

  // Every call of the fault's operation in turn; returns how many calls the
  // run makes.
  int EveryCall(const Program& program, Caller caller, const Fault& fault) {
    before_.clear();
    const FaultRun clean = Run(program, caller, nullptr, 0);
    EXPECT_EQ(clean.run.exit_code, 0);
    EXPECT_EQ(clean.fired, 0);
    int calls = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(program.name + ": " + Describe(fault) + " at call " +
                   std::to_string(nth));
      FaultRun faulted = Run(program, caller, &fault, nth);
      if (faulted.fired == 0) {
        fs::remove_all(faulted.root);
        break;
      }
      ++calls;
      Check(program, fault, clean, faulted);
      if (::testing::Test::HasFailure()) break;  // its tree stays to look at
      fs::remove_all(faulted.root);
    }
    if (!::testing::Test::HasFailure()) fs::remove_all(clean.root);
    return calls;
  }

  void Check(const Program& program, const Fault& fault, const FaultRun& clean,
             const FaultRun& faulted) {
    EXPECT_EQ(faulted.run.exit_code, 0) << faulted.run.err;
    const bool retried = fault.error == "EINTR" || fault.mode == "short";
    Expectation expected = retried
                               ? Expectation{"", After::kUnharmed, ""}
                               : program.expect(faulted.fired_file, fault.op);
    SCOPED_TRACE("failed file " + faulted.fired_file + ", expecting \"" +
                 expected.message + "\"");

    std::vector<std::string> clean_lines = Lines(clean.run.out);
    std::vector<std::string> lines = Lines(faulted.run.out);
    if (expected.after == After::kUnharmed) {
      EXPECT_EQ(faulted.run.out, clean.run.out);
      for (const auto& [name, content] : clean.files) {
        EXPECT_EQ(ContentOf(faulted.files, name), content) << name;
      }
      return;
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), expected.message), 1)
        << faulted.run.out;
    lines.erase(std::remove(lines.begin(), lines.end(), expected.message),
                lines.end());
    if (expected.after == After::kGoesOn) {
      EXPECT_EQ(lines, clean_lines) << faulted.run.out;
    } else {
      ASSERT_LE(lines.size(), clean_lines.size()) << faulted.run.out;
      EXPECT_TRUE(std::equal(lines.begin(), lines.end(), clean_lines.begin()))
          << faulted.run.out;
    }

    // Each file: old, new, or (the failing output when its close failed)
    // either.
    auto position = [&](const std::string& name) {
      auto it = std::find(program.outputs.begin(), program.outputs.end(), name);
      return it == program.outputs.end()
                 ? -1
                 : static_cast<int>(it - program.outputs.begin());
    };
    const int failed_at =
        expected.output.empty() ? -1 : position(expected.output);
    Snapshot names = before_;
    names.insert(clean.files.begin(), clean.files.end());
    names.insert(faulted.files.begin(), faulted.files.end());
    for (const auto& entry : names) {
      const std::string& name = entry.first;
      const std::string now = ContentOf(faulted.files, name);
      const std::string old = ContentOf(before_, name);
      const std::string fresh = ContentOf(clean.files, name);
      const int at = position(name);
      const bool records = std::count(program.record_files.begin(),
                                      program.record_files.end(), name) > 0;
      if (records) {
        ExpectWholeRecords(name, now, old, fresh, program.record_size);
      }
      if (at < 0) {
        EXPECT_EQ(now, old) << name << " is only read";
      } else if (at == failed_at) {
        // A record file may hold records written before the failure.
        if (records) continue;
        if (fault.op == "close") {
          EXPECT_TRUE(now == old || now == fresh) << name;
        } else {
          EXPECT_EQ(now, old) << name << " failed and is as it was";
        }
      } else if (at < failed_at || expected.after == After::kGoesOn) {
        EXPECT_EQ(now, fresh) << name << " is written";
      } else {
        EXPECT_EQ(now, old) << name << " comes after the failure";
      }
    }
  }

  // Every record (and the bytes of a partial one) is as it was or as the run
  // without a fault leaves it, and the file's length is one of the two.
  static void ExpectWholeRecords(const std::string& name,
                                 const std::string& now, const std::string& old,
                                 const std::string& fresh, int record_size) {
    EXPECT_TRUE(now.size() == old.size() || now.size() == fresh.size())
        << name << " is " << now.size() << " bytes";
    for (size_t at = 0; at < now.size(); at += record_size) {
      std::string record = now.substr(at, record_size);
      bool is_old = at < old.size() && old.substr(at, record_size) == record;
      bool is_new =
          at < fresh.size() && fresh.substr(at, record_size) == record;
      EXPECT_TRUE(is_old || is_new)
          << name << ": record at byte " << at << " is torn";
    }
  }

  ScopedTempDir dir_;
  std::string faketime_;
  Snapshot before_;
  int runs_ = 0;
};

// Failures: reported in the words of their step.
const Fault kFailures[] = {
    {"open", "EACCES", "fail"},  {"open", "EIO", "fail"},
    {"fstat", "EIO", "fail"},    {"read", "EIO", "fail"},
    {"pread", "EIO", "fail"},    {"pwrite", "ENOSPC", "fail"},
    {"pwrite", "EIO", "fail"},   {"pwrite", "ENOSPC", "short_then_fail"},
    {"fcntl", "ENOLCK", "fail"}, {"close", "EIO", "fail"},
};

// Interruptions and short transfers: retried, so nothing shows.
const Fault kRetried[] = {
    {"open", "EINTR", "fail"},      {"read", "EINTR", "fail"},
    {"pread", "EINTR", "fail"},     {"pwrite", "EINTR", "fail"},
    {"fcntl", "EINTR", "fail"},     {"close", "EINTR", "fail"},
    {"read", "EINTR", "fail", "3"}, {"pwrite", "EINTR", "fail", "3"},
    {"read", "", "short"},          {"pread", "", "short"},
    {"pwrite", "", "short"},        {"pwrite", "", "short", "0"},
};

TEST_F(FaultInjection, TolvaneReportsEachFailureInItsStepsWords) {
  for (Caller caller : {Caller::kKnown, Caller::kNew}) {
    for (const Fault& fault : kFailures) {
      EXPECT_GT(EveryCall(Tolvane(), caller, fault), 0) << Describe(fault);
      if (HasFailure()) return;
    }
  }
}

TEST_F(FaultInjection, TolvaneRetriesInterruptedAndShortTransfers) {
  for (Caller caller : {Caller::kKnown, Caller::kNew}) {
    for (const Fault& fault : kRetried) {
      EXPECT_GT(EveryCall(Tolvane(), caller, fault), 0) << Describe(fault);
      if (HasFailure()) return;
    }
  }
}

// The console's writes failing (a closed or full standard output) change
// nothing in the files: the runs write what they write without a fault.
TEST_F(FaultInjection, ProgramsGoOnWhenTheConsoleFails) {
  const Fault kConsoleFailures[] = {
      {"write", "EIO", "fail", "0", true},
      {"write", "ENOSPC", "fail", "0", true},
      {"write", "EPIPE", "fail", "1", true},
      {"write", "EINTR", "fail", "3", true},
      {"write", "", "short", "0", true},
  };
  for (const Program* program : {&Tolvane(), &KestrumLockout()}) {
    for (const Fault& fault : kConsoleFailures) {
      SCOPED_TRACE(program->name + ": console " + Describe(fault));
      before_.clear();
      const FaultRun clean = Run(*program, Caller::kKnown, nullptr, 0);
      const FaultRun faulted = Run(*program, Caller::kKnown, &fault, 1);
      EXPECT_GT(faulted.fired, 0);
      EXPECT_EQ(faulted.run.exit_code, 0);
      EXPECT_EQ(faulted.files, clean.files);
      if (fault.error == "EINTR" || fault.mode == "short") {
        EXPECT_EQ(faulted.run.out, clean.run.out);
      }
      if (HasFailure()) return;
      fs::remove_all(clean.root);
      fs::remove_all(faulted.root);
    }
  }
}

TEST_F(FaultInjection, KestrumLockoutReportsEachFailureInItsStepsWords) {
  for (const Fault& fault : kFailures) {
    EXPECT_GT(EveryCall(KestrumLockout(), Caller::kKnown, fault), 0)
        << Describe(fault);
    if (HasFailure()) return;
  }
}

TEST_F(FaultInjection, KestrumLockoutRetriesInterruptedAndShortTransfers) {
  for (const Fault& fault : kRetried) {
    EXPECT_GT(EveryCall(KestrumLockout(), Caller::kKnown, fault), 0)
        << Describe(fault);
    if (HasFailure()) return;
  }
}

// Runs `binary` with standard output on a pseudo-terminal, so that the
// console shows its colours; returns what it printed.
std::string RunOnTerminal(const std::string& binary,
                          const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (env.count(entry.substr(0, entry.find('='))) == 0) {
      env_strings.push_back(entry);
    }
  }
  for (const auto& [name, value] : env)
    env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings = {binary};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);

  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  std::string out;
  if (pid < 0) return out;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has ended
    }
  }
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  return out;
}

TEST_F(FaultInjection, TolvaneShowsEachFailureAsOneBrightRedLine) {
  const std::string kBrightRed = "\x1b[0;91;40m";
  const std::string kBrightWhite = "\x1b[0;97;40m";
  struct Case {
    std::string file;
    std::string line;
    bool goes_on;
  };
  const Case kCases[] = {
      {"BBS/DROP.DAT", "File Not Found - C:\\BBS\\DROP.DAT", false},
      {"BBS/DISPLAY/17.ANS", "File Not Found - C:\\BBS\\DROP.ANS", true},
      {"BBS/DISPLAY/1.ANS", "File Not Found - C:\\BBS\\DISPLAY\\1.ANS", true},
      {"BBS/DROP.LOG", "File Not Found - C:\\BBS\\DROP.LOG", true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    std::string root = dir_.Path("terminal" + std::to_string(++runs_));
    BuildTree(root, Caller::kKnown);
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::string out = RunOnTerminal(
        TOLVANE_BINARY, {"C:\\BBS\\TOLVANE.CFG"},
        {{"DOS_DRIVE_C", root},
         {"LD_PRELOAD", std::string(FAULT_INJECT_LIBRARY) + ":" + faketime_},
         {"FAKETIME", kFrozenTime},
         {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                              "verify_asan_link_order=0"},
         {"FAULT_OP", "pwrite"},
         {"FAULT_ERRNO", "ENOSPC"},
         {"FAULT_PATH_PREFIX", root + "/" + c.file}});
    // The terminal ends lines with CR LF.
    size_t at = out.find(kBrightRed + c.line + "\r\n");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(c.line, at + kBrightRed.size() + c.line.size()),
              std::string::npos)
        << "one line";
    std::string after = out.substr(at + kBrightRed.size() + c.line.size() + 2);
    if (c.goes_on) {
      // The run goes on in bright white.
      EXPECT_EQ(after.rfind(kBrightWhite, 0), 0u) << after;
    } else {
      // The finish step: light grey, and then, on standard error, the
      // failure's detail.
      EXPECT_EQ(after, "\x1b[0m" + std::string("tolvane: C:\\BBS\\DROP.DAT (") +
                           root +
                           "/BBS/DROP.DAT): write: No space left on "
                           "device\r\n")
          << after;
    }
  }
}

// ---------------------------------------------------------------------------
// Kestrum's browser on a pseudo-terminal of 80x25, with keys that write both
// files (B and C the drop record, D the user record), and each call of an
// operation failing in turn.

struct BrowserRun {
  std::string out;
  std::string err;
  int exit_code = -1;
  bool terminal_restored = false;  // canonical mode and echo, as before
  bool timed_out = false;
};

BrowserRun RunBrowserOnTerminal(const std::map<std::string, std::string>& env,
                                const std::string& keys) {
  BrowserRun result;
  std::vector<std::string> env_strings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    if (env.count(entry.substr(0, entry.find('='))) == 0) {
      env_strings.push_back(entry);
    }
  }
  for (const auto& [name, value] : env)
    env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string binary = KESTRUM_BINARY;
  std::string config = "C:\\BBS\\TOLVANE.CFG";
  char* argv[] = {binary.data(), config.data(), nullptr};

  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int err_pipe[2];
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return result;
  if (pipe(err_pipe) != 0) return result;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(err_pipe[1], 2);
    close(master);
    close(slave);
    close(err_pipe[0]);
    close(err_pipe[1]);
    execve(argv[0], argv, envp.data());
    _exit(127);
  }
  close(err_pipe[1]);
  bool keys_sent = false;
  int status = 0;
  bool exited = false;
  auto started = std::chrono::steady_clock::now();
  for (;;) {
    pollfd fds[2] = {{master, POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    poll(fds, 2, 20);
    char buffer[4096];
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) result.out.append(buffer, static_cast<size_t>(n));
    }
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      ssize_t n = read(err_pipe[0], buffer, sizeof buffer);
      if (n > 0) result.err.append(buffer, static_cast<size_t>(n));
    }
    // Keys typed before the browser takes the terminal would be flushed.
    if (!keys_sent && result.out.find("Record: ") != std::string::npos) {
      (void)!write(master, keys.data(), keys.size());
      keys_sent = true;
    }
    if (!exited && waitpid(pid, &status, WNOHANG) == pid) {
      exited = true;
      started = std::chrono::steady_clock::now();  // drain what is left
    }
    if (exited && !(fds[0].revents & POLLIN) && !(fds[1].revents & POLLIN)) {
      break;
    }
    if (std::chrono::steady_clock::now() - started > std::chrono::seconds(60)) {
      result.timed_out = true;
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
  }
  termios modes{};
  result.terminal_restored = tcgetattr(slave, &modes) == 0 &&
                             (modes.c_lflag & ICANON) && (modes.c_lflag & ECHO);
  close(master);
  close(slave);
  close(err_pipe[0]);
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

TEST_F(FaultInjection, KestrumBrowserEndsEachFailureInItsMessage) {
  const std::string kUsersNotFound =
      "File Not Found - C:\\BBS\\MWORK\\USERS.DAT";
  // Keys that write: B and C the drop record, D the user record. After the
  // last, ESC alone ends the browser.
  const std::vector<std::string> kKeySteps = {"b7\r", "cy\r", "dy\r"};
  auto keys_of = [&](size_t steps) {
    std::string keys;
    for (size_t i = 0; i < steps; ++i) keys += kKeySteps[i];
    return keys + "\x1b";
  };
  const std::string kKeys = keys_of(kKeySteps.size());
  const char* asan = std::getenv("ASAN_OPTIONS");
  auto run = [&](const Fault* fault, int nth, Snapshot& files,
                 const std::string& trace = "", const std::string& keys = "") {
    std::string root = dir_.Path("browser" + std::to_string(++runs_));
    BuildTree(root, Caller::kKnown);
    if (before_.empty()) before_ = TakeSnapshot(root);
    std::map<std::string, std::string> env = {
        {"DOS_DRIVE_C", root},
        {"TERM", "xterm"},
        {"LD_PRELOAD", std::string(FAULT_INJECT_LIBRARY)},
        {"ASAN_OPTIONS", std::string(asan ? asan : "") + (asan ? ":" : "") +
                             "verify_asan_link_order=0"},
        {"FAULT_PATH_PREFIX", root + "/"}};
    if (fault != nullptr) {
      env["FAULT_OP"] = fault->op;
      env["FAULT_NTH"] = std::to_string(nth);
      env["FAULT_ERRNO"] = fault->error;
      env["FAULT_MODE"] = fault->mode;
      env["FAULT_COUNT"] = fault->count;
    }
    if (!trace.empty()) env["FAULT_TRACE"] = trace;
    BrowserRun result = RunBrowserOnTerminal(env, keys.empty() ? kKeys : keys);
    files = TakeSnapshot(root);
    fs::remove_all(root);
    return result;
  };
  auto fired_file = [](const BrowserRun& result) {
    std::string file;
    for (const std::string& line : Lines(result.err)) {
      if (line.rfind("fault_inject: fired ", 0) != 0) continue;
      file = line.substr(line.find(' ', line.find('#')) + 1);
      file = file.substr(file.find("/BBS/") + 1);
    }
    return file;
  };

  before_.clear();
  Snapshot clean_files;
  BrowserRun clean = run(nullptr, 0, clean_files);
  ASSERT_FALSE(clean.timed_out) << clean.out;
  if (clean.out.find("needs a terminal") != std::string::npos) {
    GTEST_SKIP() << "the browser is not available";
  }
  ASSERT_EQ(clean.exit_code, 0);
  ASSERT_TRUE(clean.terminal_restored);
  ASSERT_NE(ContentOf(clean_files, "BBS/DROP.DAT"),
            ContentOf(before_, "BBS/DROP.DAT"));
  ASSERT_NE(ContentOf(clean_files, "BBS/MWORK/USERS.DAT"),
            ContentOf(before_, "BBS/MWORK/USERS.DAT"));

  // What the files hold after each key: a failure may end the run after any
  // of them, and what was written stays written.
  std::vector<Snapshot> states = {before_};
  for (size_t steps = 1; steps <= kKeySteps.size(); ++steps) {
    Snapshot files;
    run(nullptr, 0, files, "", keys_of(steps));
    states.push_back(files);
  }
  auto expect_whole_records = [&](const Snapshot& files, const char* name,
                                  size_t record_size) {
    const std::string now = ContentOf(files, name);
    for (size_t at = 0; at < std::max<size_t>(now.size(), 1);
         at += record_size) {
      bool known = false;
      for (const Snapshot& state : states) {
        const std::string content = ContentOf(state, name);
        known = known ||
                (content.size() == now.size() &&
                 content.compare(at, record_size, now, at, record_size) == 0);
      }
      EXPECT_TRUE(known) << name << ": record at byte " << at
                         << " is in no state the keys pass through";
    }
  };

  std::vector<Fault> faults(std::begin(kFailures), std::end(kFailures));
  faults.insert(faults.end(), std::begin(kRetried), std::end(kRetried));
  for (const Fault& fault : faults) {
    // A run without the fault, tracing the calls: the Nth call's file and
    // the how-manyth call on that file it is.
    const std::string trace = dir_.Path("trace-" + fault.op);
    {
      Fault counting = fault;
      Snapshot ignored;
      run(&counting, 1 << 30, ignored, trace);
    }
    std::vector<int> ordinal = {0};
    {
      std::map<std::string, int> seen;
      for (const std::string& line :
           Lines(dir_.ReadFile("trace-" + fault.op))) {
        std::string path = line.substr(line.find(' ', line.find(' ') + 1) + 1);
        ordinal.push_back(++seen[path]);
      }
    }
    int calls = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE("browser: " + Describe(fault) + " at call " +
                   std::to_string(nth));
      Snapshot files;
      BrowserRun result = run(&fault, nth, files);
      if (result.err.find("fault_inject: fired") == std::string::npos) break;
      ++calls;
      const std::string file = fired_file(result);
      SCOPED_TRACE("failed file " + file);
      ASSERT_FALSE(result.timed_out) << result.out;
      EXPECT_EQ(result.exit_code, 0);
      EXPECT_TRUE(result.terminal_restored);
      const bool retried = fault.error == "EINTR" || fault.mode == "short";
      std::string message;
      if (retried) {
        message = "";
      } else if (file == "BBS/TOLVANE.CFG") {
        message = fault.op == "open" || fault.op == "fstat" ? kConfigNotFound
                                                            : kConfigError;
      } else if (file == "BBS/DROP.DAT" &&
                 (fault.op == "open" || fault.op == "fstat") &&
                 nth < static_cast<int>(ordinal.size()) && ordinal[nth] <= 2) {
        // Opening the drop data file and taking its record count.
        message = kConfigError;
      } else {
        message = kUsersNotFound;
      }
      if (message.empty()) {
        EXPECT_EQ(result.out.find("File Not Found"), std::string::npos);
        EXPECT_EQ(result.out.find("Error in"), std::string::npos);
        EXPECT_EQ(files, clean_files);
      } else {
        EXPECT_NE(result.out.find(message), std::string::npos)
            << "expecting " << message << "\n"
            << result.out << "\n"
            << result.err;
        expect_whole_records(files, "BBS/DROP.DAT", 60);
        expect_whole_records(files, "BBS/MWORK/USERS.DAT", 256);
      }
      if (HasFailure()) return;
    }
    EXPECT_GT(calls, 0) << Describe(fault);
  }
}

}  // namespace
