/*
 * Turns the sysop's line of TRIBBS.SYS into a comparison key; a failure while reading it becomes a
 * warning on the run's steps and an empty result.
 */
#include "editor/sysop_name.h"

#include <exception>

#include "common/text_file.h"
#include "common/tribbs_sys.h"
#include "common/user_name.h"
#include "platform/failure.h"

namespace kestrum {
namespace {

constexpr std::string_view kNotIdentified =
    "the sysop could not be identified, so the sweep does not spare the "
    "sysop's own account";

}  // namespace

std::string ReadSysopName(EditorRun& run) {
  const std::string& dos_path = run.setup().tribbs_sys();
  // Declared outside the try so that the handler can still name the file; it stays empty when
  // HostPath itself throws.
  std::string host_path;
  try {
    host_path = run.HostPath(dos_path);
    bbs::TextFile file(host_path);
    std::string name = bbs::UserNameKey(
        bbs::ReadTribbsSysLine(file.reader(), bbs::TribbsSysLine::kSysopName));
    if (name.empty()) {
      // Caught just below, so a blank name takes the same path to the warning as an unreadable
      // file.
      throw dos::Failure(dos::FailureDetail{
          .line = static_cast<int>(bbs::TribbsSysLine::kSysopName),
          .reason = "the sysop's name is blank"});
    }
    return name;
  } catch (dos::Failure& failure) {
    // A line that is missing or blank names no file of its own.
    if (failure.detail().host_path.empty() &&
        failure.detail().dos_path.empty()) {
      failure.SetDosPath(dos_path);
      failure.SetHostPath(host_path);
    }
    // Caught by reference, so the exception kept here carries the paths set above.
    run.steps().Warn(kNotIdentified, std::current_exception());
  } catch (...) {
    run.steps().Warn(kNotIdentified, std::current_exception());
  }
  return "";
}

}  // namespace kestrum
