// kestrum /STATS: a report for the sysop on the console.
//
// Drops per node and per hour of the day, from the entries of the notifier's
// log (editor/reports/drop_log.h), each as a bar chart of CP437 blocks scaled
// so that the largest count fills 50 columns, the count beside each bar; then
// the ten drop records with the most drops, from the drop data file; then one
// line with the number of log lines that were not the notifier's entries.
// With configuration line 16 (the lockout journal) it ends with one line for
// each of the last 30 days that has a lockout or a release, today last: the
// date, the lockouts and the releases that the journal holds for it
// ("03-15-2026  locked out    2  released    1"; an undo counts as neither),
// or "none in the last 30 days" when no day has any.
#ifndef EDITOR_REPORTS_DROP_STATS_H_
#define EDITOR_REPORTS_DROP_STATS_H_

#include <string>

#include "editor/run/editor_run.h"

namespace kestrum {

// Above this many drop records the report warns that the file nears the
// most that kestrum takes (kMaxRecordCount, editor/users/record_count.h).
inline constexpr int kRecordCountWarning = 30000;
inline constexpr int kBarColumns = 50;

// The bar of `count` when `largest` fills kBarColumns: full blocks (CP437
// 219), and a left half block (221) for an odd half; at least a half block
// for any count above 0.
std::string Bar(int count, int largest);

// Prints the report. The log (line 14, as read) is read when line 12 is
// "LOG=YES"; when it is off, missing or unreadable, the report says so and
// shows the ten users only (an unreadable log also gives a warning on
// standard error). Opens and reads the drop data file under
// kNoDataFileForLockout, read-only, creating nothing; the BBS user file is
// not needed. Failures of the drop data file leave as dos::Failure.
void ShowDropStats(EditorRun& run);

}  // namespace kestrum

#endif  // EDITOR_REPORTS_DROP_STATS_H_
