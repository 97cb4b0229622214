// Kestrum's run sequence, from the command tail to the finish step.
#ifndef EDITOR_KESTRUM_RUN_H_
#define EDITOR_KESTRUM_RUN_H_

#include <iostream>
#include <ostream>

#include "editor/run/editor_run.h"
#include "platform/command_tail.h"
#include "platform/console.h"

namespace kestrum {

// One whole run: the usage screen when the tail is empty; otherwise the
// command words (limit 2), the 15 configuration lines of the file named by
// word 1, DataFile trimmed, and then the lockout sweep when word 2 is
// "/LOCKOUT", else the record browser. Any failure on the way ends in the
// run's step runner, which prints the message of the error tag in force in
// colour 12 on 0 and, at the finish step, the failure's detail as one line
// "kestrum: ..." on `diagnostics`. Returns in every case (the finish step),
// having closed every file it opened; the caller exits with status 0.
//
// Word 2 may also be "/PREVIEW" (the sweep's tests, writing nothing),
// "/EXPORT" (the drop data as CSV on `data`) or "/STATS" (a report on the
// console).
void RunKestrum(dos::Console& console, const dos::CommandTail& tail,
                std::ostream& diagnostics = std::cerr,
                std::ostream& data = std::cout);

// The usage screen, on `console`.
void ShowUsage(dos::Console& console, const shell::Banner& banner);

}  // namespace kestrum

#endif  // EDITOR_KESTRUM_RUN_H_
