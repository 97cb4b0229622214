// The BBS user file, MWORK\USERS.DAT of the BBS main directory.
//
// It belongs to the BBS. Kestrum reads whole records and writes only the two
// bytes of BbsLockedOut, never any other byte of a record. No header: a
// sequence of 256-byte records, record 1 first, record n at byte
// (n - 1) * 256. The record count is the file length divided by 256, rounded
// down; a partial record at the end is not counted. Of each record Kestrum
// uses only these fields (integers little-endian two's complement):
//
//   offset width field             type
//        0    31 BbsName           text
//       31    16 BbsPassword       text
//       47    31 BbsCityState      text
//       78    13 BbsPhoneNumber    text
//      133     2 BbsSecurityLevel  16-bit signed
//      147     2 BbsLockedOut      16-bit signed: 1 = locked out
//      200    31 BbsAlias          text
//
// All other bytes are the BBS's and are carried unchanged. A text field holds
// CP437 bytes and ends at its first zero byte: its text is the bytes before
// it; a field without a zero byte is taken whole.
//
// The file is opened in shared mode: the BBS and other programs may read and
// write it at the same time. A record read while the BBS writes it may come
// back as a mix of the old and the new record, and the BBS may change a
// record between Kestrum's read and its write; since Kestrum writes
// BbsLockedOut alone, neither a torn read nor the BBS's own change is ever
// written back. Kestrum writes that flag only under a write lock on the
// record's 256 bytes, the range a DOS BBS locks under
// dosemu2 while it rewrites the record (ChangeBbsLockedOut, the only way the
// flag is written). Every failure throws dos::Failure.
#ifndef EDITOR_USERS_BBS_USER_FILE_H_
#define EDITOR_USERS_BBS_USER_FILE_H_

#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/record_field.h"
#include "platform/shared_file.h"

namespace kestrum {

inline constexpr int kBbsUserRecordSize = 256;
// Records read by one system call of a pass over the file (128 KiB).
inline constexpr int kBbsUserBlockRecords = 512;
inline constexpr size_t kBbsUserBlockBytes =
    size_t{kBbsUserBlockRecords} * kBbsUserRecordSize;

// One 256-byte record of the BBS user file, as read. The only field that can
// be changed in memory is BbsLockedOut, which is also all that is written.
class BbsUserRecord {
 public:
  static constexpr base::TextField kBbsName{0, 31};
  static constexpr base::TextField kBbsPassword{31, 16};
  static constexpr base::TextField kBbsCityState{47, 31};
  static constexpr base::TextField kBbsPhoneNumber{78, 13};
  static constexpr base::Int16Field kBbsSecurityLevel{133};
  static constexpr base::Int16Field kBbsLockedOut{147};
  static constexpr base::TextField kBbsAlias{200, 31};

  // A record of 256 zero bytes.
  BbsUserRecord() { bytes_.fill(0); }

  // The first 256 bytes of `bytes`, zero bytes where it is shorter.
  static BbsUserRecord FromBytes(std::string_view bytes);
  std::string_view bytes() const { return {bytes_.data(), bytes_.size()}; }

  // The texts, each cut at its field's first zero byte.
  std::string_view BbsName() const { return Text(kBbsName); }
  std::string_view BbsPassword() const { return Text(kBbsPassword); }
  std::string_view BbsCityState() const { return Text(kBbsCityState); }
  std::string_view BbsPhoneNumber() const { return Text(kBbsPhoneNumber); }
  std::string_view BbsAlias() const { return Text(kBbsAlias); }
  int16_t BbsSecurityLevel() const {
    return base::ReadInt16(bytes(), kBbsSecurityLevel);
  }
  int16_t BbsLockedOut() const {
    return base::ReadInt16(bytes(), kBbsLockedOut);
  }

  void SetBbsLockedOut(int16_t value) {
    base::WriteInt16(bytes_, kBbsLockedOut, value);
  }

  bool operator==(const BbsUserRecord& other) const {
    return bytes_ == other.bytes_;
  }

 private:
  // The bytes of `field` up to its first zero byte.
  std::string_view Text(base::TextField field) const;

  std::array<char, kBbsUserRecordSize> bytes_;
};
static_assert(BbsUserRecord::kBbsAlias.end() <= kBbsUserRecordSize);

// What the last FindBbsUser left for its caller.
class BbsUserLookup {
 public:
  // Whether the last look-up found the name.
  bool UserFound() const { return user_found_; }
  // After a match, the matching record's number; after a miss, the record
  // count + 1 (1 for an empty file).
  int16_t RecordNumber() const { return record_number_; }
  // The record last read: after a match the matching record, after a miss
  // the file's last record (or what was held before, when the file holds no
  // record). After a miss it tells nothing about the name looked for.
  const BbsUserRecord& Record() const { return record_; }
  BbsUserRecord& Record() { return record_; }

  // The record's five texts, each cut at its first zero byte.
  std::string_view Name() const { return record_.BbsName(); }
  std::string_view Alias() const { return record_.BbsAlias(); }
  std::string_view Password() const { return record_.BbsPassword(); }
  std::string_view CityState() const { return record_.BbsCityState(); }
  std::string_view Phone() const { return record_.BbsPhoneNumber(); }

 private:
  friend class BbsUserFile;
  friend class UserIndex;

  bool user_found_ = false;
  int16_t record_number_ = 0;
  BbsUserRecord record_;
};

// What a change of a user's flag came to (BbsUserFile::ChangeBbsLockedOut).
enum class FlagOutcome {
  kWritten,      // the flag was written
  kWouldWrite,   // a file opened for reading only: the write was recorded
  kUnchanged,    // the decision wrote nothing
  kNotFound,     // no record holds the name: nothing written
  kRecordInUse,  // another program (the BBS) held a lock on the record for
                 // the whole wait: nothing written
};

struct FlagChange {
  FlagOutcome outcome = FlagOutcome::kNotFound;
  // The record that holds the name: the one asked for, or where a full scan
  // found the name when that record no longer holds it; 0 when not found.
  int16_t number = 0;
  // That record as read afresh under its lock (for kRecordInUse: read
  // without it, so it may be torn; zero bytes for kNotFound).
  BbsUserRecord record;
  // BbsLockedOut as read, and as written (or as it would be); the two are
  // equal unless the outcome is kWritten or kWouldWrite.
  int16_t before = 0;
  int16_t after = 0;
  // For kRecordInUse: why, a dos::LockBusy naming the file and the holder.
  std::exception_ptr busy;

  // Whether the flag was written, or would be.
  bool Writes() const {
    return outcome == FlagOutcome::kWritten ||
           outcome == FlagOutcome::kWouldWrite;
  }
};

// Given the record as read afresh under its lock, known to hold the user's
// name, and its number: the value to write as BbsLockedOut, or nothing to
// write nothing.
using FlagDecision = std::function<std::optional<int16_t>(
    int16_t number, const BbsUserRecord& fresh)>;
// Told the change just before its two bytes are written, under the record's
// lock (the write-ahead journal's hook); a failure it throws writes nothing.
using FlagIntent = std::function<void(const FlagChange& change)>;

struct FlagRequest {
  // The record the caller knows for the user (from an index, a look-up or
  // the journal); 0 or below when it knows none: then not found.
  int16_t number = 0;
  std::string_view name;
  dos::LockPatience patience;
  FlagDecision decide;
  FlagIntent intent;  // may be empty
  // Where the name is now, 0 for nowhere, when the record asked for no
  // longer holds it: an index of the file built since (the sweep's); empty
  // for FindBbsUser's full scan.
  std::function<int16_t(std::string_view name)> find = {};
};

// A write of the flag that a file opened for reading only recorded.
struct RecordedFlagWrite {
  int16_t number = 0;
  int16_t value = 0;
  bool operator==(const RecordedFlagWrite&) const = default;
};

// How long the lockout sweep waits for a user record that the BBS holds
// locked before it passes the user over, and how long the browser's keys
// wait.
inline constexpr std::chrono::seconds kSweepRecordWait{2};
inline constexpr std::chrono::seconds kKeyRecordWait{5};

class BbsUserFile {
 public:
  // Opens `path` for reading and writing, shared; a missing file is created
  // empty. A directory, or a path in a missing directory, fails. Takes the
  // record count, once: it fails when the count + 1 does not fit in 16 bits
  // (more than 32766 records).
  static BbsUserFile OpenReadWriteCreate(const dos::DosPath& path);
  static BbsUserFile OpenReadWriteCreate(const std::string& host_path);

  // Opens `path` for reading only, shared, for a mode that writes nothing:
  // a missing file (in a directory that exists) is not created and reads as
  // a file of no records. Otherwise as OpenReadWriteCreate.
  static BbsUserFile OpenReadIfExists(const dos::DosPath& path);
  static BbsUserFile OpenReadIfExists(const std::string& host_path);

  BbsUserFile(BbsUserFile&&) noexcept = default;
  BbsUserFile& operator=(BbsUserFile&&) noexcept = default;
  ~BbsUserFile();

  // The record count taken at the opening; records the BBS adds later are
  // not seen.
  int16_t RecordCount() const { return record_count_; }

  // Whether the file is open: false for a missing file that
  // OpenReadIfExists did not create, and after Close.
  bool is_open() const { return file_.is_open(); }
  // Whether OpenReadWriteCreate created the file: it was not there.
  bool created() const { return file_.created(); }

  // FindBbsUser: reads the file afresh from record 1 up to the first record
  // whose name text, trimmed (spaces) and upper-cased (a-z), equals `name`
  // trimmed and upper-cased, or to record RecordCount() when none does, and
  // updates `lookup` as BbsUserLookup describes. Records that the file no
  // longer holds read as zero bytes. Nothing of the file is kept from one
  // call to the next: the records are read in blocks of 128 KiB into one
  // buffer, and only the record kept is copied out of it, so the program's
  // memory does not grow with the file.
  void FindBbsUser(std::string_view name, BbsUserLookup& lookup) const;

  // ReadBbsUserRecord: record `number` read afresh (from 1). The part of a
  // record beyond the end of the file reads as zero bytes. A number below 1
  // fails.
  BbsUserRecord ReadBbsUserRecord(int16_t number) const;

  // ReadBbsUserRecords: records `first` to `first` + `count` - 1 read afresh
  // into `buffer` (`count` * 256 bytes) with one read of the bytes that the
  // file holds of them now; the part beyond the end of the file reads as
  // zero bytes. A `first` below 1 fails.
  void ReadBbsUserRecords(int16_t first, int count, char* buffer) const;

  // ChangeBbsLockedOut: the one way to change a user's flag, for every
  // writer (the sweep, its release, the undo and the browser's keys A and
  // D). Takes the write lock on record `request.number`'s 256 bytes,
  // waiting while another program holds a lock there as the request's
  // patience says; reads the record afresh; when its name text, trimmed and
  // upper-cased, no longer equals the request's name, lets the lock go,
  // finds the name afresh with FindBbsUser and takes that record's lock and
  // reads it in its turn (request.find may stand in for the scan); asks
  // `decide`, tells `intent` the change it gave
  // and writes that value as BbsLockedOut alone, two bytes with one write;
  // then lets the lock go. `decide` runs under the lock and may write
  // elsewhere (key A writes its drop record there).
  //
  // A file opened for reading only (OpenReadIfExists: a preview) goes the
  // same steps against a writer that only records: no lock is taken, the
  // write is kept in RecordedWrites() and gives kWouldWrite, and later
  // changes read the record with the recorded flag, as after the write.
  //
  // A lock still held after the wait is kRecordInUse: the record is then
  // read without the lock and returned, and nothing is decided. Any other
  // failure throws.
  FlagChange ChangeBbsLockedOut(const FlagRequest& request);

  // The writes that a file opened for reading only recorded, in order.
  const std::vector<RecordedFlagWrite>& RecordedWrites() const {
    return recorded_;
  }

  // Closes the file; closing a closed file does nothing.
  void Close();

 private:
  BbsUserFile(dos::SharedFile file, int16_t record_count, bool records_only);

  // Records `first` to `first` + `count` - 1 into `buffer`, with one read of
  // what a file of `file_size` bytes holds of them; zero bytes beyond it.
  void ReadRecords(int64_t file_size, int first, int count, char* buffer) const;

  // The steps of ChangeBbsLockedOut that differ for a file that only
  // records: the record's lock (none), its fresh read (with the recorded
  // flag) and the write of `value` over the record as read: its two bytes
  // of BbsLockedOut are what a write that fails part way puts back.
  dos::FileLock LockBbsUserRecord(int16_t number,
                                  const dos::LockPatience& patience);
  BbsUserRecord ReadForChange(int16_t number) const;
  // The record that holds the request's name now, found as it says; 0 when
  // none.
  int16_t FindAfresh(const FlagRequest& request) const;
  void WriteBbsLockedOut(int16_t number, int16_t value,
                         const BbsUserRecord& as_read);

  dos::SharedFile file_;
  int16_t record_count_ = 0;
  bool records_only_ = false;
  std::vector<RecordedFlagWrite> recorded_;
};

}  // namespace kestrum

#endif  // EDITOR_USERS_BBS_USER_FILE_H_
