// What a mode that looks users up says of a BBS user file that holds
// nobody. The likeliest cause is a line 1 that names a node's folder rather
// than the BBS main folder: the modes then find no user, and the sweep
// locks out nobody, without a word on the console.
#ifndef EDITOR_RUN_USER_FILE_WARNING_H_
#define EDITOR_RUN_USER_FILE_WARNING_H_

#include <string>
#include <string_view>

#include "editor/run/editor_run.h"
#include "editor/users/bbs_user_file.h"
#include "platform/dos_path.h"

namespace kestrum {

// When `users`, just opened at `path`, holds no user record (it was not
// there, the open created it empty, or it is shorter than one record):
// keeps one warning for standard error that names both paths of the file,
// why it holds nobody, what that means for the mode (`consequence`, such
// as "nobody is locked out") and the configuration line it came from.
// Gives the why ("is not there"), empty when the file holds users.
std::string WarnOfNoUsers(EditorRun& run, const BbsUserFile& users,
                          const dos::DosPath& path,
                          std::string_view consequence);

}  // namespace kestrum

#endif  // EDITOR_RUN_USER_FILE_WARNING_H_
