// Another process that holds the POSIX write lock of a file, as a stuck
// program of the suite (or a sysop's script with lockf) would, for tests of
// what the programs do while they wait for it.
#ifndef TESTS_SUPPORT_LOCK_HOLDER_H_
#define TESTS_SUPPORT_LOCK_HOLDER_H_

#include <sys/types.h>

#include <chrono>
#include <string>

namespace testing_support {

class LockHolder {
 public:
  static constexpr std::chrono::milliseconds kForever{-1};

  // Starts a child process that opens `path` (which must exist), takes the
  // write lock of the whole file and holds it for `hold_for`, or until the
  // holder goes. Returns once the lock is held.
  explicit LockHolder(const std::string& path,
                      std::chrono::milliseconds hold_for = kForever);
  ~LockHolder();  // ends the child, which releases the lock
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_LOCK_HOLDER_H_
