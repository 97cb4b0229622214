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

namespace term {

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

// Ctrl-L, which the terminal keyboard keeps for itself: it draws the whole
// screen again and is never given as a key.
inline constexpr char kKeyRedraw = 12;
// Ctrl-Z, which the terminal keyboard keeps for itself too: in raw mode it is
// a byte, and it stops the program as the suspend character would.
inline constexpr char kKeySuspend = 26;

// What the terminal keyboard asks of the terminal it serves. Any of them may
// be left out.
struct KeyboardHooks {
  // Brings the screen up to date; called before every wait.
  std::function<void()> before_wait;
  // A descriptor that becomes readable when the terminal needs attention
  // (a resize, a return from a stop); -1 for none.
  int wake_fd = -1;
  // Deals with what made wake_fd readable.
  std::function<void()> on_wake;
  // Ctrl-L was typed: the next frame draws the whole screen.
  std::function<void()> on_redraw;
  // Ctrl-Z was typed: the program stops (until it is continued).
  std::function<void()> on_suspend;
  // While this holds (the window is too small), keys other than ESC wait.
  std::function<bool()> keys_held;
};

// The keyboard of the terminal on `fd` (in raw mode, see raw_terminal.h).
// Before it waits, for a key or in a pause, it calls `before_wait`, so that
// the caller can bring the screen up to date. A wait ends early when wake_fd
// becomes readable or Ctrl-L is typed, and the screen is brought up to date
// again; a key typed meanwhile is not lost. Ctrl-Z is not given as a key
// either: it calls on_suspend, which returns when the program goes on, and
// then on_wake, and the screen is brought up to date. While keys_held says so,
// ReadKey gives only an ESC (the first one waiting) and keeps the other keys,
// in their order, for later. When the terminal has no more input (it was
// closed) ReadKey fails with dos::Failure.
class TerminalKeyboard : public Keyboard {
 public:
  TerminalKeyboard(int fd, std::function<void()> before_wait);
  TerminalKeyboard(int fd, KeyboardHooks hooks);

  std::string PollKey() override;
  std::string ReadKey() override;
  void Pause(std::chrono::milliseconds duration) override;

 private:
  // Waits up to `timeout` (forever when negative) for input and decodes what
  // arrives; a held ESC is given up after kEscapeTimeout with no byte. Ends
  // early, with no key, after a wake or Ctrl-L.
  void Fill(int timeout_ms);
  // The next key that may be given now, taken from the queue.
  bool TakeKey(std::string& key);
  bool KeysHeld() const { return hooks_.keys_held && hooks_.keys_held(); }

  int fd_;
  KeyboardHooks hooks_;
  KeyDecoder decoder_;
  std::deque<std::string> keys_;
};

}  // namespace term

#endif  // TERMINAL_KEYBOARD_H_
