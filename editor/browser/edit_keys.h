// The browser's editing keys A to D. Each asks its questions in the prompt
// band (rows 22 to 24, colour 15 on 0) with prompted input, writes what it
// changed at once, and returns to the browser, which clears the prompt band
// and shows the record afresh. ESC at any of their questions backs out of
// the key: nothing is written, also after key A's first answer.
//
// Writes never lose another program's update: a key that writes the drop
// record holds the drop data file's write lock (the one the notifier holds
// while it counts a drop), reads the record afresh, makes only its own change
// to that copy (and stores DropTime trimmed, as the browser shows it) and
// writes it. A key that writes the BBS user record holds the write lock on
// that record's 256 bytes (the range the BBS locks under dosemu2 while it
// rewrites the record), reads it afresh at the look-up's record number and
// writes only BbsLockedOut; when the record there no longer holds the user's
// name the key writes nothing at all (key A not the drop record either) and
// says kUserRecordChanged. Key A takes the drop data file's lock first, then
// the record's, and writes the drop record, then the flag.
//
// The drop data file's lock is waited for at most kDropLockWait (another
// program that holds it may be stuck); then the key says kDropDataInUse and
// writes nothing at all (key A not the BBS user record either). The user
// record's lock is waited for at most kKeyRecordWait (bbs_user_file.h); then
// the key says kUserRecordInUse and writes nothing at all.
//
// With configuration line 16 (the lockout journal,
// editor/lockout/lockout_journal.h) key D journals each Y it writes (over a
// lockout of the sweep too, which is then the sysop's own and no longer
// expires) and each N that unlocks, and key A each reset that unlocks; a failed
// append shows kJournalNotWritten, and the flag stays written.
#ifndef EDITOR_BROWSER_EDIT_KEYS_H_
#define EDITOR_BROWSER_EDIT_KEYS_H_

#include <chrono>
#include <string_view>

#include "editor/browser/browser_state.h"

namespace kestrum {

inline constexpr std::string_view kNameNotFound = "Name Not Found.";
inline constexpr std::string_view kUserRecordChanged =
    "User record has changed; nothing written.";
inline constexpr std::string_view kJournalNotWritten =
    "Journal not written; the flag stays.";
inline constexpr std::string_view kDropDataInUse =
    "Drop data in use; nothing written.";
inline constexpr std::string_view kUserRecordInUse =
    "User record in use; nothing written.";
inline constexpr std::chrono::seconds kDropLockWait{5};

// Key A, new user: asks "Enter New User's Name: "; an answer empty once
// trimmed does nothing. Otherwise looks the name up; a miss shows "Name Not
// Found." and writes nothing. A match puts the BBS's spelling of the name
// into the drop record and asks "Reset Fields (Y/n): "; unless the answer
// begins with N or n, DropDate, DropTime, DropNode, DropCount and
// CallWaiting are reset ("00/00/00", "00:00:00 am", 0, 0, 0) and the user's
// BbsLockedOut becomes 0. Writes the drop record at the current record
// number, then the BBS user record at its number.
void TieRecordToUser(Browser& browser);

// Key B, the drop count: asks "Enter number of carriers dropped: " for a
// 16-bit number; any number but 0 becomes DropCount and is written; 0 (an
// empty answer too) changes nothing.
void EditDropCount(Browser& browser);

// Key C, call waiting: asks "Call Waiting? (Y/N) "; an answer beginning
// with Y or y sets CallWaiting to 1, with N or n to 0, any other leaves it.
// The record is written whatever the answer.
void EditCallWaiting(Browser& browser);

// Key D, locked out: when the look-up for the record on screen found its
// user, asks "Lock Out? (Y/N) "; Y or y sets BbsLockedOut to 1, N or n to 0,
// any other answer leaves it; the BBS user record is written whatever the
// answer. When the look-up found no user, shows "Name Not Found." and writes
// nothing. The drop record is never written.
void EditLockedOut(Browser& browser);

}  // namespace kestrum

#endif  // EDITOR_BROWSER_EDIT_KEYS_H_
