// What kestrum says of the settings lines of its configuration
// (common/settings.h): the sweep once a run on standard error, the set-up
// check on its own line for each, in the same words.
#ifndef EDITOR_SETTINGS_LINES_H_
#define EDITOR_SETTINGS_LINES_H_

#include <string>

#include "common/settings.h"
#include "editor/editor_run.h"

namespace kestrum {

// The words after the quoted line for `diagnostic`: its reason, and for a
// line that is not read while no DAYS line is given, that suspensions stay
// off.
std::string SettingsLineReason(const bbs::Settings& settings,
                               const bbs::SettingsDiagnostic& diagnostic);

// Keeps one warning for standard error for each settings line of the run's
// configuration that is not read as written ("C:\BBS\KESTRUM.CFG line 17:
// "DYAS = 2" names no known setting ..."). A value that the sweep refuses is
// no warning: JournalDays fails on it.
void WarnOfSettingsLines(EditorRun& run);

}  // namespace kestrum

#endif  // EDITOR_SETTINGS_LINES_H_
