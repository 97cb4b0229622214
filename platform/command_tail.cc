#include "platform/command_tail.h"

namespace dos {

CommandTail ReadCommandTail(int argc, const char* const* argv) {
  std::string joined;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) joined += ' ';
    joined += argv[i];
  }
  size_t cr = joined.find('\r');
  if (cr != std::string::npos) joined.resize(cr);
  size_t first = joined.find_first_not_of(' ');
  joined.erase(0, first == std::string::npos ? joined.size() : first);

  CommandTail tail{joined, joined};
  for (char& c : tail.shown) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return tail;
}

}  // namespace dos
