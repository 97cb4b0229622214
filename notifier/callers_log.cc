#include "notifier/callers_log.h"

namespace tolvane {
namespace {

constexpr size_t kSeparatorLength = 40;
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

int64_t CountSeparators(bbs::LineReader& reader) {
  int64_t count = 0;
  while (!reader.AtEnd()) {
    if (ClassifyNextLine(reader) == LogLine::kSeparator) ++count;
  }
  return count;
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

}  // namespace tolvane
