#include "platform/shared_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <utility>

#include "platform/failure.h"
#include "platform/retry.h"
#include "platform/signal_hold.h"

namespace dos {

SharedFile SharedFile::Open(const std::string& host_path, OpenMode mode) {
  return Open(DosPath::OfHost(host_path), mode);
}

SharedFile SharedFile::Open(const DosPath& path, OpenMode mode) {
  const std::string& host_path = path.host();
  if (host_path.empty()) {
    throw Failure(
        FailureDetail{.operation = "open", .reason = "empty file name"});
  }
  int flags = O_CLOEXEC | O_NOCTTY;
  switch (mode) {
    case OpenMode::kReadExisting:
    case OpenMode::kReadIfExists:
      flags |= O_RDONLY;
      break;
    case OpenMode::kReadCreate:
      flags |= O_RDONLY | O_CREAT;
      break;
    case OpenMode::kReadWriteCreate:
      flags |= O_RDWR | O_CREAT;
      break;
    case OpenMode::kReadWriteIfExists:
      flags |= O_RDWR;
      break;
  }
  // A FIFO or device must not block the open; regular files ignore the flag.
  auto open_with = [&host_path](int with) {
    return RetryInterrupted(
        [&] { return open(host_path.c_str(), with | O_NONBLOCK, 0666); });
  };
  // A file that is not there is created exclusively, so that of two runs
  // that open it at once only the one that made it says so; one made through
  // a dangling symbolic link, which the exclusive open refuses, is told by
  // its absence just before.
  struct stat st;
  bool creates = (flags & O_CREAT) != 0 && stat(host_path.c_str(), &st) != 0;
  int fd = -1;
  if (creates) {
    fd = open_with(flags | O_EXCL);
    if (fd < 0 && errno == EEXIST) {
      creates = lstat(host_path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) &&
                stat(host_path.c_str(), &st) != 0;
      fd = open_with(flags);
    }
  } else {
    fd = open_with(flags);
  }
  if (fd < 0) {
    if (errno == ENOENT &&
        (mode == OpenMode::kReadIfExists ||
         mode == OpenMode::kReadWriteIfExists) &&
        FirstMissingParent(host_path).empty()) {
      return SharedFile();
    }
    ThrowErrno("open", path);
  }
  SharedFile file(fd, path);
  file.created_ = creates;
  if (fstat(fd, &st) != 0) ThrowErrno("fstat", path);
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    ThrowErrno("open", path);
  }
  if (!S_ISREG(st.st_mode)) {
    FailureDetail detail = path.Names();
    detail.operation = "open";
    detail.reason = "not a regular file";
    throw Failure(std::move(detail));
  }
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    ThrowErrno("fcntl", path);
  }
  return file;
}

SharedFile::SharedFile(SharedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      open_(std::move(other.open_)),
      path_(std::move(other.path_)),
      created_(other.created_) {}

SharedFile& SharedFile::operator=(SharedFile&& other) noexcept {
  if (this != &other) {
    open_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    open_ = std::move(other.open_);
    path_ = std::move(other.path_);
    created_ = other.created_;
  }
  return *this;
}

SharedFile::~SharedFile() {
  open_.reset();
  if (fd_ >= 0) ::close(fd_);
}

int64_t SharedFile::Size() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) ThrowErrno("fstat", path_);
  return st.st_size;
}

FileStamp SharedFile::Stamp() const {
  struct stat st;
  if (fstat(fd_, &st) != 0) ThrowErrno("fstat", path_);
  FileStamp stamp;
  stamp.device = static_cast<uint64_t>(st.st_dev);
  stamp.inode = static_cast<uint64_t>(st.st_ino);
  stamp.size = st.st_size;
  stamp.modified_ns =
      int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changed_ns =
      int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

size_t SharedFile::ReadAt(int64_t offset, void* buffer, size_t size) const {
  char* out = static_cast<char*>(buffer);
  Transferred got = TransferAll(size, [&](size_t done) {
    return pread(fd_, out + done, size - done,
                 offset + static_cast<int64_t>(done));
  });
  if (got.error != 0) {
    errno = got.error;
    ThrowErrno("read", path_);
  }
  return got.bytes;
}

size_t SharedFile::Read(void* buffer, size_t size) {
  ssize_t n = RetryInterrupted([&] { return ::read(fd_, buffer, size); });
  if (n < 0) ThrowErrno("read", path_);
  return static_cast<size_t>(n);
}

void SharedFile::Seek(int64_t offset) {
  if (lseek(fd_, offset, SEEK_SET) < 0) ThrowErrno("seek");
}

void SharedFile::WriteAt(int64_t offset, const void* buffer, size_t size) {
  // The bytes that this write replaces, put back when it fails part way.
  std::string replaced(size, '\0');
  replaced.resize(ReadAt(offset, replaced.data(), size));
  // A write that the file holds whole cannot make it longer; only one that
  // reaches past the end needs the old length, to cut the file back. Asking
  // the length only then also saves time on kernels with fine-grained time
  // stamps, where a write after a stat updates the file's times, and so its
  // inode, each time.
  const int64_t old_size =
      replaced.size() == size ? offset + static_cast<int64_t>(size) : Size();
  WriteReplacing(offset, buffer, size, replaced, old_size);
}

void SharedFile::WriteOver(int64_t offset, const void* buffer, size_t size,
                           std::string_view replaced) {
  if (replaced.size() != size) {
    throw Failure("the bytes a write replaces do not match its size");
  }
  WriteReplacing(offset, buffer, size, replaced,
                 offset + static_cast<int64_t>(size));
}

void SharedFile::WriteReplacing(int64_t offset, const void* buffer, size_t size,
                                std::string_view replaced, int64_t old_size) {
  const SignalHold hold;  // a record is written whole, or put back
  const char* in = static_cast<const char*>(buffer);
  Transferred written = TransferAll(size, [&](size_t done) {
    return pwrite(fd_, in + done, size - done,
                  offset + static_cast<int64_t>(done));
  });
  if (written.bytes == size) return;
  const size_t done = written.bytes;
  // A write that moves nothing and reports no error has met a full disk.
  const int saved = written.error != 0 ? written.error : ENOSPC;
  PutBack(offset, replaced.substr(0, std::min(done, replaced.size())));
  if (offset + static_cast<int64_t>(done) > old_size &&
      ftruncate(fd_, old_size) != 0) {
    // The write's own error is the one to report; the growth stays.
  }
  errno = saved;
  ThrowErrno("write", path_);
}

void SharedFile::PutBack(int64_t offset, std::string_view bytes) noexcept {
  // What cannot be put back stays; the caller reports the failure.
  (void)TransferAll(bytes.size(), [&](size_t done) {
    return pwrite(fd_, bytes.data() + done, bytes.size() - done,
                  offset + static_cast<int64_t>(done));
  });
}

void SharedFile::Truncate(int64_t length) {
  if (RetryInterrupted([&] { return ftruncate(fd_, length); }) != 0) {
    ThrowErrno("truncate", path_);
  }
}

void SharedFile::Close() {
  if (fd_ < 0) return;
  open_.reset();  // the close releases the locks taken through it
  int fd = std::exchange(fd_, -1);
  // A close interrupted by a signal has still released the descriptor.
  if (::close(fd) != 0 && errno != EINTR) ThrowErrno("close", path_);
}

namespace {

struct flock RangeLock(short type, ByteRange range) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = range.start;
  lock.l_len = range.length;
  lock.l_pid = 0;  // an open-file-description lock names no process
  return lock;
}

std::string DurationText(std::chrono::milliseconds duration) {
  auto ms = duration.count();
  if (ms % 1000 == 0) {
    return std::to_string(ms / 1000) + (ms == 1000 ? " second" : " seconds");
  }
  return std::to_string(ms) + " ms";
}

}  // namespace

std::string HolderText(pid_t holder) {
  return holder > 0 ? "process " + std::to_string(holder) : "another program";
}

LockBusy::LockBusy(const DosPath& file, pid_t holder,
                   std::chrono::milliseconds waited)
    : Failure([&] {
        FailureDetail detail = file.Names();
        detail.operation = "lock";
        detail.reason =
            "held by " + HolderText(holder) + " for " + DurationText(waited);
        return detail;
      }()),
      holder_(holder) {}

LockBusy::LockBusy(const std::string& host_path, pid_t holder,
                   std::chrono::milliseconds waited)
    : LockBusy(DosPath::OfHost(host_path), holder, waited) {}

std::optional<HeldLock> SharedFile::HeldLockOn(ByteRange range,
                                               LockKind kind) const {
  struct flock probe =
      RangeLock(kind == LockKind::kWrite ? F_WRLCK : F_RDLCK, range);
  if (RetryInterrupted([&] { return fcntl(fd_, F_OFD_GETLK, &probe); }) != 0) {
    ThrowErrno("lock", path_);
  }
  if (probe.l_type == F_UNLCK) return std::nullopt;
  return HeldLock{
      .kind = probe.l_type == F_WRLCK ? LockKind::kWrite : LockKind::kRead,
      .range = ByteRange{.start = probe.l_start, .length = probe.l_len},
      .pid = probe.l_pid > 0 ? probe.l_pid : 0};
}

FileLock SharedFile::Lock(const LockPatience& patience, ByteRange range) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  const Clock::time_point deadline = start + patience.limit;
  constexpr std::chrono::milliseconds kLongestPause{20};
  std::chrono::milliseconds pause{1};
  bool told = false;
  pid_t holder = 0;
  for (;;) {
    struct flock lock = RangeLock(F_WRLCK, range);
    if (RetryInterrupted([&] { return fcntl(fd_, F_OFD_SETLK, &lock); }) == 0) {
      return FileLock(open_, range);
    }
    if (errno != EACCES && errno != EAGAIN) ThrowErrno("lock", path_);
    // Who holds it, for the notice and the failure; a lock released since
    // names nobody, and the next try takes it.
    struct flock probe = RangeLock(F_WRLCK, range);
    if (fcntl(fd_, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
      holder = probe.l_pid > 0 ? probe.l_pid : 0;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) throw LockBusy(path_, holder, patience.limit);
    if (!told && patience.waiting && now - start >= patience.notice_after) {
      told = true;
      patience.waiting(path_, holder);
    }
    std::this_thread::sleep_for(
        std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, kLongestPause);
  }
}

FileLock::FileLock(FileLock&& other) noexcept
    : open_(std::exchange(other.open_, {})), range_(other.range_) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    Release();
    open_ = std::exchange(other.open_, {});
    range_ = other.range_;
  }
  return *this;
}

FileLock::~FileLock() { Release(); }

void FileLock::Release() noexcept {
  const std::shared_ptr<const int> fd = std::exchange(open_, {}).lock();
  if (fd == nullptr) return;  // closed: the close released the lock
  struct flock lock = RangeLock(F_UNLCK, range_);
  (void)RetryInterrupted([&] { return fcntl(*fd, F_OFD_SETLK, &lock); });
}

}  // namespace dos
