#include "platform/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/retry.h"

namespace dos {
namespace {

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Closes `fd`, removes `temporary` and fails with errno as it was.
[[noreturn]] void Abandon(int fd, const std::string& temporary,
                          const std::string& operation) {
  int error = errno;
  if (fd >= 0) close(fd);
  unlink(temporary.c_str());
  errno = error;
  ThrowErrno(operation, temporary);
}

}  // namespace

void ReplaceFile(const std::string& host_path, std::string_view bytes) {
  const std::string temporary =
      host_path + ".new." + std::to_string(static_cast<long>(getpid()));
  int fd = RetryInterrupted([&] {
    // A link planted under the temporary's name in a shared folder is not
    // followed: the open fails instead of writing where it points.
    return open(temporary.c_str(),
                O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  });
  if (fd < 0) ThrowErrno("open", temporary);
  Transferred written = TransferAll(bytes.size(), [&](size_t done) {
    return write(fd, bytes.data() + done, bytes.size() - done);
  });
  if (written.bytes != bytes.size()) {
    errno = written.error != 0 ? written.error : ENOSPC;
    Abandon(fd, temporary, "write");
  }
  if (fsync(fd) != 0) Abandon(fd, temporary, "fsync");
  if (close(fd) != 0) Abandon(-1, temporary, "close");
  if (rename(temporary.c_str(), host_path.c_str()) != 0) {
    Abandon(-1, temporary, "rename");
  }
  int dir =
      open(DirectoryOf(host_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
}

}  // namespace dos
