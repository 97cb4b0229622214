/*
 * Finds the notifier's entries in its log by matching lines against the report layout. ReadDropLog
 * feeds the lines to Counter, which collects from a rule onwards; a line that does not fit, a
 * complete long form or the end of the log closes the entry. Close then counts it or adds its
 * lines to the skipped ones.
 */
#include "editor/reports/drop_log.h"

#include <vector>

#include "common/drop_log_entry.h"
#include "platform/base/text.h"
#include "platform/base/text_number.h"

namespace kestrum {
namespace {

using bbs::kLongReportLines;
using bbs::kReportLabels;
using bbs::kShortReportLines;
using bbs::ReportLine;

constexpr size_t Index(ReportLine line) { return static_cast<size_t>(line); }

bool IsRule(std::string_view line) {
  return line.size() == bbs::kRuleWidth &&
         line.find_first_not_of('~') == std::string_view::npos;
}

// Whether `line` can be report line `index` (0 for line 1).
bool Fits(std::string_view line, size_t index) {
  std::string_view prefix = kReportLabels[index];
  if (index == Index(ReportLine::kDroppedCarrier) ||
      index == Index(ReportLine::kBlank)) {
    return line == prefix;
  }
  return line.substr(0, prefix.size()) == prefix;
}

class Counter {
 public:
  explicit Counter(DropLogCounts& counts) : counts_(counts) {}

  void Line(std::string line) {
    if (entry_.empty()) {
      if (IsRule(line)) {
        entry_.push_back(std::move(line));
      } else {
        ++counts_.skipped_lines;
      }
      return;
    }
    // entry_[0] is the rule, so with 14 lines held the next one is checked against label index 13.
    const size_t next = entry_.size() - 1;  // the report line it must be
    if (next < kLongReportLines && Fits(line, next)) {
      entry_.push_back(std::move(line));
      if (entry_.size() - 1 == kLongReportLines) Close();
      return;
    }
    // Close empties entry_, so the second call takes the first branch and goes no deeper; this
    // line may be the next entry's rule.
    Close();
    Line(std::move(line));
  }

  // Counts the entry in hand, or skips its lines when it is not whole.
  void Close() {
    const size_t report_lines = entry_.empty() ? 0 : entry_.size() - 1;
    // An entry cut inside the long form's extra lines still counts as a short one; only the lines
    // beyond the short form are skipped.
    size_t kept = report_lines >= kLongReportLines    ? kLongReportLines
                  : report_lines >= kShortReportLines ? kShortReportLines
                                                      : 0;
    // Count reads entry_, so it must run before the clear. When it refuses, the rule is skipped
    // too.
    if (kept > 0 && !Count()) kept = 0;
    counts_.skipped_lines +=
        static_cast<int64_t>(entry_.size()) - (kept == 0 ? 0 : kept + 1);
    entry_.clear();
  }

 private:
  std::string_view Value(size_t index) const {
    return std::string_view(entry_[index + 1])
        .substr(kReportLabels[index].size());
  }

  bool Count() {
    std::optional<int> hour =
        ReportTimeHour(Value(Index(ReportLine::kTimeDropped)));
    std::optional<int16_t> node = base::RoundToInt16(
        base::TextToNumber(Value(Index(ReportLine::kNodeDropped))));
    // Tested before the first change to counts_, so a refused entry leaves nothing half counted.
    if (!hour || !node) return false;
    ++counts_.entries;
    ++counts_.per_node[*node];
    ++counts_.per_hour[static_cast<size_t>(*hour)];
    std::string date(base::TrimView(Value(Index(ReportLine::kDateDropped))));
    if (counts_.first_date.empty()) counts_.first_date = date;
    counts_.last_date = std::move(date);
    return true;
  }

  DropLogCounts& counts_;
  std::vector<std::string> entry_;  // the rule and the report lines so far
};

}  // namespace

std::optional<int> ReportTimeHour(std::string_view time) {
  time = base::TrimView(time);
  const size_t colon = time.find(':');
  // A missing colon gives npos, which is also above 2. The exact length makes `rest` nine
  // characters, so the fixed indexes below stay inside it.
  if (colon == 0 || colon > 2 || time.size() != colon + 9) return std::nullopt;
  const std::string_view rest = time.substr(colon);  // ":mm:ss am"
  auto digit = base::IsAsciiDigit;
  if (rest[3] != ':' || !digit(rest[1]) || !digit(rest[2]) || !digit(rest[4]) ||
      !digit(rest[5]) || rest[6] != ' ') {
    return std::nullopt;
  }
  int hour = 0;
  for (char c : time.substr(0, colon)) {
    if (!digit(c)) return std::nullopt;
    hour = hour * 10 + (c - '0');
  }
  if (hour > 12) return std::nullopt;
  const std::string_view suffix = rest.substr(7);
  // The remainder turns 12 into 0: 12 am gives 0, 12 pm gives 12 and 9 pm gives 21.
  if (suffix == "am") return hour % 12;
  if (suffix == "pm") return hour % 12 + 12;
  return std::nullopt;
}

DropLogCounts ReadDropLog(bbs::LineReader& reader) {
  DropLogCounts counts;
  Counter counter(counts);
  while (!reader.AtEnd()) counter.Line(reader.ReadLine());
  // A short entry at the end of the log has no following line to close it.
  counter.Close();
  return counts;
}

}  // namespace kestrum
