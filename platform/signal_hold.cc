#include "platform/signal_hold.h"

#include <pthread.h>

#include <initializer_list>

namespace dos {

SignalHold::SignalHold() {
  sigset_t held;
  sigemptyset(&held);
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    sigaddset(&held, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

SignalHold::~SignalHold() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace dos
