// The DOS command tail of a program run on the host.
//
// The tail is the program's arguments joined with single spaces, cut at the
// first carriage return, with its leading spaces removed. DOS hands it to the
// program with the letters a-z upper-cased: that form is `shown`, the form
// that messages show. `typed` keeps the original case at the same positions,
// for opening files, so a lower-case host path still opens.
#ifndef PLATFORM_COMMAND_TAIL_H_
#define PLATFORM_COMMAND_TAIL_H_

#include <string>

namespace dos {

struct CommandTail {
  std::string typed;
  std::string shown;
};

CommandTail ReadCommandTail(int argc, const char* const* argv);

}  // namespace dos

#endif  // PLATFORM_COMMAND_TAIL_H_
