#include "terminal/keyboard.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/failure.h"
#include "platform/retry.h"

namespace dos {

TerminalKeyboard::TerminalKeyboard(int fd, std::function<void()> before_wait)
    : fd_(fd), before_wait_(std::move(before_wait)) {}

std::string TerminalKeyboard::PollKey() {
  if (keys_.empty()) Fill(0);
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

std::string TerminalKeyboard::ReadKey() {
  if (keys_.empty() && before_wait_) before_wait_();
  while (keys_.empty()) Fill(-1);
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void TerminalKeyboard::Pause(std::chrono::milliseconds duration) {
  if (before_wait_) before_wait_();
  timespec rest{static_cast<time_t>(duration.count() / 1000),
                static_cast<long>(duration.count() % 1000) * 1000000L};
  (void)RetryInterrupted([&] { return ::nanosleep(&rest, &rest); });
}

void TerminalKeyboard::Fill(int timeout_ms) {
  std::vector<std::string> keys;
  for (;;) {
    int wait = decoder_.pending() ? static_cast<int>(kEscapeTimeout.count())
                                  : timeout_ms;
    pollfd entry{fd_, POLLIN, 0};
    int ready = RetryInterrupted([&] { return ::poll(&entry, 1, wait); });
    if (ready < 0) ThrowErrno("keyboard");
    if (ready == 0) {
      if (decoder_.pending()) decoder_.Timeout(keys);
      break;
    }
    unsigned char bytes[64];
    ssize_t n =
        RetryInterrupted([&] { return ::read(fd_, bytes, sizeof bytes); });
    if (n < 0 && errno == EAGAIN) continue;
    if (n < 0) ThrowErrno("keyboard");
    if (n == 0) throw Failure("the keyboard has no more input");
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(bytes[i], keys);
    if (!decoder_.pending() && !keys.empty()) break;
    if (!decoder_.pending() && timeout_ms == 0) break;
  }
  for (std::string& key : keys) keys_.push_back(std::move(key));
}

}  // namespace dos
