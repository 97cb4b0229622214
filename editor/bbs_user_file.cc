#include "editor/bbs_user_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text.h"
#include "editor/record_count.h"
#include "platform/failure.h"

namespace kestrum {
namespace {

// Records read by one system call of a look-up.
constexpr int kBlockRecords = 1024;

}  // namespace

BbsUserRecord BbsUserRecord::FromBytes(std::string_view bytes) {
  BbsUserRecord record;
  std::memcpy(record.bytes_.data(), bytes.data(),
              std::min(bytes.size(), record.bytes_.size()));
  return record;
}

std::string_view BbsUserRecord::Text(size_t offset, size_t width) const {
  std::string_view field(bytes_.data() + offset, width);
  return field.substr(0, field.find('\0'));
}

int16_t BbsUserRecord::Int(size_t offset) const {
  uint16_t value = static_cast<uint8_t>(bytes_[offset]) |
                   (static_cast<uint8_t>(bytes_[offset + 1]) << 8);
  return static_cast<int16_t>(value);
}

void BbsUserRecord::SetBbsLockedOut(int16_t value) {
  uint16_t bits = static_cast<uint16_t>(value);
  bytes_[147] = static_cast<char>(bits & 0xFF);
  bytes_[148] = static_cast<char>(bits >> 8);
}

BbsUserFile::BbsUserFile(dos::SharedFile file, int16_t record_count)
    : file_(std::move(file)), record_count_(record_count) {}

BbsUserFile::~BbsUserFile() = default;

BbsUserFile BbsUserFile::OpenBbsUserFile(const std::string& host_path) {
  dos::SharedFile file =
      dos::SharedFile::Open(host_path, dos::OpenMode::kReadWriteCreate);
  int16_t count = CheckedRecordCount(file.Size() / kBbsUserRecordSize);
  return BbsUserFile(std::move(file), count);
}

void BbsUserFile::FindBbsUser(std::string_view name,
                              BbsUserLookup& lookup) const {
  const std::string key = bbs::UpperCase(bbs::TrimView(name));
  std::vector<char> block(static_cast<size_t>(kBlockRecords) *
                          kBbsUserRecordSize);
  for (int first = 1; first <= record_count_; first += kBlockRecords) {
    int wanted = std::min(kBlockRecords, record_count_ - first + 1);
    size_t wanted_bytes = static_cast<size_t>(wanted) * kBbsUserRecordSize;
    size_t got = file_.ReadAt(static_cast<int64_t>(first - 1) *
                                  kBbsUserRecordSize,
                              block.data(), wanted_bytes);
    std::fill(block.begin() + got, block.begin() + wanted_bytes, 0);
    for (int i = 0; i < wanted; ++i) {
      std::string_view bytes(block.data() + static_cast<size_t>(i) *
                                                kBbsUserRecordSize,
                             kBbsUserRecordSize);
      std::string_view field = bytes.substr(0, 31);
      field = bbs::TrimView(field.substr(0, field.find('\0')));
      if (bbs::EqualsUpperCased(field, key)) {
        lookup.user_found_ = true;
        lookup.record_number_ = static_cast<int16_t>(first + i);
        lookup.record_ = BbsUserRecord::FromBytes(bytes);
        return;
      }
      if (first + i == record_count_) {
        lookup.record_ = BbsUserRecord::FromBytes(bytes);
      }
    }
  }
  lookup.user_found_ = false;
  lookup.record_number_ = static_cast<int16_t>(record_count_ + 1);
}

BbsUserRecord BbsUserFile::ReadBbsUserRecord(int16_t number) const {
  if (number < 1) throw dos::Failure("user record number below 1");
  char bytes[kBbsUserRecordSize] = {};
  file_.ReadAt(static_cast<int64_t>(number - 1) * kBbsUserRecordSize, bytes,
               sizeof bytes);
  return BbsUserRecord::FromBytes(std::string_view(bytes, sizeof bytes));
}

void BbsUserFile::WriteBbsUserRecord(int16_t number,
                                     const BbsUserRecord& record) {
  if (number < 1) throw dos::Failure("user record number below 1");
  file_.WriteAt(static_cast<int64_t>(number - 1) * kBbsUserRecordSize,
                record.bytes().data(), kBbsUserRecordSize);
}

void BbsUserFile::Close() { file_.Close(); }

}  // namespace kestrum
