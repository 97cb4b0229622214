// Reading back the log that the notifier appends to (configuration line 14),
// for kestrum /STATS.
//
// Each entry of the notifier is a rule and its report lines, laid out as
// common/drop_log_entry.h says. The hour runs 0 to 12 ("0:10:00 am" is ten
// past midnight, "12:30:00 pm" half past noon); the node is read as a
// number, as the drop record's node is. Lines are read by the text line rule
// of every BBS text file.
#ifndef EDITOR_REPORTS_DROP_LOG_H_
#define EDITOR_REPORTS_DROP_LOG_H_

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/line_reader.h"

namespace kestrum {

struct DropLogCounts {
  int entries = 0;                  // the notifier's entries read
  std::map<int16_t, int> per_node;  // entries by node
  std::array<int, 24> per_hour{};   // entries by hour of the day, 0 to 23
  std::string first_date;           // of the first and the last entry in
  std::string last_date;            // file order
  int64_t skipped_lines = 0;        // lines that belong to no entry
};

// The hour of the day (0 to 23) of a report time such as "9:07:45 pm";
// nothing when it is not one.
std::optional<int> ReportTimeHour(std::string_view time);

// Reads the whole log and counts its entries. A line that does not belong to
// a whole entry (a rule without its report lines, an entry whose date, time
// or node cannot be read, text written by anyone else) is skipped and
// counted. Failures of the reader leave as dos::Failure.
DropLogCounts ReadDropLog(bbs::LineReader& reader);

}  // namespace kestrum

#endif  // EDITOR_REPORTS_DROP_LOG_H_
