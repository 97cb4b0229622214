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

void LineReader::BeginLine() {
  for (;;) {
    if (pos_ == end_ && !Fill()) return;
    char c = buffer_[pos_];
    if (c == 0) {
      ++pos_;
    } else if (c == 10 && after_cr_) {
      ++pos_;
      after_cr_ = false;
    } else {
      after_cr_ = false;
      return;
    }
  }
}

bool LineReader::AtEndSlow() {
  if (ended_) return true;
  BeginLine();
  if (pos_ == end_) return true;
  if (buffer_[pos_] == 26) ended_ = true;
  return ended_;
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

void LineReader::ThrowPastEnd() {
  throw dos::Failure("read past the end of the file");
}

}  // namespace bbs
