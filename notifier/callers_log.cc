#include "notifier/callers_log.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/failure.h"
#include "platform/shared_file.h"

namespace tolvane {
namespace {

using bbs::LinePlace;

constexpr int64_t kSeparatorLength = 40;
constexpr std::string_view kMarker = "Loss of carrier detected!";

// Bytes read at a time: small enough to stay in the processor's cache while
// the kernel copies into it and the scan looks at it.
constexpr size_t kScanBuffer = 64 * 1024;

// Eight asterisks, as one word.
constexpr uint64_t kStarWord = 0x2A2A2A2A2A2A2A2AULL;
// The scan looks for separators at the words that start at multiples of
// this: forty asterisks always hold a whole one of them.
constexpr size_t kStride = 32;
static_assert(kStride + 8 <= kSeparatorLength);

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

uint64_t WordAt(const char* at) {
  uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The asterisks at the start (in memory order) of a word that is not all
// asterisks.
size_t LeadingStars(uint64_t word) {
  const uint64_t other = word ^ kStarWord;
  return static_cast<size_t>(kLittleEndian ? std::countr_zero(other)
                                           : std::countl_zero(other)) /
         8;
}

// The asterisks at the end (in memory order) of a word that is not all
// asterisks.
size_t TrailingStars(uint64_t word) {
  const uint64_t other = word ^ kStarWord;
  return static_cast<size_t>(kLittleEndian ? std::countl_zero(other)
                                           : std::countr_zero(other)) /
         8;
}

// The end of the run of asterisks at `at`, no further than `end`.
size_t StarsEnd(const char* bytes, size_t at, size_t end) {
  for (; at + 8 <= end; at += 8) {
    const uint64_t word = WordAt(bytes + at);
    if (word != kStarWord) return at + LeadingStars(word);
  }
  while (at < end && bytes[at] == '*') ++at;
  return at;
}

// The start of the run of asterisks that ends at `at`, no further back than
// `floor`.
size_t StarsStart(const char* bytes, size_t at, size_t floor) {
  for (; at >= floor + 8; at -= 8) {
    const uint64_t word = WordAt(bytes + at - 8);
    if (word != kStarWord) return at - TrailingStars(word);
  }
  while (at > floor && bytes[at - 1] == '*') --at;
  return at;
}

// The scan of a callers log's bytes for separator lines, fed the file's
// bytes in order, block by block, and equal in its result to reading the
// file line by line (common/line_reader.h) and comparing each line with the
// separator.
//
// A block first loses its zero bytes, which are no part of any line, and
// ends at a Ctrl-Z, which ends the file; this costs two memchr calls on a
// block that holds neither. Of the bytes left, only runs of asterisks can
// make a separator: forty of them, at the start of a line (the line-end rule
// decides that from the CR and LF bytes right before them), followed by the
// CR that ends the line or by the end of the text. A run of forty holds a
// whole word at a multiple of kStride, so the scan looks at one word in four
// and at the bytes around those that are all asterisks. What a block leaves
// open (where the bytes after it stand in their line, how many asterisks
// the line has so far, the LF that may still belong to a separator's line
// end) is carried to the next.
class SeparatorScan {
 public:
  SeparatorScan(int64_t start, int64_t stop_after)
      : base_(start), stop_after_(stop_after) {
    result_.last_entry_offset = start;
    done_ = stop_after <= 0;
  }

  // True once the text has ended or `stop_after` separators are placed.
  bool done() const { return done_; }
  const SeparatorCount& result() const { return result_; }

  // The next `size` bytes of the file; they may be rewritten.
  void Take(char* bytes, size_t size);
  // The file has no more bytes.
  void End() {
    if (!done_) Finish(base_);
  }

 private:
  void Scan(const char* bytes);
  void Run(const char* bytes, size_t start, size_t end);
  LinePlace PlaceAt(const char* bytes, size_t at) const;
  void Found(int64_t offset);
  void Finish(int64_t text_end);
  // The file offset of byte `at` of the block as scanned (`size_` for the
  // end of its text).
  int64_t OffsetOf(size_t at) const;

  int64_t base_;  // the file offset of the block in hand
  int64_t stop_after_;
  SeparatorCount result_;
  bool done_ = false;

  // Carried from block to block: where the next byte stands in its line; the
  // asterisks of the line so far (-1 when it holds anything else, at most
  // kSeparatorLength + 1); whether a separator's CR ended the last block.
  LinePlace place_ = LinePlace::kLineStart;
  int64_t stars_ = 0;
  bool open_line_end_ = false;

  // The block in hand, as scanned: its size, the file offset of its text's
  // end, where it lost its first zero byte and the original place of each
  // byte kept from there on.
  LinePlace first_place_ = LinePlace::kLineStart;
  int64_t first_stars_ = 0;
  size_t size_ = 0;
  size_t text_end_ = 0;
  size_t zero_dropped_at_ = 0;
  std::vector<uint32_t> kept_at_;
};

void SeparatorScan::Take(char* bytes, size_t size) {
  if (done_) return;
  const void* zero = std::memchr(bytes, 0, size);
  size_t clean =
      zero == nullptr
          ? size
          : static_cast<size_t>(static_cast<const char*>(zero) - bytes);
  const void* ctrl_z = std::memchr(bytes, 26, clean);
  bool ended = false;
  size_ = size;
  text_end_ = size;
  zero_dropped_at_ = size;
  if (ctrl_z != nullptr) {
    ended = true;
    size_ = text_end_ =
        static_cast<size_t>(static_cast<const char*>(ctrl_z) - bytes);
  } else if (clean < size) {
    kept_at_.resize(std::max(kept_at_.size(), size));
    zero_dropped_at_ = clean;
    size_t kept = clean;
    size_t at = clean;
    for (; at < size; ++at) {
      const char c = bytes[at];
      if (c == 26) {
        ended = true;
        break;
      }
      if (c != 0) {
        kept_at_[kept] = static_cast<uint32_t>(at);
        bytes[kept++] = c;
      }
    }
    size_ = kept;
    text_end_ = at;
  }
  if (size_ > 0) Scan(bytes);
  if (ended && !done_) Finish(OffsetOf(size_));
  base_ += static_cast<int64_t>(size);
}

int64_t SeparatorScan::OffsetOf(size_t at) const {
  if (at == size_) return base_ + static_cast<int64_t>(text_end_);
  if (at >= zero_dropped_at_) return base_ + kept_at_[at];
  return base_ + static_cast<int64_t>(at);
}

void SeparatorScan::Found(int64_t offset) {
  open_line_end_ = false;
  result_.last_entry_offset = offset;
  if (result_.count >= stop_after_) done_ = true;
}

void SeparatorScan::Finish(int64_t text_end) {
  if (open_line_end_) {
    Found(text_end);
  } else if (place_ == LinePlace::kInLine && stars_ == kSeparatorLength) {
    ++result_.count;  // the last line, with no line end
    Found(text_end);
  }
  done_ = true;
}

// Where byte `at` (from 1, or the block's end) stands in its line, by the
// line-end rule over the CR and LF bytes right before it.
LinePlace SeparatorScan::PlaceAt(const char* bytes, size_t at) const {
  // The common CR LF after text first.
  if (at >= 3 && bytes[at - 1] == '\n' && bytes[at - 2] == '\r' &&
      !bbs::IsLineEndByte(bytes[at - 3])) {
    return LinePlace::kLineStart;
  }
  size_t from = at;
  while (from > 0 && bbs::IsLineEndByte(bytes[from - 1])) --from;
  LinePlace place = from == 0 ? first_place_ : LinePlace::kInLine;
  for (size_t i = from; i < at; ++i) {
    place = bbs::StepLine(place, bytes[i]).next;
  }
  return place;
}

// The run of asterisks bytes[start, end): a separator when it is the whole
// line; carried to the next block when it reaches this one's end.
void SeparatorScan::Run(const char* bytes, size_t start, size_t end) {
  int64_t before;  // the line's asterisks before the run; -1 for other text
  if (start == 0) {
    before = bbs::StartsLine(first_place_) ? 0 : first_stars_;
  } else {
    before = bbs::StartsLine(PlaceAt(bytes, start)) ? 0 : -1;
  }
  const int64_t stars =
      before < 0 ? -1
                 : std::min(before + static_cast<int64_t>(end - start),
                            kSeparatorLength + 1);
  if (end == size_) {
    stars_ = stars;
    return;
  }
  // An asterisk is text, so the CR after it ends the line.
  if (stars != kSeparatorLength || bytes[end] != '\r') return;
  ++result_.count;
  if (end + 1 == size_) {
    open_line_end_ = true;  // the next block tells whether a LF follows
  } else if (bytes[end + 1] == '\n') {
    Found(OffsetOf(end + 1) + 1);
  } else {
    Found(OffsetOf(end + 1));
  }
}

void SeparatorScan::Scan(const char* bytes) {
  const size_t size = size_;
  first_place_ = place_;
  first_stars_ = stars_;
  if (open_line_end_) {
    Found(bytes[0] == '\n' ? OffsetOf(0) + 1 : OffsetOf(0));
    if (done_) return;
  }
  size_t done_to = 0;  // the runs before it are judged
  // The line the last block left open, when all its bytes are asterisks.
  if (bytes[0] == '*' || first_stars_ > 0) {
    done_to = StarsEnd(bytes, 0, size);
    Run(bytes, 0, done_to);
    if (done_) return;
  }
  size_t at = (done_to + kStride - 1) / kStride * kStride;
  for (;;) {
    if (at + 3 * kStride + 8 <= size) {
      const unsigned hits =
          static_cast<unsigned>(WordAt(bytes + at) == kStarWord) |
          static_cast<unsigned>(WordAt(bytes + at + kStride) == kStarWord)
              << 1 |
          static_cast<unsigned>(WordAt(bytes + at + 2 * kStride) == kStarWord)
              << 2 |
          static_cast<unsigned>(WordAt(bytes + at + 3 * kStride) == kStarWord)
              << 3;
      if (hits == 0) {
        at += 4 * kStride;
        continue;
      }
      at += kStride * static_cast<size_t>(std::countr_zero(hits));
    } else if (at + 8 > size) {
      break;
    } else if (WordAt(bytes + at) != kStarWord) {
      at += kStride;
      continue;
    }
    const size_t start = StarsStart(bytes, at, done_to);
    done_to = StarsEnd(bytes, at + 8, size);
    Run(bytes, start, done_to);
    if (done_) return;
    at = (done_to + kStride - 1) / kStride * kStride;
  }
  if (bytes[size - 1] == '*') {
    if (done_to < size) Run(bytes, StarsStart(bytes, size, done_to), size);
    place_ = LinePlace::kInLine;
  } else {
    place_ = PlaceAt(bytes, size);
    stars_ = bbs::StartsLine(place_) ? 0 : -1;
  }
}

SeparatorCount ScanSeparators(bbs::ByteSource& bytes, int64_t start,
                              int64_t stop_after) {
  SeparatorScan scan(start, stop_after);
  std::vector<char> buffer(kScanBuffer);
  while (!scan.done()) {
    const size_t got = bytes.Read(buffer.data(), buffer.size());
    if (got == 0) {
      scan.End();
    } else {
      scan.Take(buffer.data(), got);
    }
  }
  return scan.result();
}

}  // namespace

void MarkerLine::Add(std::string_view piece) {
  for (size_t i = 0; i < piece.size() && state_ != State::kNo; ++i) {
    const char c = piece[i];
    switch (state_) {
      case State::kLeading:
        if (c == ' ') break;
        state_ = State::kMatching;
        [[fallthrough]];
      case State::kMatching:
        if (c != kMarker[matched_]) {
          state_ = State::kNo;
          break;
        }
        if (++matched_ == kMarker.size()) state_ = State::kTrailing;
        break;
      case State::kTrailing:
        if (c != ' ') state_ = State::kNo;
        break;
      case State::kNo:
        break;
    }
  }
}

SeparatorCount CountSeparators(bbs::ByteSource& bytes, int64_t start) {
  return ScanSeparators(bytes, start, std::numeric_limits<int64_t>::max());
}

int64_t FindLastEntry(bbs::ByteSource& bytes, int64_t separators,
                      int64_t start) {
  const SeparatorCount found = ScanSeparators(bytes, start, separators);
  if (found.count < separators) {
    throw dos::Failure("read past the end of the file");
  }
  return found.last_entry_offset;
}

CarrierLoss SearchEntry(bbs::LineReader& reader) {
  while (!reader.AtEnd()) {
    MarkerLine line;
    reader.ReadLine([&line](std::string_view piece) { line.Add(piece); });
    if (line.IsMarker()) return CarrierLoss::kDetected;
  }
  return CarrierLoss::kNotDetected;
}

CarrierLoss ScanCallersLog(const dos::DosPath& path) {
  dos::SharedFile first =
      dos::SharedFile::Open(path, dos::OpenMode::kReadExisting);
  const dos::FileStamp stamp = first.Stamp();
  bbs::FileSource first_bytes(first);
  const SeparatorCount separators = CountSeparators(first_bytes);
  const bool unchanged_in_first_pass = first.Stamp() == stamp;
  first.Close();

  dos::SharedFile second =
      dos::SharedFile::Open(path, dos::OpenMode::kReadExisting);
  int64_t last_entry = separators.last_entry_offset;
  if (!unchanged_in_first_pass || second.Stamp() != stamp) {
    bbs::FileSource counted(second);
    last_entry = FindLastEntry(counted, separators.count);
  }
  second.Seek(last_entry);
  bbs::FileSource entry_bytes(second);
  bbs::LineReader reader(entry_bytes);
  const CarrierLoss loss = SearchEntry(reader);
  second.Close();
  return loss;
}

}  // namespace tolvane
