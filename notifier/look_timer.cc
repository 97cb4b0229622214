/*
 * Turns news into the next look's time, the latest news winning: closed at 0 ms, written at 150
 * ms, due at 1150 ms.
 */
#include "notifier/look_timer.h"

namespace tolvane {

void LookTimer::Tell(LogNews news, WatchTime now) {
  switch (news) {
    case LogNews::kWritten:
      next_ = now + kQuietWhileOpen;
      break;
    case LogNews::kClosed:
    case LogNews::kNamed:
    case LogNews::kLostTrack:
      next_ = now + kSettle;
      break;
    case LogNews::kFolderGone:
      next_ = now;
      break;
  }
}

}  // namespace tolvane
