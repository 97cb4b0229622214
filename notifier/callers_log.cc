#include "notifier/callers_log.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/shared_file.h"

namespace tolvane {
namespace {

constexpr size_t kSeparatorLength = 40;
// Small enough to stay in the processor's cache while the kernel copies into
// it: faster than larger buffers on a log of hundreds of megabytes.
constexpr size_t kFirstPassBuffer = 64 * 1024;

constexpr std::string_view kMarker = "Loss of carrier detected!";

LogLine ClassifyNextLine(bbs::LineReader& reader) {
  LogLineClassifier line;
  reader.ReadLine([&line](std::string_view piece) { line.Add(piece); });
  return line.Kind();
}

}  // namespace

void LogLineClassifier::Add(std::string_view piece) {
  if (may_be_separator_) {
    if (length_ + piece.size() > kSeparatorLength ||
        piece.find_first_not_of('*') != std::string_view::npos) {
      may_be_separator_ = false;
    }
    length_ += piece.size();
  }
  for (size_t i = 0; i < piece.size() && marker_ != Marker::kNo; ++i) {
    char c = piece[i];
    switch (marker_) {
      case Marker::kLeading:
        if (c == ' ') break;
        marker_ = Marker::kMatching;
        [[fallthrough]];
      case Marker::kMatching:
        if (c != kMarker[matched_]) {
          marker_ = Marker::kNo;
          break;
        }
        if (++matched_ == kMarker.size()) marker_ = Marker::kTrailing;
        break;
      case Marker::kTrailing:
        if (c != ' ') marker_ = Marker::kNo;
        break;
      case Marker::kNo:
        break;
    }
  }
}

LogLine LogLineClassifier::Kind() const {
  if (may_be_separator_ && length_ == kSeparatorLength) {
    return LogLine::kSeparator;
  }
  if (marker_ == Marker::kTrailing) return LogLine::kMarker;
  return LogLine::kOther;
}

SeparatorCount CountSeparators(bbs::LineReader& reader) {
  SeparatorCount result;
  while (!reader.AtEnd()) {
    if (ClassifyNextLine(reader) == LogLine::kSeparator) {
      ++result.count;
      result.last_entry_offset = reader.Offset();
    }
  }
  return result;
}

std::optional<SeparatorCount> QuickCountSeparators(bbs::ByteSource& bytes,
                                                   size_t chunk_size) {
  constexpr size_t kLookBack = 64;                 // bytes kept before
  constexpr size_t kAhead = kSeparatorLength + 1;  // the stars and a CR
  std::vector<char> buffer(kLookBack + kAhead + chunk_size + 1);
  SeparatorCount result;
  int64_t base = 0;     // file offset of buffer[0]
  size_t length = 0;    // bytes held
  int64_t next = 0;     // first file offset not yet looked at for asterisks
  bool at_end = false;  // the buffer reaches the end (physical or Ctrl-Z)
  while (!at_end) {
    // Keep what is still to be looked at and the bytes before it.
    int64_t keep = std::max(base, next - static_cast<int64_t>(kLookBack));
    size_t kept = length - static_cast<size_t>(keep - base);
    std::memmove(buffer.data(), buffer.data() + (keep - base), kept);
    base = keep;
    length = kept;
    size_t got = bytes.Read(buffer.data() + length, chunk_size);
    if (got == 0) at_end = true;
    char* fresh = buffer.data() + length;
    if (void* z = std::memchr(fresh, 26, got)) {
      got = static_cast<size_t>(static_cast<char*>(z) - fresh);
      at_end = true;
    }
    if (std::memchr(fresh, 0, got) != nullptr) return std::nullopt;
    length += got;

    const int64_t held_end = base + static_cast<int64_t>(length);
    const int64_t limit =
        at_end ? held_end : held_end - static_cast<int64_t>(kAhead);
    const char* data = buffer.data();
    int64_t at = next;
    while (at < limit) {
      const void* hit =
          std::memchr(data + (at - base), '*', static_cast<size_t>(limit - at));
      if (hit == nullptr) break;
      const size_t i =
          static_cast<size_t>(static_cast<const char*>(hit) - data);
      const int64_t star = base + static_cast<int64_t>(i);
      size_t run = 0;
      while (i + run < length && data[i + run] == '*') ++run;
      at = star + static_cast<int64_t>(run);
      if (i > 0 && data[i - 1] == '*') continue;  // inside a run, not its start
      if (run != kSeparatorLength) continue;
      const size_t after = i + kSeparatorLength;
      using bbs::LineByte;
      using bbs::LinePlace;
      if (after < length &&
          bbs::StepLine(LinePlace::kInLine, data[after]).byte !=
              LineByte::kEnd) {
        continue;
      }
      // At the start of a line? Follow the CR and LF bytes before it.
      size_t from = i;
      while (from > 0 && bbs::IsLineEndByte(data[from - 1])) --from;
      if (from == 0 && base > 0) return std::nullopt;
      LinePlace place = from == 0 ? LinePlace::kLineStart : LinePlace::kInLine;
      for (size_t k = from; k < i; ++k) {
        place = bbs::StepLine(place, data[k]).next;
      }
      if (!bbs::StartsLine(place)) continue;
      ++result.count;
      size_t line_end = after;  // the CR, or the end
      if (after < length) {
        ++line_end;
        if (line_end < length &&
            bbs::StepLine(LinePlace::kAfterCr, data[line_end]).byte ==
                LineByte::kEndLf) {
          ++line_end;
        }
      }
      result.last_entry_offset = base + static_cast<int64_t>(line_end);
    }
    next = std::max(at, limit);
  }
  return result;
}

void SkipToLastEntry(bbs::LineReader& reader, int64_t separator_count) {
  for (int64_t met = 0; met < separator_count;) {
    if (ClassifyNextLine(reader) == LogLine::kSeparator) ++met;
  }
}

CarrierLoss SearchEntry(bbs::LineReader& reader) {
  while (!reader.AtEnd()) {
    if (ClassifyNextLine(reader) == LogLine::kMarker) {
      return CarrierLoss::kDetected;
    }
  }
  return CarrierLoss::kNotDetected;
}

CarrierLoss ScanCallersLog(const std::string& host_path) {
  dos::SharedFile first =
      dos::SharedFile::Open(host_path, dos::OpenMode::kReadExisting);
  const dos::FileStamp stamp = first.Stamp();
  bbs::FileSource first_bytes(first);
  SeparatorCount separators;
  if (std::optional<SeparatorCount> quick =
          QuickCountSeparators(first_bytes, kFirstPassBuffer)) {
    separators = *quick;
  } else {
    first.Seek(0);
    bbs::LineReader reader(first_bytes, kFirstPassBuffer);
    separators = CountSeparators(reader);
  }
  const bool unchanged_in_first_pass = first.Stamp() == stamp;
  first.Close();

  dos::SharedFile second =
      dos::SharedFile::Open(host_path, dos::OpenMode::kReadExisting);
  const bool at_last_entry = unchanged_in_first_pass && second.Stamp() == stamp;
  if (at_last_entry) second.Seek(separators.last_entry_offset);
  bbs::FileSource second_bytes(second);
  bbs::LineReader reader(second_bytes);
  if (!at_last_entry) SkipToLastEntry(reader, separators.count);
  const CarrierLoss loss = SearchEntry(reader);
  second.Close();
  return loss;
}

}  // namespace tolvane
