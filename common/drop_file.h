// The drop data file: one record for each caller who has dropped carrier.
//
// No header, no trailer: a sequence of 60-byte records, record 1 first, record
// n at byte (n - 1) * 60. The record count is the file length divided by 60,
// rounded down; the bytes of an incomplete last record are not counted and
// never read, and a record added at the end (number count + 1) is written over
// them. Records are never deleted, moved or sorted.
//
//   offset width field        type
//        0    30 UserName     text: the caller's name
//       30    10 DropDate     text: "mm-dd-yyyy" (notifier) or "00/00/00"
//       40    12 DropTime     text: " h:mm:ss am" style, see the notifier
//       52     2 DropNode     16-bit signed: node of the last drop
//       54     2 DropCount    16-bit signed: carriers dropped
//       56     2 CallWaiting  16-bit signed: 1 = marked call waiting
//       58     2 LockedOut    16-bit signed: 1 = locked out (notifier only)
//
// Integers are little-endian two's complement. Text fields hold CP437 bytes
// with no terminator: a text is stored cut to the field's width or padded on
// the right with spaces, and read as all the field's bytes.
//
// The file is shared: other programs (the notifier on another node, the
// editor) may have it open. Writers that must not lose another's update hold
// a FileLock on it from before they read until after they write.
#ifndef COMMON_DROP_FILE_H_
#define COMMON_DROP_FILE_H_

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/base/record_field.h"
#include "platform/shared_file.h"

namespace bbs {

inline constexpr int kDropRecordSize = 60;

class DropRecord {
 public:
  static constexpr base::TextField kUserName{0, 30};
  static constexpr base::TextField kDropDate{30, 10};
  static constexpr base::TextField kDropTime{40, 12};
  static constexpr base::Int16Field kDropNode{52};
  static constexpr base::Int16Field kDropCount{54};
  static constexpr base::Int16Field kCallWaiting{56};
  static constexpr base::Int16Field kLockedOut{58};

  // A record of 60 zero bytes.
  DropRecord() { bytes_.fill(0); }

  static DropRecord FromBytes(std::string_view bytes);
  std::string_view bytes() const { return {bytes_.data(), bytes_.size()}; }

  std::string_view UserName() const {
    return base::FieldBytes(bytes(), kUserName);
  }
  std::string_view DropDate() const {
    return base::FieldBytes(bytes(), kDropDate);
  }
  std::string_view DropTime() const {
    return base::FieldBytes(bytes(), kDropTime);
  }
  int16_t DropNode() const { return base::ReadInt16(bytes(), kDropNode); }
  int16_t DropCount() const { return base::ReadInt16(bytes(), kDropCount); }
  int16_t CallWaiting() const { return base::ReadInt16(bytes(), kCallWaiting); }
  int16_t LockedOut() const { return base::ReadInt16(bytes(), kLockedOut); }

  // Text setters cut the text to the field's width or pad it with spaces.
  void SetUserName(std::string_view text) { SetText(kUserName, text); }
  void SetDropDate(std::string_view text) { SetText(kDropDate, text); }
  void SetDropTime(std::string_view text) { SetText(kDropTime, text); }
  void SetDropNode(int16_t value) {
    base::WriteInt16(bytes_, kDropNode, value);
  }
  void SetDropCount(int16_t value) {
    base::WriteInt16(bytes_, kDropCount, value);
  }
  void SetCallWaiting(int16_t value) {
    base::WriteInt16(bytes_, kCallWaiting, value);
  }
  void SetLockedOut(int16_t value) {
    base::WriteInt16(bytes_, kLockedOut, value);
  }

  bool operator==(const DropRecord& other) const {
    return bytes_ == other.bytes_;
  }

 private:
  void SetText(base::TextField field, std::string_view text);

  std::array<char, kDropRecordSize> bytes_;
};
static_assert(DropRecord::kLockedOut.end() == kDropRecordSize);

enum class DropAccess {
  kReadCreate,       // reading only; a missing file is created empty
  kReadWriteCreate,  // reading and writing; a missing file is created empty
  kReadIfExists,     // reading only; a missing file (in a directory that
                     // exists) is not created and reads as a file of no records
};

class DropFile {
 public:
  // Opens the file at `host_path` as `access` says. A directory or a missing
  // directory fails.
  static DropFile Open(const dos::DosPath& path, DropAccess access);
  static DropFile Open(const std::string& host_path, DropAccess access);

  // Whether the open created the file (DropAccess kReadCreate,
  // kReadWriteCreate).
  bool created() const { return file_.created(); }

  // The file length divided by 60, rounded down, at this moment.
  int64_t RecordCount() const;

  // Records `first` to `first` + records.size() - 1 (from 1) into `records`,
  // with one read of the bytes the file holds of them: the one way records
  // are read. The part beyond the end of the file reads as zero bytes. A
  // `first` below 1 fails.
  void ReadRecords(int64_t first, std::span<DropRecord> records) const;
  // Record `number` alone, as ReadRecords reads it.
  DropRecord Read(int64_t number) const;

  // Records per block for a pass through the whole file.
  static constexpr int64_t kBlockRecords = 4096;

  // The pass through records `first` to `last` (from 1): reads them in
  // blocks of at most `block_records` and hands each block to
  // `each(number_of_its_first, records)` in order, the records valid until
  // it returns. An `each` that returns bool ends the pass when it returns
  // false.
  template <class Each>
  void ForEachBlock(int64_t first, int64_t last, Each&& each,
                    int64_t block_records = kBlockRecords) const {
    std::vector<DropRecord> block(static_cast<size_t>(
        std::clamp<int64_t>(last - first + 1, 0, block_records)));
    for (int64_t start = first; start <= last; start += block_records) {
      const std::span<DropRecord> records = std::span(block).first(
          static_cast<size_t>(std::min(block_records, last - start + 1)));
      ReadRecords(start, records);
      const std::span<const DropRecord> read = records;
      if constexpr (std::is_same_v<decltype(each(start, read)), bool>) {
        if (!each(start, read)) return;
      } else {
        each(start, read);
      }
    }
  }

  // Writes the whole record at `number` (from 1). A number below 1 fails.
  void Write(int64_t number, const DropRecord& record);

  // The number of the first record among 1..`record_count` whose UserName,
  // trimmed, equals `key` once both are upper-cased (a-z only); the key itself
  // is not trimmed. record_count + 1 when none matches.
  int64_t Find(std::string_view key, int64_t record_count) const;

  // Takes the file's write lock, waiting as `patience` says, until the
  // returned object goes.
  dos::FileLock Lock(const dos::LockPatience& patience) {
    return file_.Lock(patience);
  }

  void Close() { file_.Close(); }

 private:
  explicit DropFile(dos::SharedFile file) : file_(std::move(file)) {}

  dos::SharedFile file_;
};

}  // namespace bbs

#endif  // COMMON_DROP_FILE_H_
