// The sysop's name, for the lockout sweep, which never locks the sysop out:
// line 18 of the set-up's TRIBBS.SYS (common/tribbs_sys.h).
#ifndef EDITOR_LOCKOUT_SYSOP_NAME_H_
#define EDITOR_LOCKOUT_SYSOP_NAME_H_

#include <string>

#include "editor/run/editor_run.h"

namespace kestrum {

// Line 18 of the run's TRIBBS.SYS, trimmed and upper-cased (a-z), opened
// read-only and read no further. When the file cannot be read, holds fewer
// than 18 lines, or its line 18 is blank, gives "" and keeps one warning on
// the run's step runner saying that the sysop could not be identified, and
// why. Never fails: the error tag in force is not touched.
std::string ReadSysopName(EditorRun& run);

}  // namespace kestrum

#endif  // EDITOR_LOCKOUT_SYSOP_NAME_H_
