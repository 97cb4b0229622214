/*
 * Appends a prepared text to a display file and checks caller numbers. SendDropScreen opens the
 * source, then the target, compares the two on disk, and only then lets CopyDropScreen write; a
 * throw on the way skips Finish.
 */
#include "notifier/drop_screens.h"

#include <sys/stat.h>

#include "common/text_file.h"
#include "platform/append_file.h"
#include "platform/failure.h"

namespace tolvane {
namespace {

// Device and inode are compared instead of the paths, so a link or another spelling of the name is
// recognized too. A failed stat counts as "not the same".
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

void SendDropScreen(const dos::DosPath& source_path,
                    const dos::DosPath& target_path,
                    const dos::LockPatience& patience) {
  bbs::TextFile source(source_path);
  dos::AppendFile target = dos::AppendFile::Open(target_path, patience);
  if (SameFile(source_path.host(), target_path.host())) {
    dos::FailureDetail detail = source_path.Names();
    detail.reason = "the drop screen is the display file itself";
    throw dos::Failure(std::move(detail));
  }
  CopyDropScreen(source.reader(), target);
  target.Finish();
  source.Close();
}

}  // namespace tolvane
