// Replacing a small file whole, so that a reader (or the next start after a
// crash or a power cut) finds either its old content or its new one, never
// a mix or an empty file.
#ifndef PLATFORM_REPLACE_FILE_H_
#define PLATFORM_REPLACE_FILE_H_

#include <string>
#include <string_view>

namespace dos {

// Writes `bytes` into a new file beside `host_path` (never through a
// symbolic link found under its name), flushes it to the disk, renames it
// to `host_path` and flushes the directory. Fails (dos::Failure) with the
// old file left as it was and the new one removed.
void ReplaceFile(const std::string& host_path, std::string_view bytes);

}  // namespace dos

#endif  // PLATFORM_REPLACE_FILE_H_
