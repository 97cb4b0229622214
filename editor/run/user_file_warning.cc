/*
 * Finds out why a user file yields nobody and turns that into one warning for the step runner,
 * returning the same reason to the caller.
 */
#include "editor/run/user_file_warning.h"

#include "platform/cp437.h"
#include "platform/failure.h"

namespace kestrum {

std::string WarnOfNoUsers(EditorRun& run, const BbsUserFile& users,
                          const dos::DosPath& path,
                          std::string_view consequence) {
  std::string why;
  // Must be tested first: a file just created is empty too, and would otherwise be reported as
  // merely holding no record.
  if (users.created()) {
    why = "was not there and has been created empty";
  } else if (!users.is_open()) {
    why = "is not there";
  } else if (users.RecordCount() == 0) {
    why = "holds no user record";
  } else {
    return why;
  }
  std::string text = dos::BothNames(path.dos(), path.host()) +
                     ": the BBS user file " + why +
                     ", so no drop record's "
                     "user is found and " +
                     std::string(consequence);
  if (!run.config_name().empty()) {
    text += "; its folder is line 1 of " + run.config_name() + " (\"" +
            dos::Cp437ToUtf8(run.config().BbsDir()) +
            "\"), which must be the BBS main folder";
  }
  run.steps().Warn(text);
  return why;
}

}  // namespace kestrum
