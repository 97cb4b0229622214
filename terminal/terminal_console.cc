#include "terminal/terminal_console.h"

namespace term {

TerminalConsole::TerminalConsole(int in_fd, int out_fd)
    : raw_(in_fd, out_fd),
      display_(out_fd, dos::ColoursWanted()),
      keyboard_(in_fd, KeyboardHooks{
                           .before_wait = [this] { display_.Present(); },
                           .wake_fd = raw_.wake_fd(),
                           .on_wake =
                               [this] {
                                 if (raw_.TakeEvents().any()) display_.Redraw();
                               },
                           .on_redraw = [this] { display_.Redraw(); },
                           .on_suspend = [this] { raw_.Suspend(); },
                           .keys_held = [this] { return display_.TooSmall(); },
                       }) {}

// ESC's final clear is left in the terminal's own colours (the model's
// colour is what the run left in force); the modes are restored after it.
TerminalConsole::~TerminalConsole() { display_.PresentLast(); }

}  // namespace term
