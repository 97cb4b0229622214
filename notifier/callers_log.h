// Carrier-loss detection in the BBS callers log.
//
// The BBS writes one entry for each call into MWORK\CALLERS.LOG. Entries are
// separated by separator lines: exactly forty asterisks, nothing before or
// after them, not even spaces. The entry of a call that lost its carrier
// holds a line that, with the spaces (not tabs) at both ends removed, is
// exactly "Loss of carrier detected!" (letter case counts). What else an
// entry holds is the BBS's business.
//
// The file is read in two passes, as text lines (common/line_reader.h): the
// first counts the separator lines; the second reads past that many of them
// and searches the lines after the last one for the marker. Lines are
// classified on the fly as their pieces arrive, so a line of any length costs
// no memory.
#ifndef NOTIFIER_CALLERS_LOG_H_
#define NOTIFIER_CALLERS_LOG_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/line_reader.h"

namespace tolvane {

enum class CarrierLoss { kNotDetected, kDetected };

enum class LogLine { kOther, kSeparator, kMarker };

// Classifies one line fed in pieces, in constant memory.
class LogLineClassifier {
 public:
  void Add(std::string_view piece);
  LogLine Kind() const;

 private:
  enum class Marker { kLeading, kMatching, kTrailing, kNo };

  size_t length_ = 0;
  bool may_be_separator_ = true;
  Marker marker_ = Marker::kLeading;
  size_t matched_ = 0;
};

// What the first pass learns: the number of separator lines, and the offset
// of the line after the last of them (0 when there is none).
struct SeparatorCount {
  int64_t count = 0;
  int64_t last_entry_offset = 0;
};

// Reads the rest of the file and counts its separator lines.
SeparatorCount CountSeparators(bbs::LineReader& reader);

// The first pass done faster, over the file's bytes from its start: instead
// of reading every line it jumps from asterisk to asterisk and looks at the
// bytes around each to decide, by the same line-end rule, whether a separator
// line stands there, with the same result as CountSeparators. Gives nothing
// for a file that holds a zero byte before its end, or where a run of CR and
// LF longer than it looks back over stands before an asterisk; the
// line-by-line count then does the work, from the start again. `chunk_size`
// is for tests.
std::optional<SeparatorCount> QuickCountSeparators(bbs::ByteSource& bytes,
                                                   size_t chunk_size = 64 *
                                                                       1024);

// Reads lines until `separator_count` separator lines have been met. Fails
// (dos::Failure) when the file ends first.
void SkipToLastEntry(bbs::LineReader& reader, int64_t separator_count);

// Reads lines until one is the carrier-loss marker (kDetected) or the file
// ends (kNotDetected). Lines after the marker are not read.
CarrierLoss SearchEntry(bbs::LineReader& reader);

// Both passes over the callers log at host path `host_path`, each opening the
// file afresh. When the file is provably unchanged since the first pass (the
// same file, size and change times), the second pass starts right at the
// last entry, which is where reading past the counted separators would
// arrive; otherwise it reads past them. Fails (dos::Failure) when the file
// cannot be opened or has fewer separators in the second pass.
CarrierLoss ScanCallersLog(const std::string& host_path);

}  // namespace tolvane

#endif  // NOTIFIER_CALLERS_LOG_H_
