// The callers log scan on arbitrary bytes: the line classifier fed in pieces
// of any size against the whole line's comparison, and the two passes (count
// the separators, skip to the last entry, search it) against the same scan
// done over the whole lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "notifier/callers_log.h"
#include "platform/base/text.h"
#include "platform/failure.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;
using tolvane::LogLine;

const std::string kSeparator(40, '*');
constexpr std::string_view kMarker = "Loss of carrier detected!";

FUZZ_ORACLE LogLine KindOf(std::string_view line) {
  if (line == kSeparator) return LogLine::kSeparator;
  if (base::TrimView(line) == kMarker) return LogLine::kMarker;
  return LogLine::kOther;
}

std::vector<std::string> Lines(std::string_view bytes) {
  bbs::StringSource source(bytes);
  bbs::LineReader reader(source);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine(SIZE_MAX));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> lines = Lines(bytes);

  // Each line classified from pieces cut where the input's bytes say.
  size_t turn = 0;
  for (const std::string& line : lines) {
    tolvane::LogLineClassifier classifier;
    size_t at = 0;
    while (at < line.size()) {
      size_t piece = 1 + (size > 0 ? data[turn++ % size] % 48 : 0);
      classifier.Add(std::string_view(line).substr(at, piece));
      at += piece;
    }
    Check(classifier.Kind() == KindOf(line), "pieces classify as the line");
  }

  int64_t separators = 0;
  for (const std::string& line : lines) {
    if (KindOf(line) == LogLine::kSeparator) ++separators;
  }
  size_t next = 0;
  for (int64_t met = 0; met < separators; ++next) {
    if (KindOf(lines[next]) == LogLine::kSeparator) ++met;
  }
  bool detected = false;
  for (size_t n = next; n < lines.size() && !detected; ++n) {
    detected = KindOf(lines[n]) == LogLine::kMarker;
  }

  bbs::StringSource first_source(bytes);
  bbs::LineReader first(first_source, 16);
  const tolvane::SeparatorCount counted = tolvane::CountSeparators(first);
  Check(counted.count == separators, "separator count");
  Check(first.AtEnd(), "the first pass reads the whole file");
  Check(counted.last_entry_offset >= 0 &&
            counted.last_entry_offset <= static_cast<int64_t>(size),
        "the last entry starts inside the file");
  if (separators == 0) Check(counted.last_entry_offset == 0, "no separator");

  bbs::StringSource second_source(bytes);
  bbs::LineReader second(second_source, 16);
  tolvane::SkipToLastEntry(second, separators);
  Check((tolvane::SearchEntry(second) == tolvane::CarrierLoss::kDetected) ==
            detected,
        "the last entry's marker decides");

  // Reading from the last entry's offset reads the last entry's lines.
  bbs::StringSource entry_source(bytes.substr(counted.last_entry_offset));
  bbs::LineReader entry(entry_source, 16);
  std::vector<std::string> entry_lines;
  while (!entry.AtEnd()) entry_lines.push_back(entry.ReadLine(SIZE_MAX));
  Check(entry_lines ==
            std::vector<std::string>(lines.begin() + next, lines.end()),
        "the last entry begins at its offset");

  // Both passes over a file, as tolvane runs them.
  fuzz::MemoryFile memory(bytes);
  Check((tolvane::ScanCallersLog(memory.path()) ==
         tolvane::CarrierLoss::kDetected) == detected,
        "the scan of the file decides the same");

  // One separator more than the file holds: the file ends first.
  bbs::StringSource short_source(bytes);
  bbs::LineReader short_reader(short_source, 16);
  bool failed = false;
  try {
    tolvane::SkipToLastEntry(short_reader, separators + 1);
  } catch (const dos::Failure&) {
    failed = true;
  }
  Check(failed, "skipping past the last separator fails");
  return 0;
}
