/*
 * Sizes, checks and patches a trailer through its last 128 bytes, whose comment count fixes the
 * trailer's whole length.
 */
#include "platform/sauce_record.h"

namespace dos {
namespace {

constexpr std::string_view kRecordId = "SAUCE00";
constexpr std::string_view kCommentId = "COMNT";
constexpr size_t kCommentLineSize = 64;
constexpr size_t kFileSizeOffset = 90;
constexpr size_t kCommentCountOffset = 104;
constexpr char kCtrlZ = 26;

}  // namespace

size_t SauceTrailerSize(std::string_view record) {
  if (record.size() != kSauceRecordSize || !record.starts_with(kRecordId)) {
    return 0;
  }
  // Through unsigned char, a count of 200 stays 200 even where char is signed.
  size_t lines = static_cast<unsigned char>(record[kCommentCountOffset]);
  size_t comments =
      lines == 0 ? 0 : kCommentId.size() + lines * kCommentLineSize;
  // Two comment lines give 1 + 133 + 128 = 262.
  return 1 + comments + kSauceRecordSize;
}

bool IsSauceTrailer(std::string_view trailer) {
  // Comes first because the subtraction below would wrap on a shorter trailer.
  if (trailer.size() < 1 + kSauceRecordSize) return false;
  std::string_view record = trailer.substr(trailer.size() - kSauceRecordSize);
  if (SauceTrailerSize(record) != trailer.size()) return false;
  if (trailer[0] != kCtrlZ) return false;
  return trailer.size() == 1 + kSauceRecordSize ||
         trailer.substr(1).starts_with(kCommentId);
}

void SetSauceFileSize(std::string& trailer, uint32_t size) {
  // The trailer must hold at least the record; one of 129 bytes gives 91.
  size_t at = trailer.size() - kSauceRecordSize + kFileSizeOffset;
  for (int i = 0; i < 4; ++i) {
    trailer[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  }
}

}  // namespace dos
