#include "editor/sysop_name.h"

#include <exception>

#include "common/line_reader.h"
#include "platform/base/text.h"
#include "platform/failure.h"
#include "platform/shared_file.h"

namespace kestrum {
namespace {

constexpr std::string_view kNotIdentified =
    "the sysop could not be identified, so the sweep does not spare the "
    "sysop's own account";

}  // namespace

std::string ReadSysopName(EditorRun& run) {
  const std::string dos_path =
      base::Trim(run.config().SysFileDir()) + std::string(kTribbsSysTail);
  std::string host_path;
  try {
    host_path = run.HostPath(dos_path);
    dos::SharedFile file =
        dos::SharedFile::Open(host_path, dos::OpenMode::kReadExisting);
    bbs::FileSource source(file);
    bbs::LineReader reader(source);
    for (int line = 1; line < kSysopNameLine; ++line) reader.SkipLine();
    std::string name = base::UpperCase(base::TrimView(reader.ReadLine()));
    if (name.empty()) {
      throw dos::Failure(dos::FailureDetail{
          .line = kSysopNameLine, .reason = "the sysop's name is blank"});
    }
    return name;
  } catch (dos::Failure& failure) {
    // A line that is missing or blank names no file of its own.
    if (failure.detail().host_path.empty() &&
        failure.detail().dos_path.empty()) {
      failure.SetDosPath(dos_path);
      failure.SetHostPath(host_path);
    }
    run.steps().Warn(kNotIdentified, std::current_exception());
  } catch (...) {
    run.steps().Warn(kNotIdentified, std::current_exception());
  }
  return "";
}

}  // namespace kestrum
