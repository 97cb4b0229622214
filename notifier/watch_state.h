// What the call watcher (tolvane --watch) keeps about one configuration's
// callers log between its runs: which file the log is and how far its calls
// have been handled.
//
// One small text file per configuration, in the state directory, named after
// the configuration file's absolute host path as systemd-escape --path names
// it ("/srv/bbs/BBS/NODE1/TOLVANE.CFG" becomes
// "srv-bbs-BBS-NODE1-TOLVANE.CFG.state"). Six lines, each ended by LF:
//
//   tolvane-watch 2          the format and its version
//   device 2049              st_dev of the callers log, in decimal
//   inode 1835011            st_ino of the callers log, in decimal
//   offset 4096              the byte just past the last call handled
//   head 2a2a2a2a...         the log's first bytes, up to kMarkBytes of them
//                            and none past the offset, in hexadecimal
//   tail 0d0a...             the up to kMarkBytes bytes just before the
//                            offset, in hexadecimal (both empty at offset 0)
//
// The head and the tail tell a log that has grown since from one that was
// cut and written again in place (copytruncate). Version 1, written by
// earlier watchers, has the first four lines only (and "tolvane-watch 1");
// it is still read, with the marks unknown.
//
// While a call is in hand (its run started and not yet recorded as ended)
// the file is version 3 ("tolvane-watch 3"): the six lines, then
//
//   call 4321                the offset once the call in hand is handled
//   call-head 2a2a...        the head and tail marks at that offset
//   call-tail 0d0a...
//
// and, once the run is about to write its first file (the drop record, or a
// drop screen when no drop data file is in use), four more:
//
//   write-file 2f7372...     the drop data file's host path, in hexadecimal;
//                            empty when none is in use
//   write-record 7           the record the run counts the drop in
//   write-count 2            that record's DropCount before, as an unsigned
//                            16-bit number
//   write-name 4a414e45...   the caller's name the record is found by
//
// A restart that finds a call in hand finishes it by what the files show:
// with no write line the run wrote nothing and the call is run again; with
// them, the drop record tells whether the drop was counted (the call is then
// taken as handled) or not (run again).
//
// The file is replaced whole (dos::ReplaceFile): by the watcher before and
// after each call's run, and by the run itself before its first write and
// after its last.
#ifndef NOTIFIER_WATCH_STATE_H_
#define NOTIFIER_WATCH_STATE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

inline constexpr size_t kMarkBytes = 256;

// The bytes that mark what the log held before the offset.
struct LogMarks {
  std::string head;
  std::string tail;
  bool operator==(const LogMarks&) const = default;
};

// What a call's run was about to write first.
struct CallWrite {
  std::string drop_file;  // the drop data file's host path; empty: none
  int64_t record = 0;
  int16_t count_before = 0;
  std::string name;
  bool operator==(const CallWrite&) const = default;
};

// A call whose run has started and has not been recorded as ended.
struct CallInHand {
  int64_t offset = 0;  // the offset once it is handled
  LogMarks marks;      // the log's marks at that offset
  std::optional<CallWrite> writing = std::nullopt;
  bool operator==(const CallInHand&) const = default;
};

struct WatchState {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t offset = 0;
  std::optional<LogMarks> marks = std::nullopt;      // unknown in version 1
  std::optional<CallInHand> in_hand = std::nullopt;  // version 3 only
  bool operator==(const WatchState&) const = default;

  // The state once the call in hand is handled: its offset and marks, with
  // no call in hand.
  WatchState Handled() const;
};

// The file's text for `state`: version 3 with a call in hand (its marks then
// known, or taken as empty), else version 2, or 1 when its marks are
// unknown.
std::string WatchStateText(const WatchState& state);

// The state in `text` (either version); nothing when the text is not such a
// file.
std::optional<WatchState> ParseWatchState(std::string_view text);

// The state file's name for the configuration file at `absolute_host_path`.
std::string WatchStateFileName(std::string_view absolute_host_path);

// The state directory: $STATE_DIRECTORY (systemd's StateDirectory=, the
// first when it names several), else $XDG_STATE_HOME/dropsuite, else
// $HOME/.local/state/dropsuite. Each argument is the variable's value or
// null when it is unset; an empty value counts as unset. Empty when none
// gives an absolute directory.
std::string WatchStateDirectory(const char* state_directory,
                                const char* xdg_state_home, const char* home);

}  // namespace tolvane

#endif  // NOTIFIER_WATCH_STATE_H_
