/*
 * Keeps rewriting fixed-size records of a file while other programs use it, and counts the foreign
 * writes that damage them. The constructor reads the starting records and then starts one thread.
 * For each record in turn or at random, the thread reads it, has Check compare it with the version
 * last written, and writes what NextVersion builds. Stop joins the thread before it checks the
 * records a last time. Until then written_, previous_ and holds_ belong to the thread; the
 * counters are atomic and the fault text has a mutex, so these can be read during the run.
 */
#include "tests/support/stand_in_bbs.h"

#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <stdexcept>

namespace testing_support {
namespace {

constexpr size_t kRecordSize = 256;
constexpr size_t kNameWidth = 31;
constexpr size_t kLockedOut = 147;
constexpr size_t kCounter = 160;

long long MonotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Both strings must hold at least 256 bytes, as the indexing is unchecked.
bool EqualButLockedOut(const std::string& a, const std::string& b) {
  for (size_t i = 0; i < kRecordSize; ++i) {
    if (i == kLockedOut || i == kLockedOut + 1) continue;
    if (a[i] != b[i]) return false;
  }
  return true;
}

}  // namespace

StandInBbs::StandInBbs(std::string path, int records, Versions versions,
                       Locks locks)
    : path_(std::move(path)), versions_(versions), locks_(locks) {
  // Open-file-description locks belong to this open file, so a program that inherited the
  // descriptor would share them; O_CLOEXEC closes it at exec.
  fd_ = open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) throw std::runtime_error("stand-in BBS: cannot open " + path_);
  for (int n = 0; n < records; ++n) {
    std::string record(kRecordSize, '\0');
    if (pread(fd_, record.data(), kRecordSize, n * kRecordSize) !=
        static_cast<ssize_t>(kRecordSize)) {
      // The destructor does not run when a constructor throws, so the file is closed here.
      close(fd_);
      throw std::runtime_error("stand-in BBS: the file is too short");
    }
    written_.push_back(record);
    previous_.push_back(record);
  }
  // Started last, since the loops use the records filled in above.
  thread_ = std::thread(
      [this] { locks_ == Locks::kDosemu ? LockingLoop() : Loop(); });
}

StandInBbs::~StandInBbs() { Stop(); }

void StandInBbs::Stop() {
  if (fd_ < 0) return;
  stop_ = true;
  thread_.join();
  // The thread sees a foreign write only when it next reads that record; this pass finds those
  // made after its last look.
  std::string now(kRecordSize, '\0');
  for (size_t n = 0; n < written_.size(); ++n) {
    if (pread(fd_, now.data(), kRecordSize, n * kRecordSize) ==
        static_cast<ssize_t>(kRecordSize)) {
      Check(n, now);
    }
  }
  close(fd_);
  fd_ = -1;
}

std::string StandInBbs::first_fault() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return first_fault_;
}

void StandInBbs::Loop() {
  std::string now(kRecordSize, '\0');
  while (!stop_) {
    for (size_t n = 0; n < written_.size() && !stop_; ++n) {
      const off_t at = static_cast<off_t>(n * kRecordSize);
      if (pread(fd_, now.data(), kRecordSize, at) !=
          static_cast<ssize_t>(kRecordSize)) {
        continue;
      }
      Check(n, now);
      std::string next = NextVersion(n, now);
      if (pwrite(fd_, next.data(), kRecordSize, at) ==
          static_cast<ssize_t>(kRecordSize)) {
        // The versions move on only after a whole write, so they keep matching what the file was
        // given.
        previous_[n] = written_[n];
        written_[n] = next;
        ++writes_;
      }
    }
    sched_yield();
  }
}

void StandInBbs::LockingLoop() {
  std::mt19937 random(20261231);
  // Sleeps between 0 and `most` microseconds. The long hold below is chosen when a draw from 0 to
  // 40 gives 0, 1 time in 41, and lasts up to 20 ms instead of 0.3 ms.
  auto pause_us = [&](int most) {
    std::this_thread::sleep_for(std::chrono::microseconds(
        std::uniform_int_distribution<int>(0, most)(random)));
  };
  std::string now(kRecordSize, '\0');
  while (!stop_) {
    const size_t n =
        std::uniform_int_distribution<size_t>(0, written_.size() - 1)(random);
    // The braces also zero l_pid, which the F_OFD_ commands require.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(n * kRecordSize);
    lock.l_len = static_cast<off_t>(kRecordSize);
    // An interrupted wait comes back here without the lock; the loop then looks at stop_ and draws
    // another record.
    if (fcntl(fd_, F_OFD_SETLKW, &lock) != 0) continue;
    // Both times are taken while the lock is held, so the logged span never reaches outside the
    // real hold.
    Hold hold{static_cast<int>(n + 1), MonotonicNs(), 0};
    const off_t at = static_cast<off_t>(n * kRecordSize);
    if (pread(fd_, now.data(), kRecordSize, at) ==
        static_cast<ssize_t>(kRecordSize)) {
      Check(n, now);
      std::string next = NextVersion(n, now);
      if (pwrite(fd_, next.data(), kRecordSize, at) ==
          static_cast<ssize_t>(kRecordSize)) {
        previous_[n] = written_[n];
        written_[n] = next;
        ++writes_;
      }
      // Now and then a long hold, as a DOS program that keeps a record
      // locked while it works on it.
      pause_us(std::uniform_int_distribution<int>(0, 40)(random) == 0 ? 20000
                                                                      : 300);
      // Compares every byte, the two of kLockedOut included: under the lock even a lockout counts
      // as a foreign write.
      if (pread(fd_, now.data(), kRecordSize, at) ==
              static_cast<ssize_t>(kRecordSize) &&
          now != written_[n]) {
        ++changed_while_held_;
        std::lock_guard<std::mutex> guard(mutex_);
        if (first_fault_.empty()) {
          first_fault_ = "user record " + std::to_string(n + 1) +
                         " was written while the BBS held its lock";
        }
        // Taking over the foreign bytes keeps the next Check from counting the same write again as
        // torn or lost.
        written_[n] = now;
      }
    }
    hold.to_ns = MonotonicNs();
    lock.l_type = F_UNLCK;
    fcntl(fd_, F_OFD_SETLK, &lock);
    holds_.push_back(hold);
    // Between holds a pause, shorter the more records there are to share
    // them, so that each record is free for others most of the time.
    pause_us(std::max(50, 500 / static_cast<int>(written_.size())));
  }
}

// Sorts a foreign change into lost or torn. With kCounter, the count found is put into a copy of
// the last version: if 7 was written and 5 is found with all else equal, the record is lost; if
// another byte differs as well, it is torn.
void StandInBbs::Check(size_t record, const std::string& now) {
  if (EqualButLockedOut(now, written_[record])) return;
  bool lost = false;
  if (versions_ == Versions::kAlternating) {
    lost = EqualButLockedOut(now, previous_[record]);
  } else {
    // An older count and otherwise the BBS's record: an old copy.
    std::string with_count = written_[record];
    std::memcpy(with_count.data() + kCounter, now.data() + kCounter, 4);
    lost = EqualButLockedOut(now, with_count);
  }
  ++(lost ? lost_ : torn_);
  std::lock_guard<std::mutex> hold(mutex_);
  if (!first_fault_.empty()) return;
  size_t differs = 0;
  while (differs < kRecordSize &&
         (now[differs] == written_[record][differs] || differs == kLockedOut ||
          differs == kLockedOut + 1)) {
    ++differs;
  }
  first_fault_ = "user record " + std::to_string(record + 1) + " " +
                 (lost ? "lost the BBS's last write" : "is torn") +
                 ", first differing at byte " + std::to_string(differs);
}

// Builds on the version last written, not on the record as read, so damage found by Check is not
// carried into the next write.
std::string StandInBbs::NextVersion(size_t record, const std::string& now) {
  std::string next = written_[record];
  if (versions_ == Versions::kCounter) {
    uint32_t counter;
    std::memcpy(&counter, next.data() + kCounter, sizeof counter);
    ++counter;
    std::memcpy(next.data() + kCounter, &counter, sizeof counter);
    next[kLockedOut] = now[kLockedOut];
    next[kLockedOut + 1] = now[kLockedOut + 1];
    return next;
  }
  // XOR with the same value twice restores a byte, which gives the two versions: 0x41 becomes
  // 0x1B, then 0x41 again. Each byte from 31 on changes, so a mix of both versions shows.
  for (size_t i = kNameWidth; i < kRecordSize; ++i) next[i] ^= 0x5A;
  // Must follow the XOR, which would turn these zeros into 0x5A.
  next[kLockedOut] = 0;
  next[kLockedOut + 1] = 0;
  return next;
}

}  // namespace testing_support
