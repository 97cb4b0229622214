/*
 * Sorts one look at the log into a single answer, the first matching test winning: absence, then
 * no state, then identity, then size and marks. StateOf makes the state that a later LookAtLog
 * compares against.
 */
#include "notifier/log_look.h"

#include <algorithm>

namespace tolvane {

LogLook LookAtLog(const std::optional<WatchState>& state, LogPresence before,
                  const LogSight& now) {
  const bool same_file =
      state && state->device == now.device && state->inode == now.inode;
  // Tested before the missing state, so a log that appears after a first start without one is read
  // from its start.
  if (before == LogPresence::kLogMissing ||
      (before == LogPresence::kFolderMissing && !same_file)) {
    return LogLook::kBackAgain;
  }
  if (!state) return LogLook::kFirstSight;
  if (!same_file) return LogLook::kReplaced;
  const std::optional<LogMarks>& marks = state->marks;
  if (now.size < state->offset) {
    // Cut shorter: written again when what is left of its start differs.
    const size_t kept =
        std::min(now.head.size(), marks ? marks->head.size() : 0);
    // Only the bytes both heads have are compared; a log cut to nothing has none, so it counts as
    // replaced.
    return marks && now.head.compare(0, kept, marks->head, 0, kept) != 0
               ? LogLook::kRewritten
               : LogLook::kReplaced;
  }
  // Checked before the size, since a rewritten log may have reached or passed the old offset.
  if (marks && (now.head.compare(0, marks->head.size(), marks->head) != 0 ||
                now.at_offset != marks->tail)) {
    return LogLook::kRewritten;
  }
  return now.size > state->offset ? LogLook::kGrown : LogLook::kUnchanged;
}

WatchState StateOf(const LogSight& sight, int64_t offset) {
  WatchState state{sight.device, sight.inode, offset, LogMarks{}};
  // At offset 0 nothing was handled, so both marks stay empty and match any log.
  if (offset > 0) {
    state.marks->head = sight.head.substr(0, static_cast<size_t>(offset));
    state.marks->tail = sight.at_end;
  }
  return state;
}

}  // namespace tolvane
