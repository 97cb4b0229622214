// Counting a drop: the caller's record in the drop data file
// (common/drop_file.h) and the time stamp of the drop.
//
// The working record is the caller's DropRecord as this run leaves it; the
// report is built from it whether or not the drop data file is in use. Every
// field is set by the update:
//
//   UserName     CallerName as read, cut or padded to 30
//   DropDate     the clock's date, "mm-dd-yyyy"
//   DropTime     " h:mm:ss am" / " hh:mm:ss pm", padded to 12 (12-hour clock:
//                hour 0 from midnight to 00:59, 12 at noon)
//   DropNode     CallerNode as a number, rounded to 16 bits; a node line
//                whose number does not fit fails the drop (DropNodeOf)
//   DropCount    the stored count plus one (1 for a new record); it stops at
//                32767
//   CallWaiting  0
//   LockedOut    0
#ifndef NOTIFIER_DROP_UPDATE_H_
#define NOTIFIER_DROP_UPDATE_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "common/drop_file.h"
#include "platform/clock.h"
#include "platform/dos_path.h"

namespace tolvane {

// The hour of the drop on the 12-hour clock and its suffix.
struct DropStamp {
  int drop_hour = 0;        // 0 to 12
  std::string drop_suffix;  // " am" or " pm"
};

// The stamp of a clock time "hh:mm:ss".
DropStamp StampOfTime(std::string_view clock_time);

// The DropTime text: the hour as number-to-text (with its leading space), the
// last six characters of `clock_time` (":mm:ss") and the suffix.
std::string DropTimeText(const DropStamp& stamp, std::string_view clock_time);

// The time of the report: as DropTimeText, but the hour without the leading
// space ("9:07:45 pm").
std::string ReportTimeText(const DropStamp& stamp, std::string_view clock_time);

// `count` raised by one, stopping at 32767.
int16_t RaisedDropCount(int16_t count);

// CallerNode as a number rounded to 16 bits. A number that, rounded, lies
// outside -32768 to 32767 cannot be held: fails (dos::Failure naming
// `tribbs_sys`, the line and the value).
int16_t DropNodeOf(std::string_view caller_node,
                   const dos::DosPath& tribbs_sys);

struct DropOutcome {
  bbs::DropRecord working_record;
  DropStamp stamp;
};

// Stamps a working record whose previous count is `previous_count`, reading
// the clock as the drop's time; `drop_node` is DropNodeOf the node line.
DropOutcome StampDrop(int16_t previous_count, std::string_view caller_name,
                      int16_t drop_node, dos::Clock& clock);

// Finds the caller's record in `file` (or takes the one after the last),
// stamps it, writes it and closes the file. The file's write lock is held
// from before the records are counted until the file is closed, so drops
// counted at once on several nodes are all kept and a new caller gets one
// record. The lock is waited for as `patience` says. `before_write`, when
// given, is called under the lock just before the record is written, with
// the record's number and its DropCount before.
DropOutcome RecordDropInFile(
    bbs::DropFile& file, std::string_view caller_name, int16_t drop_node,
    dos::Clock& clock, const dos::LockPatience& patience,
    const std::function<void(int64_t, int16_t)>& before_write = {});

}  // namespace tolvane

#endif  // NOTIFIER_DROP_UPDATE_H_
