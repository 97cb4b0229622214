// The one error handler of a Kestrum run.
#ifndef EDITOR_ERROR_HANDLER_H_
#define EDITOR_ERROR_HANDLER_H_

#include <string>

#include "editor/editor_run.h"

namespace kestrum {

// The message that the error tag in force selects:
//   "No Config"                 "File Not Found - " + command word 1
//   "Configuration Error"       "Error in Configuration File!"
//   "No Data File for LockOut"  "File Not Found - " + DataFile (trimmed)
//   "No Users.Dat"              "File Not Found - " + the users path
//   any other                   "Unknown Error! Please contact Halvorsk for
//                               further assistance."
std::string ErrorMessage(const EditorRun& run);

// Prints ErrorMessage in colour 12 on 0 as one line on run.console(), where
// the cursor stands. Never throws.
void ShowErrorMessage(EditorRun& run) noexcept;

}  // namespace kestrum

#endif  // EDITOR_ERROR_HANDLER_H_
