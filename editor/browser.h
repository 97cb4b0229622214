// Kestrum's record browser: the interactive mode, run when the second
// command word is not "/LOCKOUT".
#ifndef EDITOR_BROWSER_H_
#define EDITOR_BROWSER_H_

#include "editor/editor_run.h"

namespace kestrum {

// Shows the drop data file run.data_file one record at a time beside its BBS
// user from run.users_path, and edits it, until ESC.
//
// Entered from start-up with run.config read (DataFile trimmed), the banner
// and the browser colours set and the error tag at "Configuration Error".
// Prints on run.console(), or on a console of its own that it installs with
// run.UseConsole so that the error handler prints there too. Returns after
// ESC; a failure leaves as dos::Failure (or another std::exception) for the
// run's error handler, under the error tag the browser set (run.SetErrorTag).
void BrowseDropFile(EditorRun& run);

}  // namespace kestrum

#endif  // EDITOR_BROWSER_H_
