#include "editor/users/bbs_user_file.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/user_name.h"
#include "editor/users/record_count.h"
#include "platform/base/text.h"
#include "platform/failure.h"
#include "platform/read_buffer.h"

namespace kestrum {
namespace {

constexpr size_t kNameWidth = BbsUserRecord::kBbsName.width;
static_assert(BbsUserRecord::kBbsName.offset == 0);

using base::UpperAscii;

// Where the two bytes of BbsLockedOut of record `number` (from 1) lie.
int64_t LockedOutOffset(int16_t number) {
  return static_cast<int64_t>(number - 1) * kBbsUserRecordSize +
         static_cast<int64_t>(BbsUserRecord::kBbsLockedOut.offset);
}

// Whether the name text of the record at `record` (cut at its first zero
// byte, trimmed, upper-cased) equals `key` (trimmed and upper-cased). Written
// out for the common case, since every look-up of the browser runs it on
// every record: bbs::NameMatchesKey alone makes a full scan 1.7 times as
// slow (bench/user_lookup_bench.sh).
bool NameMatches(const char* record, std::string_view key) {
  // A quick test that every match passes, on the one cache line of the name.
  if (record[0] != ' ') {
    if (key.empty()) return record[0] == '\0';
    const size_t last = key.size() - 1;
    if (key.size() > kNameWidth || UpperAscii(record[0]) != key[0] ||
        UpperAscii(record[last]) != key[last]) {
      return false;
    }
    if (key.size() < kNameWidth && record[key.size()] != '\0' &&
        record[key.size()] != ' ') {
      return false;
    }
    // Without leading spaces the name text starts at the field's start: the
    // key's bytes, none of them the zero byte, then only spaces up to the
    // first zero byte or the field's end.
    for (size_t i = key.size(); i-- > 0;) {
      if (record[i] == '\0' || UpperAscii(record[i]) != key[i]) return false;
    }
    for (size_t i = key.size(); i < kNameWidth && record[i] != '\0'; ++i) {
      if (record[i] != ' ') return false;
    }
    return true;
  }
  std::string_view field(record, kNameWidth);
  field = field.substr(0, field.find('\0'));
  return bbs::NameMatchesKey(field, key);
}

}  // namespace

BbsUserRecord BbsUserRecord::FromBytes(std::string_view bytes) {
  BbsUserRecord record;
  std::memcpy(record.bytes_.data(), bytes.data(),
              std::min(bytes.size(), record.bytes_.size()));
  return record;
}

std::string_view BbsUserRecord::Text(base::TextField field) const {
  std::string_view text = base::FieldBytes(bytes(), field);
  return text.substr(0, text.find('\0'));
}

BbsUserFile::BbsUserFile(dos::SharedFile file, int16_t record_count,
                         bool records_only)
    : file_(std::move(file)),
      record_count_(record_count),
      records_only_(records_only) {}

BbsUserFile::~BbsUserFile() = default;

BbsUserFile BbsUserFile::OpenReadWriteCreate(const dos::DosPath& path) {
  dos::SharedFile file =
      dos::SharedFile::Open(path, dos::OpenMode::kReadWriteCreate);
  int16_t count = CheckedRecordCount(file.Size() / kBbsUserRecordSize, path);
  return BbsUserFile(std::move(file), count, false);
}

BbsUserFile BbsUserFile::OpenReadWriteCreate(const std::string& host_path) {
  return OpenReadWriteCreate(dos::DosPath::OfHost(host_path));
}

BbsUserFile BbsUserFile::OpenReadIfExists(const dos::DosPath& path) {
  dos::SharedFile file =
      dos::SharedFile::Open(path, dos::OpenMode::kReadIfExists);
  if (!file.is_open()) return BbsUserFile(std::move(file), 0, true);
  int16_t count = CheckedRecordCount(file.Size() / kBbsUserRecordSize, path);
  return BbsUserFile(std::move(file), count, true);
}

BbsUserFile BbsUserFile::OpenReadIfExists(const std::string& host_path) {
  return OpenReadIfExists(dos::DosPath::OfHost(host_path));
}

void BbsUserFile::FindBbsUser(std::string_view name,
                              BbsUserLookup& lookup) const {
  if (record_count_ == 0) {
    // No record to read (also when a missing file was not created).
    lookup.user_found_ = false;
    lookup.record_number_ = 1;
    return;
  }
  const std::string key = bbs::UserNameKey(name);
  // Reads go no further than the file's end now; records beyond it read as
  // zero bytes.
  const int64_t file_size = file_.Size();
  dos::ReadBuffer block(kBbsUserBlockBytes);
  for (int first = 1; first <= record_count_; first += kBbsUserBlockRecords) {
    const int wanted =
        std::min(kBbsUserBlockRecords, record_count_ - first + 1);
    ReadRecords(file_size, first, wanted, block.data());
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

void BbsUserFile::ReadRecords(int64_t file_size, int first, int count,
                              char* buffer) const {
  if (count <= 0) return;
  const int64_t offset = static_cast<int64_t>(first - 1) * kBbsUserRecordSize;
  const size_t wanted = static_cast<size_t>(count) * kBbsUserRecordSize;
  // Reading no further than the file's end spares the read that would only
  // find the end.
  const size_t present =
      static_cast<size_t>(std::clamp<int64_t>(file_size - offset, 0, wanted));
  const size_t got = present == 0 ? 0 : file_.ReadAt(offset, buffer, present);
  std::fill(buffer + got, buffer + wanted, 0);
}

BbsUserRecord BbsUserFile::ReadBbsUserRecord(int16_t number) const {
  if (number < 1) throw dos::Failure("user record number below 1");
  char bytes[kBbsUserRecordSize] = {};
  file_.ReadAt(static_cast<int64_t>(number - 1) * kBbsUserRecordSize, bytes,
               sizeof bytes);
  return BbsUserRecord::FromBytes(std::string_view(bytes, sizeof bytes));
}

void BbsUserFile::ReadBbsUserRecords(int16_t first, int count,
                                     char* buffer) const {
  if (first < 1) throw dos::Failure("user record number below 1");
  ReadRecords(file_.Size(), first, count, buffer);
}

void BbsUserFile::WriteBbsLockedOut(int16_t number, int16_t value,
                                    const BbsUserRecord& as_read) {
  if (records_only_) {
    recorded_.push_back({.number = number, .value = value});
    return;
  }
  std::array<char, 2> bytes;
  base::WriteInt16(bytes, base::Int16Field{0}, value);
  file_.WriteOver(LockedOutOffset(number), bytes.data(), bytes.size(),
                  as_read.bytes().substr(BbsUserRecord::kBbsLockedOut.offset,
                                         bytes.size()));
}

dos::FileLock BbsUserFile::LockBbsUserRecord(
    int16_t number, const dos::LockPatience& patience) {
  if (records_only_) return {};
  return file_.Lock(patience,
                    dos::ByteRange{.start = static_cast<int64_t>(number - 1) *
                                            kBbsUserRecordSize,
                                   .length = kBbsUserRecordSize});
}

BbsUserRecord BbsUserFile::ReadForChange(int16_t number) const {
  BbsUserRecord record = ReadBbsUserRecord(number);
  for (auto write = recorded_.rbegin(); write != recorded_.rend(); ++write) {
    if (write->number == number) {
      record.SetBbsLockedOut(write->value);
      break;
    }
  }
  return record;
}

int16_t BbsUserFile::FindAfresh(const FlagRequest& request) const {
  if (request.find) return request.find(request.name);
  BbsUserLookup lookup;
  FindBbsUser(request.name, lookup);
  return lookup.UserFound() ? lookup.RecordNumber() : 0;
}

FlagChange BbsUserFile::ChangeBbsLockedOut(const FlagRequest& request) {
  FlagChange change;
  dos::FileLock lock;
  // The record asked for, then, when it no longer holds the name, the one
  // that a full scan finds: each locked before the read that decides.
  if (request.number < 1) return change;
  int16_t number = request.number;
  for (int look = 0; look < 2; ++look) {
    if (number > record_count_) {
      // A record the file no longer holds: the name is looked for.
      if (look == 1) return change;
      number = FindAfresh(request);
      if (number < 1) return change;
      continue;
    }
    try {
      lock = LockBbsUserRecord(number, request.patience);
    } catch (const dos::LockBusy&) {
      change.outcome = FlagOutcome::kRecordInUse;
      change.number = number;
      change.record = ReadForChange(number);
      change.before = change.after = change.record.BbsLockedOut();
      change.busy = std::current_exception();
      return change;
    }
    change.record = ReadForChange(number);
    if (bbs::SameUserName(change.record.BbsName(), request.name)) break;
    lock.Release();
    change.record = BbsUserRecord();
    if (look == 1) return change;
    number = FindAfresh(request);
    if (number < 1) return change;
  }
  change.number = number;
  change.before = change.after = change.record.BbsLockedOut();
  change.outcome = FlagOutcome::kUnchanged;
  const std::optional<int16_t> value = request.decide(number, change.record);
  if (!value) return change;
  change.after = *value;
  change.outcome =
      records_only_ ? FlagOutcome::kWouldWrite : FlagOutcome::kWritten;
  if (request.intent) request.intent(change);
  WriteBbsLockedOut(number, *value, change.record);
  return change;
}

void BbsUserFile::Close() { file_.Close(); }

}  // namespace kestrum
