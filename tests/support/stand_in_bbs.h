// A stand-in for the BBS writing its user file while the programs under test
// run, with a detector of torn and lost records.
//
// A thread rewrites records 1..n of MWORK\USERS.DAT in place, in turn, each
// with one whole 256-byte pwrite and without a lock, as the BBS does. Before
// each write it reads the record back and compares it, in every byte but the
// two of BbsLockedOut (147 and 148), with the version it wrote last: any
// other difference was written by someone else. A record that equals an
// older version of the BBS's is a lost update (someone wrote back a copy read
// before the BBS's last write); one that equals no version is torn (a mix of
// two, read while the BBS wrote and written back whole).
//
// With Locks::kDosemu it works as a DOS BBS under dosemu2 does: it picks
// records at random and rewrites each under an open-file-description write
// lock on its 256 bytes (F_OFD_SETLKW, the lock dosemu2 makes of a DOS
// record lock), held for a random while, and keeps a log of each hold. Just
// before it lets go it reads the record once more: a byte that differs from
// what it wrote was written by someone else while it held the lock.
#ifndef TESTS_SUPPORT_STAND_IN_BBS_H_
#define TESTS_SUPPORT_STAND_IN_BBS_H_

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class StandInBbs {
 public:
  enum class Versions {
    // The BBS's call counter (bytes 160 to 163) goes up by one with each
    // write; BbsLockedOut is carried from the record as read.
    kCounter,
    // Two versions in turn, which differ in every byte the BBS owns but the
    // name (bytes 0 to 30), and both with BbsLockedOut 0, so that a lockout
    // is undone by the BBS's next write and can be made again.
    kAlternating,
  };

  enum class Locks {
    kNone,    // records in turn, without a lock, as fast as it can
    kDosemu,  // records at random, each under its lock, with pauses between
  };

  // One hold of a record's lock: from just after the lock was taken to just
  // before it was released, CLOCK_MONOTONIC nanoseconds.
  struct Hold {
    int record;  // from 1
    long long from_ns;
    long long to_ns;
  };

  // Starts rewriting the first `records` records of the file at `path`,
  // which must hold them.
  StandInBbs(std::string path, int records, Versions versions,
             Locks locks = Locks::kNone);
  ~StandInBbs();  // stops
  StandInBbs(const StandInBbs&) = delete;
  StandInBbs& operator=(const StandInBbs&) = delete;

  // Stops the writes, checks each record one last time and closes the file.
  void Stop();

  long writes() const { return writes_; }
  long torn() const { return torn_; }
  long lost() const { return lost_; }
  // Records that someone else wrote while the stand-in held their lock.
  long changed_while_held() const { return changed_while_held_; }
  // The log of the holds (Locks::kDosemu), once stopped.
  const std::vector<Hold>& holds() const { return holds_; }
  // The first record found torn or lost, described; empty when none.
  std::string first_fault() const;

 private:
  void Loop();
  void LockingLoop();
  void Check(size_t record, const std::string& now);
  std::string NextVersion(size_t record, const std::string& now);

  const std::string path_;
  const Versions versions_;
  const Locks locks_;
  int fd_ = -1;
  std::vector<std::string> written_;   // what the BBS last wrote, per record
  std::vector<std::string> previous_;  // what it wrote before that
  std::atomic<bool> stop_{false};
  std::atomic<long> writes_{0};
  std::atomic<long> torn_{0};
  std::atomic<long> lost_{0};
  std::atomic<long> changed_while_held_{0};
  std::vector<Hold> holds_;  // written by the thread alone until it stops
  mutable std::mutex mutex_;
  std::string first_fault_;
  std::thread thread_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_STAND_IN_BBS_H_
