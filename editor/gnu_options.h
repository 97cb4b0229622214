// The two options that every GNU program answers: --help and --version.
#ifndef EDITOR_GNU_OPTIONS_H_
#define EDITOR_GNU_OPTIONS_H_

#include "platform/console.h"

namespace kestrum {

// When the command line is exactly "--help" or exactly "--version", prints
// the answer on `console` (standard output) and returns true; otherwise
// prints nothing and returns false, and the arguments are a command tail.
bool AnswerGnuOption(int argc, const char* const* argv, dos::Console& console);

}  // namespace kestrum

#endif  // EDITOR_GNU_OPTIONS_H_
