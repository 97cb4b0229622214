// What one look at a node's callers log means, decided from what the watcher
// kept of the log (its state) and what it sees now. Pure: the watcher's loop
// (notifier/call_watch.cc) opens the file and acts on the answer.
#ifndef NOTIFIER_LOG_LOOK_H_
#define NOTIFIER_LOG_LOOK_H_

#include <cstdint>
#include <optional>
#include <string>

#include "notifier/watch_state.h"

namespace tolvane {

// What the last look found of the log.
enum class LogPresence {
  kThere,          // it opened, or failed for another cause than its absence
  kFolderMissing,  // neither the log nor its folder was there
  kLogMissing,     // its folder was there, the log not: deleted, renamed
                   // away or not made yet; a log found there later is new,
                   // even with the old one's inode
};

// The log as the look sees it.
struct LogSight {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  std::string head = {};  // its first bytes, up to kMarkBytes
  std::string at_offset =
      {};                   // the bytes before the state's offset, as many as
                            // its tail mark holds, when the log reaches it
  std::string at_end = {};  // the up to kMarkBytes bytes before its end
};

enum class LogLook {
  kFirstSight,  // nothing kept of it: start at its end, quietly
  kUnchanged,   // nothing new since the offset
  kGrown,       // bytes past the offset: calls may have ended
  kReplaced,    // another file, or the same cut shorter with its start
                // kept: start over at its end, and say so
  kRewritten,   // the same file, cut and written again in place
                // (copytruncate): its bytes before the offset are not those
                // handled; read it from its start, and say so
  kBackAgain,   // made since the last look found it missing: read it from
                // its start, and say so
};

LogLook LookAtLog(const std::optional<WatchState>& state, LogPresence before,
                  const LogSight& now);

// The state of the log seen in `sight` when its calls up to `offset` (0 or
// its size) have been handled.
WatchState StateOf(const LogSight& sight, int64_t offset);

}  // namespace tolvane

#endif  // NOTIFIER_LOG_LOOK_H_
