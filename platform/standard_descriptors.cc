#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/retry.h"

namespace dos {

bool OpenClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int opened =
        RetryInterrupted([] { return open("/dev/null", O_RDWR | O_NOCTTY); });
    if (opened < 0) return false;
    // The lower descriptors are open by now, so the new one is `fd` itself.
    if (opened != fd) {
      int moved = dup2(opened, fd);
      close(opened);
      if (moved != fd) return false;
    }
  }
  return true;
}

}  // namespace dos
