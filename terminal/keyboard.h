// The keyboard: keys as the PC gives them, one character for an ordinary key
// or a zero byte followed by the scan code for an extended key (see
// key_decoder.h for how terminal bytes become keys).
#ifndef TERMINAL_KEYBOARD_H_
#define TERMINAL_KEYBOARD_H_

#include <chrono>
#include <deque>
#include <functional>
#include <string>

#include "terminal/key_decoder.h"

namespace dos {

class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // The next key if one is waiting, at once; an empty text when none is.
  virtual std::string PollKey() = 0;
  // Waits for the next key and returns it.
  virtual std::string ReadKey() = 0;
  // Lets `duration` pass; keys typed meanwhile wait for later.
  virtual void Pause(std::chrono::milliseconds duration) = 0;
};

// The keyboard of the terminal on `fd` (in raw mode, see raw_terminal.h).
// Before it waits, for a key or in a pause, it calls `before_wait`, so that
// the caller can bring the screen up to date. When the terminal has no more
// input (it was closed) ReadKey fails with dos::Failure.
class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(int fd, std::function<void()> before_wait);

  std::string PollKey() override;
  std::string ReadKey() override;
  void Pause(std::chrono::milliseconds duration) override;

 private:
  // Waits up to `timeout` (forever when negative) for input and decodes what
  // arrives; a held ESC is given up after kEscapeTimeout with no byte.
  void Fill(int timeout_ms);

  int fd_;
  std::function<void()> before_wait_;
  KeyDecoder decoder_;
  std::deque<std::string> keys_;
};

}  // namespace dos

#endif  // TERMINAL_KEYBOARD_H_
