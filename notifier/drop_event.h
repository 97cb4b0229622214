// The machine log of drops (the EVENTS setting): one line a drop, for
// fail2ban and other log readers, LF-ended, appended as the drop log is:
//
//   2027-01-04T18:41:15+01:00 tolvane[4711]: drop node=2 user="JOHN DOE"
//   count=3 ip=203.0.113.7
//
// The time is ISO 8601 local time with its offset from UTC (a reader that
// takes "01-04-2027" day-first would see the 1st of April). The user is the
// caller's name, CP437 shown as UTF-8, inside double quotes, with '"' and
// '\' escaped by a '\' and each control byte as the console's glyph for it,
// so the line stays one line. count is the caller's drop count after this
// drop, "-" without the drop data file; ip is the caller's address, "-" when
// it is unknown.
#ifndef NOTIFIER_DROP_EVENT_H_
#define NOTIFIER_DROP_EVENT_H_

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace tolvane {

// "2027-01-04T18:41:15+01:00": `local` with its offset east of UTC.
std::string IsoTimeText(const std::tm& local, long utc_offset_seconds);

// The ISO text of `moment` in local time (localtime, honouring TZ).
std::string IsoLocalTime(std::time_t moment);

// The user's name as the line quotes it, without the quotes.
std::string QuotedUserName(std::string_view cp437_name);

struct DropEvent {
  std::string time;  // IsoTimeText
  long pid = 0;
  int node = 0;
  std::string user;          // CP437, as TRIBBS.SYS gives it
  std::optional<int> count;  // nothing without the drop data file
  std::optional<std::string> address;
};

// The line, with its LF.
std::string DropEventLine(const DropEvent& event);

}  // namespace tolvane

#endif  // NOTIFIER_DROP_EVENT_H_
