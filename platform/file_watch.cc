/*
 * Puts directory changes and stop signals behind one poll. The constructor blocks the signals and
 * opens a signalfd and an inotify descriptor, WatchDirectory adds directories to the latter, and
 * Wait sleeps on both together with the caller's descriptors. After waking it drains the signals
 * into stop_ and stop_signal_, then turns the inotify records into DirectoryEvents. Both
 * descriptors are non-blocking, so each drain ends once nothing is left.
 */
#include "platform/file_watch.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/failure.h"
#include "platform/retry.h"

namespace dos {
namespace {

// IN_ONLYDIR makes adding a watch fail on anything but a directory. The kernel sends IN_IGNORED
// and IN_Q_OVERFLOW unasked, so they are not listed.
constexpr uint32_t kDirectoryMask = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE |
                                    IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

sigset_t StopSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

FileWatch::FileWatch() {
  sigset_t stop = StopSignals();
  if (sigprocmask(SIG_BLOCK, &stop, &old_mask_) != 0) {
    ThrowErrno("sigprocmask");
  }
  signal_fd_ = signalfd(-1, &stop, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signal_fd_ < 0) {
    // The destructor does not run when a constructor throws, so the mask is put back here, with
    // errno saved across the cleanup for ThrowErrno.
    int error = errno;
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    errno = error;
    ThrowErrno("signalfd");
  }
  inotify_fd_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (inotify_fd_ < 0) {
    int error = errno;
    close(signal_fd_);
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    errno = error;
    ThrowErrno("inotify_init1");
  }
}

FileWatch::~FileWatch() {
  close(inotify_fd_);
  close(signal_fd_);
  sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
}

int FileWatch::WatchDirectory(const std::string& host_dir) {
  int watch = inotify_add_watch(inotify_fd_, host_dir.c_str(), kDirectoryMask);
  if (watch < 0) ThrowErrno("inotify_add_watch", host_dir);
  return watch;
}

// The kernel answers a removal with IN_IGNORED, so a later Wait still reports kDirectoryGone for
// this number.
void FileWatch::Forget(int watch) { inotify_rm_watch(inotify_fd_, watch); }

void FileWatch::TakeSignals() {
  signalfd_siginfo info;
  while (RetryInterrupted([&] {
           return read(signal_fd_, &info, sizeof info);
         }) == static_cast<ssize_t>(sizeof info)) {
    if (!stop_) stop_signal_ = static_cast<int>(info.ssi_signo);
    stop_ = true;
  }
}

bool FileWatch::StopRequested() {
  TakeSignals();
  return stop_;
}

std::vector<DirectoryEvent> FileWatch::Wait(std::chrono::milliseconds timeout,
                                            std::span<const int> readable) {
  std::vector<DirectoryEvent> events;
  std::vector<pollfd> fds = {{inotify_fd_, POLLIN, 0}, {signal_fd_, POLLIN, 0}};
  for (int fd : readable) fds.push_back({fd, POLLIN, 0});
  int wait_ms =
      timeout.count() < 0
          ? -1
          : static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
  // A timeout and a failed poll, such as one interrupted by another signal, both give an empty
  // list, so an empty list does not prove that the time has passed.
  if (poll(fds.data(), fds.size(), wait_ms) <= 0) return events;
  TakeSignals();
  alignas(inotify_event) char buffer[16 * 1024];
  for (;;) {
    ssize_t got = RetryInterrupted(
        [&] { return read(inotify_fd_, buffer, sizeof buffer); });
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      inotify_event event;
      std::memcpy(&event, buffer + at, sizeof event);
      const char* name = buffer + at + sizeof event;
      // The step covers the name's NUL padding and comes before the continue below. With a len of
      // 16, "3.ANS" moves it on by 32 bytes, and strnlen keeps 5 characters.
      at += static_cast<ssize_t>(sizeof event + event.len);
      DirectoryEvent out;
      out.watch = event.wd;
      if (event.len > 0) out.name = std::string(name, strnlen(name, event.len));
      if ((event.mask & IN_Q_OVERFLOW) != 0) {
        events.push_back({-1, DirectoryChange::kOverflow, ""});
        continue;
      }
      if ((event.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) {
        out.change = DirectoryChange::kDirectoryGone;
      } else if ((event.mask & IN_CLOSE_WRITE) != 0) {
        out.change = DirectoryChange::kClosed;
      } else if ((event.mask & IN_MODIFY) != 0) {
        out.change = DirectoryChange::kWritten;
      } else {
        out.change = DirectoryChange::kNamed;
      }
      events.push_back(std::move(out));
    }
  }
  return events;
}

}  // namespace dos
