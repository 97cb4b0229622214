/*
 * Decodes bytes from a terminal descriptor into keys, queues them and hands them out one by one.
 * Fill polls, reads and decodes, and adds to the back of keys_; TakeKey removes from it. Fill can
 * return without having added a key, so ReadKey alternates the two until a key comes out. The
 * hooks run inside these calls.
 */
#include "terminal/keyboard.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/failure.h"
#include "platform/retry.h"

namespace term {

TerminalKeyboard::TerminalKeyboard(int fd, std::function<void()> before_wait)
    : fd_(fd) {
  hooks_.before_wait = std::move(before_wait);
}

TerminalKeyboard::TerminalKeyboard(int fd, KeyboardHooks hooks)
    : fd_(fd), hooks_(std::move(hooks)) {}

bool TerminalKeyboard::TakeKey(std::string& key) {
  auto next = keys_.begin();
  // With "a", ESC, "b" queued, a held keyboard gives the ESC from the middle, and "a", "b" stay in
  // order.
  if (KeysHeld()) {
    while (next != keys_.end() && *next != std::string(1, kKeyEscape)) ++next;
  }
  if (next == keys_.end()) return false;
  key = std::move(*next);
  keys_.erase(next);
  return true;
}

std::string TerminalKeyboard::PollKey() {
  std::string key;
  if (keys_.empty()) Fill(0);
  TakeKey(key);
  return key;
}

std::string TerminalKeyboard::ReadKey() {
  std::string key;
  while (!TakeKey(key)) {
    // Runs again after a Fill that brought no key, which is how the screen is redrawn after a
    // resize, a stop or Ctrl-L.
    if (hooks_.before_wait) hooks_.before_wait();
    Fill(-1);
  }
  return key;
}

void TerminalKeyboard::Pause(std::chrono::milliseconds duration) {
  if (hooks_.before_wait) hooks_.before_wait();
  if (hooks_.wake_fd < 0) {
    // 1500 ms becomes 1 s and 500000000 ns. An interrupted nanosleep writes the time left into
    // rest, so a repeated call does not start over.
    timespec rest{static_cast<time_t>(duration.count() / 1000),
                  static_cast<long>(duration.count() % 1000) * 1000000L};
    (void)dos::RetryInterrupted([&] { return ::nanosleep(&rest, &rest); });
    return;
  }
  // The pause goes on through a resize or a stop, and the screen is drawn
  // again at once.
  auto end = std::chrono::steady_clock::now() + duration;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    pollfd entry{hooks_.wake_fd, POLLIN, 0};
    // The cast above drops fractions: with 10.4 ms left, left is 10 and poll gets 11, so a single
    // wait reaches the end.
    int ready = dos::RetryInterrupted(
        [&] { return ::poll(&entry, 1, static_cast<int>(left.count()) + 1); });
    if (ready < 0) return;
    if (ready > 0) {
      if (hooks_.on_wake) hooks_.on_wake();
      if (hooks_.before_wait) hooks_.before_wait();
    }
  }
}

void TerminalKeyboard::Fill(int timeout_ms) {
  std::vector<std::string> keys;
  const std::string redraw(1, kKeyRedraw);
  const std::string suspend(1, kKeySuspend);
  for (;;) {
    // A half-received sequence replaces the caller's timeout, so even PollKey may wait this long
    // for the next byte.
    int wait = decoder_.pending() ? static_cast<int>(kEscapeTimeout.count())
                                  : timeout_ms;
    pollfd entries[2] = {{fd_, POLLIN, 0}, {hooks_.wake_fd, POLLIN, 0}};
    nfds_t count = hooks_.wake_fd >= 0 ? 2 : 1;
    int ready =
        dos::RetryInterrupted([&] { return ::poll(entries, count, wait); });
    if (ready < 0) dos::ThrowErrno("keyboard");
    if (ready == 0) {
      if (decoder_.pending()) decoder_.Timeout(keys);
      break;
    }
    if (count == 2 && entries[1].revents != 0) {
      if (hooks_.on_wake) hooks_.on_wake();
      break;
    }
    unsigned char bytes[64];
    ssize_t n =
        dos::RetryInterrupted([&] { return ::read(fd_, bytes, sizeof bytes); });
    if (n < 0 && errno == EAGAIN) continue;
    if (n < 0) dos::ThrowErrno("keyboard");
    if (n == 0) throw dos::Failure("the keyboard has no more input");
    for (ssize_t i = 0; i < n; ++i) decoder_.Feed(bytes[i], keys);
    bool redrawn = false;
    bool suspended = false;
    for (auto key = keys.begin(); key != keys.end();) {
      if (*key == redraw) {
        redrawn = true;
      } else if (*key == suspend) {
        suspended = true;
      } else {
        ++key;
        continue;
      }
      key = keys.erase(key);
    }
    if (suspended && hooks_.on_suspend) {
      // Returns once the program goes on, which is then dealt with at once.
      hooks_.on_suspend();
      if (hooks_.on_wake) hooks_.on_wake();
      break;
    }
    if (redrawn) {
      if (hooks_.on_redraw) hooks_.on_redraw();
      break;
    }
    // When "a" and ESC are read together, "a" waits here until the decoder has settled the ESC.
    if (!decoder_.pending() && !keys.empty()) break;
    if (!decoder_.pending() && timeout_ms == 0) break;
  }
  // Every break comes here, so keys decoded before a wake or a redraw are still queued.
  for (std::string& key : keys) keys_.push_back(std::move(key));
}

}  // namespace term
