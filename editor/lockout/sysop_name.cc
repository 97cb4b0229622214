/*
 * Fetches the sysop's name as a comparison key and turns every failure into a warning and an empty
 * name, so that a sweep can go on without it.
 */
#include "editor/lockout/sysop_name.h"

#include <exception>
#include <utility>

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
  try {
    const dos::DosPath path = dos::DosPath::Resolve(run.setup().tribbs_sys());
    bbs::TextFile file(path);
    std::string name = bbs::UserNameKey(
        bbs::ReadTribbsSysLine(file.reader(), bbs::TribbsSysLine::kSysopName));
    // A blank line reads without error, so it is thrown as a failure here to reach the same
    // warning as an unreadable file, with the path and line attached.
    if (name.empty()) {
      dos::FailureDetail blank = path.Names();
      blank.line = static_cast<int>(bbs::TribbsSysLine::kSysopName);
      blank.reason = "the sysop's name is blank";
      throw dos::Failure(std::move(blank));
    }
    return name;
  } catch (...) {
    run.steps().Warn(kNotIdentified, std::current_exception());
  }
  return "";
}

}  // namespace kestrum
