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
// Lines have no length limit: ReadLine(sink) streams a line of any size in
// pieces, in memory bounded by the buffer. A line that the program keeps is cut
// to kHeldLineLimit bytes, the longest text a DOS program could hold; the rest
// of such a line is read and dropped, so the lines after it stay in place.
#ifndef COMMON_LINE_READER_H_
#define COMMON_LINE_READER_H_

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared_file.h"

namespace bbs {

inline constexpr size_t kHeldLineLimit = 32767;

// A source of bytes read in order.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Reads up to `size` bytes into `buffer`; 0 only at the end. Fails by
  // throwing dos::Failure.
  virtual size_t Read(char* buffer, size_t size) = 0;
};

class StringSource : public ByteSource {
 public:
  explicit StringSource(std::string_view bytes) : bytes_(bytes) {}
  size_t Read(char* buffer, size_t size) override;

 private:
  std::string_view bytes_;
};

// Reads an open file from its current position.
class FileSource : public ByteSource {
 public:
  explicit FileSource(dos::SharedFile& file) : file_(file) {}
  size_t Read(char* buffer, size_t size) override {
    return file_.Read(buffer, size);
  }

 private:
  dos::SharedFile& file_;
};

class LineReader {
 public:
  explicit LineReader(ByteSource& source, size_t buffer_size = 256 * 1024);

  // True when the next byte is a Ctrl-Z or there is no next byte.
  bool AtEnd();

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
  void BeginLine();
  [[noreturn]] static void ThrowPastEnd();
  static size_t FindSpecial(const char* data, size_t from, size_t to);

  ByteSource& source_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool source_done_ = false;
  bool ended_ = false;       // a Ctrl-Z was met
  bool after_cr_ = false;    // the last line ended with CR; an LF may follow
};

inline size_t LineReader::FindSpecial(const char* data, size_t from,
                                      size_t to) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  size_t i = from;
  while (i < to) {
    if (i + 8 <= to) {
      uint64_t word;
      std::memcpy(&word, data + i, 8);
      // Any byte below 32 in the word? Text is mostly above.
      if (((word - kOnes * 32) & ~word & kHighs) == 0) {
        i += 8;
        continue;
      }
    }
    size_t stop = i + 8 < to ? i + 8 : to;
    for (; i < stop; ++i) {
      unsigned char c = static_cast<unsigned char>(data[i]);
      if (c == 0 || c == 10 || c == 13 || c == 26) return i;
    }
  }
  return to;
}

template <typename Sink>
  requires std::invocable<Sink&, std::string_view>
void LineReader::ReadLine(Sink&& sink) {
  if (AtEnd()) ThrowPastEnd();
  bool after_lf = false;  // the last byte of the line was an inline LF
  for (;;) {
    if (pos_ == end_ && !Fill()) return;
    size_t special = FindSpecial(buffer_.data(), pos_, end_);
    if (special > pos_) {
      sink(std::string_view(buffer_.data() + pos_, special - pos_));
      after_lf = false;
    }
    pos_ = special;
    if (pos_ == end_) continue;
    switch (buffer_[pos_]) {
      case 0:
        ++pos_;
        break;
      case 26:
        ended_ = true;
        return;
      case 10:
        sink(std::string_view("\n", 1));
        after_lf = true;
        ++pos_;
        break;
      default:  // 13
        ++pos_;
        if (after_lf) {
          sink(std::string_view("\r", 1));
          after_lf = false;
          break;
        }
        after_cr_ = true;
        return;
    }
  }
}

}  // namespace bbs

#endif  // COMMON_LINE_READER_H_
