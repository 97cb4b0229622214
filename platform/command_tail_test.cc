/*
 * Runs argument lists through ReadCommandTail and compares both forms of the tail.
 */
#include "platform/command_tail.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dos {
namespace {

TEST(CommandTail, JoinsCutsAndUpperCases) {
  struct Case {
    std::vector<const char*> args;  // after the program name
    std::string typed;
    std::string shown;
  };
  // The cut follows the joining, so in {"a\rb", "c"} the second argument is lost as well. Empty
  // arguments leave only spaces, which the trim removes: {"", "", "x"} joins to "  x" and gives
  // "x".
  const Case cases[] = {
      {{}, "", ""},
      {{"c:\\bbs\\drop.cfg"}, "c:\\bbs\\drop.cfg", "C:\\BBS\\DROP.CFG"},
      {{"drop.cfg", "/lockout"}, "drop.cfg /lockout", "DROP.CFG /LOCKOUT"},
      {{"", "", "x"}, "x", "X"},
      {{"  lead", "trail  "}, "lead trail  ", "LEAD TRAIL  "},
      {{"a b", "c"}, "a b c", "A B C"},
      {{"a\rb", "c"}, "a", "A"},
      {{"  \rb"}, "", ""},
      {{"\tx "}, "\tx ", "\tX "},
      {{"z{\x81\xe1"}, "z{\x81\xe1", "Z{\x81\xe1"},
  };
  for (const Case& c : cases) {
    // ReadCommandTail skips argv[0], so a program name must fill it.
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    CommandTail tail =
        ReadCommandTail(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(tail.typed, c.typed);
    EXPECT_EQ(tail.shown, c.shown);
  }
}

}  // namespace
}  // namespace dos
