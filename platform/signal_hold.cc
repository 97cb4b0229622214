#include "platform/signal_hold.h"

#include <pthread.h>

namespace dos {
namespace {

// The holds open in this thread: only the outermost changes the mask, so an
// inner hold costs no system call.
thread_local int holds_open = 0;

}  // namespace

SignalHold::SignalHold() {
  if (holds_open++ > 0) return;
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : kEndingSignals) {
    sigaddset(&held, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalHold::~SignalHold() {
  if (--holds_open > 0) return;
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace dos
