// The full-screen console: the screen model drawn on the terminal of standard
// input and output, in raw mode, with its keyboard.
//
// As a Console it prints into the Screen (inside the band in force, where
// the cursor stands), so a message printed through it, the error handler's
// included, lands on the screen like any other text. The terminal is brought
// up to date before every wait for a key or a pause, and once more when the
// console goes, just before the terminal's modes are restored.
//
// The terminal itself is looked after in the key loop: Ctrl-Z stops the
// program as SIGTSTP does; after a resize, a return from a stop
// (raw_terminal.h) or Ctrl-L, the whole screen is drawn again; while the window
// is smaller than 80x24 it shows a one-line note instead, and keys other than
// ESC wait. Colours are drawn unless NO_COLOR asks otherwise
// (platform/console.h).
#ifndef TERMINAL_TERMINAL_CONSOLE_H_
#define TERMINAL_TERMINAL_CONSOLE_H_

#include "platform/console.h"
#include "terminal/keyboard.h"
#include "terminal/raw_terminal.h"
#include "terminal/screen.h"
#include "terminal/terminal.h"

namespace term {

class TerminalConsole : public dos::Console {
 public:
  // Puts the terminal `in_fd` into raw mode and draws on `out_fd`. Fails
  // (dos::Failure) when `in_fd` is no terminal.
  explicit TerminalConsole(int in_fd = 0, int out_fd = 1);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  Screen& screen() { return display_.screen(); }
  Keyboard& keyboard() { return keyboard_; }

  void SetColour(int foreground, int background) override {
    screen().SetColour(foreground, background);
  }
  void Print(std::string_view text) override { screen().Print(text); }
  void NewLine() override { screen().NewLine(); }
  void Clear() override { screen().Clear(); }

 private:
  RawTerminal raw_;  // first in, last out: restored after the last frame
  TerminalScreen display_;
  TerminalKeyboard keyboard_;
};

}  // namespace term

#endif  // TERMINAL_TERMINAL_CONSOLE_H_
