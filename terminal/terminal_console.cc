#include "terminal/terminal_console.h"

namespace dos {

TerminalConsole::TerminalConsole(int in_fd, int out_fd)
    : raw_(in_fd, out_fd),
      display_(out_fd),
      keyboard_(in_fd, [this] { display_.Present(); }) {}

TerminalConsole::~TerminalConsole() { display_.Present(); }

}  // namespace dos
