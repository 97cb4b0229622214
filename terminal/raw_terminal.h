// The terminal in raw mode, for as long as a RawTerminal lives.
//
// Raw mode here: no line editing and no echo (keys arrive byte by byte as they
// are typed), no CR-to-LF translation on input, no flow control, and neither
// the suspend nor the quit character; Ctrl-C still interrupts. The object
// remembers each change it makes (the termios settings; the cursor, which the
// renderer hides while it draws) and undoes them, in reverse, on every way
// out: its destructor (normal end, ESC, after the error handler), and the
// signals SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash signals SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT, whose handlers restore the terminal and
// then raise the signal again with its default action. The handlers do only
// async-signal-safe work: tcsetattr with the saved settings and a write of a
// fixed reset string. The text colour is left as the program set it.
#ifndef TERMINAL_RAW_TERMINAL_H_
#define TERMINAL_RAW_TERMINAL_H_

namespace dos {

class RawTerminal {
 public:
  // Enters raw mode on the terminal `in_fd`; the reset string goes to
  // `out_fd`. Fails (dos::Failure) when `in_fd` is no terminal or when
  // another RawTerminal is alive.
  explicit RawTerminal(int in_fd = 0, int out_fd = 1);
  ~RawTerminal();
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

  // Undoes every change now; the destructor then has nothing left to do.
  void Restore();
};

// What a restore writes to the terminal: the cursor shown again.
inline constexpr char kTerminalResetString[] = "\x1b[?25h";

}  // namespace dos

#endif  // TERMINAL_RAW_TERMINAL_H_
