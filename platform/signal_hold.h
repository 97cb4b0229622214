// Holding off the signals that end a run, while a file is written.
//
// SIGTERM, SIGHUP, SIGINT and SIGQUIT (a sysop's kill, a hang-up, Ctrl-C,
// Ctrl-\) are blocked for as long as a SignalHold lives, so that a record or
// an append is whole, or restored, before such a signal acts. A signal that
// arrives meanwhile stays pending and acts the moment the last hold ends,
// exactly as it would have acted: its handler runs, or its default action ends
// the program. SIGKILL and SIGSTOP cannot be held off by any program.
//
// Holds may nest; they must end in the reverse order of their beginning.
// Only the outermost hold of a thread changes its signal mask.
#ifndef PLATFORM_SIGNAL_HOLD_H_
#define PLATFORM_SIGNAL_HOLD_H_

#include <signal.h>

namespace dos {

// The signals that end a run from outside: a sysop's kill, a hang-up,
// Ctrl-C, Ctrl-\.
inline constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

class SignalHold {
 public:
  SignalHold();
  ~SignalHold();  // the signal mask as it was before, pending signals act
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

 private:
  sigset_t previous_;  // set by the outermost hold
};

}  // namespace dos

#endif  // PLATFORM_SIGNAL_HOLD_H_
