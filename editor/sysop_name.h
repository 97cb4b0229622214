// The sysop's name, for the lockout sweep, which never locks the sysop out.
//
// The BBS writes the sysop's name on line 18 of TRIBBS.SYS, in the directory
// of configuration line 2 (trimmed) + "\TRIBBS.SYS", for each call; it is the
// file the notifier reads (its format is described there).
#ifndef EDITOR_SYSOP_NAME_H_
#define EDITOR_SYSOP_NAME_H_

#include <string>
#include <string_view>

#include "editor/editor_run.h"

namespace kestrum {

inline constexpr std::string_view kTribbsSysTail = "\\TRIBBS.SYS";
inline constexpr int kSysopNameLine = 18;

// Line 18 of the run's TRIBBS.SYS, trimmed and upper-cased (a-z), opened
// read-only and read no further. When the file cannot be read, holds fewer
// than 18 lines, or its line 18 is blank, gives "" and keeps one warning on
// the run's step runner saying that the sysop could not be identified, and
// why. Never fails: the error tag in force is not touched.
std::string ReadSysopName(EditorRun& run);

}  // namespace kestrum

#endif  // EDITOR_SYSOP_NAME_H_
