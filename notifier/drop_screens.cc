#include "notifier/drop_screens.h"

#include <sys/stat.h>

#include "common/text_file.h"
#include "platform/append_file.h"
#include "platform/failure.h"

namespace tolvane {
namespace {

bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool CallerNumberIsPlain(std::string_view number) {
  return !number.empty() && number != "." && number != ".." &&
         number.find_first_of("\\/:") == std::string_view::npos;
}

void SendDropScreen(const std::string& source_path,
                    const std::string& target_path,
                    const dos::LockPatience& patience) {
  bbs::TextFile source(source_path);
  dos::AppendFile target = dos::AppendFile::Open(target_path, patience);
  if (SameFile(source_path, target_path)) {
    throw dos::Failure("the drop screen is the display file itself");
  }
  CopyDropScreen(source.reader(), target);
  target.Finish();
  source.Close();
}

}  // namespace tolvane
