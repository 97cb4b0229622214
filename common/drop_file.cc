/*
 * Reads, writes and searches a file of fixed-size drop records through dos::SharedFile. Records
 * are numbered from 1, so record n starts at (n - 1) * kDropRecordSize; with 60-byte records,
 * record 3 starts at byte 120. Reading past the end gives zero bytes instead of an error, while a
 * number below 1 throws dos::Failure. Find goes through the records block by block and takes its
 * upper limit from the caller, who can get it from RecordCount.
 */
#include "common/drop_file.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

#include "common/user_name.h"
#include "platform/base/text.h"
#include "platform/failure.h"

namespace bbs {

DropRecord DropRecord::FromBytes(std::string_view bytes) {
  DropRecord record;
  // Longer input is cut to the record's size; after shorter input the remaining bytes stay as a
  // new record has them.
  std::memcpy(record.bytes_.data(), bytes.data(),
              std::min(bytes.size(), record.bytes_.size()));
  return record;
}

void DropRecord::SetText(base::TextField field, std::string_view text) {
  std::string fitted = base::FitToWidth(text, field.width);
  // Copies field.width bytes whatever the text's length, so it relies on FitToWidth having brought
  // the text to that width.
  std::memcpy(bytes_.data() + field.offset, fitted.data(), field.width);
}

DropFile DropFile::Open(const std::string& host_path, DropAccess access) {
  return Open(dos::DosPath::OfHost(host_path), access);
}

DropFile DropFile::Open(const dos::DosPath& path, DropAccess access) {
  switch (access) {
    case DropAccess::kReadCreate:
      return DropFile(dos::SharedFile::Open(path, dos::OpenMode::kReadCreate));
    case DropAccess::kReadWriteCreate:
      return DropFile(
          dos::SharedFile::Open(path, dos::OpenMode::kReadWriteCreate));
    case DropAccess::kReadIfExists:
      break;
  }
  // Stands after the switch so that the function returns a file on every path.
  return DropFile(dos::SharedFile::Open(path, dos::OpenMode::kReadIfExists));
}

int64_t DropFile::RecordCount() const {
  if (!file_.is_open()) return 0;  // a missing file, not created
  // The division drops an incomplete record at the end: 125 bytes hold two 60-byte records.
  return file_.Size() / kDropRecordSize;
}

void DropFile::ReadRecords(int64_t first, std::span<DropRecord> records) const {
  if (first < 1) throw dos::Failure("drop record number below 1");
  // The file's bytes go straight into the array of records, which works only if a record is
  // nothing but its bytes, without padding.
  static_assert(sizeof(DropRecord) == kDropRecordSize &&
                std::is_trivially_copyable_v<DropRecord>);
  const std::span<std::byte> bytes = std::as_writable_bytes(records);
  size_t got = 0;
  if (file_.is_open() && !bytes.empty()) {
    got =
        file_.ReadAt((first - 1) * kDropRecordSize, bytes.data(), bytes.size());
  }
  // Clears what the file did not supply: everything when it is not open, or the tail of a record
  // cut short by the file's end.
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(),
            std::byte{0});
}

DropRecord DropFile::Read(int64_t number) const {
  DropRecord record;
  ReadRecords(number, std::span(&record, 1));
  return record;
}

void DropFile::Write(int64_t number, const DropRecord& record) {
  if (number < 1) throw dos::Failure("drop record number below 1");
  file_.WriteAt((number - 1) * kDropRecordSize, record.bytes().data(),
                kDropRecordSize);
}

int64_t DropFile::Find(std::string_view key, int64_t record_count) const {
  // Without a match the answer is one past the last record searched, so an empty range gives 1.
  // Callers must compare it with record_count.
  int64_t found = record_count + 1;
  ForEachBlock(1, record_count,
               [&](int64_t first, std::span<const DropRecord> records) {
                 for (size_t i = 0; i < records.size(); ++i) {
                   if (NameMatchesKey(records[i].UserName(), key)) {
                     found = first + static_cast<int64_t>(i);
                     // Returning false ends the walk, so the lowest matching number wins.
                     return false;
                   }
                 }
                 return true;
               });
  return found;
}

}  // namespace bbs
