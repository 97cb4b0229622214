// Kernel calls that a signal may interrupt (EINTR) and transfers that may move
// fewer bytes than asked, each made again in this one place.
#ifndef PLATFORM_RETRY_H_
#define PLATFORM_RETRY_H_

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

namespace dos {

// Makes `call` (a system call that returns -1 and sets errno on failure) again
// for as long as it fails with EINTR; returns what its last call returned.
template <typename Call>
auto RetryInterrupted(Call&& call) {
  for (;;) {
    auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// What a transfer of many bytes came to.
struct Transferred {
  size_t bytes = 0;  // how many bytes were moved
  int error = 0;     // the errno of the call that failed; 0 when none did
};

// Moves `size` bytes in as many calls as it takes: `transfer(done)` is a
// system call that moves what it can of bytes `done` to `size` and returns
// how many it moved, 0 when it can move no more (the end of a file), or -1
// with errno. Interrupted calls are made again. Fewer than `size` bytes are
// moved only when a call moved none or failed.
template <typename Transfer>
Transferred TransferAll(size_t size, Transfer&& transfer) {
  Transferred result;
  while (result.bytes < size) {
    ssize_t n = RetryInterrupted([&] { return transfer(result.bytes); });
    if (n < 0) result.error = errno;
    if (n <= 0) break;
    result.bytes += static_cast<size_t>(n);
  }
  return result;
}

// Writes all of `bytes` to `fd`; an error (a terminal or pipe that has gone,
// a full disk) ends the write silently.
void WriteAll(int fd, std::string_view bytes);

}  // namespace dos

#endif  // PLATFORM_RETRY_H_
