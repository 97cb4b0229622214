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
// record's 256 bytes (UpdateBbsLockedOut), the range a DOS BBS locks under
// dosemu2 while it rewrites the record. Every failure throws dos::Failure.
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

// What UpdateBbsLockedOut came to.
enum class FlagWrite {
  kWritten,      // the record held the name; the flag was written
  kNotWritten,   // the record held the name; the decision wrote nothing
  kNameGone,     // the record no longer holds the name: nothing written
  kRecordInUse,  // another program (the BBS) held a lock on the record for
                 // the whole wait: nothing read or written
};

struct FlagWriteResult {
  FlagWrite outcome = FlagWrite::kNotWritten;
  // The record as read afresh under the lock (zero bytes for kRecordInUse);
  // its BbsLockedOut is the value before the write.
  BbsUserRecord record;
  // For kRecordInUse: why, a dos::LockBusy naming the file and the holder.
  std::exception_ptr busy;
};

// Given the record as read afresh under its lock, and known to hold the
// user's name: the value to write as BbsLockedOut, or nothing to write
// nothing.
using FlagDecision =
    std::function<std::optional<int16_t>(const BbsUserRecord& fresh)>;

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

  // WriteBbsLockedOut: writes `value` as BbsLockedOut of record `number`
  // (from 1): the two bytes at offset 147 of the record, with one write, and
  // no other byte of the file. A number below 1 fails.
  void WriteBbsLockedOut(int16_t number, int16_t value);
  // The same over `as_read`, record `number` as the caller has just read
  // it: its two bytes of BbsLockedOut are what a write that fails part way
  // puts back, and they are not read again.
  void WriteBbsLockedOut(int16_t number, int16_t value,
                         const BbsUserRecord& as_read);

  // UpdateBbsLockedOut: the one way to write a user's flag, for every
  // writer (the sweep, the browser's keys, the release of lockouts and the
  // undo). Takes the write lock on record `number`'s 256 bytes, waiting
  // while another program holds a lock there as `patience` says; reads the
  // record afresh; when its name text, trimmed and upper-cased, still
  // equals `name` (trimmed, upper-cased), asks `decide` and writes the value
  // it gives as BbsLockedOut alone (WriteBbsLockedOut over the record as
  // read); then releases the lock, which is held for nothing longer.
  // `decide` runs under the lock and may write elsewhere (key A writes its
  // drop record there). A lock still held after the wait is kRecordInUse;
  // any other failure throws.
  FlagWriteResult UpdateBbsLockedOut(int16_t number, std::string_view name,
                                     const dos::LockPatience& patience,
                                     const FlagDecision& decide);

  // The write lock on record `number`'s 256 bytes, waiting as `patience`
  // says, then failing with dos::LockBusy; held until it goes.
  dos::FileLock LockBbsUserRecord(int16_t number,
                                  const dos::LockPatience& patience);

  // Closes the file; closing a closed file does nothing.
  void Close();

 private:
  BbsUserFile(dos::SharedFile file, int16_t record_count);

  // Records `first` to `first` + `count` - 1 into `buffer`, with one read of
  // what a file of `file_size` bytes holds of them; zero bytes beyond it.
  void ReadRecords(int64_t file_size, int first, int count, char* buffer) const;

  dos::SharedFile file_;
  int16_t record_count_ = 0;
};

}  // namespace kestrum

#endif  // EDITOR_USERS_BBS_USER_FILE_H_
