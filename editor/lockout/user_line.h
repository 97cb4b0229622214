// The line that the sweep, its preview and its undo print for each user they
// act on: the action's label in bright white, the user's name in bright
// green and, where the line tells why, the reason in bright white.
#ifndef EDITOR_LOCKOUT_USER_LINE_H_
#define EDITOR_LOCKOUT_USER_LINE_H_

#include <string_view>

#include "platform/console.h"

namespace kestrum {

// `name` is the user's name as the BBS stores it (CP437 bytes).
void PrintUserLine(dos::Console& console, std::string_view label,
                   std::string_view name, std::string_view after = "");

}  // namespace kestrum

#endif  // EDITOR_LOCKOUT_USER_LINE_H_
