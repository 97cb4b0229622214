/*
 * Writes a whole buffer, resuming after each partial write and discarding the outcome.
 */
#include "platform/retry.h"

#include <unistd.h>

namespace dos {

void WriteAll(int fd, std::string_view bytes) {
  (void)TransferAll(bytes.size(), [&](size_t done) {
    return ::write(fd, bytes.data() + done, bytes.size() - done);
  });
}

}  // namespace dos
