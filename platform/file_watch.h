// Waiting for changes in directories and for the signals that stop a
// long-running program, in one wait.
//
// The changes come from the kernel's inotify: a directory's watch reports
// writes to the files in it, their closing after a write, names that appear
// or go, and the end of the directory itself. SIGTERM, SIGINT and SIGHUP are
// blocked while a FileWatch lives and arrive through a signalfd, so a stop
// signal never interrupts the work between two waits: it is seen at the next
// wait, or asked for with StopRequested.
#ifndef PLATFORM_FILE_WATCH_H_
#define PLATFORM_FILE_WATCH_H_

#include <signal.h>

#include <chrono>
#include <span>
#include <string>
#include <vector>

namespace dos {

enum class DirectoryChange {
  kWritten,        // a file in it was written to
  kClosed,         // a file in it that was open for writing was closed
  kNamed,          // a name in it appeared or went (created, deleted, moved)
  kDirectoryGone,  // the directory was deleted or moved; its watch has ended
  kOverflow,       // changes were lost (the kernel's queue was full)
};

struct DirectoryEvent {
  int watch = -1;  // WatchDirectory's number; -1 for kOverflow
  DirectoryChange change = DirectoryChange::kWritten;
  std::string name;  // the file's name in the directory; empty if none
};

class FileWatch {
 public:
  // Blocks the stop signals and opens the kernel's watch. Fails
  // (dos::Failure) when either cannot be had.
  FileWatch();
  ~FileWatch();  // closes both and unblocks the signals
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Watches the directory `host_dir` and gives its watch's number: the same
  // number for a directory watched already. Fails (dos::Failure) when it
  // cannot be watched (it does not exist, it is no directory).
  int WatchDirectory(const std::string& host_dir);

  // Ends the watch `watch` (one that the kernel has not ended already).
  void Forget(int watch);

  // Waits until changes or a stop signal arrive, one of the descriptors
  // `readable` can be read, or `timeout` has passed (a negative timeout
  // waits as long as it takes), and gives the changes.
  std::vector<DirectoryEvent> Wait(std::chrono::milliseconds timeout,
                                   std::span<const int> readable = {});

  // Whether a stop signal has arrived, by now or in an earlier wait.
  bool StopRequested();
  // The first stop signal that arrived; 0 before one has.
  int StopSignal() const { return stop_signal_; }

 private:
  void TakeSignals();

  int inotify_fd_ = -1;
  int signal_fd_ = -1;
  sigset_t old_mask_;
  bool stop_ = false;
  int stop_signal_ = 0;
};

}  // namespace dos

#endif  // PLATFORM_FILE_WATCH_H_
