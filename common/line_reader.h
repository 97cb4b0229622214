// Reading text files line by line, as every text file of the BBS is read.
//
// - A carriage return (13) ends a line; a line feed (10) directly after it
//   belongs to the line end.
// - A line feed anywhere else stays inside the line, and so does a carriage
//   return that directly follows such a line feed: the pair LF CR ends no
//   line, so a file of LF-only line ends reads as one long line.
// - Zero bytes are dropped, as if they were not there.
// - A Ctrl-Z (26) or the physical end ends the file; nothing after a Ctrl-Z is
//   read. A last line without a line end is still a line.
// - Asking for a line at the end of the file fails (dos::Failure).
//
// The line-end rule (the first three points, zero bytes aside) is stated once,
// in StepLine, for every reader of these files.
//
// Lines have no length limit: ReadLine(sink) streams a line of any size in
// pieces, in memory bounded by the buffer. A line that the program keeps is cut
// to kHeldLineLimit bytes, the longest text a DOS program could hold; the rest
// of such a line is read and dropped, so the lines after it stay in place.
#ifndef COMMON_LINE_READER_H_
#define COMMON_LINE_READER_H_

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/read_buffer.h"
#include "platform/shared_file.h"

namespace bbs {

inline constexpr size_t kHeldLineLimit = 32767;

// Where a byte stands in its line, as the line ends go.
enum class LinePlace : uint8_t {
  kLineStart,  // a line begins here
  kAfterCr,    // a line begins here, after a CR line end that an LF here
               // still belongs to
  kInLine,     // inside a line
  kAfterLf,    // inside a line, right after an LF that ended none
};

constexpr bool StartsLine(LinePlace place) {
  return place == LinePlace::kLineStart || place == LinePlace::kAfterCr;
}

// The bytes that the line-end rule looks at; every other byte is text.
constexpr bool IsLineEndByte(char c) { return c == '\r' || c == '\n'; }

// What a byte is to the line it stands in.
enum class LineByte : uint8_t {
  kText,   // a byte of the line
  kEnd,    // the CR that ends the line
  kEndLf,  // the LF of a CR LF line end, after the CR
};

struct LineStep {
  LineByte byte;
  LinePlace next;  // where the byte after it stands
};

// The line-end rule: what byte `c` (neither a zero byte nor a Ctrl-Z) is at
// `place`.
constexpr LineStep StepLine(LinePlace place, char c) {
  if (c == '\r') {
    if (place == LinePlace::kAfterLf) {
      return {LineByte::kText, LinePlace::kInLine};
    }
    return {LineByte::kEnd, LinePlace::kAfterCr};
  }
  if (c == '\n') {
    if (place == LinePlace::kAfterCr) {
      return {LineByte::kEndLf, LinePlace::kLineStart};
    }
    return {LineByte::kText, LinePlace::kAfterLf};
  }
  return {LineByte::kText, LinePlace::kInLine};
}

// A source of bytes read in order.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `buffer`; 0 only at the end. Fails by
  // throwing dos::Failure.
  virtual size_t Read(char* buffer, size_t size) = 0;
  // The file the bytes come from, as a failure names it; none by default.
  virtual dos::FailureDetail Names() const { return {}; }
};

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
  size_t Read(char* buffer, size_t size) override;

 private:
  std::string_view bytes_;
};

// Reads an open file from its current position on: the one source of every
// text file's bytes. With `limit`, it ends after that many bytes at most (the
// part of a file that a stamp of it covers).
class FileSource : public ByteSource {
 public:
  explicit FileSource(dos::SharedFile& file, int64_t limit = INT64_MAX)
      : file_(file), left_(limit) {}
  size_t Read(char* buffer, size_t size) override {
    if (left_ <= 0) return 0;
    if (static_cast<uint64_t>(left_) < size) size = static_cast<size_t>(left_);
    const size_t got = file_.Read(buffer, size);
    left_ -= static_cast<int64_t>(got);
    return got;
  }
  dos::FailureDetail Names() const override { return file_.path().Names(); }

 private:
  dos::SharedFile& file_;
  int64_t left_;
};

class LineReader {
 public:
  explicit LineReader(ByteSource& source, size_t buffer_size = 256 * 1024);

  // True when no line is left: the next byte but zero bytes is a Ctrl-Z or
  // there is none. Only looks: the lines and Offset() stay as they are.
  bool AtEnd() {
    if (!ended_ && pos_ < end_) {
      char c = buffer_[pos_];
      if (c != 0 && c != 26) return false;
    }
    return AtEndSlow();
  }

  // The offset in the source where the next line starts: 0 before the first
  // line, then just past the line end of the line read last.
  int64_t Offset() const { return line_start_; }

  // Reads the next line and hands its bytes (line end excluded, zero bytes
  // dropped) to `sink` as std::string_view pieces in order; an empty line
  // gives no piece. Fails when AtEnd().
  template <typename Sink>
  requires std::invocable<Sink&, std::string_view>
  void ReadLine(Sink&& sink);

  // Reads the next line and keeps its first `limit` bytes.
  std::string ReadLine(size_t limit = kHeldLineLimit);

  // Reads the next line and drops it.
  void SkipLine();

 private:
  bool Fill();
  bool AtEndSlow();
  [[noreturn]] void ThrowPastEnd() const;
  static size_t FindSpecial(const char* data, size_t from, size_t to);

  ByteSource& source_;
  dos::ReadBuffer buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  int64_t consumed_ = 0;    // source bytes in the buffers before this one
  int64_t line_start_ = 0;  // Offset()
  bool source_done_ = false;
  bool ended_ = false;  // a Ctrl-Z was met
};

inline size_t LineReader::FindSpecial(const char* data, size_t from,
                                      size_t to) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  constexpr uint64_t kSixes = 0x6060606060606060ULL;  // 0x80 - 32 a byte
  // Marks, exactly, the bytes of a word that are below 32: adding 0x60 to
  // the low seven bits sets bit 7 of each byte from 32 up, and bytes from
  // 128 up have it set already.
  auto below_32 = [](uint64_t word) {
    return ~(((word & kLow7) + kSixes) | word) & kHighs;
  };
  auto special = [](unsigned char c) {
    return c == 0 || c == 10 || c == 13 || c == 26;
  };
  size_t i = from;
  while (i + 16 <= to) {
    uint64_t first, second;
    std::memcpy(&first, data + i, 8);
    std::memcpy(&second, data + i + 8, 8);
    uint64_t marks = below_32(first);
    uint64_t second_marks = below_32(second);
    if ((marks | second_marks) == 0) {
      i += 16;
      continue;
    }
    for (size_t base = i; base < i + 16; base += 8) {
      uint64_t m = base == i ? marks : second_marks;
      while (m != 0) {
        // The first byte in memory is the lowest on a little-endian host.
        constexpr bool kLittle = std::endian::native == std::endian::little;
        int bit = kLittle ? std::countr_zero(m) : 63 - std::countl_zero(m);
        size_t at =
            base + static_cast<size_t>(kLittle ? bit / 8 : (63 - bit) / 8);
        if (special(static_cast<unsigned char>(data[at]))) return at;
        m &= ~(uint64_t{1} << bit);
      }
    }
    i += 16;
  }
  for (; i < to; ++i) {
    if (special(static_cast<unsigned char>(data[i]))) return i;
  }
  return to;
}

template <typename Sink>
requires std::invocable<Sink&, std::string_view>
void LineReader::ReadLine(Sink&& sink) {
  if (AtEnd()) ThrowPastEnd();
  LinePlace place = LinePlace::kLineStart;
  for (;;) {
    if (pos_ == end_ && !Fill()) break;
    size_t special = FindSpecial(buffer_.data(), pos_, end_);
    if (special > pos_) {
      if (place == LinePlace::kAfterCr) break;  // the next line has begun
      sink(std::string_view(buffer_.data() + pos_, special - pos_));
      place = LinePlace::kInLine;
      pos_ = special;
    }
    if (pos_ == end_) continue;
    const char c = buffer_[pos_];
    if (c == 0) {
      ++pos_;
      continue;
    }
    if (c == 26) {
      ended_ = true;
      break;
    }
    const LineStep step = StepLine(place, c);
    if (place == LinePlace::kAfterCr) {
      if (step.byte == LineByte::kEndLf) ++pos_;
      break;
    }
    if (step.byte == LineByte::kText) sink(std::string_view(&buffer_[pos_], 1));
    ++pos_;
    place = step.next;
    // The common CR LF at once, without a look for the next special byte.
    if (place == LinePlace::kAfterCr && pos_ < end_ &&
        StepLine(place, buffer_[pos_]).byte == LineByte::kEndLf) {
      ++pos_;
      break;
    }
  }
  line_start_ = consumed_ + static_cast<int64_t>(pos_);
}

}  // namespace bbs

#endif  // COMMON_LINE_READER_H_
