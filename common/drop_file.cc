#include "common/drop_file.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/user_name.h"
#include "platform/base/text.h"
#include "platform/failure.h"

namespace bbs {

DropRecord DropRecord::FromBytes(std::string_view bytes) {
  DropRecord record;
  std::memcpy(record.bytes_.data(), bytes.data(),
              std::min(bytes.size(), record.bytes_.size()));
  return record;
}

void DropRecord::SetText(base::TextField field, std::string_view text) {
  std::string fitted = base::FitToWidth(text, field.width);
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
  return DropFile(dos::SharedFile::Open(path, dos::OpenMode::kReadIfExists));
}

int64_t DropFile::RecordCount() const {
  if (!file_.is_open()) return 0;  // a missing file, not created
  return file_.Size() / kDropRecordSize;
}

DropRecord DropFile::Read(int64_t number) const {
  if (number < 1) throw dos::Failure("drop record number below 1");
  char bytes[kDropRecordSize] = {};
  if (file_.is_open()) {
    file_.ReadAt((number - 1) * kDropRecordSize, bytes, sizeof bytes);
  }
  return DropRecord::FromBytes(std::string_view(bytes, sizeof bytes));
}

void DropFile::ReadRecords(int64_t first, std::span<DropRecord> records) const {
  if (first < 1) throw dos::Failure("drop record number below 1");
  if (records.empty()) return;
  std::vector<char> bytes(records.size() * kDropRecordSize, 0);
  if (file_.is_open()) {
    file_.ReadAt((first - 1) * kDropRecordSize, bytes.data(), bytes.size());
  }
  for (size_t i = 0; i < records.size(); ++i) {
    records[i] = DropRecord::FromBytes(
        std::string_view(bytes.data() + i * kDropRecordSize, kDropRecordSize));
  }
}

void DropFile::Write(int64_t number, const DropRecord& record) {
  if (number < 1) throw dos::Failure("drop record number below 1");
  file_.WriteAt((number - 1) * kDropRecordSize, record.bytes().data(),
                kDropRecordSize);
}

std::string DropFile::ReadBlock(int64_t first, int64_t count) const {
  if (first < 1) throw dos::Failure("drop record number below 1");
  // Records the file no longer holds read as zero bytes.
  std::string block(
      static_cast<size_t>(std::max<int64_t>(count, 0)) * kDropRecordSize, '\0');
  if (!block.empty()) {
    file_.ReadAt((first - 1) * kDropRecordSize, block.data(), block.size());
  }
  return block;
}

int64_t DropFile::Find(std::string_view key, int64_t record_count) const {
  for (int64_t first = 1; first <= record_count; first += kBlockRecords) {
    int64_t wanted = std::min(kBlockRecords, record_count - first + 1);
    std::string block = ReadBlock(first, wanted);
    for (int64_t i = 0; i < wanted; ++i) {
      std::string_view record(block.data() + i * kDropRecordSize,
                              kDropRecordSize);
      std::string_view name = base::FieldBytes(record, DropRecord::kUserName);
      if (NameMatchesKey(name, key)) return first + i;
    }
  }
  return record_count + 1;
}

}  // namespace bbs
