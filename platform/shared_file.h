// Files opened in shared mode, as DOS programs of a multi-node BBS open them.
//
// Nothing is locked unless a caller asks for a write lock (WriteLock below):
// the locks are POSIX advisory locks, felt only by the programs of this suite,
// never by the BBS. Every operation that fails throws dos::Failure, naming the
// operation, errno and the host path the file was opened by.
#ifndef PLATFORM_SHARED_FILE_H_
#define PLATFORM_SHARED_FILE_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/failure.h"

namespace dos {

class WriteLock;

// What the file system tells of a file's content at one moment: which file
// it is and when it was last changed. Equal stamps taken of one open file
// mean that its bytes have not changed in between.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t size = 0;
  int64_t modified_ns = 0;  // modification time
  int64_t changed_ns = 0;   // status change time, which no program can set
  bool operator==(const FileStamp&) const = default;
};

enum class OpenMode {
  kReadExisting,     // reading only; the file must exist
  kReadCreate,       // reading only; a missing file is created empty
  kReadWriteCreate,  // reading and writing; a missing file is created empty
  kReadIfExists,     // reading only; a missing file in a directory that
                     // exists is not created: the SharedFile stays closed
};

// An open regular file. Moves, never copies; closes on destruction.
class SharedFile {
 public:
  // Opens `host_path`. A directory, or anything else that is not a regular
  // file, does not open.
  static SharedFile Open(const std::string& host_path, OpenMode mode);

  SharedFile() = default;
  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile();

  bool is_open() const { return fd_ >= 0; }

  // The file's length in bytes now.
  int64_t Size() const;

  // The file's stamp now.
  FileStamp Stamp() const;

  // Reads up to `size` bytes at `offset`; fewer only at the end of the file.
  size_t ReadAt(int64_t offset, void* buffer, size_t size) const;

  // Reads up to `size` bytes at the file position and advances it; 0 at the
  // end of the file.
  size_t Read(void* buffer, size_t size);

  // Sets the file position to `offset`.
  void Seek(int64_t offset);

  // Writes all `size` bytes at `offset`. When the write fails part way, the
  // bytes it had replaced are written back and a file it had made longer is
  // cut back to its old length, so a failed write leaves no torn record and
  // no partial data at the end (as far as the disk lets the old bytes back).
  // The signals that end a run are held off meanwhile (signal_hold.h).
  void WriteAt(int64_t offset, const void* buffer, size_t size);

  // WriteOver: WriteAt over bytes that the caller has just read: `replaced`
  // holds the `size` bytes that the file held at `offset`, all within the
  // file. They are not read again; when the write fails part way, they are
  // what is written back. A `replaced` of another size fails.
  void WriteOver(int64_t offset, const void* buffer, size_t size,
                 std::string_view replaced);

  // Sets the file's length.
  void Truncate(int64_t length);

  // Closes the file; a close that reports an error (a write the kernel could
  // not complete) fails. Closing a closed file does nothing.
  void Close();

 private:
  SharedFile(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void ForgetLock() noexcept;
  void PutBack(int64_t offset, std::string_view bytes) noexcept;
  // Writes `size` bytes at `offset`; when the write fails part way, puts
  // back what it replaced of `replaced` and cuts the file to `old_size`
  // if the write made it longer, then throws.
  void WriteReplacing(int64_t offset, const void* buffer, size_t size,
                      std::string_view replaced, int64_t old_size);
  friend class WriteLock;

  int fd_ = -1;
  std::string path_;           // the host path it was opened by, for failures
  WriteLock* lock_ = nullptr;  // the lock held on this file, if any
};

// How long a WriteLock waits while another process holds the file's lock, and
// what it tells meanwhile. A lock held by a stuck process must never stop a
// run, so every wait has its limit.
struct LockPatience {
  std::chrono::milliseconds limit{0};  // then the lock fails with LockBusy
  // After this long, `waiting` (when set) is called once with the file's host
  // path and the process that holds the lock (0 when the system names none).
  std::chrono::milliseconds notice_after{2000};
  std::function<void(const std::string& host_path, pid_t holder)> waiting = {};
};

// The failure of a lock that another process held for the whole of the wait:
// operation "lock", the reason "held by process N for T seconds".
class LockBusy : public Failure {
 public:
  LockBusy(const std::string& host_path, pid_t holder,
           std::chrono::milliseconds waited);
  pid_t holder() const { return holder_; }

 private:
  pid_t holder_;
};

// "process N", or "another process" when `holder` is 0.
std::string HolderText(pid_t holder);

// A POSIX write lock on the whole of an open file, held from construction
// until destruction. While another process holds it, it tries again and again
// for at most `patience.limit`, then fails with LockBusy. The lock belongs to
// the process: it is released when any descriptor of that file is closed.
// When the file is closed (or destroyed) first, the lock's end does nothing,
// so it never touches a file that has taken the descriptor's number since.
// One lock at a time on a file.
class WriteLock {
 public:
  WriteLock(SharedFile& file, const LockPatience& patience);
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  ~WriteLock();

 private:
  friend class SharedFile;

  SharedFile* file_;  // kept up to date by the file as it moves or closes
};

}  // namespace dos

#endif  // PLATFORM_SHARED_FILE_H_
