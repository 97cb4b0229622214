// When the watcher looks at a node's callers log, from what the log's folder
// tells: a call has ended when the writer has closed the log (or has written
// nothing for kQuietWhileOpen, for a writer that keeps it open) and no write
// has followed for kSettle. A DOS program that appends an entry line by line
// with ECHO >> closes the file after each line. A node whose set-up failed
// is tried again every kRetry. Pure: the time comes from the caller.
#ifndef NOTIFIER_LOOK_TIMER_H_
#define NOTIFIER_LOOK_TIMER_H_

#include <chrono>
#include <optional>

namespace tolvane {

using WatchClock = std::chrono::steady_clock;
using WatchTime = WatchClock::time_point;

inline constexpr std::chrono::milliseconds kSettle{200};
inline constexpr std::chrono::milliseconds kQuietWhileOpen{1000};
inline constexpr std::chrono::milliseconds kRetry{2000};

// What the folder told of the log, or of itself.
enum class LogNews {
  kWritten,     // the log was written to
  kClosed,      // the log was closed after a write
  kNamed,       // the log's name appeared or went
  kLostTrack,   // the kernel lost changes
  kFolderGone,  // the folder went (deleted, moved): its watch has ended
};

class LookTimer {
 public:
  // The first look is due at once.
  explicit LookTimer(WatchTime now) : next_(now) {}

  // The folder told `news` at `now`: the look is due after its delay, in
  // place of any look due before.
  void Tell(LogNews news, WatchTime now);
  // The look failed for want of a set-up (the configuration, the folder):
  // the next is due after kRetry, unless the folder tells of the log first.
  void Failed(WatchTime now) { next_ = now + kRetry; }

  // A look is due at once.
  void LookNow(WatchTime now) { next_ = now; }

  // Whether a look is due at `now`.
  bool Due(WatchTime now) const { return next_ && *next_ <= now; }
  // The due look is being taken: none is due until news or a failure.
  void Looked() { next_.reset(); }
  // When the next look is due; nothing while none is.
  std::optional<WatchTime> Next() const { return next_; }

 private:
  std::optional<WatchTime> next_;
};

}  // namespace tolvane

#endif  // NOTIFIER_LOOK_TIMER_H_
