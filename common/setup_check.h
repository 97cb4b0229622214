// The set-up check (tolvane --check, kestrum --check): what a run would
// find, told before the first call, and nothing written.
//
// A check reads what the programs read, through their own readers, and never
// writes, creates or locks a file: a missing file is only told as one a run
// would create, and a lock is only asked about (dos::SharedFile::HeldLockOn).
// Its report is one line for each thing checked,
//
//   WORD    WHAT, line N: DOS (HOST): REASON
//
// WORD is "ok", "warning" (a run goes on, but likely not as meant) or "error"
// (a run would fail or do nothing), padded to eight columns and coloured on a
// terminal (green, yellow, red); ", line N" stands where a configuration line
// applies and "DOS (HOST)" where a file does. The last line is the summary,
// "summary: N errors, M warnings".
//
// On a terminal the reason goes below its item instead, on lines indented
// under WHAT and broken between words to the terminal's width (80 columns
// when it tells none), so that a line stays readable on an 80-column
// console; a pipe or a file keeps one line per item, for grep.
#ifndef COMMON_SETUP_CHECK_H_
#define COMMON_SETUP_CHECK_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/config.h"
#include "common/settings.h"
#include "platform/console.h"

namespace bbs {

enum class Verdict { kOk, kWarning, kError };

struct CheckItem {
  Verdict verdict = Verdict::kOk;
  std::string what;         // "drop data file"
  int line = 0;             // the configuration line; 0 where none applies
  std::string dos_path{};   // the file as the configuration names it
  std::string host_path{};  // where it resolves to
  std::string reason{};
};

// The line of `item` after its word: "WHAT, line N: DOS (HOST): REASON".
std::string CheckItemText(const CheckItem& item);

// How the report lays out an item: on one line, or with its reason below,
// broken to `width` columns.
struct CheckLayout {
  bool reason_below = false;
  int width = 80;
};

// The layout for output on the file descriptor `fd`: the reason below on a
// terminal, broken to its width; one line per item elsewhere.
CheckLayout CheckLayoutFor(int fd);

class CheckReport {
 public:
  explicit CheckReport(dos::Console& console, CheckLayout layout = {})
      : console_(console), layout_(layout) {}
  CheckReport(const CheckReport&) = delete;
  CheckReport& operator=(const CheckReport&) = delete;

  // Prints `item` as its line and counts its verdict.
  void Add(const CheckItem& item);

  int errors() const { return errors_; }
  int warnings() const { return warnings_; }

  // Prints the summary line.
  void PrintSummary();

  // 0 without errors, 1 with.
  int ExitStatus() const { return errors_ > 0 ? 1 : 0; }

 private:
  dos::Console& console_;
  CheckLayout layout_;
  int errors_ = 0;
  int warnings_ = 0;
};

// How a run uses a path.
enum class PathUse {
  kRead,       // a file read; it must be there
  kReadWrite,  // a file of records read and written in place; a missing
               // one is created empty
  kAppend,     // a text file appended to; a missing one is created
  kFolder,     // a folder in which the run creates or appends to files
};

struct PathQuestion {
  std::string what;
  int line = 0;
  std::string dos_path;
  PathUse use = PathUse::kRead;
  // A file that is not there, in a folder that is: its verdict and what it
  // means ("the BBS writes it at the first call", "created by the first
  // run"). A missing folder on the way is always an error.
  Verdict when_absent = Verdict::kError;
  std::string absent_reason = "not there";
};

// What a run would find at a path, and the item that tells it.
struct PathFinding {
  CheckItem item;
  std::string host_path;
  bool present = false;  // the file or folder is there, of the right kind
  bool usable = false;   // and the run can use it as it would
  int64_t size = 0;      // a file's length
};

// Resolves the question's DOS path and looks at what is there, as the run's
// open would find it, without opening anything for writing: the drive
// variable it uses unset (the drive then stands for "/"), a missing folder on
// the way (named), a dangling link (with its target), a folder or other thing
// where a file belongs (or a file where a folder does), a file that is not
// readable or not writable where the run writes, a missing file that the run
// would create in a folder where it may not.
PathFinding CheckPath(const PathQuestion& question);

// The configuration file `dos_path` checked as `line_count` lines are read
// from it: its item (found, size, line ends with the fix for LF-only
// ends, the lines it holds against `line_count`, a last line without a line
// end) goes to `report`. The configuration when it holds enough lines, with
// its settings lines (SettingsOf).
std::optional<Config> CheckConfigFile(CheckReport& report,
                                      std::string_view dos_path,
                                      int line_count);

// A switch line (9 to 12): on or off as the programs read it, and a warning
// for a line that was likely meant to turn it on. `on` and `off` say what
// the switch does either way.
void CheckSwitch(CheckReport& report, const Config& config, int line,
                 std::string_view literal, std::string_view on,
                 std::string_view off);

// One item for each drive that the path lines `lines` of `config` use and
// whose variable is set: "drive C:: DOS_DRIVE_C=/srv/bbs (lines 1, 2, 13)".
// A drive whose variable is unset is an error on each path that uses it
// (CheckPath).
void CheckDrives(CheckReport& report, const Config& config,
                 std::span<const int> lines);

// The lock held now on a file that is there, asked without taking one: a
// note for the file's reason (", no lock held now"), and for a lock held, a
// warning "lock on WHAT" that names the lock and its holder (a run waits for
// it), to be added after the file's own item.
struct LockFinding {
  std::string note;
  std::optional<CheckItem> item;
};
LockFinding CheckLock(const PathFinding& file);

// The most drop records kestrum works with: the count + 1 fits 16 bits.
inline constexpr int64_t kDropRecordLimit = 32766;

// What the drop data file holds, for the program's own further checks.
struct DropDataFinding {
  PathFinding path;
  int64_t record_count = 0;  // when path.usable
};

// The drop data file (line 13, trimmed) as a run opens it for reading and
// writing: a missing one is a warning (the run would create it empty, so a
// typo in the path starts a new file); found, its record count against
// kDropRecordLimit (past it, `over_limit`), a length that is not a multiple
// of 60, and the lock held on it now. `more` is added to the item's reason
// before it goes out.
DropDataFinding CheckDropData(
    CheckReport& report, const Config& config, std::string_view absent_reason,
    Verdict over_limit,
    const std::function<std::string(const DropDataFinding&)>& more = nullptr);

// The item of a settings line that is not read as written: "setting NAME"
// (or "settings line" for a line that names no known setting) and its line;
// a warning, or an error for a value the settings reader refuses; its
// reason the line quoted (and the value refused), then `reason`.
CheckItem SettingsLineItem(const SettingsDiagnostic& diagnostic,
                           std::string_view reason);

// The line as read, in double quotes, for a reason; a line of more than 60
// characters is cut there, and its length told.
std::string Quoted(std::string_view line);

}  // namespace bbs

#endif  // COMMON_SETUP_CHECK_H_
