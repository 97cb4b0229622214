// Files opened in shared mode, as DOS programs of a multi-node BBS open them.
//
// Nothing is locked unless a caller asks for a write lock (FileLock below).
// Every lock is an open-file-description lock (F_OFD_SETLK): it belongs to
// the open file, not to the process, and meets the classic POSIX locks of
// other programs and the locks dosemu2 takes for a DOS program's record
// locks, both ways. Nothing here ever calls flock(). Every operation that
// fails throws dos::Failure, naming the operation, errno and the host path
// the file was opened by.
#ifndef PLATFORM_SHARED_FILE_H_
#define PLATFORM_SHARED_FILE_H_

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos_path.h"
#include "platform/failure.h"

namespace dos {

class FileLock;
struct LockPatience;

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
  kReadExisting,       // reading only; the file must exist
  kReadCreate,         // reading only; a missing file is created empty
  kReadWriteCreate,    // reading and writing; a missing file is created empty
  kReadIfExists,       // reading only; a missing file in a directory that
                       // exists is not created: the SharedFile stays closed
  kReadWriteIfExists,  // reading and writing; a missing file, as
                       // kReadIfExists
};

// `length` bytes of a file from byte `start`; a length of 0 reaches past any
// end the file will ever have.
struct ByteRange {
  int64_t start = 0;
  int64_t length = 0;
  bool operator==(const ByteRange&) const = default;
};
inline constexpr ByteRange kWholeFile{};

enum class LockKind { kRead, kWrite };

// A lock that another open file holds, as the system tells of it.
struct HeldLock {
  LockKind kind = LockKind::kWrite;
  ByteRange range;
  // The process that holds it when it is a classic POSIX lock (DOSBox-X, a
  // script with lockf); 0 for an open-file-description lock (dosemu2, this
  // suite), whose holder the system does not name.
  pid_t pid = 0;
};

// An open regular file. Moves, never copies; closes on destruction.
class SharedFile {
 public:
  // Opens `path`; its failures, and those of every operation on the file,
  // name both of its paths. A directory, or anything else that is not a
  // regular file, does not open.
  static SharedFile Open(const DosPath& path, OpenMode mode);
  // Opens a file known by its host path alone.
  static SharedFile Open(const std::string& host_path, OpenMode mode);

  SharedFile() = default;
  SharedFile(SharedFile&& other) noexcept;
  SharedFile& operator=(SharedFile&& other) noexcept;
  SharedFile(const SharedFile&) = delete;
  SharedFile& operator=(const SharedFile&) = delete;
  ~SharedFile();

  bool is_open() const { return fd_ >= 0; }
  // The file as it was opened.
  const DosPath& path() const { return path_; }

  // Whether the open created the file: it did not exist just before.
  bool created() const { return created_; }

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

  // Takes a write lock on `range` of the file, waiting while another open
  // file holds a lock there as `patience` says, then failing with LockBusy;
  // held until the FileLock goes. A file opened for reading only cannot be
  // write-locked. Two openings of one file, even in one process, exclude
  // each other; closing the file releases its locks.
  FileLock Lock(const LockPatience& patience, ByteRange range = kWholeFile);

  // The first lock that another open file holds on `range` and that a lock
  // of `kind` would meet, asked now (nothing when there is none). Takes no
  // lock, and works on a file opened for reading only.
  std::optional<HeldLock> HeldLockOn(ByteRange range = kWholeFile,
                                     LockKind kind = LockKind::kWrite) const;

  // Closes the file; a close that reports an error (a write the kernel could
  // not complete) fails. Closing a closed file does nothing.
  void Close();

 private:
  SharedFile(int fd, DosPath path)
      : fd_(fd),
        open_(std::make_shared<const int>(fd)),
        path_(std::move(path)) {}
  void PutBack(int64_t offset, std::string_view bytes) noexcept;
  // Writes `size` bytes at `offset`; when the write fails part way, puts
  // back what it replaced of `replaced` and cuts the file to `old_size`
  // if the write made it longer, then throws.
  void WriteReplacing(int64_t offset, const void* buffer, size_t size,
                      std::string_view replaced, int64_t old_size);
  int fd_ = -1;
  // The descriptor while it is open, for the locks taken through it: they
  // see it go when the file closes or is destroyed.
  std::shared_ptr<const int> open_;
  DosPath path_;  // the file it was opened as, for failures
  bool created_ = false;
};

// How long a lock waits while another open file holds it, and what it tells
// meanwhile. A lock held by a stuck program must never stop a run, so every
// wait has its limit.
struct LockPatience {
  std::chrono::milliseconds limit{0};  // then the lock fails with LockBusy
  // After this long, `waiting` (when set) is called once with the file and
  // the process that holds the lock (0 when the system names none).
  std::chrono::milliseconds notice_after{2000};
  std::function<void(const DosPath& file, pid_t holder)> waiting = {};
};

// The failure of a lock that another open file held for the whole of the
// wait: operation "lock", the reason "held by process N for T seconds" (or
// "held by another program ...").
class LockBusy : public Failure {
 public:
  LockBusy(const DosPath& file, pid_t holder, std::chrono::milliseconds waited);
  LockBusy(const std::string& host_path, pid_t holder,
           std::chrono::milliseconds waited);
  pid_t holder() const { return holder_; }

 private:
  pid_t holder_;
};

// "process N", or "another program" when `holder` is 0.
std::string HolderText(pid_t holder);

// A write lock on a range of an open file (SharedFile::Lock), held until it
// is released or destroyed; it can be moved, never copied. It keeps only the
// file's descriptor while the file is open and the range: when the file is
// closed (or destroyed) first, the close has released the lock and its end
// does nothing, so it never touches a file that has taken the descriptor's
// number since.
class FileLock {
 public:
  FileLock() = default;  // holds nothing
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  // Whether it holds a lock on a file that is still open.
  bool is_locked() const { return !open_.expired(); }
  const ByteRange& range() const { return range_; }

  // Releases the lock now; releasing twice does nothing.
  void Release() noexcept;

 private:
  friend class SharedFile;
  FileLock(std::weak_ptr<const int> open, ByteRange range)
      : open_(std::move(open)), range_(range) {}

  std::weak_ptr<const int> open_;
  ByteRange range_;
};

}  // namespace dos

#endif  // PLATFORM_SHARED_FILE_H_
