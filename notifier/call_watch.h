// tolvane --watch: the call watcher, for a BBS that cannot start tolvane
// after its calls (one that lives in one long DOSBox run). It watches the
// callers log that each configuration names and, when a call has ended
// (notifier/look_timer.h), runs the very same RunTolvane as a plain run and
// prints one line on the call. Its decisions are made by a plan
// (notifier/watch_plan.h), what each look at a log means in
// notifier/log_look.h; this is the loop that feeds the plan and carries out
// its actions. How far the calls were handled, and a call in hand, are kept
// per configuration in a state file (notifier/watch_state.h), so that each
// call is handled once, across stops, restarts and kills.
#ifndef NOTIFIER_CALL_WATCH_H_
#define NOTIFIER_CALL_WATCH_H_

#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"

namespace tolvane {

// Watches until a stop signal. `configs` are the configuration files as the
// command line gave them, each taken as a plain run takes its command tail.
// First prints one line that names, for each configuration, its callers
// log and where the watch starts reading it; last, after a stop signal, one
// line that names the signal and the runs in hand it waited for. Returns at
// once, after a message on `diagnostics`, when the watch cannot start (no
// configuration given or none readable, no state directory, no inotify). Gives
// the exit status: 1 for a start that failed, so that systemd shows the unit
// failed, else 0.
int WatchCalls(const std::vector<std::string>& configs,
               dos::StreamConsole& console, std::ostream& diagnostics);

}  // namespace tolvane

#endif  // NOTIFIER_CALL_WATCH_H_
