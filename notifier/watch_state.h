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
// The file is replaced whole after each handled call (dos::ReplaceFile).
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

struct WatchState {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t offset = 0;
  std::optional<LogMarks> marks = std::nullopt;  // unknown in version 1
  bool operator==(const WatchState&) const = default;
};

// The file's text for `state`: version 2, or 1 when its marks are unknown.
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
