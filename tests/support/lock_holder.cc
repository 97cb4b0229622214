/*
 * Forks a child that takes the lock and reports the result to the constructor as one byte through
 * a pipe.
 */
#include "tests/support/lock_holder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace testing_support {

LockHolder::LockHolder(const std::string& path,
                       std::chrono::milliseconds hold_for, Kind kind,
                       off_t start, off_t length)
    : kind_(kind) {
  int ready[2];
  if (pipe(ready) != 0) {
    ADD_FAILURE() << "pipe";
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(ready[0]);
    int fd = open(path.c_str(), O_RDWR);
    // The braces zero the other fields; F_OFD_SETLKW needs l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    const int command = kind == Kind::kClassic ? F_SETLKW : F_OFD_SETLKW;
    char held = fd >= 0 && fcntl(fd, command, &lock) == 0 ? 1 : 0;
    (void)!write(ready[1], &held, 1);
    if (!held) _exit(1);
    if (hold_for < std::chrono::milliseconds::zero()) {
      for (;;) pause();
    }
    // 1500 ms becomes 1 second and 500000000 nanoseconds.
    timespec rest{static_cast<time_t>(hold_for.count() / 1000),
                  static_cast<long>(hold_for.count() % 1000) * 1000000L};
    // An interrupted nanosleep stores the time left in rest, so the loop sleeps only the
    // remainder.
    while (nanosleep(&rest, &rest) != 0) {
    }
    _exit(0);
  }
  // With the parent's write end closed, a child that dies early makes read return 0 instead of
  // blocking.
  close(ready[1]);
  char held = 0;
  if (pid_ < 0 || read(ready[0], &held, 1) != 1 || held != 1) {
    ADD_FAILURE() << "the lock holder could not lock " << path;
  }
  close(ready[0]);
}

LockHolder::~LockHolder() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // Reaps the child, so the lock is gone when the destructor returns.
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace testing_support
