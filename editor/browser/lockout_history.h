// Key H: the lockout journal's events of the user of the record on screen,
// newest first, in the record band as key L's list shows its rows (a page
// of rows, a bar, the keys on row 19). Nothing in it writes anything.
//
//   row 6     "Lockout history, newest first: " (label colour), the drop
//             record's name and the bar's place ("JOHN SMITH  2 of 5", value
//             colour)
//   row 7     the column titles (label colour)
//   row 8-18  a page of kHistoryRows events (value colour); the bar's row in
//             15 on 1 with ">" before the date
//   row 19    the history's keys (kHistoryKeys, key_table.h)
// An event's row: the bar's mark (1), the date (10) and time (8) it was
// written, what it did (11: "Locked out", "Released", "Kept" for a user that
// /UNDO left, "Not found" for a user the BBS user file no longer held, "No
// change"), by whom (7: sweep, release, undo, key A, key D), the drops (6)
// and the limit (6) it names, and until when a lockout lasts (its end's date,
// "unlocked" for a lockout of the sweep or key D without one); "-" for a
// value the event has not.
#ifndef EDITOR_BROWSER_LOCKOUT_HISTORY_H_
#define EDITOR_BROWSER_LOCKOUT_HISTORY_H_

#include <string>
#include <string_view>
#include <vector>

#include "editor/browser/browser_state.h"
#include "editor/lockout/lockout_journal.h"

namespace kestrum {

inline constexpr int kHistoryRows = 11;
inline constexpr std::string_view kHistoryOff =
    "The lockout journal is off, so there is no history.";
inline constexpr std::string_view kHistoryUnreadable =
    "The lockout journal cannot be read.";
inline constexpr std::string_view kHistoryEmpty =
    "No lockouts or releases of this user in the journal.";

// The events of the user named `name` (a drop record's name: matched as the
// look-up matches names, trimmed, the letters a to z in either case), newest
// first: the journal's order backwards.
std::vector<JournalEvent> UserHistory(const LockoutJournal& journal,
                                      std::string_view name);

// The 80 columns of an event's row; `bar` marks the row under the bar.
std::string HistoryRowText(const JournalEvent& event, bool bar);
// The column titles over HistoryRowText's columns.
std::string HistoryTitleRow();

// Key H. With the journal on, shows the history of the record's user until
// ESC; the browser then shows the record afresh. With the journal off (no
// DAYS line) says kHistoryOff in the prompt band, and kHistoryUnreadable
// there when the journal cannot be read.
void ShowLockoutHistory(Browser& browser);

}  // namespace kestrum

#endif  // EDITOR_BROWSER_LOCKOUT_HISTORY_H_
