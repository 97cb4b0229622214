#include "common/drop_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/text.h"
#include "platform/failure.h"

namespace bbs {

DropRecord DropRecord::FromBytes(std::string_view bytes) {
  DropRecord record;
  std::memcpy(record.bytes_.data(), bytes.data(),
              std::min(bytes.size(), record.bytes_.size()));
  return record;
}

void DropRecord::SetText(TextField field, std::string_view text) {
  std::string fitted = FitToWidth(text, field.width);
  std::memcpy(bytes_.data() + field.offset, fitted.data(), field.width);
}

DropFile DropFile::Open(const std::string& host_path, DropAccess access) {
  return DropFile(dos::SharedFile::Open(
      host_path, access == DropAccess::kReadOnly
                     ? dos::OpenMode::kReadCreate
                     : dos::OpenMode::kReadWriteCreate));
}

int64_t DropFile::RecordCount() const {
  return file_.Size() / kDropRecordSize;
}

DropRecord DropFile::Read(int64_t number) const {
  if (number < 1) throw dos::Failure("drop record number below 1");
  char bytes[kDropRecordSize] = {};
  file_.ReadAt((number - 1) * kDropRecordSize, bytes, sizeof bytes);
  return DropRecord::FromBytes(std::string_view(bytes, sizeof bytes));
}

void DropFile::Write(int64_t number, const DropRecord& record) {
  if (number < 1) throw dos::Failure("drop record number below 1");
  file_.WriteAt((number - 1) * kDropRecordSize, record.bytes().data(),
                kDropRecordSize);
}

int64_t DropFile::Find(std::string_view key, int64_t record_count) const {
  constexpr int64_t kBlockRecords = 4096;
  const int64_t block_records =
      std::clamp<int64_t>(record_count, 0, kBlockRecords);
  std::vector<char> block(block_records * kDropRecordSize);
  for (int64_t first = 1; first <= record_count; first += kBlockRecords) {
    int64_t wanted = std::min(kBlockRecords, record_count - first + 1);
    size_t got = file_.ReadAt((first - 1) * kDropRecordSize, block.data(),
                              static_cast<size_t>(wanted) * kDropRecordSize);
    // Records the file no longer holds read as zero bytes.
    std::fill(block.begin() + got, block.begin() + wanted * kDropRecordSize, 0);
    for (int64_t i = 0; i < wanted; ++i) {
      std::string_view record(block.data() + i * kDropRecordSize,
                              kDropRecordSize);
      std::string_view name = FieldBytes(record, DropRecord::kUserName);
      if (EqualsUpperCased(TrimView(name), key)) return first + i;
    }
  }
  return record_count + 1;
}

}  // namespace bbs
