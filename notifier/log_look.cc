#include "notifier/log_look.h"

namespace tolvane {

LogLook LookAtLog(const std::optional<WatchState>& state, LogPresence before,
                  const LogSight& now) {
  const bool same_file =
      state && state->device == now.device && state->inode == now.inode;
  if (before == LogPresence::kLogMissing ||
      (before == LogPresence::kFolderMissing && !same_file)) {
    return LogLook::kBackAgain;
  }
  if (!state) return LogLook::kFirstSight;
  if (!same_file || now.size < state->offset) return LogLook::kReplaced;
  return now.size > state->offset ? LogLook::kGrown : LogLook::kUnchanged;
}

}  // namespace tolvane
