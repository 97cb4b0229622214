// Another process that holds a write lock on a file, as a stuck program of
// the suite, the BBS under dosemu2, or a sysop's script with lockf would, for
// tests of what the programs do while they wait for it.
#ifndef TESTS_SUPPORT_LOCK_HOLDER_H_
#define TESTS_SUPPORT_LOCK_HOLDER_H_

#include <sys/types.h>

#include <chrono>
#include <string>

namespace testing_support {

class LockHolder {
 public:
  static constexpr std::chrono::milliseconds kForever{-1};

  enum class Kind {
    kClassic,   // F_SETLKW, the process's lock (lockf, DOSBox-X): names its pid
    kOpenFile,  // F_OFD_SETLKW, the open file's (dosemu2, this suite): no pid
  };

  // Starts a child process that opens `path` (which must exist), takes a
  // write lock of `kind` on `length` bytes from `start` (0: to any end) and
  // holds it for `hold_for`, or until the holder goes. Returns once the lock
  // is held.
  explicit LockHolder(const std::string& path,
                      std::chrono::milliseconds hold_for = kForever,
                      Kind kind = Kind::kClassic, off_t start = 0,
                      off_t length = 0);
  ~LockHolder();  // ends the child, which releases the lock
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  pid_t pid() const { return pid_; }
  // The holder as a lock's wait names it: the pid for a classic lock, 0 for
  // an open-file-description lock.
  pid_t named_pid() const { return kind_ == Kind::kClassic ? pid_ : 0; }

 private:
  pid_t pid_ = -1;
  Kind kind_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_LOCK_HOLDER_H_
