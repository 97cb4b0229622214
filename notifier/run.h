// One run of tolvane, the drop notifier, from its command tail to the finish
// step.
//
// The run goes through its steps in order: configuration, callers log,
// TRIBBS.SYS, drop record, drop screens, sysop notice, log. Each step sets the
// error tag before its first file operation; a failure of any kind reaches
// the step runner (shell/step_runner.h), which picks its message by the tag
// alone, prints it in bright red and ends the run through the finish step. A
// failed drop screen kind, sysop notice form or log entry goes on with the next
// output instead. The finish step sets the colour back to light grey on black.
//
// The failures' detail lines go to `diagnostics` at the finish step; a wait
// for another process's lock on a file is told on `notices` (when not null)
// while it lasts.
#ifndef NOTIFIER_RUN_H_
#define NOTIFIER_RUN_H_

#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "notifier/address_source.h"
#include "platform/clock.h"
#include "platform/command_tail.h"
#include "platform/console.h"
#include "shell/step_runner.h"

namespace tolvane {

// What a run found out about the last call.
enum class CallAnswer {
  kNoAnswer,  // the run ended before the callers log answered
  kNoDrop,    // the last entry holds no carrier loss
  kDrop,      // it does
};

struct RunOutcome {
  CallAnswer answer = CallAnswer::kNoAnswer;
  std::string caller_name;  // for a drop: CallerName, once TRIBBS.SYS was read
};

// The first file a run is about to write: the drop record, found by `name`,
// numbered `record` and holding `count_before` (under the drop data file's
// lock), or, with no drop data file in use (`drop_file` empty), the first
// drop screen.
struct FirstWrite {
  std::string drop_file;  // the drop data file's host path
  int64_t record = 0;
  int16_t count_before = 0;
  std::string name;
};
using FirstWriteHook = std::function<void(const FirstWrite&)>;

// Runs tolvane with `tail` as its command tail. Never throws; the program's
// exit status is 0 whatever happens. After the console's last line, each
// failure's detail is one line "tolvane: ..." on `diagnostics`.
// `before_first_write`, when given, is called once, just before the run's
// first write of any file; a run that writes nothing never calls it.
// `address`, when given, is the caller's address as the watcher followed the
// call (notifier/call_address.h): the run takes it for the machine log
// instead of reading the source of ADDRESS FROM itself.
RunOutcome RunTolvane(const dos::CommandTail& tail, dos::Console& console,
                      dos::Clock& clock, std::ostream& diagnostics = std::cerr,
                      std::ostream* notices = &std::cerr,
                      const FirstWriteHook& before_first_write = {},
                      const std::optional<AddressSample>& address = {});

// The console message of each of tolvane's error tags.
std::span<const shell::TagMessage> TolvaneMessages();

}  // namespace tolvane

#endif  // NOTIFIER_RUN_H_
