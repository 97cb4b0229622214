// A program's start-up banner, whose first line names its version: the one
// place the version of the banner is written (--version tells it too).
#ifndef SHELL_BANNER_H_
#define SHELL_BANNER_H_

#include <span>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace shell {

struct Banner {
  std::string_view program = {};  // "Tolvane"
  std::string_view version = {};  // "3.0"
  std::string_view title = {};    // the second line
  std::string_view notice = {};   // the third line

  // The first line: "Tolvane Version 3.0 by Brannock".
  std::string NameLine() const;
};

// The line modes' heading: the name line in bright green, the title and
// notice in bright white, then the rule of 52 "~".
void PrintBanner(dos::Console& console, const Banner& banner);

// The usage screen after its clearing, in bright green: the banner, a blank
// line, "Usage: " and `usage` in yellow, a blank line, and the lines of
// `where` in bright blue.
void PrintUsageScreen(dos::Console& console, const Banner& banner,
                      std::string_view usage,
                      std::span<const std::string_view> where);

}  // namespace shell

#endif  // SHELL_BANNER_H_
