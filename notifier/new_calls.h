// What the callers log gained since the call watcher last looked: the calls
// that ended (each call's entry begins with a separator line, as the BBS
// writes it) and the lines of the last of them.
#ifndef NOTIFIER_NEW_CALLS_H_
#define NOTIFIER_NEW_CALLS_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shared_file.h"

namespace tolvane {

// A call that ended before the last of those read: whom its entry names,
// for the sysop who charges a drop by hand.
struct PassedCall {
  std::string first_line;     // the entry's first line with text, trimmed
                              // and cut to kPassedLineLimit bytes
  bool carrier_lost = false;  // the entry holds the carrier-loss marker
  bool operator==(const PassedCall&) const = default;
};

inline constexpr size_t kPassedLineLimit = 80;
inline constexpr size_t kPassedCallsKept = 10;

struct NewCalls {
  // The separator lines read: the number of calls that began since.
  int64_t calls = 0;
  // The lines after the last separator line read (each cut to
  // kEntryLineLimit bytes, at most kEntryLines of them): the entry that a
  // run charges.
  std::vector<std::string> last_entry;
  // The calls before the last (the first kPassedCallsKept of them).
  std::vector<PassedCall> passed;
};

inline constexpr size_t kEntryLineLimit = 1024;
inline constexpr size_t kEntryLines = 256;

// Reads bytes `from` to `to` of the callers log `log` (or to its first
// Ctrl-Z) as text lines, moving the file position. `from` is where a line of
// the log starts.
NewCalls ReadNewCalls(dos::SharedFile& log, int64_t from, int64_t to);

// Whether `entry` names the caller `name`: the name, trimmed and upper-cased,
// stands in one of the entry's upper-cased lines with no letter or digit
// right before or after it. An empty name is named by no entry.
bool EntryNamesCaller(const std::vector<std::string>& entry,
                      std::string_view name);

}  // namespace tolvane

#endif  // NOTIFIER_NEW_CALLS_H_
