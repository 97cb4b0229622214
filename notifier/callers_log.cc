#include "notifier/callers_log.h"

#include "platform/shared_file.h"

namespace tolvane {
namespace {

constexpr size_t kSeparatorLength = 40;
// Small enough to stay in the processor's cache while the kernel copies into
// it: faster than larger buffers on a log of hundreds of megabytes.
constexpr size_t kFirstPassBuffer = 64 * 1024;

// Reads an open file from `offset` on.
class OffsetSource : public bbs::ByteSource {
 public:
  OffsetSource(const dos::SharedFile& file, int64_t offset)
      : file_(file), offset_(offset) {}
  size_t Read(char* buffer, size_t size) override {
    size_t got = file_.ReadAt(offset_, buffer, size);
    offset_ += static_cast<int64_t>(got);
    return got;
  }

 private:
  const dos::SharedFile& file_;
  int64_t offset_;
};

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
  bool after_separator = false;
  for (;;) {
    bool at_end = reader.AtEnd();
    if (after_separator) result.last_entry_offset = reader.Offset();
    if (at_end) return result;
    after_separator = ClassifyNextLine(reader) == LogLine::kSeparator;
    if (after_separator) ++result.count;
  }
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
  SeparatorCount separators;
  {
    bbs::FileSource bytes(first);
    bbs::LineReader reader(bytes, kFirstPassBuffer);
    separators = CountSeparators(reader);
  }
  const bool unchanged_in_first_pass = first.Stamp() == stamp;
  first.Close();

  dos::SharedFile second =
      dos::SharedFile::Open(host_path, dos::OpenMode::kReadExisting);
  CarrierLoss loss;
  if (unchanged_in_first_pass && second.Stamp() == stamp) {
    OffsetSource bytes(second, separators.last_entry_offset);
    bbs::LineReader reader(bytes);
    loss = SearchEntry(reader);
  } else {
    bbs::FileSource bytes(second);
    bbs::LineReader reader(bytes);
    SkipToLastEntry(reader, separators.count);
    loss = SearchEntry(reader);
  }
  second.Close();
  return loss;
}

}  // namespace tolvane
