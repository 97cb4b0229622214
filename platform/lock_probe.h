// Who holds a lock on a file at this moment, asked without taking one.
//
// The question is F_OFD_GETLK for a write lock over the whole file. It sees
// open-file-description locks (this suite's, dosemu2's record locks) and
// classic POSIX locks (DOSBox-X's, a script's lockf) alike, read locks as well
// as write locks, and it holds nothing, so asking leaves the file and every
// lock on it as they were.
#ifndef PLATFORM_LOCK_PROBE_H_
#define PLATFORM_LOCK_PROBE_H_

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace dos {

enum class LockKind { kRead, kWrite };

struct HeldLock {
  LockKind kind = LockKind::kWrite;
  pid_t holder = 0;    // 0 when the system names none (an OFD lock)
  int64_t start = 0;   // the first byte of the range held
  int64_t length = 0;  // 0: from `start` to the end of the file and beyond
};

// The first lock on the file at `host_path` that another open file holds and
// that would stop a write to the whole file; nothing when there is none.
// Opens the file read-only for the question and closes it again. Fails
// (dos::Failure) when the file does not open or is not a regular file.
std::optional<HeldLock> LockHeldOn(const std::string& host_path);

// The lock in words: "a write lock on the whole file held by process 1234
// (dosemu2.bin)", "a read lock on bytes 256-511 held by another program".
std::string HeldLockText(const HeldLock& lock);

}  // namespace dos

#endif  // PLATFORM_LOCK_PROBE_H_
