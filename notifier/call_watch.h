// tolvane --watch: the call watcher, for a BBS that cannot start tolvane
// after its calls (one that lives in one long DOSBox run).
//
// The watcher takes one configuration file per node and watches, through the
// kernel (platform/file_watch.h), the directory of the callers log that each
// names. A call has ended when the log has grown past the offset handled
// last, the writer has closed it (or has written nothing for a second, for a
// writer that keeps it open) and a separator line has come since, and no
// write has followed for kSettle: a DOS program that appends an entry line
// by line with ECHO >> closes the file after each line. Then it runs the
// very same RunTolvane that a plain `tolvane CFG` runs, console output
// included, and prints one line on the call (time, configuration, "drop"
// with the caller's name, "no drop", or "no answer" when the run ended
// before the callers log answered).
//
// Exactly once: the callers log's identity and the offset past the last
// call handled are kept per configuration in a state file
// (notifier/watch_state.h), replaced whole after each call. Without a state
// file, the watcher starts at the log's end and handles nothing that is
// there already. A log that is replaced or cut shorter starts over at its
// new end, with a line saying so; but a log that the watcher found missing
// (deleted or renamed away, or not made yet) is new when it comes back: it
// is read from its start, with a line saying so, and the call that made it
// is handled. When several calls came in one look, only
// the last can be charged (TRIBBS.SYS describes only the latest caller); the
// others are counted as passed over on standard error.
//
// Nodes that share one callers log: the new call belongs to the one node
// whose TRIBBS.SYS names a caller that the call's entry names
// (EntryNamesCaller); with none or several, no run, and a line on standard
// error.
//
// A configuration that cannot be read, a missing log or a missing log
// directory gives its usual message (the plain run's console line and
// detail line) once, is tried again every kRetry, and never stops the
// others. SIGTERM, SIGINT and SIGHUP end the watcher, after the call in
// hand, with status 0.
#ifndef NOTIFIER_CALL_WATCH_H_
#define NOTIFIER_CALL_WATCH_H_

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "platform/console.h"

namespace tolvane {

inline constexpr std::chrono::milliseconds kSettle{200};
inline constexpr std::chrono::milliseconds kQuietWhileOpen{1000};
inline constexpr std::chrono::milliseconds kRetry{2000};

// Watches until a stop signal. `configs` are the configuration files as the
// command line gave them, each taken as a plain run takes its command tail.
// Returns at once, after a message on `diagnostics`, when the watch cannot
// start (no configuration, no state directory, no inotify). Gives the exit
// status, 0 as always.
int WatchCalls(const std::vector<std::string>& configs,
               dos::StreamConsole& console, std::ostream& diagnostics);

}  // namespace tolvane

#endif  // NOTIFIER_CALL_WATCH_H_
