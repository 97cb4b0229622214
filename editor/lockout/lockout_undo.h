// kestrum CFG /UNDO: takes back the most recent sweep of the lockout journal.
#ifndef EDITOR_LOCKOUT_LOCKOUT_UNDO_H_
#define EDITOR_LOCKOUT_LOCKOUT_UNDO_H_

#include "editor/lockout/lockout_sweep.h"
#include "editor/run/editor_run.h"

namespace kestrum {

// Takes back the lockouts and releases of the most recent sweep in the
// journal (editor/lockout/lockout_journal.h) that no /UNDO has taken back, in
// the reverse of their order: each flag is written back to its value before the
// sweep only while the user's record still holds the name and the value the
// sweep wrote, and the sweep's event is still the user's last in effect;
// every other user is kept, and said so. Prints "Undoing Lockout: NAME" or
// "Undoing Release: NAME" (or "Keeping: NAME ...") for each and a summary,
// and journals each line's event with one append, each change written ahead
// (lockout_journal.h). A user whose record the BBS holds locked for the
// whole wait is passed over ("Passed over: NAME (record in use by the
// BBS)"), journaled not at all and left for the next /UNDO, which takes such
// users back before it goes to an earlier sweep; a user the user file no
// longer holds is told as "Not Found: NAME" and journaled once. With
// nothing to undo it says so. Without line 16 it says that the journal is
// off and how to turn it on, and opens nothing.
//
// With SweepWrites::kNothing (/UNDO /PREVIEW) it lists what it would do
// ("Would Undo Lockout: NAME", ...) and writes nothing, creating no file.
//
// Entered with the error tag at kConfigurationError (line 16's value fails
// under it); reads the journal under kNoJournal, and opens the BBS user file
// under kNoUsersDat. Failures leave as dos::Failure; flags already written
// stay written.
void UndoLastSweep(EditorRun& run, SweepWrites writes);

}  // namespace kestrum

#endif  // EDITOR_LOCKOUT_LOCKOUT_UNDO_H_
