// Kestrum's lockout sweep, run when the second command word is "/LOCKOUT".
#ifndef EDITOR_LOCKOUT_LOCKOUT_SWEEP_H_
#define EDITOR_LOCKOUT_LOCKOUT_SWEEP_H_

#include <string_view>

#include "editor/run/editor_run.h"

namespace kestrum {

// Goes once through the drop data file (opened read-only, created empty when
// missing) and locks out in the BBS user file every user found there whose
// drop record has DropCount >= LockoutLimit, CallWaiting other than 1, who
// is not locked out already and is neither the exempt user nor the sysop
// (line 18 of TRIBBS.SYS, editor/lockout/sysop_name.h); prints
// "Locking User Out: " and the drop record's name, trimmed, for each (just
// before its write). Each lockout is one BbsUserFile::ChangeBbsLockedOut,
// read and written under the write lock of the user's record
// (bbs_user_file.h); a record that another program (the BBS) holds locked
// for all of kSweepRecordWait passes its user over, with a warning naming
// the user and the record, and the sweep ends with "Locked out N; passed
// over: record in use by the BBS M" (a sweep that passed nobody over for
// that prints no such line). Refuses
// with two lines in colour 12, opening nothing, unless line 11 is "DAT=YES".
// Never writes the drop data file; reads no keys and needs no terminal.
//
// Entered with the error tag at kConfigurationError; sets
// kNoDataFileForLockout before opening the drop data file (whose count must
// leave room for 16-bit record numbers) and kNoUsersDat before opening the
// BBS user file. A LockoutLimit outside 16 bits fails under
// kConfigurationError, naming line 15 and its value. A line 15 without a
// number (limit 0) and a sysop who cannot be identified are told as
// warnings on standard error; the sweep runs all the same. Failures leave as
// dos::Failure.
//
// With SweepWrites::kNothing (/PREVIEW) it runs the same tests in the same
// order but writes nothing and creates no file (a missing file reads as
// empty; both are opened read-only, and the user file's writer only
// records): each user it would lock out is listed
// as "Would Lock Out: " with the name, "(drops N, limit L)", and counted as
// locked out for the drop records after it, as the sweep's write would be;
// one summary line of the verdicts of all drop records ends the list.
//
// With configuration line 16 (Days) the sweep keeps the lockout journal
// (editor/lockout/lockout_journal.h): before its lockouts it releases each
// lockout of an earlier sweep whose expiry has passed ("Releasing User: " and
// the name), writing the flag back to 0 only while the user's record still
// holds the name and the flag that sweep wrote and the journal's last event in
// effect for the user is that lockout (a user whose record no longer holds the
// name is looked for by name; one the file no longer holds is told once, "Not
// Found: " and the name, and journaled as not-found); a released user is
// locked out again only
// once the drop count is the limit above the count at the release (a count
// set back below it counts from there). Each release and lockout is
// written ahead to the pending file before its flag and journaled with the
// block of drop records that wrote it (lockout_journal.h); a lockout of Days
// above 0 made on day D ends on day D + Days, local date: the first sweep on
// or after that day's midnight releases it, whatever the hour. A failed append
// is told once ("Journal Not Written - " and the journal's path, in colour 12)
// and as a warning; the flags stay written. The journal is read under
// kNoJournal. A preview lists "Would Release: NAME (locked out MM-DD-YYYY)" and
// counts the releases in its summary. Without line 16 nothing of this happens.
enum class SweepWrites { kLockOut, kNothing };
void LockoutSweep(EditorRun& run, SweepWrites writes = SweepWrites::kLockOut);

}  // namespace kestrum

#endif  // EDITOR_LOCKOUT_LOCKOUT_SWEEP_H_
