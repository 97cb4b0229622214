// tolvane --check and kestrum --check, run as built on fixture trees: each
// tree holds exactly one set-up mistake, which the check must name, with its
// line or path, as an error (exit status 1) or a warning (0), naming nothing
// else; a sound tree gives no error. No check may change a byte, a name, a
// mode or a time stamp anywhere in the tree.
//
// The checks run as an unprivileged user when the tests run as root, so
// that a file's mode means to them what it means to the BBS's user.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/bbs_files.h"
#include "tests/support/diagnostics.h"
#include "tests/support/lock_holder.h"
#include "tests/support/run_program.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/tmux_pane.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ConfigText;
using testing_support::ScopedTempDir;

// The way down from root to an unprivileged user. Where setpriv is not installed, a test run as
// root starts the programs as root, and a file's mode then stops nothing.
constexpr char kSetpriv[] = "/usr/bin/setpriv";

// Everything that a check could change in the tree under `root`: each
// entry's kind, mode, size, modification time, content or link target.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  // Keys are paths relative to `root`, starting with "/", and the map is ordered, so two snapshots
  // compare equal just when the same entries hold the same facts. A rename shows up as one key
  // gone and another added.
  std::map<std::string, std::string> entries;
  // The iterator does not follow links to folders, so a DISPLAY link counts as one entry and its
  // target's files are not listed a second time. `root` itself is not among the entries.
  for (const fs::directory_entry& entry :
       fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    struct stat st;
    // lstat describes a link itself, not what it points to, so a dangling link still gets an
    // entry. An entry that cannot be examined is left out.
    if (lstat(path.c_str(), &st) != 0) continue;
    // st_mode carries the kind of the entry as well as its permission bits. The access time is
    // left out on purpose of the comparison: reading a file may move it, and the checks and this
    // function both read.
    std::string facts = std::to_string(st.st_mode) + " " +
                        std::to_string(st.st_size) + " " +
                        std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec) + " ";
    if (S_ISLNK(st.st_mode)) {
      // A link's target is compared as it is stored, so a link to ../DISPLAY that came to be
      // /somewhere/DISPLAY would differ even if both led to the same folder.
      facts += fs::read_symlink(entry.path()).string();
    } else if (S_ISREG(st.st_mode)) {
      // Content is read from regular files only. Opening a FIFO for reading would block until a
      // writer came, and some trees here hold one; for such an entry the mode, size and time have
      // to do.
      facts += testing_support::ReadWholeFile(path);
    }
    entries[path.substr(root.size())] = facts;
  }
  return entries;
}

// A node's configuration file: the demo BBS's, with line 2 `sys_dir`.
std::string NodeConfig(const std::string& sys_dir,
                       const std::string& data_file = "C:\\BBS\\DROP.DAT") {
  return ConfigText({"C:\\BBS", sys_dir, "C:\\BBS\\SCREENS\\DROP.ANS",
                     "C:\\BBS\\SCREENS\\DROP.ASC", "C:\\BBS\\SCREENS\\DROP.RIP",
                     "BRIGHT RED", "YELLOW", "1", "SYSOPSCREEN=YES", "RIP=YES",
                     "DAT=YES", "LOG=YES", data_file, "C:\\BBS\\DROP.LOG",
                     "LIMIT = 3"});
}

// The demo BBS (examples/demo-bbs) as drive C: with a second node: its
// configuration C:\BBS\TOLVANE.CFG serves node 1, C:\BBS\NODE2\TOLVANE.CFG
// node 2, whose TRIBBS.SYS is in C:\BBS\NODE2.
class Tree {
 public:
  // root_ is computed from dir_, so dir_ must stay declared before root_: members are initialised
  // in the order of their declaration, not in that of this list.
  Tree() : root_(dir_.Path("C")) {
    fs::copy(std::string(EXAMPLES_DIR) + "/demo-bbs", root_,
             fs::copy_options::recursive);
    // Node 2 is added to the copy, never to the example folder itself, and stays out of a check
    // unless the test passes its configuration as an argument.
    dir_.WriteFile("C/BBS/NODE2/TRIBBS.SYS",
                   testing_support::TribbsSysText("Karl Weber"));
    dir_.WriteFile("C/BBS/NODE2/TOLVANE.CFG", NodeConfig("C:\\BBS\\NODE2"));
  }

  const ScopedTempDir& dir() const { return dir_; }
  const std::string& root() const { return root_; }

  // What one program run gave: its standard output split into lines, and its standard error as one
  // string, since the tests look up whole lines in the first and phrases in the second.
  struct Result {
    int exit_code;
    std::vector<std::string> lines;
    std::string err;
  };

  // Runs `program` with `args` in the tree, as nobody when the tests run as
  // root, and checks that the tree is unchanged.
  Result Run(const std::string& program, const std::vector<std::string>& args,
             bool drive_mapped = true) {
    // Nobody may write where the BBS's user may, and nowhere else.
    if (geteuid() == 0) {
      // This widening comes before the modes of SetMode and before the first snapshot. After the
      // snapshot it would itself look like a change made by the check.
      for (const fs::directory_entry& entry :
           fs::recursive_directory_iterator(dir_.path())) {
        // fs::permissions follows links, so on a link it would reach outside the tree: the link to
        // /dev/null would get the device's mode changed, and a dangling link would make the call
        // throw.
        if (entry.is_symlink()) continue;
        // The bits are added, so what owner and group may do stays as it was. Folders need the
        // execute bit as well, without which nobody could reach the files in them.
        fs::permissions(entry.path(),
                        fs::perms::others_read | fs::perms::others_write |
                            (entry.is_directory() ? fs::perms::others_exec
                                                  : fs::perms::none),
                        fs::perm_options::add);
      }
      // The iterator does not visit the top folder, so it gets its bits here: read and execute to
      // pass through to C, but no write, so a file cannot be created next to C by the unprivileged
      // user.
      fs::permissions(dir_.path(),
                      fs::perms::others_read | fs::perms::others_exec,
                      fs::perm_options::add);
    }
    // The modes go on last and replace all the bits. Set any earlier, a file meant to be read-only
    // would have been given back its write bit for others by the loop above.
    for (const auto& [path, mode] : modes_) {
      fs::permissions(dir_.Path(path), mode, fs::perm_options::replace);
    }
    // Taken of the whole temporary folder, not just of C, so a file left in the working folder of
    // the program counts as a change too.
    const auto before = Snapshot(dir_.path());
    testing_support::RunOptions options;
    options.cwd = dir_.path();
    // Left out when a test wants drive C: unmapped. C:\BBS\TOLVANE.CFG then stands for
    // /BBS/TOLVANE.CFG on the machine that runs the tests.
    if (drive_mapped) options.env["DOS_DRIVE_C"] = root_;
    options.env["NO_COLOR"] = "";
    std::vector<std::string> full = args;
    std::string binary = program;
    if (geteuid() == 0 && access(kSetpriv, X_OK) == 0) {
      // The command becomes setpriv, its three options, the program, then the program's own
      // arguments. 65534 is the usual number of nobody, and --clear-groups drops root's
      // supplementary groups, through which a file's group bits could otherwise still give access.
      full.insert(full.begin(), {"--reuid=65534", "--regid=65534",
                                 "--clear-groups", program});
      binary = kSetpriv;
    }
    testing_support::ProgramRun run =
        testing_support::RunProgram(binary, full, options);
    // An EXPECT, since an ASSERT returns without a value and so cannot stand in a function that
    // returns one. Each run through here carries this test, including the sweep's previews and
    // runs that end with an error.
    EXPECT_EQ(Snapshot(dir_.path()), before) << "the check changed the tree";
    return {run.exit_code, testing_support::TextLines(run.out), run.err};
  }

  // Gives `relative` exactly `mode` just before the run.
  void SetMode(const std::string& relative, fs::perms mode) {
    // The mode is only noted here and set by Run, because Run widens the permissions first when it
    // is root. It holds for the later runs on the same tree too; a second call for the same path
    // replaces the first.
    modes_[relative] = mode;
  }

 private:
  // Keep this first: root_ is built from it. Its path is the working folder of the runs, and C
  // lies directly under it.
  ScopedTempDir dir_;
  std::string root_;
  std::map<std::string, fs::perms> modes_;
};

// Picks the output lines that begin with `word`, in the order printed. The space after the word is
// part of the match, so the summary line, where "error" and "warning" stand further on, is not
// picked.
std::vector<std::string> LinesOf(const std::vector<std::string>& lines,
                                 const std::string& word) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind(word + " ", 0) == 0) found.push_back(line);
  }
  return found;
}

// Used for failure messages, so that a failed expectation shows the whole output, and to search
// the sweep's output as one text. No lines give an empty text.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The exit status follows from it: a tree whose mistake is an error must end with 1, one whose
// mistake is a warning with 0.
enum class Found { kError, kWarning };

// One row of the table below. The defaults stand for the common case, an error found by tolvane in
// node 1's configuration with drive C: mapped, so a row names just the fields that differ, in the
// order they are declared here, as designated initialisers require.
struct Mistake {
  std::string what;
  std::string program = TOLVANE_BINARY;
  // Puts the mistake into a fresh tree. Null leaves the tree sound, for the rows where the mistake
  // lies in the environment instead.
  std::function<void(Tree& tree)> make = nullptr;
  bool drive_mapped = true;
  Found found = Found::kError;
  // What the one error or warning line holds: its item and line, or its
  // path, and the reason.
  std::vector<std::string> names = {};
  std::vector<std::string> args = {"C:\\BBS\\TOLVANE.CFG"};
};

// `relative` is a path under drive C:, so "BBS/TOLVANE.CFG" writes C/BBS/TOLVANE.CFG in the
// temporary folder. An existing configuration is overwritten, which is how the tests turn the
// demo's into a faulty one.
void WriteConfig(Tree& tree, const std::string& relative,
                 std::vector<std::string> lines) {
  tree.dir().WriteFile("C/" + relative, ConfigText(lines));
}

std::vector<std::string> DemoLines() {
  return {"C:\\BBS",
          "C:\\BBS\\NODE1",
          "C:\\BBS\\SCREENS\\DROP.ANS",
          "C:\\BBS\\SCREENS\\DROP.ASC",
          "C:\\BBS\\SCREENS\\DROP.RIP",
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

// `lines` of the demo configuration with line `number` set to `text`.
std::vector<std::string> DemoWith(int number, const std::string& text) {
  std::vector<std::string> lines = DemoLines();
  // `number` counts from 1, as the messages do: DemoWith(13, ...) sets lines[12]. It must be from
  // 1 to 15, as nothing checks it.
  lines[number - 1] = text;
  return lines;
}

TEST(SetupCheck, NamesTheOneMistakeOfEachTreeAndNothingElse) {
  const std::string kKestrum = KESTRUM_BINARY;
  // Rows come in pairs where both programs must notice the same mistake, since they read the same
  // file but not to the same length: tolvane reads 14 lines and kestrum 15, and the expected
  // reason differs accordingly. The 61-byte file is one whole record of 60 bytes and 1 byte over,
  // hence "1 record" together with "not a multiple of 60".
  const Mistake kMistakes[] = {
      {.what = "a configuration saved with LF-only line ends",
       .make =
           [](Tree& tree) {
             // The lines are joined by hand, with a bare LF, because ConfigText writes the CR LF
             // ends that this row must not have. Without a CR LF the whole file counts as 1 line.
             std::string text;
             for (const std::string& line : DemoLines()) text += line + "\n";
             tree.dir().WriteFile("C/BBS/TOLVANE.CFG", text);
           },
       .names = {"configuration file: C:\\BBS\\TOLVANE.CFG",
                 "LF-only line ends", "1 line where 14 are read",
                 "fix the line ends: sed -i 's/$/\\r/' ", "unix2dos",
                 "package dos2unix"}},
      {.what = "the same for kestrum",
       .program = kKestrum,
       .make =
           [](Tree& tree) {
             std::string text;
             for (const std::string& line : DemoLines()) text += line + "\n";
             tree.dir().WriteFile("C/BBS/TOLVANE.CFG", text);
           },
       .names = {"configuration file", "1 line where 15 are read", "unix2dos"}},
      {.what = "a path typo that would start a new drop data file",
       .make =
           [](Tree& tree) {
             // DORP.DAT does not exist, but its folder does and the switch DAT=YES is on, so a run
             // would go ahead and start counting from nothing. That is why this is a warning and
             // not an error.
             WriteConfig(tree, "BBS/TOLVANE.CFG",
                         DemoWith(13, "C:\\BBS\\DORP.DAT"));
           },
       .found = Found::kWarning,
       .names = {"drop data file, line 13: C:\\BBS\\DORP.DAT",
                 "would create it empty"}},
      {.what = "line 15 written LIMIT=3",
       .program = kKestrum,
       .make =
           [](Tree& tree) {
             WriteConfig(tree, "BBS/TOLVANE.CFG", DemoWith(15, "LIMIT=3"));
           },
       .found = Found::kWarning,
       .names = {"lockout limit, line 15: \"LIMIT=3\" gives 0"}},
      {.what = "the sweep given a node's configuration",
       .program = kKestrum,
       .make =
           [](Tree& tree) {
             WriteConfig(tree, "BBS/TOLVANE.CFG",
                         DemoWith(1, "C:\\BBS\\NODE1"));
           },
       .names = {"user file, line 1: C:\\BBS\\NODE1\\MWORK\\USERS.DAT",
                 "missing folder", "/BBS/NODE1/MWORK"}},
      {.what = "a display folder that is a dangling link",
       .make =
           [](Tree& tree) {
             // The folder has to go, with its files, before a link can take its name. The target
             // is a path that is expected not to exist on the test machine.
             fs::remove_all(tree.dir().Path("C/BBS/DISPLAY"));
             fs::create_directory_symlink("/srv/gone/DISPLAY",
                                          tree.dir().Path("C/BBS/DISPLAY"));
           },
       .names = {"display folder, line 1: C:\\BBS\\DISPLAY",
                 "dangling link to /srv/gone/DISPLAY"}},
      {.what = "an unmapped drive",
       .drive_mapped = false,
       .names = {"configuration file: C:\\BBS\\TOLVANE.CFG (/BBS/TOLVANE.CFG)",
                 "DOS_DRIVE_C is not set"}},
      {.what = "an unmapped drive, for kestrum",
       .program = kKestrum,
       .drive_mapped = false,
       .names = {"configuration file", "DOS_DRIVE_C is not set"}},
      {.what = "an unset drive variable on one line",
       .make =
           [](Tree& tree) {
             WriteConfig(tree, "BBS/TOLVANE.CFG", DemoWith(14, "L:\\DROP.LOG"));
           },
       .names = {"log file, line 14: L:\\DROP.LOG",
                 "DOS_DRIVE_L is not set, so drive L: stands for /"}},
      {.what = "a read-only drop data file",
       .make =
           [](Tree& tree) {
             // Done through SetMode and not directly, because Run, as root, would give others
             // their write bit back. The owner's write bit is off too, for when the tests run as
             // an ordinary user who owns the file.
             tree.SetMode("C/BBS/DROP.DAT", fs::perms::owner_read |
                                                fs::perms::group_read |
                                                fs::perms::others_read);
           },
       .names = {"drop data file, line 13: C:\\BBS\\DROP.DAT",
                 "not writable: Permission denied"}},
      {.what = "a folder where the callers log belongs",
       .make =
           [](Tree& tree) {
             // The log is removed first since a folder cannot be made under a name that a file
             // holds.
             fs::remove(tree.dir().Path("C/BBS/MWORK/CALLERS.LOG"));
             tree.dir().MakeDir("C/BBS/MWORK/CALLERS.LOG");
           },
       .names = {"callers log, line 1: C:\\BBS\\MWORK\\CALLERS.LOG",
                 "a folder where a file belongs"}},
      {.what = "a folder where the drop data file belongs, for kestrum",
       .program = kKestrum,
       .make =
           [](Tree& tree) {
             fs::remove(tree.dir().Path("C/BBS/DROP.DAT"));
             tree.dir().MakeDir("C/BBS/DROP.DAT");
           },
       .names = {"drop data file, line 13", "a folder where a file belongs"}},
      {.what = "a 14-line configuration given to kestrum",
       .program = kKestrum,
       .make =
           [](Tree& tree) {
             // Dropping the last line leaves out the lockout limit, which kestrum needs and
             // tolvane does not; the same file given to tolvane is tested further down as a sound
             // one.
             std::vector<std::string> lines = DemoLines();
             lines.pop_back();
             WriteConfig(tree, "BBS/TOLVANE.CFG", lines);
           },
       .names = {"configuration file", "14 lines where 15 are read"}},
      {.what = "a drop data file of 61 bytes",
       .make =
           [](Tree& tree) {
             // Keeps the first record and adds one byte: 60 + 1 = 61.
             std::string bytes =
                 tree.dir().ReadFile("C/BBS/DROP.DAT").substr(0, 60) + "x";
             tree.dir().WriteFile("C/BBS/DROP.DAT", bytes);
           },
       .found = Found::kWarning,
       .names = {"drop data file, line 13", "1 record",
                 "not a multiple of 60"}},
      {.what = "the same for kestrum",
       .program = kKestrum,
       .make =
           [](Tree& tree) {
             std::string bytes =
                 tree.dir().ReadFile("C/BBS/DROP.DAT").substr(0, 60) + "x";
             tree.dir().WriteFile("C/BBS/DROP.DAT", bytes);
           },
       .found = Found::kWarning,
       .names = {"drop data file, line 13", "not a multiple of 60"}},
      {.what = "line 11 written with spaces inside",
       .make =
           [](Tree& tree) {
             // The line must read DAT=YES exactly to switch the counting on. With spaces it is
             // off, and the warning is there because whoever wrote it surely meant it to be on.
             WriteConfig(tree, "BBS/TOLVANE.CFG", DemoWith(11, "DAT = YES"));
           },
       .found = Found::kWarning,
       .names = {"switch DAT=YES, line 11: \"DAT = YES\" is off"}},
      {.what = "a TRIBBS.SYS cut short",
       .make =
           [](Tree& tree) {
             // The file keeps one line of the 19, so it exists and can be read but ends too soon.
             tree.dir().WriteFile("C/BBS/NODE1/TRIBBS.SYS", ConfigText({"3"}));
           },
       .names = {"TRIBBS.SYS, line 2: C:\\BBS\\NODE1\\TRIBBS.SYS",
                 "it holds 1 line where a run after a drop reads 19"}},
      {.what = "a node number that does not fit 16 bits",
       .make =
           [](Tree& tree) {
             // The search takes in the following line, 57, so that it finds the node's line and
             // not some other line holding 1. The 5 characters replaced are CR LF, "1", CR LF; the
             // 57 stays. 40000 is above 32767, the largest signed 16-bit number. If the text were
             // not found, replace would throw and fail the test.
             std::string text = tree.dir().ReadFile("C/BBS/NODE1/TRIBBS.SYS");
             tree.dir().WriteFile("C/BBS/NODE1/TRIBBS.SYS",
                                  text.replace(text.find("\r\n1\r\n57\r\n"), 5,
                                               "\r\n40000\r\n"));
           },
       .names = {"TRIBBS.SYS, line 2",
                 "line 11, the node, 40000: does not fit 16 bits"}},
      {.what = "a FIFO where the callers log belongs: no hang",
       .make =
           [](Tree& tree) {
             fs::remove(tree.dir().Path("C/BBS/MWORK/CALLERS.LOG"));
             // Opening a FIFO for reading blocks until someone writes to it, so the check has to
             // look at the kind of the file before it opens it. A failed ASSERT here leaves just
             // this function; the row then goes on and fails on its missing error.
             ASSERT_EQ(
                 mkfifo(tree.dir().Path("C/BBS/MWORK/CALLERS.LOG").c_str(),
                        0666),
                 0);
           },
       .names = {"callers log, line 1", "a FIFO where a file belongs"}},
      {.what = "a missing drop screen",
       .make =
           [](Tree& tree) {
             fs::remove(tree.dir().Path("C/BBS/SCREENS/DROP.ASC"));
           },
       .names = {"ASCII drop screen, line 4", "not there"}},
  };
  for (const Mistake& mistake : kMistakes) {
    SCOPED_TRACE(mistake.what);
    // A new tree for each row, so that one mistake cannot carry over into the next.
    Tree tree;
    if (mistake.make) mistake.make(tree);
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), mistake.args.begin(), mistake.args.end());
    Tree::Result result = tree.Run(mistake.program, args, mistake.drive_mapped);
    const std::vector<std::string> errors = LinesOf(result.lines, "error");
    const std::vector<std::string> warnings = LinesOf(result.lines, "warning");
    // `named` is the list that must hold the one line; the other list must be empty, which is
    // tested further down.
    const std::vector<std::string>& named =
        mistake.found == Found::kError ? errors : warnings;
    EXPECT_EQ(result.exit_code, mistake.found == Found::kError ? 1 : 0)
        << Joined(result.lines);
    // Must be an ASSERT: named[0] below needs an element. It ends the whole test, so the rows
    // after a failing one are not run.
    ASSERT_EQ(named.size(), 1u) << Joined(result.lines);
    for (const std::string& name : mistake.names) {
      EXPECT_NE(named[0].find(name), std::string::npos) << name << "\n"
                                                        << Joined(result.lines);
    }
    if (mistake.found == Found::kWarning) {
      EXPECT_TRUE(errors.empty()) << Joined(result.lines);
    } else {
      EXPECT_TRUE(warnings.empty()) << Joined(result.lines);
    }
    ASSERT_FALSE(result.lines.empty());
    // The summary is the last line and uses the singular for 1 and the plural for 0, so the two
    // possible texts are written out in full.
    EXPECT_EQ(result.lines.back(),
              std::string("summary: ") + (mistake.found == Found::kError
                                              ? "1 error, 0 warnings"
                                              : "0 errors, 1 warning"));
  }
}

// The demo's two nodes write one callers log: no error, and one warning
// that names both wirings it misleads.
TEST(SetupCheck, TheDemoGivesNoErrorAndItsTwoNodesOnOneLogAWarning) {
  Tree tree;
  Tree::Result tolvane = tree.Run(
      TOLVANE_BINARY,
      {"--check", "C:\\BBS\\TOLVANE.CFG", "C:\\BBS\\NODE2\\TOLVANE.CFG"});
  EXPECT_EQ(tolvane.exit_code, 0) << Joined(tolvane.lines);
  EXPECT_EQ(tolvane.lines.back(), "summary: 0 errors, 1 warning")
      << Joined(tolvane.lines);
  // What the run would find, as the demo's files hold it.
  const std::string kExpected[] = {
      "ok      callers log, line 1: C:\\BBS\\MWORK\\CALLERS.LOG (" +
          tree.root() +
          "/BBS/MWORK/CALLERS.LOG): found, 742 bytes, 4 entries; the last "
          "call, 03-15-2026 13:02, would be detected as a drop now",
      "ok      TRIBBS.SYS, line 2: C:\\BBS\\NODE1\\TRIBBS.SYS (" + tree.root() +
          "/BBS/NODE1/TRIBBS.SYS): found, 135 bytes; caller 3 \"John Q "
          "Public\" on node 1, sysop \"Karl Weber\"",
      "ok      drop data file, line 13: C:\\BBS\\DROP.DAT (" + tree.root() +
          "/BBS/DROP.DAT): found, 180 bytes, 3 records, no lock held now",
      "ok      switch DAT=YES, line 11: \"DAT=YES\" is on: drops are counted "
      "in the drop data file (line 13)",
      "warning shared callers log, line 1: C:\\BBS\\MWORK\\CALLERS.LOG (" +
          tree.root() +
          "/BBS/MWORK/CALLERS.LOG): C:\\BBS\\TOLVANE.CFG and "
          "C:\\BBS\\NODE2\\TOLVANE.CFG read one callers log. Run after each "
          "call (dosemu2's UNIX in the node's batch file, or DOSBox started "
          "for each call), tolvane reads the log's last entry, whichever node "
          "wrote it, and charges a drop to the wrong caller: give each node a "
          "callers log of its own (line 1 a folder of the node's own). The "
          "watcher handles a shared log when one watcher names all of its "
          "nodes (tolvane --watch C:\\BBS\\TOLVANE.CFG "
          "C:\\BBS\\NODE2\\TOLVANE.CFG ...)",
  };
  for (const std::string& line : kExpected) {
    EXPECT_NE(std::find(tolvane.lines.begin(), tolvane.lines.end(), line),
              tolvane.lines.end())
        << line << "\n"
        << Joined(tolvane.lines);
  }
  // Given one configuration, kestrum has nothing to compare it with, so the shared log brings no
  // warning here.
  Tree::Result kestrum =
      tree.Run(KESTRUM_BINARY, {"--check", "C:\\BBS\\TOLVANE.CFG"});
  EXPECT_EQ(kestrum.exit_code, 0) << Joined(kestrum.lines);
  EXPECT_EQ(kestrum.lines.back(), "summary: 0 errors, 0 warnings")
      << Joined(kestrum.lines);
  // The name is in capitals here, while tolvane's line above has it as "Karl Weber". The line
  // shows that the sysop was matched to a record of the user file, on which sparing him depends.
  const std::string kSysop =
      "ok      TRIBBS.SYS, line 2: C:\\BBS\\NODE1\\TRIBBS.SYS (" + tree.root() +
      "/BBS/NODE1/TRIBBS.SYS): found, 135 bytes; the sysop is \"KARL "
      "WEBER\", user record 1 of the user file, whom the sweep spares";
  EXPECT_NE(std::find(kestrum.lines.begin(), kestrum.lines.end(), kSysop),
            kestrum.lines.end())
      << Joined(kestrum.lines);
}

TEST(SetupCheck, AFourteenLineFileServesTolvaneOnly) {
  Tree tree;
  std::vector<std::string> lines = DemoLines();
  lines.pop_back();
  WriteConfig(tree, "BBS/TOLVANE.CFG", lines);
  Tree::Result result =
      tree.Run(TOLVANE_BINARY, {"--check", "C:\\BBS\\TOLVANE.CFG"});
  EXPECT_EQ(result.exit_code, 0);
  ASSERT_FALSE(result.lines.empty());
  // The configuration file is the first item reported. Its 198 bytes are the 170 characters of the
  // fourteen lines plus 14 times 2 for the CR LF ends, so changing any of DemoLines' first
  // fourteen lines changes this number.
  EXPECT_EQ(result.lines[0],
            "ok      configuration file: C:\\BBS\\TOLVANE.CFG (" + tree.root() +
                "/BBS/TOLVANE.CFG): found, 198 bytes, CR LF line ends, 14 "
                "lines, 14 read (kestrum reads 15, so this file serves "
                "tolvane only)");
  EXPECT_EQ(result.lines.back(), "summary: 0 errors, 0 warnings");
}

TEST(SetupCheck, TellsWhatSeveralNodesShareByMistake) {
  Tree tree;
  // Node 2 reads node 1's TRIBBS.SYS and counts its drops in a file of its
  // own.
  tree.dir().WriteFile(
      "C/BBS/NODE2/TOLVANE.CFG",
      NodeConfig("C:\\BBS\\NODE1", "C:\\BBS\\NODE2\\DROP.DAT"));
  // The file is made, empty, so that the check does not also warn that a run would create it; 0
  // bytes are a whole number of records. That keeps the count below at three.
  tree.dir().WriteFile("C/BBS/NODE2/DROP.DAT", "");
  Tree::Result result = tree.Run(
      TOLVANE_BINARY,
      {"--check", "C:\\BBS\\TOLVANE.CFG", "C:\\BBS\\NODE2\\TOLVANE.CFG"});
  EXPECT_EQ(result.exit_code, 0);
  const std::vector<std::string> warnings = LinesOf(result.lines, "warning");
  // The three come in a fixed order, shared callers log, shared TRIBBS.SYS, differing drop data
  // files, and the tests below go by index.
  ASSERT_EQ(warnings.size(), 3u) << Joined(result.lines);
  EXPECT_NE(warnings[0].find("shared callers log"), std::string::npos);
  EXPECT_EQ(warnings[1].rfind("warning shared TRIBBS.SYS, line 2: "
                              "C:\\BBS\\NODE1\\TRIBBS.SYS (" +
                                  tree.root() + "/BBS/NODE1/TRIBBS.SYS): ",
                              0),
            0u)
      << warnings[1];
  EXPECT_NE(warnings[2].find("drop data files differ"), std::string::npos);
  EXPECT_NE(warnings[2].find(tree.root() + "/BBS/NODE2/DROP.DAT"),
            std::string::npos);
}

TEST(SetupCheck, TellsTheLocksHeldNowAndTheirHolders) {
  using testing_support::LockHolder;
  Tree tree;
  // A stuck tolvane on the drop data file, and the BBS under dosemu2 in
  // the middle of rewriting user record 2.
  LockHolder data(tree.dir().Path("C/BBS/DROP.DAT"));
  // Starts at byte 256 and is 256 bytes long. User record 2 lies there: (2 - 1) * 256 = 256 up to
  // 511. An open file description lock belongs to no process, and the kernel gives no process
  // number for it, so the expected text says "another program".
  LockHolder record(tree.dir().Path("C/BBS/MWORK/USERS.DAT"),
                    LockHolder::kForever, LockHolder::Kind::kOpenFile, 256,
                    256);
  Tree::Result result =
      tree.Run(KESTRUM_BINARY, {"--check", "C:\\BBS\\TOLVANE.CFG"});
  EXPECT_EQ(result.exit_code, 0);
  const std::vector<std::string> warnings = LinesOf(result.lines, "warning");
  ASSERT_EQ(warnings.size(), 2u) << Joined(result.lines);
  // The user file comes first although the lock on the drop data file was taken first: the order
  // is that of the items, not of the locks.
  EXPECT_EQ(warnings[0],
            "warning lock on user file, line 1: "
            "C:\\BBS\\MWORK\\USERS.DAT (" +
                tree.root() +
                "/BBS/MWORK/USERS.DAT): a write lock on bytes "
                "256-511 held by another program now; a run "
                "waits for it");
  EXPECT_NE(warnings[1].find("lock on drop data file, line 13: "
                             "C:\\BBS\\DROP.DAT"),
            std::string::npos)
      << warnings[1];
  EXPECT_NE(warnings[1].find("a write lock on the whole file held by process " +
                             std::to_string(data.pid())),
            std::string::npos)
      << warnings[1];
}

// On a terminal the three words are coloured (bright green, yellow, bright
// red) and the rest of the line is in the terminal's own colours; with
// NO_COLOR set nothing is.
TEST(SetupCheck, ColoursItsWordsOnATerminalOnly) {
  if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tree tree;
  // One tree that brings out all three words: the misspelt drop data file gives a warning, the
  // missing ASCII screen an error, and the sound items give ok. The error makes the exit status 1,
  // which the wait below looks for.
  WriteConfig(tree, "BBS/TOLVANE.CFG", DemoWith(13, "C:\\BBS\\DORP.DAT"));
  fs::remove(tree.dir().Path("C/BBS/SCREENS/DROP.ASC"));
  for (const bool no_colour : {false, true}) {
    SCOPED_TRACE(no_colour ? "NO_COLOR=1" : "colours");
    testing_support::Tmux tmux;
    std::map<std::string, std::string> env = {{"DOS_DRIVE_C", tree.root()}};
    if (no_colour) env["NO_COLOR"] = "1";
    // Started in a tmux pane and not through Run, since Run's output is not a terminal. 500
    // columns keep each item on one row, so a row begins with its word. The sleep keeps the pane
    // open until the screen has been read.
    ASSERT_TRUE(tmux.Start("cd '" + tree.dir().path() + "' && '" +
                               std::string(TOLVANE_BINARY) +
                               "' --check 'C:\\BBS\\TOLVANE.CFG'; echo "
                               "\"[exit $?]\"; exec sleep 600",
                           env, 500, 40));
    testing_support::Rows rows;
    ASSERT_TRUE(tmux.WaitFor(
        [](const testing_support::Rows& screen) {
          return testing_support::Contains(screen, "[exit 1]");
        },
        &rows))
        << Joined(rows);
    // The plain screen is read again right before the coloured one, once the program has ended, so
    // that the same row number means the same line in both.
    rows = tmux.Screen();
    const auto colours = testing_support::Foregrounds(tmux.ColouredScreen());
    std::map<std::string, int> seen;
    for (size_t row = 0; row < rows.size() && row < colours.size(); ++row) {
      for (const std::string word : {"ok ", "warning ", "error "}) {
        if (rows[row].rfind(word, 0) != 0) continue;
        // The colour of the word's first character. `seen` must end up with all three words in it,
        // so a word that does not appear on the screen fails the comparison below just as a wrong
        // colour does.
        seen[word] = colours[row][0];
        // 39 is the terminal's default foreground. `word` includes its space, so this is the
        // column after that space: 3 for "ok ", 8 for "warning ". A colour that is not switched
        // off after the word shows here.
        EXPECT_EQ(colours[row][word.size()], 39) << rows[row];
      }
    }
    EXPECT_EQ(seen,
              (std::map<std::string, int>{{"ok ", no_colour ? 39 : 92},
                                          {"warning ", no_colour ? 39 : 93},
                                          {"error ", no_colour ? 39 : 91}}))
        << Joined(rows);
  }
}

TEST(SetupCheck, WithoutAFileToCheckSaysSoAndFails) {
  Tree tree;
  // The loop variable is a std::string made from each binary's path. The complaint is expected on
  // standard error, not among the check's lines on standard output.
  for (const std::string program : {TOLVANE_BINARY, KESTRUM_BINARY}) {
    Tree::Result result = tree.Run(program, {"--check"});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("--check"), std::string::npos) << result.err;
  }
}

// Each form of a settings line as kestrum --check judges it and as the
// sweep's preview meets it: an error in the check is the preview's
// "Error in Configuration File!" with the same reason, a warning is the
// preview's warning on standard error in the same words, and ok is neither.
TEST(SetupCheck, JudgesEachSettingsLineAsTheSweepDoes) {
  // How a settings line is judged: kOk brings no complaint from either command, kWarning lets the
  // sweep go on, kError makes the sweep refuse the file.
  enum class Is { kOk, kWarning, kError };
  struct Case {
    std::vector<std::string> settings;
    Is is;
    std::string words;  // in the check's line and the sweep's
  };
  // The values try the edges of 0 to 32767. 65536 matters because its low 16 bits are 0, and 0 is
  // a valid value meaning "until the sysop unlocks": the range has to be tested before the number
  // is made smaller. One bad number, as in "2, -7", refuses the whole list. Names are matched
  // without regard to case, so "Days = 3" repeats "DAYS = 2".
  const Case kCases[] = {
      {{"DAYS = 2"}, Is::kOk, "lockouts last 2 days"},
      {{"days=2, 7, 0"},
       Is::kOk,
       "the 1st lockout lasts 2 days, the 2nd 7 days, the 3rd and every "
       "later one until the sysop unlocks"},
      {{"DAYS = 1,5"}, Is::kOk, "the 1st lockout lasts 1 day, the 2nd"},
      {{"DAYS = 0"}, Is::kOk, "lockouts last until the sysop unlocks"},
      {{"DAYS = -1"}, Is::kError, "-1 is not a number of days from 0 to 32767"},
      {{"DAYS = 99999"},
       Is::kError,
       "99999 is not a number of days from 0 to 32767"},
      {{"DAYS = 65536"},
       Is::kError,
       "65536 is not a number of days from 0 to 32767"},
      {{"DAYS = 2, -7"},
       Is::kError,
       "2, -7 is not a list of numbers of days from 0 to 32767"},
      {{"DYAS = 2"},
       Is::kWarning,
       "\"DYAS = 2\" names no known setting (\"DYAS\"; the names are DAYS, "
       "ADDRESS FROM and EVENTS), so it is not read; with no DAYS line, "
       "suspensions stay off"},
      {{"LIMIT DAYS = 2"}, Is::kWarning, "suspensions stay off"},
      {{"DAYS 2"},
       Is::kWarning,
       "\"DAYS 2\" is not a setting of the form NAME = VALUE, so it is not "
       "read; with no DAYS line, suspensions stay off"},
      {{"DAYS=2 junk"},
       Is::kWarning,
       "\"DAYS=2 junk\" holds \"junk\" after the number 2, which is not "
       "read: the days are 2"},
      {{"DAYS =", "EVENTS = C:\\BBS\\EVENTS.LOG"},
       Is::kWarning,
       "holds no number after its first \"=\", so the days are 0"},
      {{"DAYS = 2", "Days = 3"},
       Is::kWarning,
       "line 17: \"Days = 3\" gives DAYS again, which line 16 gave first"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.settings[0]);
    Tree tree;
    std::vector<std::string> lines = DemoLines();
    lines.insert(lines.end(), c.settings.begin(), c.settings.end());
    WriteConfig(tree, "BBS/TOLVANE.CFG", lines);
    const Tree::Result check =
        tree.Run(KESTRUM_BINARY, {"--check", "C:\\BBS\\TOLVANE.CFG"});
    // The preview goes through Run as well, so it too must leave the tree unchanged, and it works
    // on the same file as the check before it.
    const Tree::Result sweep =
        tree.Run(KESTRUM_BINARY, {"C:\\BBS\\TOLVANE.CFG", "/PREVIEW"});
    const std::vector<std::string> errors = LinesOf(check.lines, "error");
    const std::vector<std::string> warnings = LinesOf(check.lines, "warning");
    const std::string sweep_out = Joined(sweep.lines);
    // The refusal is looked for on standard output, whereas the reason for it is looked for on
    // standard error below.
    const bool refused =
        sweep_out.find("Error in Configuration File!") != std::string::npos;
    // Tested both ways: a refusal when an error is expected, and none when the line is ok or
    // merely a warning.
    EXPECT_EQ(refused, c.is == Is::kError) << sweep_out;
    EXPECT_EQ(errors.size(), c.is == Is::kError ? 1u : 0u)
        << Joined(check.lines);
    EXPECT_EQ(warnings.size(), c.is == Is::kWarning ? 1u : 0u)
        << Joined(check.lines);
    EXPECT_EQ(check.exit_code, c.is == Is::kError ? 1 : 0);
    const std::string warning_start = "kestrum: warning: ";
    EXPECT_EQ(sweep.err.find(warning_start) != std::string::npos,
              c.is == Is::kWarning)
        << sweep.err;
    switch (c.is) {
      case Is::kOk: {
        // An ok DAYS line is reported on the lockout journal's line, together with what the days
        // mean. The text ends at the colon, and the meaning follows it.
        const std::string journal =
            "ok      lockout journal, line 16: C:\\BBS\\LOCKOUTS.JNL (" +
            tree.root() + "/BBS/LOCKOUTS.JNL): \"" + c.settings[0] + "\": ";
        // Needed because the expectations inside the loop are not reached when no line matches;
        // without it a missing line would pass unnoticed.
        bool found = false;
        for (const std::string& line : check.lines) {
          if (line.rfind(journal, 0) == 0) {
            found = true;
            EXPECT_NE(line.find(c.words), std::string::npos) << line;
            // The demo tree has no LOCKOUTS.JNL, and a missing journal is no fault.
            EXPECT_NE(line.find("not there yet"), std::string::npos) << line;
          }
        }
        EXPECT_TRUE(found) << Joined(check.lines);
        EXPECT_EQ(sweep.err, "");
        break;
      }
      case Is::kError:
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("setting DAYS, line 16: \"" + c.settings[0] +
                                 "\": " + c.words),
                  std::string::npos)
            << errors[0];
        EXPECT_NE(sweep.err.find(
                      " line 16: " + c.words.substr(0, c.words.find(" is ")) +
                      ": is not"),
                  std::string::npos)
            << sweep.err;
        break;
      case Is::kWarning:
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_NE(warnings[0].find(c.words), std::string::npos) << warnings[0];
        EXPECT_NE(sweep.err.find(c.words), std::string::npos) << sweep.err;
        // One line a run, in the check's words.
        EXPECT_EQ(sweep.err.find(warning_start), sweep.err.rfind(warning_start))
            << sweep.err;
        break;
    }
  }
}

// The journal of a DAYS line that the sweep can read and append to is ok
// with its events; one that it cannot is an error, since the sweep then
// journals nothing.
TEST(SetupCheck, TellsWhetherTheSweepCanKeepItsJournal) {
  // `make` puts something at the journal's place; `word` is the padded first word of the line,
  // "ok" or "error" filled to eight columns.
  struct Case {
    std::string what;
    std::function<void(Tree& tree)> make;
    std::string word;
    std::string reason;  // in the journal's line
  };
  // The cases' functions capture this by reference, so it must be declared before them and live as
  // long.
  const std::string kJournal = "C/BBS/LOCKOUTS.JNL";
  const Case kCases[] = {
      {"two events",
       [&](Tree& tree) {
         // Two events of tab-separated fields, one to a line: 85 bytes and 51 bytes with their
         // line ends, 136 together. In the first, the lockout of 15 March 13:05 ends on 17 March
         // 13:05, as DAYS = 2 gives.
         tree.dir().WriteFile(kJournal,
                              "2026-03-15 13:05:00\tsweep\t20260315-130500-1\t"
                              "2\tRex Ruffin\t3\t3\t0\t1\t2026-03-17 "
                              "13:05:00\n2026-03-16 10:00:00\tkey-A\t-\t2\tRex "
                              "Ruffin\t3\t-\t1\t0\t-\n");
       },
       "ok      ", "found, 136 bytes, 2 events"},
      {"a FIFO",
       [&](Tree& tree) {
         ASSERT_EQ(mkfifo(tree.dir().Path(kJournal).c_str(), 0666), 0);
       },
       "error   ", "a FIFO where a file belongs: the sweep cannot journal"},
      {"a folder", [&](Tree& tree) { tree.dir().MakeDir(kJournal); },
       "error   ", "a folder where a file belongs"},
      {"a link to a device",
       [&](Tree& tree) {
         // The device exists and can be written, so the error must come from the kind of the
         // target and not from a failed open. Run skips links when it changes modes, which keeps
         // it off /dev/null.
         fs::create_symlink("/dev/null", tree.dir().Path(kJournal));
       },
       "error   ", "a device where a file belongs"},
      {"not writable",
       [&](Tree& tree) {
         tree.dir().WriteFile(kJournal, "");
         // The mode is set just before the run, after Run has widened the others, so the file is
         // still read-only when the check sees it.
         tree.SetMode(kJournal, fs::perms::owner_read | fs::perms::group_read |
                                    fs::perms::others_read);
       },
       "error   ", "not writable: Permission denied"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    std::vector<std::string> lines = DemoLines();
    lines.push_back("DAYS = 2");
    WriteConfig(tree, "BBS/TOLVANE.CFG", lines);
    c.make(tree);
    if (c.what == "not writable" && geteuid() == 0 &&
        access(kSetpriv, X_OK) != 0) {
      continue;  // root may write anything
    }
    const Tree::Result check =
        tree.Run(KESTRUM_BINARY, {"--check", "C:\\BBS\\TOLVANE.CFG"});
    // The reason is expected on the same line, after the meaning of the days, so the line tells
    // both what was set and whether it can be journalled.
    const std::string start = c.word +
                              "lockout journal, line 16: "
                              "C:\\BBS\\LOCKOUTS.JNL (" +
                              tree.root() +
                              "/BBS/LOCKOUTS.JNL): \"DAYS = 2\": "
                              "lockouts last 2 days; ";
    bool found = false;
    for (const std::string& line : check.lines) {
      if (line.rfind(start, 0) != 0) continue;
      found = true;
      EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
    EXPECT_TRUE(found) << start << "\n" << Joined(check.lines);
    // `word` decides the exit status too: an error on the journal alone is enough for 1.
    EXPECT_EQ(check.exit_code, c.word == "ok      " ? 0 : 1);
  }
}

// tolvane --check reads the settings lines the same way: each line not read
// as written is a warning, and a DAYS value that kestrum refuses is one too,
// since tolvane does not read it.
TEST(SetupCheck, TolvaneReadsTheSettingsLinesTheSameWay) {
  Tree tree;
  std::vector<std::string> lines = DemoLines();
  lines[14] = "";  // a file for tolvane only may leave line 15 empty
  lines.insert(lines.end(),
               {"EVENTS = C:\\BBS\\EVENTS.LOG", "DYAS = 2", "DAYS = -1"});
  WriteConfig(tree, "BBS/TOLVANE.CFG", lines);
  const Tree::Result check =
      tree.Run(TOLVANE_BINARY, {"--check", "C:\\BBS\\TOLVANE.CFG"});
  EXPECT_EQ(check.exit_code, 0) << Joined(check.lines);
  const std::vector<std::string> warnings = LinesOf(check.lines, "warning");
  ASSERT_EQ(warnings.size(), 2u) << Joined(check.lines);
  EXPECT_EQ(warnings[0],
            "warning settings line, line 17: \"DYAS = 2\" names no known "
            "setting (\"DYAS\"; the names are DAYS, ADDRESS FROM and EVENTS), "
            "so it is not read");
  // The value that is an error for kestrum is a warning here, so the exit status stays 0. The text
  // still tells that kestrum will refuse the file, since both programs may be given the same one.
  EXPECT_EQ(warnings[1],
            "warning setting DAYS, line 18: \"DAYS = -1\": -1 is not a number "
            "of days from 0 to 32767: tolvane does not read DAYS, but kestrum "
            "ends with \"Error in Configuration File!\" on this file");
  // EVENTS is judged as a run would append to its file.
  EXPECT_NE(std::find(check.lines.begin(), check.lines.end(),
                      "ok      setting EVENTS, line 16: C:\\BBS\\EVENTS.LOG (" +
                          tree.dir().Path("C/BBS/EVENTS.LOG") +
                          "): not there yet: the first drop creates it"),
            check.lines.end())
      << Joined(check.lines);
}

// The guide's two nodes: each a folder of its own with its callers log and
// TRIBBS.SYS, and a DISPLAY that is a link to the BBS's display folder.
class TwoNodeTree : public Tree {
 public:
  // The base class has built the demo tree by now, with node 2's TRIBBS.SYS in place. Node 2's
  // configuration from there is overwritten below, and C:\BBS\TOLVANE.CFG stays but is not given
  // to the check.
  TwoNodeTree() {
    for (const std::string node : {"NODE1", "NODE2"}) {
      const std::string folder = "C/BBS/" + node;
      dir().MakeDir(folder + "/MWORK");
      fs::copy_file(dir().Path("C/BBS/MWORK/CALLERS.LOG"),
                    dir().Path(folder + "/MWORK/CALLERS.LOG"),
                    fs::copy_options::overwrite_existing);
      // A relative link is resolved from the folder that holds it, so NODE1/DISPLAY leads to
      // BBS/DISPLAY wherever the temporary folder is.
      fs::create_directory_symlink("../DISPLAY",
                                   dir().Path(folder + "/DISPLAY"));
      std::vector<std::string> lines = DemoLines();
      lines[0] = lines[1] = "C:\\BBS\\" + node;
      WriteConfig(*this, "BBS/" + node + "/TOLVANE.CFG", lines);
    }
  }

  // Both configurations go into one run, because what the nodes share can be judged only with both
  // at hand.
  Result Check() {
    return Run(TOLVANE_BINARY, {"--check", "C:\\BBS\\NODE1\\TOLVANE.CFG",
                                "C:\\BBS\\NODE2\\TOLVANE.CFG"});
  }
};

TEST(SetupCheck, TheGuidesTwoNodeTreeGivesNoWarning) {
  TwoNodeTree tree;
  const Tree::Result result = tree.Check();
  EXPECT_EQ(result.exit_code, 0) << Joined(result.lines);
  EXPECT_EQ(result.lines.back(), "summary: 0 errors, 0 warnings")
      << Joined(result.lines);
  // The link is shown with its target as stored, "../DISPLAY", not with the folder it leads to.
  EXPECT_NE(
      std::find(result.lines.begin(), result.lines.end(),
                "ok      display folder, line 1: C:\\BBS\\NODE2\\DISPLAY (" +
                    tree.root() +
                    "/BBS/NODE2/DISPLAY): found (a link to ../DISPLAY)"),
      result.lines.end())
      << Joined(result.lines);
}

// A node's DISPLAY that is a folder of its own gets the drop screens that
// the BBS never shows: a warning naming both folders and the link. A
// missing one is an error that names the same link.
TEST(SetupCheck, TellsANodesDisplayFolderThatIsNotTheBbss) {
  {
    TwoNodeTree tree;
    // On a link fs::remove takes away the link and leaves the BBS's display folder and its files
    // alone, which the expected message still has to name.
    fs::remove(tree.dir().Path("C/BBS/NODE2/DISPLAY"));
    tree.dir().MakeDir("C/BBS/NODE2/DISPLAY");
    const Tree::Result result = tree.Check();
    EXPECT_EQ(result.exit_code, 0);
    const std::vector<std::string> warnings = LinesOf(result.lines, "warning");
    ASSERT_EQ(warnings.size(), 1u) << Joined(result.lines);
    EXPECT_EQ(warnings[0],
              "warning node's own display folder, line 1: "
              "C:\\BBS\\NODE2\\DISPLAY (" +
                  tree.root() +
                  "/BBS/NODE2/DISPLAY): a folder of its own, not the BBS's "
                  "display folder C:\\BBS\\DISPLAY (" +
                  tree.root() +
                  "/BBS/DISPLAY): the drop screens and notices land where "
                  "the BBS does not show them; make it a link to the BBS's "
                  "(cd " +
                  tree.root() +
                  "/BBS && ln -s ../DISPLAY NODE2/DISPLAY, once its files "
                  "are moved)");
  }
  {
    // A new tree, since the one above has a folder at NODE2/DISPLAY. With the link gone and
    // nothing in its place, node 1 is still sound, so exactly one error is expected.
    TwoNodeTree tree;
    fs::remove(tree.dir().Path("C/BBS/NODE2/DISPLAY"));
    const Tree::Result result = tree.Check();
    EXPECT_EQ(result.exit_code, 1);
    const std::vector<std::string> errors = LinesOf(result.lines, "error");
    ASSERT_EQ(errors.size(), 1u) << Joined(result.lines);
    EXPECT_EQ(errors[0],
              "error   display folder, line 1: C:\\BBS\\NODE2\\DISPLAY (" +
                  tree.root() +
                  "/BBS/NODE2/DISPLAY): missing folder: make it a link to the "
                  "BBS's display folder C:\\BBS\\DISPLAY (cd " +
                  tree.root() + "/BBS && ln -s ../DISPLAY NODE2/DISPLAY)");
  }
}

// On an 80-column terminal each item's reason goes below it, broken between
// words, and no row is wider than the terminal (through a pipe, as every
// other test runs it, each item keeps one line).
TEST(SetupCheck, KeepsItsLinesWithinAnEightyColumnTerminal) {
  if (!testing_support::HaveTmux()) GTEST_SKIP() << "tmux is not installed";
  Tree tree;
  // No Run here: it gives the program no terminal, and the wrapping under test happens only on
  // one. Both nodes are named to bring out the shared-log warning, the longest line the demo
  // gives.
  const std::string command = "'" + std::string(TOLVANE_BINARY) +
                              "' --check 'C:\\BBS\\TOLVANE.CFG' "
                              "'C:\\BBS\\NODE2\\TOLVANE.CFG'";
  testing_support::Rows rows;
  testing_support::Tmux terminal;
  // 80 columns are the width under test. The 200 rows are there so that the wrapped output fits on
  // one screen and its first lines do not scroll away.
  ASSERT_TRUE(terminal.Start("cd '" + tree.dir().path() + "' && " + command +
                                 "; echo '[done]'; exec sleep 600",
                             {{"DOS_DRIVE_C", tree.root()}}, 80, 200));
  ASSERT_TRUE(terminal.WaitFor(
      [](const testing_support::Rows& screen) {
        return testing_support::Contains(screen, "[done]");
      },
      &rows))
      << Joined(rows);
  rows = terminal.Screen();
  bool shared = false;
  for (size_t row = 0; row < rows.size(); ++row) {
    EXPECT_LE(rows[row].size(), 80u) << rows[row];
    // The item's own row ends after its DOS path; the path on this machine and the reason follow
    // on rows of their own, indented by eight spaces, the width of the column of the first word.
    if (rows[row].rfind("warning shared callers log, line 1: ", 0) == 0) {
      shared = true;
      // Keeps the two look-aheads below within the screen.
      ASSERT_LT(row + 2, rows.size());
      // The row has 33 characters besides root(), so the temporary folder's path with its C may be
      // at most 47 long to stay within 80 columns.
      EXPECT_EQ(rows[row + 1],
                "        (" + tree.root() + "/BBS/MWORK/CALLERS.LOG):")
          << Joined(rows);
      EXPECT_EQ(rows[row + 2].rfind("        C:\\BBS\\TOLVANE.CFG and ", 0), 0u)
          << Joined(rows);
    }
  }
  // Without this the row tests above could be skipped altogether if the warning were missing or
  // began differently.
  EXPECT_TRUE(shared) << Joined(rows);
}

}  // namespace
