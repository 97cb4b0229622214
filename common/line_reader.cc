#include "common/line_reader.h"

#include <algorithm>

#include "platform/failure.h"

namespace bbs {

size_t StringSource::Read(char* buffer, size_t size) {
  size_t n = std::min(size, bytes_.size());
  std::memcpy(buffer, bytes_.data(), n);
  bytes_.remove_prefix(n);
  return n;
}

LineReader::LineReader(ByteSource& source, size_t buffer_size)
    : source_(source), buffer_(std::max<size_t>(buffer_size, 16)) {}

bool LineReader::Fill() {
  if (source_done_ || ended_) return false;
  consumed_ += static_cast<int64_t>(end_);
  pos_ = 0;
  end_ = source_.Read(buffer_.data(), buffer_.size());
  if (end_ == 0) source_done_ = true;
  return end_ > 0;
}

bool LineReader::AtEndSlow() {
  for (;;) {
    if (ended_) return true;
    if (pos_ == end_ && !Fill()) return true;
    char c = buffer_[pos_];
    if (c == 26) ended_ = true;
    if (c != 0) return ended_;
    ++pos_;  // a zero byte is as if it were not there
  }
}

std::string LineReader::ReadLine(size_t limit) {
  std::string line;
  ReadLine([&](std::string_view piece) {
    if (line.size() < limit) {
      line.append(piece.substr(0, limit - line.size()));
    }
  });
  return line;
}

void LineReader::SkipLine() {
  ReadLine([](std::string_view) {});
}

void LineReader::ThrowPastEnd() const {
  dos::FailureDetail detail = source_.Names();
  detail.reason = "read past the end of the file";
  throw dos::Failure(std::move(detail));
}

}  // namespace bbs
