#include "platform/shared_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"
#include "tests/support/lock_holder.h"
#include "tests/support/scoped_temp_dir.h"

namespace dos {
namespace {

using std::chrono::milliseconds;
using testing_support::LockHolder;
using testing_support::ScopedTempDir;

const LockPatience kPatient{.limit = std::chrono::seconds(10)};

TEST(SharedFileOpen, ModesAndWhatDoesNotOpen) {
  ScopedTempDir dir;
  EXPECT_THROW(SharedFile::Open(dir.Path("MISSING"), OpenMode::kReadExisting),
               Failure);
  EXPECT_FALSE(dir.Exists("MISSING"));
  SharedFile::Open(dir.Path("CREATED"), OpenMode::kReadCreate);
  EXPECT_TRUE(dir.Exists("CREATED"));
  SharedFile::Open(dir.Path("CREATED2"), OpenMode::kReadWriteCreate);
  EXPECT_TRUE(dir.Exists("CREATED2"));

  dir.MakeDir("DIR");
  ASSERT_EQ(mkfifo(dir.Path("FIFO").c_str(), 0600), 0);
  for (OpenMode mode : {OpenMode::kReadExisting, OpenMode::kReadCreate,
                        OpenMode::kReadWriteCreate}) {
    EXPECT_THROW(SharedFile::Open(dir.Path("DIR"), mode), Failure);
    // A FIFO neither opens nor blocks the open.
    EXPECT_THROW(SharedFile::Open(dir.Path("FIFO"), mode), Failure);
    EXPECT_THROW(SharedFile::Open("", mode), Failure);
    EXPECT_THROW(SharedFile::Open(dir.Path("NOWHERE/F"), mode), Failure);
  }
}

TEST(SharedFileOpen, TellsWhetherItCreatedTheFile) {
  ScopedTempDir dir;
  dir.WriteFile("THERE", "x");
  dir.MakeDir("TARGETS");
  std::filesystem::create_symlink("TARGETS/NEW", dir.Path("DANGLING"));
  struct Case {
    std::string name;
    OpenMode mode;
    bool created;
  };
  const Case cases[] = {
      {"NEW", OpenMode::kReadWriteCreate, true},
      {"NEW2", OpenMode::kReadCreate, true},
      {"THERE", OpenMode::kReadWriteCreate, false},
      {"THERE", OpenMode::kReadExisting, false},
      // Created where the link leads.
      {"DANGLING", OpenMode::kReadWriteCreate, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SharedFile::Open(dir.Path(c.name), c.mode).created(), c.created)
        << c.name;
  }
  EXPECT_TRUE(dir.Exists("TARGETS/NEW"));
  // Moved, the file still knows.
  SharedFile moved = SharedFile::Open(dir.Path("NEW3"), OpenMode::kReadCreate);
  SharedFile other = std::move(moved);
  EXPECT_TRUE(other.created());
}

TEST(SharedFileIo, ReadsWritesAndTruncates) {
  ScopedTempDir dir;
  dir.WriteFile("F", "0123456789");
  SharedFile file = SharedFile::Open(dir.Path("F"), OpenMode::kReadWriteCreate);
  EXPECT_EQ(file.Size(), 10);
  char buffer[8];
  EXPECT_EQ(file.ReadAt(6, buffer, sizeof buffer), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(file.ReadAt(20, buffer, sizeof buffer), 0u);
  EXPECT_EQ(file.Read(buffer, 3), 3u);
  EXPECT_EQ(file.Read(buffer, 8), 7u);
  EXPECT_EQ(std::string(buffer, 7), "3456789");
  EXPECT_EQ(file.Read(buffer, 8), 0u);

  file.WriteAt(12, "AB", 2);  // past the end: the gap reads as zero bytes
  EXPECT_EQ(file.Size(), 14);
  file.Truncate(11);
  file.Close();
  file.Close();  // closing a closed file does nothing
  EXPECT_FALSE(file.is_open());
  EXPECT_EQ(dir.ReadFile("F"), std::string("0123456789\0", 11));
}

// WriteOver takes the bytes it replaces from the caller: a write that fails
// part way puts those back.
TEST(SharedFileIo, WriteOverPutsBackTheBytesGiven) {
  ScopedTempDir dir;
  dir.WriteFile("F", "0123456789");
  SharedFile file = SharedFile::Open(dir.Path("F"), OpenMode::kReadWriteCreate);
  file.WriteOver(2, "ab", 2, "23");
  EXPECT_THROW(file.WriteOver(4, "cd", 2, "4"), Failure);
  file.Close();
  EXPECT_EQ(dir.ReadFile("F"), "01ab456789");
}

TEST(SharedFileIo, ReadOnlyFileRefusesWrites) {
  ScopedTempDir dir;
  dir.WriteFile("F", "abc");
  SharedFile file = SharedFile::Open(dir.Path("F"), OpenMode::kReadExisting);
  EXPECT_THROW(file.WriteAt(0, "x", 1), Failure);
  EXPECT_THROW(file.WriteOver(0, "x", 1, "a"), Failure);
  EXPECT_EQ(dir.ReadFile("F"), "abc");
}

TEST(SharedFileIo, FailedExtendingWriteIsCutBack) {
  ScopedTempDir dir;
  dir.WriteFile("F", std::string(100, 'o'));
  std::string path = dir.Path("F");
  pid_t pid = fork();
  if (pid == 0) {
    // The file may not grow past 200 bytes: the write stops there, EFBIG.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {200, 200};
    if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
    SharedFile file = SharedFile::Open(path, OpenMode::kReadWriteCreate);
    std::string text(1000, 'N');
    try {
      file.WriteAt(100, text.data(), text.size());
    } catch (const Failure&) {
      _exit(file.Size() == 100 ? 0 : 4);
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(dir.ReadFile("F"), std::string(100, 'o'));
}

// Whether another process could take a write lock of `kind` on `length`
// bytes from `start` of the file at `path` now.
bool OtherCanLock(const std::string& path, LockHolder::Kind kind,
                  off_t start = 0, off_t length = 0) {
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    const int command =
        kind == LockHolder::Kind::kClassic ? F_SETLK : F_OFD_SETLK;
    _exit(fcntl(fd, command, &lock) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

constexpr LockHolder::Kind kBothKinds[] = {LockHolder::Kind::kClassic,
                                           LockHolder::Kind::kOpenFile};

TEST(SharedFileLock, WriteLockCoversTheWholeFileUntilDestroyed) {
  ScopedTempDir dir;
  dir.WriteFile("F", "abc");
  SharedFile file = SharedFile::Open(dir.Path("F"), OpenMode::kReadWriteCreate);
  std::string path = dir.Path("F");
  // Whether another process could take a write lock on the file now.
  auto other_can_lock = [&] {
    bool classic = OtherCanLock(path, LockHolder::Kind::kClassic, 1000, 1);
    bool open_file = OtherCanLock(path, LockHolder::Kind::kOpenFile, 1000, 1);
    EXPECT_EQ(classic, open_file);
    return classic;  // far past the end: still covered
  };
  EXPECT_TRUE(other_can_lock());
  {
    FileLock lock = file.Lock(kPatient);
    EXPECT_FALSE(other_can_lock());
  }
  EXPECT_TRUE(other_can_lock());
}

TEST(SharedFileLock, LockOfAClosedFileLeavesTheNextFilesLockAlone) {
  ScopedTempDir dir;
  dir.WriteFile("A", "a");
  dir.WriteFile("B", "b");
  std::string path = dir.Path("B");
  auto other_can_lock_b = [&] {
    return OtherCanLock(path, LockHolder::Kind::kClassic);
  };
  SharedFile a = SharedFile::Open(dir.Path("A"), OpenMode::kReadWriteCreate);
  auto lock_a = std::make_unique<FileLock>(a.Lock(kPatient));
  // Closing A releases its lock and frees its descriptor number, which B's
  // opening takes.
  a.Close();
  EXPECT_FALSE(lock_a->is_locked());
  SharedFile b = SharedFile::Open(path, OpenMode::kReadWriteCreate);
  FileLock lock_b = b.Lock(kPatient);
  EXPECT_FALSE(other_can_lock_b());
  lock_a.reset();
  EXPECT_FALSE(other_can_lock_b()) << "A's lock going released B's";
}

// The lock belongs to the open file: closing another descriptor of the same
// file in the same process (which drops a classic POSIX lock) leaves it, a
// second opening in the same process cannot take it, and moving the lock
// keeps it until the lock it was moved to goes.
TEST(SharedFileLock, BelongsToTheOpenFileAndMovesWithItsGuard) {
  ScopedTempDir dir;
  dir.WriteFile("F", "abc");
  const std::string path = dir.Path("F");
  SharedFile file = SharedFile::Open(path, OpenMode::kReadWriteCreate);
  FileLock lock = file.Lock(kPatient);
  {
    SharedFile other = SharedFile::Open(path, OpenMode::kReadExisting);
    int raw = open(path.c_str(), O_RDONLY);
    ASSERT_GE(raw, 0);
    close(raw);
    other.Close();
  }
  for (LockHolder::Kind kind : kBothKinds) {
    EXPECT_FALSE(OtherCanLock(path, kind)) << "closing another descriptor";
  }
  SharedFile second = SharedFile::Open(path, OpenMode::kReadWriteCreate);
  try {
    FileLock again = second.Lock(LockPatience{.limit = milliseconds(10)});
    ADD_FAILURE() << "a second opening took the lock";
  } catch (const LockBusy& busy) {
    EXPECT_EQ(busy.holder(), 0);
    EXPECT_EQ(busy.detail().reason, "held by another program for 10 ms");
  }

  FileLock moved = std::move(lock);
  EXPECT_FALSE(lock.is_locked());
  EXPECT_TRUE(moved.is_locked());
  lock = FileLock();  // the moved-from guard releases nothing
  EXPECT_FALSE(OtherCanLock(path, LockHolder::Kind::kClassic));
  moved.Release();
  moved.Release();
  EXPECT_FALSE(moved.is_locked());
  EXPECT_TRUE(OtherCanLock(path, LockHolder::Kind::kClassic));
  FileLock taken = second.Lock(kPatient);  // free for the second opening now
  EXPECT_TRUE(taken.is_locked());
}

// A lock on a range (a 256-byte user record) meets only the locks that
// overlap it; HeldLockOn tells what another open file holds, with the pid
// of a classic holder and none of an open-file-description holder, also on
// a file opened for reading only.
TEST(SharedFileLock, RangesAndWhoHoldsThem) {
  ScopedTempDir dir;
  dir.WriteFile("USERS", std::string(1024, 'u'));
  const std::string path = dir.Path("USERS");
  const ByteRange kRecord2{.start = 256, .length = 256};
  SharedFile file = SharedFile::Open(path, OpenMode::kReadWriteCreate);
  {
    FileLock lock = file.Lock(kPatient, kRecord2);
    EXPECT_EQ(lock.range(), kRecord2);
    for (LockHolder::Kind kind : kBothKinds) {
      EXPECT_TRUE(OtherCanLock(path, kind, 0, 256));
      EXPECT_TRUE(OtherCanLock(path, kind, 512, 256));
      EXPECT_FALSE(OtherCanLock(path, kind, 511, 1));
      EXPECT_FALSE(OtherCanLock(path, kind));
    }
    EXPECT_EQ(file.HeldLockOn(kRecord2), std::nullopt) << "its own lock";
  }
  SharedFile reader = SharedFile::Open(path, OpenMode::kReadExisting);
  for (LockHolder::Kind kind : kBothKinds) {
    SCOPED_TRACE(kind == LockHolder::Kind::kClassic ? "classic" : "open file");
    LockHolder holder(path, LockHolder::kForever, kind, 300, 10);
    EXPECT_EQ(reader.HeldLockOn(ByteRange{.start = 0, .length = 256}),
              std::nullopt);
    std::optional<HeldLock> held = reader.HeldLockOn(kRecord2);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->kind, LockKind::kWrite);
    EXPECT_EQ(held->range, (ByteRange{.start = 300, .length = 10}));
    EXPECT_EQ(held->pid, holder.named_pid());
    EXPECT_TRUE(reader.HeldLockOn(kWholeFile, LockKind::kRead).has_value());
    FileLock beside = file.Lock(kPatient, ByteRange{.start = 0, .length = 256});
    EXPECT_THROW(file.Lock(LockPatience{.limit = milliseconds(50)}, kRecord2),
                 LockBusy);
  }
  EXPECT_THROW(reader.Lock(kPatient), Failure) << "read-only";
}

// Another process holds the lock: the wait tells who holds it once, after
// notice_after, and fails at the limit naming the holder; a holder that lets
// go within the limit gives the lock. A classic lock's holder is named by
// its pid, an open-file-description lock's is "another program".
TEST(SharedFileLock, WaitsForAnotherProcessAtMostTheLimit) {
  ScopedTempDir dir;
  dir.WriteFile("F", "abc");
  const std::string path = dir.Path("F");
  struct Case {
    milliseconds hold_for;
    milliseconds limit;
    milliseconds notice_after;
    bool taken;
    bool told;
  };
  const Case kCases[] = {
      {LockHolder::kForever, milliseconds(400), milliseconds(100), false, true},
      {LockHolder::kForever, milliseconds(300), milliseconds(5000), false,
       false},
      {milliseconds(1000), milliseconds(20000), milliseconds(100), true, true},
  };
  for (LockHolder::Kind kind : kBothKinds) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(kind == LockHolder::Kind::kClassic
                                   ? "classic"
                                   : "open file") +
                   " lock held " + std::to_string(c.hold_for.count()) +
                   " ms, limit " + std::to_string(c.limit.count()) + " ms");
      SharedFile file = SharedFile::Open(path, OpenMode::kReadWriteCreate);
      LockHolder holder(path, c.hold_for, kind);
      std::vector<std::pair<std::string, pid_t>> told;
      LockPatience patience{.limit = c.limit,
                            .notice_after = c.notice_after,
                            .waiting = [&told](const DosPath& file, pid_t pid) {
                              told.emplace_back(file.host(), pid);
                            }};
      const auto start = std::chrono::steady_clock::now();
      try {
        FileLock lock = file.Lock(patience);
        EXPECT_TRUE(c.taken);
      } catch (const LockBusy& busy) {
        EXPECT_FALSE(c.taken);
        EXPECT_EQ(busy.holder(), holder.named_pid());
        EXPECT_EQ(busy.detail().operation, "lock");
        EXPECT_EQ(busy.detail().host_path, path);
        EXPECT_EQ(busy.detail().reason,
                  "held by " + HolderText(holder.named_pid()) + " for " +
                      std::to_string(c.limit.count()) + " ms");
        // Not before the limit.
        EXPECT_GE(std::chrono::steady_clock::now() - start, c.limit);
      }
      if (c.told) {
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].first, path);
        EXPECT_EQ(told[0].second, holder.named_pid());
      } else {
        EXPECT_TRUE(told.empty());
      }
    }
  }
}

TEST(SharedFileLock, BusyNamesTheHolderAndTheWait) {
  EXPECT_EQ(LockBusy("/f", 42, std::chrono::seconds(30)).detail().reason,
            "held by process 42 for 30 seconds");
  EXPECT_EQ(LockBusy("/f", 0, std::chrono::seconds(1)).detail().reason,
            "held by another program for 1 second");
}

TEST(SharedFileStamp, ChangesWithTheContent) {
  ScopedTempDir dir;
  dir.WriteFile("LOG", "one\r\n");
  SharedFile file = SharedFile::Open(dir.Path("LOG"), OpenMode::kReadExisting);
  FileStamp before = file.Stamp();
  EXPECT_EQ(before.size, 5);
  EXPECT_EQ(file.Stamp(), before);
  SharedFile again = SharedFile::Open(dir.Path("LOG"), OpenMode::kReadExisting);
  EXPECT_EQ(again.Stamp(), before);
  SharedFile writer =
      SharedFile::Open(dir.Path("LOG"), OpenMode::kReadWriteCreate);
  writer.WriteAt(0, "t", 1);  // same size, new content
  EXPECT_NE(file.Stamp(), before);
  dir.WriteFile("OTHER", "one\r\n");
  EXPECT_NE(SharedFile::Open(dir.Path("OTHER"), OpenMode::kReadExisting)
                .Stamp()
                .inode,
            before.inode);
}

}  // namespace
}  // namespace dos
