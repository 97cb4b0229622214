/*
 * Asks the kernel which lock would stand in the way of writing a whole file, and puts the answer
 * into words. LockHeldOn opens the file, makes sure it is a regular one and turns the kernel's
 * reply into a HeldLock; HeldLockText then looks up the holder's name. The answer holds for that
 * moment only, as the lock may go right after.
 */
#include "platform/lock_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/failure.h"
#include "platform/retry.h"

namespace dos {
namespace {

// Closes the descriptor it was given on every way out.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// The command name the system gives for `pid`, empty when it gives none.
std::string ProcessName(pid_t pid) {
  // A process that has ended has no such file; the read then fails and the name stays empty.
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

std::optional<HeldLock> LockHeldOn(const std::string& host_path) {
  if (host_path.empty()) {
    throw Failure(
        FailureDetail{.operation = "open", .reason = "empty file name"});
  }
  // A FIFO or device must not block the open.
  Descriptor fd(RetryInterrupted([&] {
    return ::open(host_path.c_str(),
                  O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  }));
  if (fd.get() < 0) ThrowErrno("open", host_path);
  struct stat st;
  if (fstat(fd.get(), &st) != 0) ThrowErrno("fstat", host_path);
  if (!S_ISREG(st.st_mode)) {
    // fstat succeeded and left no errno, so one is chosen here for ThrowErrno to report.
    errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ThrowErrno("open", host_path);
  }
  struct flock probe {};
  // A write lock conflicts with read and write locks alike, while asking for a read lock would
  // miss other readers. Length 0 reaches past any end of the file.
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = 0;
  probe.l_len = 0;
  probe.l_pid = 0;  // F_OFD_GETLK asks for 0 here
  if (fcntl(fd.get(), F_OFD_GETLK, &probe) != 0) {
    ThrowErrno("lock test", host_path);
  }
  // The kernel overwrites probe with the lock in the way, or sets just the type to F_UNLCK. For an
  // open-file-description lock l_pid comes back as -1, which becomes holder 0.
  if (probe.l_type == F_UNLCK) return std::nullopt;
  return HeldLock{
      .kind = probe.l_type == F_RDLCK ? LockKind::kRead : LockKind::kWrite,
      .holder = probe.l_pid > 0 ? probe.l_pid : 0,
      .start = static_cast<int64_t>(probe.l_start),
      .length = static_cast<int64_t>(probe.l_len),
  };
}

std::string HeldLockText(const HeldLock& lock) {
  std::string text =
      lock.kind == LockKind::kRead ? "a read lock on " : "a write lock on ";
  if (lock.start == 0 && lock.length == 0) {
    text += "the whole file";
  } else if (lock.length == 0) {
    text += "bytes " + std::to_string(lock.start) + " on";
  } else {
    // The last byte is included, hence the minus 1: start 0 and length 128 give "bytes 0-127".
    text += "bytes " + std::to_string(lock.start) + "-" +
            std::to_string(lock.start + lock.length - 1);
  }
  if (lock.holder == 0) return text + " held by another program";
  text += " held by process " + std::to_string(lock.holder);
  std::string name = ProcessName(lock.holder);
  if (!name.empty()) text += " (" + name + ")";
  return text;
}

}  // namespace dos
