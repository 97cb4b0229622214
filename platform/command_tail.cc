/*
 * Derives both forms from one trimmed string, so their positions match.
 */
#include "platform/command_tail.h"

#include "platform/base/text.h"

namespace dos {

CommandTail ReadCommandTail(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    // Tests the index, so an empty argument still gets its space.
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  size_t cr = joined.find('\r');
  if (cr != std::string::npos) joined.resize(cr);
  std::string_view tail = base::TrimLeftView(joined);
  return CommandTail{std::string(tail), base::UpperCase(tail)};
}

}  // namespace dos
