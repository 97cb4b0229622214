#include "notifier/callers_log.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/failure.h"
#include "platform/read_buffer.h"
#include "platform/shared_file.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define DROPSUITE_WIDE_LOOK 1
#include <immintrin.h>
#else
#define DROPSUITE_WIDE_LOOK 0
#endif

namespace tolvane {
namespace {

using bbs::LinePlace;

constexpr int64_t kSeparatorLength = 40;
constexpr std::string_view kMarker = "Loss of carrier detected!";

// Bytes read at a time: small enough to stay in the processor's cache while
// the kernel copies into it and the scan looks at it, and as many as `cat`
// reads at a time.
constexpr size_t kScanBuffer = 128 * 1024;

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

// The asterisks at the end (in memory order) of any word: 8 for a word of
// asterisks. No branch: the scan does this at every separator.
size_t TrailingStarsOrEight(uint64_t word) {
  const uint64_t other = word ^ kStarWord;
  const uint64_t marked = other | (kLittleEndian ? 1 : uint64_t{1} << 63);
  const int zeros =
      kLittleEndian ? std::countl_zero(marked) : std::countr_zero(marked);
  return static_cast<size_t>(zeros + (other == 0 ? 1 : 0)) / 8;
}

// The asterisks right before `at`, at most kStride (bytes[at - kStride]
// on must be there). No branch either.
size_t StarsBeforeByWords(const char* at) {
  static_assert(kStride == 32);
  const size_t t1 = TrailingStarsOrEight(WordAt(at - 8));
  const size_t t2 = TrailingStarsOrEight(WordAt(at - 16));
  const size_t t3 = TrailingStarsOrEight(WordAt(at - 24));
  const size_t t4 = TrailingStarsOrEight(WordAt(at - 32));
  const size_t all1 = t1 / 8;
  const size_t all2 = all1 & t2 / 8;
  const size_t all3 = all2 & t3 / 8;
  return t1 + all1 * t2 + all2 * t3 + all3 * t4;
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

// Slots: the words at multiples of kStride that end within a block, each
// with a bit that is set when the word is all asterisks.
size_t SlotCount(size_t size) {
  return size >= 8 ? (size - 8) / kStride + 1 : 0;
}

// Sets the bits of slots `first` (a multiple of 8) to `count`, eight at a
// time, one look at each, without a branch.
void MarkSlotsFrom(const char* bytes, size_t first, size_t count,
                   std::vector<uint64_t>& slots) {
  for (size_t slot = first; slot < count; slot += 8) {
    const size_t eight = std::min<size_t>(8, count - slot);
    uint64_t bits = 0;
    for (size_t i = 0; i < eight; ++i) {
      bits |= static_cast<uint64_t>(WordAt(bytes + (slot + i) * kStride) ==
                                    kStarWord)
              << i;
    }
    slots[slot / 64] |= bits << (slot % 64);
  }
}

// The slots of `size` bytes.
void MarkSlots(const char* bytes, size_t size, std::vector<uint64_t>& slots) {
  const size_t count = SlotCount(size);
  slots.assign((count + 63) / 64, 0);
  MarkSlotsFrom(bytes, 0, count, slots);
}

// The offset of the first zero byte or Ctrl-Z of `size` bytes, or `size`.
size_t FirstZeroOrCtrlZ(const char* bytes, size_t size) {
  const void* zero = std::memchr(bytes, 0, size);
  const size_t clean =
      zero == nullptr
          ? size
          : static_cast<size_t>(static_cast<const char*>(zero) - bytes);
  const void* ctrl_z = std::memchr(bytes, 26, clean);
  return ctrl_z == nullptr
             ? clean
             : static_cast<size_t>(static_cast<const char*>(ctrl_z) - bytes);
}

// The two looks (BlockLook), the same in what they give. Mark is the one
// look at a block before its separators are looked for: it gives the
// offset of the block's first zero byte or Ctrl-Z, or `size` when it has
// neither, and then, only then, leaves the block's slots in `slots`
// (MarkSlots). StarsBefore and IsSeparatorRun are the looks the scan takes
// at each slot of asterisks.
struct PortableLook {
  static size_t Mark(const char* bytes, size_t size,
                     std::vector<uint64_t>& slots) {
    const size_t first = FirstZeroOrCtrlZ(bytes, size);
    if (first == size) MarkSlots(bytes, size, slots);
    return first;
  }
  static size_t StarsBefore(const char* at) { return StarsBeforeByWords(at); }
  // Whether the 41 bytes at `run` are forty asterisks and a CR.
  static bool IsSeparatorRun(const char* run) {
    const uint64_t other =
        (WordAt(run) ^ kStarWord) | (WordAt(run + 8) ^ kStarWord) |
        (WordAt(run + 16) ^ kStarWord) | (WordAt(run + 24) ^ kStarWord) |
        (WordAt(run + 32) ^ kStarWord);
    return (other == 0) & (run[kSeparatorLength] == '\r');
  }
};

#if DROPSUITE_WIDE_LOOK
// Mark with 32-byte compares, in rounds of 64 slots: four loads of 32 bytes
// give four slots and, through the least of their bytes, the zero bytes and
// Ctrl-Zs among them; a round that holds one is looked at again byte by
// byte. The bytes after the last whole round are looked at portably.
__attribute__((target("avx2"))) size_t MarkWide(const char* bytes, size_t size,
                                                std::vector<uint64_t>& slots) {
  constexpr size_t kRound = 64 * kStride;
  const size_t count = SlotCount(size);
  slots.assign((count + 63) / 64, 0);
  const __m256i stars = _mm256_set1_epi8('*');
  const __m256i ctrl_z = _mm256_set1_epi8(26);
  size_t round = 0;
  for (; round + kRound <= size; round += kRound) {
    const char* at = bytes + round;
    __m256i least = _mm256_set1_epi8(-1);
    __m256i least_z = least;
    uint64_t bits = 0;
    for (size_t i = 0; i < 64; i += 4) {
      const char* four = at + i * kStride;
      const __m256i a =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(four));
      const __m256i b =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(four + 32));
      const __m256i c =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(four + 64));
      const __m256i d =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(four + 96));
      least = _mm256_min_epu8(_mm256_min_epu8(least, a),
                              _mm256_min_epu8(b, _mm256_min_epu8(c, d)));
      // A Ctrl-Z is the one byte whose exclusive or with Ctrl-Z is zero.
      least_z = _mm256_min_epu8(
          _mm256_min_epu8(least_z, _mm256_xor_si256(a, ctrl_z)),
          _mm256_min_epu8(_mm256_xor_si256(b, ctrl_z),
                          _mm256_min_epu8(_mm256_xor_si256(c, ctrl_z),
                                          _mm256_xor_si256(d, ctrl_z))));
      // The first word of each of the four, side by side.
      const __m256i firsts = _mm256_permute2x128_si256(
          _mm256_unpacklo_epi64(a, b), _mm256_unpacklo_epi64(c, d), 0x20);
      const int hits = _mm256_movemask_pd(
          _mm256_castsi256_pd(_mm256_cmpeq_epi64(firsts, stars)));
      bits |= static_cast<uint64_t>(hits) << i;
    }
    const __m256i zeros =
        _mm256_or_si256(_mm256_cmpeq_epi8(least, _mm256_setzero_si256()),
                        _mm256_cmpeq_epi8(least_z, _mm256_setzero_si256()));
    if (!_mm256_testz_si256(zeros, zeros)) {
      return round + FirstZeroOrCtrlZ(at, kRound);
    }
    slots[round / kRound] = bits;
  }
  const size_t first = FirstZeroOrCtrlZ(bytes + round, size - round);
  if (first < size - round) return round + first;
  MarkSlotsFrom(bytes, round / kStride, count, slots);
  return size;
}

// StarsBeforeByWords with two 16-byte compares (SSE2, which every x86-64
// processor has).
size_t StarsBeforeWide(const char* at) {
  static_assert(kStride == 32);
  const __m128i stars = _mm_set1_epi8('*');
  const auto mask = [&stars](const char* from) {
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)), stars)));
  };
  // Bit i: byte at - 32 + i is no asterisk.
  const uint32_t others = ~(mask(at - 32) | mask(at - 16) << 16);
  // The asterisks after the last of them; 32 when there is none.
  return static_cast<size_t>(std::countl_zero(
      static_cast<uint64_t>(others) << 32 | uint64_t{1} << 31));
}

struct WideLook {
  static size_t Mark(const char* bytes, size_t size,
                     std::vector<uint64_t>& slots) {
    return MarkWide(bytes, size, slots);
  }
  static size_t StarsBefore(const char* at) { return StarsBeforeWide(at); }
  // Three 16-byte compares, the last over the run's end and its CR.
  static bool IsSeparatorRun(const char* run) {
    const __m128i stars = _mm_set1_epi8('*');
    const __m128i end = _mm_insert_epi16(stars, '*' | '\r' << 8, 7);
    const auto load = [run](size_t at) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(run + at));
    };
    const __m128i same =
        _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load(0), stars),
                                    _mm_cmpeq_epi8(load(16), stars)),
                      _mm_cmpeq_epi8(load(kSeparatorLength - 15), end));
    return _mm_movemask_epi8(same) == 0xFFFF;
  }
};
#endif

// The scan of a callers log's bytes for separator lines, fed the file's
// bytes in order, block by block, and equal in its result to reading the
// file line by line (common/line_reader.h) and comparing each line with the
// separator.
//
// A block first loses its zero bytes, which are no part of any line, and
// ends at a Ctrl-Z, which ends the file. Of the bytes left, only runs of
// asterisks can make a separator: forty of them, at the start of a line (the
// line-end rule decides that from the CR and LF bytes right before them),
// followed by the CR that ends the line or by the end of the text. A run of
// forty holds a whole word at a multiple of kStride, a slot, so one look at
// the block (the look's Mark) finds both its zero bytes and Ctrl-Zs and the
// slots that are all asterisks; the scan then looks only at the bytes
// around those. A run on a plain line, as almost every separator is, takes
// a few compares without a loop; any other goes by the line-end rule. What a
// block leaves open (where the bytes after it stand in their line, how many
// asterisks the line has so far, the LF that may still belong to a
// separator's line end) is carried to the next.
class SeparatorScan {
 public:
  SeparatorScan(int64_t start, int64_t stop_after, BlockLook look)
      : wide_(DROPSUITE_WIDE_LOOK && look == BlockLook::kWide),
        base_(start),
        stop_after_(stop_after) {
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
  template <class Look>
  void Take(char* bytes, size_t size);
  template <class Look>
  void Scan(const char* bytes);
  void Run(const char* bytes, size_t start, size_t end);
  LinePlace PlaceAt(const char* bytes, size_t at) const;
  void Found(int64_t offset);
  void Finish(int64_t text_end);
  // The file offset of byte `at` of the block as scanned (`size_` for the
  // end of its text).
  int64_t OffsetOf(size_t at) const;

  const bool wide_;  // the look: WideLook, or PortableLook
  int64_t base_;     // the file offset of the block in hand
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
  // The slots of the block in hand, as scanned (MarkSlots).
  std::vector<uint64_t> slots_;
};

void SeparatorScan::Take(char* bytes, size_t size) {
  if (done_) return;
#if DROPSUITE_WIDE_LOOK
  if (wide_) {
    Take<WideLook>(bytes, size);
    return;
  }
#endif
  Take<PortableLook>(bytes, size);
}

template <class Look>
void SeparatorScan::Take(char* bytes, size_t size) {
  const size_t first = Look::Mark(bytes, size, slots_);
  bool ended = false;
  size_ = size;
  text_end_ = size;
  zero_dropped_at_ = size;
  if (first < size && bytes[first] == 26) {
    ended = true;
    size_ = text_end_ = first;
    MarkSlots(bytes, size_, slots_);
  } else if (first < size) {
    kept_at_.resize(std::max(kept_at_.size(), size));
    zero_dropped_at_ = first;
    size_t kept = first;
    size_t at = first;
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
    MarkSlots(bytes, size_, slots_);
  }
  if (size_ > 0) Scan<Look>(bytes);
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

template <class Look>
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
  // The separators of plain lines are counted here; where the line after
  // the last of them begins (past the byte after its CR when that byte is
  // its LF) is kept as the place of that byte in the block, and turned into
  // a file offset once the block is done or before the line-end rule is
  // asked (Found).
  size_t plain_after_cr = 0;
  bool plain_found = false;
  const auto settle = [&] {
    if (plain_found) {
      result_.last_entry_offset =
          OffsetOf(plain_after_cr) + (bytes[plain_after_cr] == '\n' ? 1 : 0);
    }
    plain_found = false;
  };
  for (size_t w = 0; w < slots_.size(); ++w) {
    for (uint64_t bits = slots_[w]; bits != 0; bits &= bits - 1) {
      const size_t at =
          (w * 64 + static_cast<size_t>(std::countr_zero(bits))) * kStride;
      if (at < done_to) continue;
      // A plain line: the bytes before the run are the CR or the CR LF
      // that ends a line, with neither a LF before that CR nor a CR after
      // a LF (whose place in its line the bytes before those would tell).
      // Its run is a separator when it is forty asterisks and a CR. With
      // the slot at least 2 * kStride into the block and 48 bytes from
      // it, the look needs no check of the block's edges.
      if (at >= 2 * kStride && at + kSeparatorLength + 8 <= size) {
        // (A slot with kStride asterisks before it judges the run from the
        // slot before again, as that slot did, unless that slot's
        // separator was counted, which done_to passes over.)
        const size_t start = at - Look::StarsBefore(bytes + at);
        const char* run = bytes + start;
        // The CR LF after text first: almost every separator's line.
        bool plain = run[-1] == '\n' && run[-2] == '\r' && run[-3] != '\n';
        bool line_start = plain;
        if (!plain) {
          const bool cr1 = run[-1] == '\r';
          const bool lf1 = run[-1] == '\n';
          const bool cr2 = run[-2] == '\r';
          const bool lf2 = run[-2] == '\n';
          const bool lf3 = run[-3] == '\n';
          plain = !((cr1 & lf2) | (lf1 & cr2 & lf3));
          line_start = cr1 | (lf1 & cr2);
        }
        if (plain) {
          if (line_start && Look::IsSeparatorRun(run)) {
            done_to = start + kSeparatorLength;
            plain_after_cr = done_to + 1;
            plain_found = true;
            if (++result_.count == stop_after_) {
              settle();
              done_ = true;
              return;
            }
          }
          continue;
        }
      }
      settle();
      const size_t start = StarsStart(bytes, at, done_to);
      done_to = StarsEnd(bytes, at + 8, size);
      Run(bytes, start, done_to);
      if (done_) return;
    }
  }
  settle();
  if (bytes[size - 1] == '*') {
    if (done_to < size) Run(bytes, StarsStart(bytes, size, done_to), size);
    place_ = LinePlace::kInLine;
  } else {
    place_ = PlaceAt(bytes, size);
    stars_ = bbs::StartsLine(place_) ? 0 : -1;
  }
}

SeparatorCount ScanSeparators(bbs::ByteSource& bytes, int64_t start,
                              int64_t stop_after, BlockLook look) {
  SeparatorScan scan(start, stop_after, look);
  dos::ReadBuffer buffer(kScanBuffer);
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

bool Available(BlockLook look) {
#if DROPSUITE_WIDE_LOOK
  if (look == BlockLook::kWide) return __builtin_cpu_supports("avx2") != 0;
#endif
  return look == BlockLook::kPortable;
}

BlockLook FastestBlockLook() {
  static const BlockLook kFastest =
      Available(BlockLook::kWide) ? BlockLook::kWide : BlockLook::kPortable;
  return kFastest;
}

SeparatorCount CountSeparators(bbs::ByteSource& bytes, int64_t start,
                               BlockLook look) {
  return ScanSeparators(bytes, start, std::numeric_limits<int64_t>::max(),
                        look);
}

int64_t FindLastEntry(bbs::ByteSource& bytes, int64_t separators, int64_t start,
                      BlockLook look) {
  const SeparatorCount found = ScanSeparators(bytes, start, separators, look);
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
