/*
 * Looks up, reads and writes fixed-size user records, numbered from 1. The record count is taken
 * when the file is opened and bounds each look-up. A look-up scans the mapped file where it can,
 * through the callback ScanMappedRecords, and otherwise reads the file in blocks. Both ways test
 * names with NameMatches and stop at the first match; without one they keep the last record and
 * give the number after it.
 */
#include "editor/bbs_user_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "editor/record_count.h"
#include "platform/failure.h"
#include "platform/shared_mapping.h"

namespace kestrum {
namespace {

// Records read by one system call of a look-up that reads (64 KiB).
constexpr int kBlockRecords = 256;
// A name may fill all 31 bytes, with no zero byte to end it.
constexpr size_t kNameWidth = 31;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// Whether the name text of the record at `record` (cut at its first zero
// byte, trimmed, upper-cased) equals `key` (trimmed and upper-cased).
bool NameMatches(const char* record, std::string_view key) {
  // A quick test that every match passes, on the one cache line of the name.
  if (record[0] != ' ') {
    // The first byte is no space, so the trimmed name is empty only when a zero byte comes first.
    if (key.empty()) return record[0] == '\0';
    const size_t last = key.size() - 1;
    // The size test comes first, as it keeps `last` inside the name field, at 30 or below.
    if (key.size() > kNameWidth || UpperAscii(record[0]) != key[0] ||
        UpperAscii(record[last]) != key[last]) {
      return false;
    }
    // With the key ANN, byte 3 must be zero or a space: ANNE is refused here, while "ANN B" goes
    // on to the full comparison.
    if (key.size() < kNameWidth && record[key.size()] != '\0' &&
        record[key.size()] != ' ') {
      return false;
    }
  }
  std::string_view field(record, kNameWidth);
  field = field.substr(0, field.find('\0'));
  return bbs::EqualsUpperCased(bbs::TrimView(field), key);
}

// A look-up over mapped records.
struct MappedScan {
  std::string_view key;
  int first = 1;             // number of the first mapped record
  bool last_window = false;  // the mapping ends with the file's last record
  int found = 0;             // record number, 0 for none yet
  bool have_record = false;  // `record` holds the match or the last record
  BbsUserRecord record;
};

void ScanMappedRecords(void* context, const char* data, size_t length) {
  MappedScan& scan = *static_cast<MappedScan*>(context);
  const size_t count = length / kBbsUserRecordSize;
  for (size_t i = 0; i < count; ++i) {
    const char* record = data + i * kBbsUserRecordSize;
    const bool match = NameMatches(record, scan.key);
    // Without a match the last record is kept, so that the look-up still has a record to give.
    if (match || (scan.last_window && i + 1 == count)) {
      scan.record = BbsUserRecord::FromBytes(
          std::string_view(record, kBbsUserRecordSize));
      scan.have_record = true;
    }
    if (match) {
      // `i` counts from 0 and `first` from 1: with first 1, i 4 is record 5.
      scan.found = scan.first + static_cast<int>(i);
      return;
    }
  }
}

}  // namespace

BbsUserRecord BbsUserRecord::FromBytes(std::string_view bytes) {
  BbsUserRecord record;
  // Longer input is cut at the record's size; shorter input fills only the front.
  std::memcpy(record.bytes_.data(), bytes.data(),
              std::min(bytes.size(), record.bytes_.size()));
  return record;
}

// The view points into this record's bytes, so it must not outlive the record. A field without a
// zero byte is given at its full width.
std::string_view BbsUserRecord::Text(size_t offset, size_t width) const {
  std::string_view field(bytes_.data() + offset, width);
  return field.substr(0, field.find('\0'));
}

int16_t BbsUserRecord::Int(size_t offset) const {
  // Low byte first: 2C 01 gives 300 and FF FF gives -1. The casts keep a byte above 7F from being
  // sign-extended into the other half.
  uint16_t value = static_cast<uint8_t>(bytes_[offset]) |
                   (static_cast<uint8_t>(bytes_[offset + 1]) << 8);
  return static_cast<int16_t>(value);
}

void BbsUserRecord::SetBbsLockedOut(int16_t value) {
  uint16_t bits = static_cast<uint16_t>(value);
  // Stored low byte first, as Int reads it: 1 becomes 01 00.
  bytes_[147] = static_cast<char>(bits & 0xFF);
  bytes_[148] = static_cast<char>(bits >> 8);
}

// The mapping is made from the member file_, since the parameter has been moved from by then. It
// covers whole counted records only.
BbsUserFile::BbsUserFile(dos::SharedFile file, int16_t record_count)
    : file_(std::move(file)),
      record_count_(record_count),
      mapping_(file_, 0,
               static_cast<size_t>(record_count) * kBbsUserRecordSize) {}

BbsUserFile::~BbsUserFile() = default;

BbsUserFile BbsUserFile::OpenBbsUserFile(const std::string& host_path) {
  dos::SharedFile file =
      dos::SharedFile::Open(host_path, dos::OpenMode::kReadWriteCreate);
  // The division drops an incomplete record at the end of the file.
  int16_t count = CheckedRecordCount(file.Size() / kBbsUserRecordSize);
  return BbsUserFile(std::move(file), count);
}

void BbsUserFile::FindBbsUser(std::string_view name,
                              BbsUserLookup& lookup) const {
  const std::string key = bbs::UpperCase(bbs::TrimView(name));
  // While the file still holds every record counted at the opening, they
  // are looked at in place, through the mapping.
  if (mapping_.is_mapped() &&
      file_.Size() >= static_cast<int64_t>(mapping_.length())) {
    MappedScan scan;
    scan.key = key;
    scan.last_window = true;
    // A scan that returns false has changed only `scan`, so the reading below starts afresh.
    if (mapping_.Scan(&ScanMappedRecords, &scan)) {
      if (scan.have_record) lookup.record_ = scan.record;
      lookup.user_found_ = scan.found != 0;
      // With 5 records and no match the number is 6.
      lookup.record_number_ = static_cast<int16_t>(
          scan.found != 0 ? scan.found : record_count_ + 1);
      return;
    }
  }
  FindByReading(key, lookup);
}

void BbsUserFile::FindByReading(const std::string& key,
                                BbsUserLookup& lookup) const {
  std::vector<char> block(static_cast<size_t>(kBlockRecords) *
                          kBbsUserRecordSize);
  for (int first = 1; first <= record_count_; first += kBlockRecords) {
    // With 600 records the blocks begin at 1, 257 and 513, and the last one holds 88.
    int wanted = std::min(kBlockRecords, record_count_ - first + 1);
    size_t wanted_bytes = static_cast<size_t>(wanted) * kBbsUserRecordSize;
    size_t got = file_.ReadAt(static_cast<int64_t>(first - 1) *
                                  kBbsUserRecordSize,
                              block.data(), wanted_bytes);
    // Records the file no longer holds read as zero bytes.
    std::fill(block.begin() + got, block.begin() + wanted_bytes, 0);
    for (int i = 0; i < wanted; ++i) {
      const char* record =
          block.data() + static_cast<size_t>(i) * kBbsUserRecordSize;
      const bool match = NameMatches(record, key);
      if (match || first + i == record_count_) {
        lookup.record_ = BbsUserRecord::FromBytes(
            std::string_view(record, kBbsUserRecordSize));
      }
      if (match) {
        lookup.user_found_ = true;
        lookup.record_number_ = static_cast<int16_t>(first + i);
        return;
      }
    }
  }
  lookup.user_found_ = false;
  lookup.record_number_ = static_cast<int16_t>(record_count_ + 1);
}

BbsUserRecord BbsUserFile::ReadBbsUserRecord(int16_t number) const {
  // Record 1 lies at offset 0, so a lower number would give a negative offset.
  if (number < 1) throw dos::Failure("user record number below 1");
  // Starts as zeros, so that bytes the read does not fill are zero.
  char bytes[kBbsUserRecordSize] = {};
  file_.ReadAt(static_cast<int64_t>(number - 1) * kBbsUserRecordSize, bytes,
               sizeof bytes);
  return BbsUserRecord::FromBytes(std::string_view(bytes, sizeof bytes));
}

// Writes the whole record, so to change one field, start from a record that was read. The count
// stays as it is, and look-ups still end there.
void BbsUserFile::WriteBbsUserRecord(int16_t number,
                                     const BbsUserRecord& record) {
  if (number < 1) throw dos::Failure("user record number below 1");
  file_.WriteAt(static_cast<int64_t>(number - 1) * kBbsUserRecordSize,
                record.bytes().data(), kBbsUserRecordSize);
}

void BbsUserFile::Close() {
  // The mapping is dropped first, while its file is still open.
  mapping_ = dos::SharedMapping();
  file_.Close();
}

}  // namespace kestrum
