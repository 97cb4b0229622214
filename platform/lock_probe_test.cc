#include "platform/lock_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/failure.h"
#include "tests/support/lock_holder.h"
#include "tests/support/scoped_temp_dir.h"

namespace dos {
namespace {

using testing_support::LockHolder;
using testing_support::ScopedTempDir;

// An open-file-description lock of `type` on `length` bytes at `start`,
// held on a descriptor of its own until the object goes.
class OfdLock {
 public:
  OfdLock(const std::string& path, short type, off_t start, off_t length)
      : fd_(open(path.c_str(), O_RDWR)) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    EXPECT_EQ(fcntl(fd_, F_OFD_SETLK, &lock), 0);
  }
  ~OfdLock() { close(fd_); }
  OfdLock(const OfdLock&) = delete;
  OfdLock& operator=(const OfdLock&) = delete;

 private:
  int fd_;
};

TEST(LockProbe, SeesEachKindOfLockAndTakesNone) {
  ScopedTempDir dir;
  dir.WriteFile("USERS.DAT", std::string(1024, 'u'));
  const std::string path = dir.Path("USERS.DAT");
  EXPECT_FALSE(LockHeldOn(path).has_value());
  {
    // A record lock as dosemu2 takes it for a DOS program.
    OfdLock record(path, F_RDLCK, 256, 256);
    std::optional<HeldLock> held = LockHeldOn(path);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->kind, LockKind::kRead);
    EXPECT_EQ(held->holder, 0);
    EXPECT_EQ(held->start, 256);
    EXPECT_EQ(held->length, 256);
    EXPECT_EQ(HeldLockText(*held),
              "a read lock on bytes 256-511 held by another program");
    // Asking twice changes nothing: the lock is still there, and the probe
    // holds none of its own that another record lock would meet.
    EXPECT_TRUE(LockHeldOn(path).has_value());
    OfdLock next(path, F_WRLCK, 0, 256);
  }
  EXPECT_FALSE(LockHeldOn(path).has_value());
  {
    LockHolder holder(path);  // a classic whole-file lock in another process
    std::optional<HeldLock> held = LockHeldOn(path);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->kind, LockKind::kWrite);
    EXPECT_EQ(held->holder, holder.pid());
    EXPECT_EQ(HeldLockText(*held).rfind(
                  "a write lock on the whole file held by process " +
                      std::to_string(holder.pid()),
                  0),
              0u)
        << HeldLockText(*held);
  }
  EXPECT_FALSE(LockHeldOn(path).has_value());
}

TEST(LockProbe, FailsOnWhatIsNoFile) {
  ScopedTempDir dir;
  dir.MakeDir("DISPLAY");
  EXPECT_THROW(LockHeldOn(dir.Path("MISSING")), Failure);
  EXPECT_THROW(LockHeldOn(dir.Path("DISPLAY")), Failure);
  EXPECT_THROW(LockHeldOn(""), Failure);
}

}  // namespace
}  // namespace dos
