// The terminal in raw mode, for as long as a RawTerminal lives.
//
// Raw mode here: no line editing and no echo (keys arrive byte by byte as they
// are typed), no CR-to-LF translation on input, no flow control, and neither
// the suspend nor the quit character; Ctrl-C still interrupts. The object
// remembers each change it makes (the termios settings; the cursor, which the
// renderer hides while it draws) and undoes them, in reverse, on every way
// out: its destructor (normal end, ESC, after the error handler), and the
// signals SIGINT, SIGTERM, SIGHUP, SIGQUIT and the crash signals SIGSEGV,
// SIGBUS, SIGFPE, SIGILL and SIGABRT, whose handlers put the cursor on a
// fresh line below the browser's rows (kTerminalLeavePlace, then a line end),
// so that the shell's next line spoils none of them, restore the terminal
// and then raise the signal again with its default action. Every restore also
// resets the attributes (SGR 0), so that the shell's prompt is never left in
// the program's last colour; the text already on the screen keeps its own.
//
// Job control: SIGTSTP (sent from outside, or sent by Suspend() to the whole
// process group for the Ctrl-Z that raw mode delivers as a byte, as the
// terminal's own suspend character would) restores the terminal the same way
// and then stops the program with the default action. When it goes on
// (SIGCONT), and when the window changes size (SIGWINCH), the handlers only
// note it and make wake_fd() readable; the key loop then calls TakeEvents(),
// which puts raw mode back after a stop, and draws the screen again. The
// handlers do only async-signal-safe work: tcsetattr with the saved settings,
// sigaction, and writes of fixed bytes.
#ifndef TERMINAL_RAW_TERMINAL_H_
#define TERMINAL_RAW_TERMINAL_H_

namespace term {

// What happened to the terminal since the last look.
struct TerminalEvents {
  bool resized = false;  // SIGWINCH: the window has a new size
  bool resumed = false;  // SIGCONT: the program went on after a stop

  bool any() const { return resized || resumed; }
};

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

  // Stops the program's process group as the terminal's Ctrl-Z does (the
  // terminal given back first), so that a script that started the program
  // stops too, and returns once it goes on; the return is reported as an
  // event.
  void Suspend();

  // Readable while events wait to be taken.
  int wake_fd() const;
  // The events since the last call, and the wake descriptor emptied. After a
  // stop, raw mode is put back first.
  TerminalEvents TakeEvents();
};

// What a restore writes to the terminal: the attributes reset and the cursor
// shown again.
inline constexpr char kTerminalResetString[] = "\x1b[0m\x1b[?25h";

// Where a stop or a signal that ends the program leaves the cursor before
// the reset: row 24, column 1, the start of the browser's last row; a new
// line then follows, so that the shell's line comes below the screen, as
// after other full-screen programs.
inline constexpr char kTerminalLeavePlace[] = "\x1b[24;1H";

}  // namespace term

#endif  // TERMINAL_RAW_TERMINAL_H_
