// The two options that every GNU program answers, --help and --version, for
// both programs of the suite: one layout, one copyright, one bug address.
#ifndef SHELL_GNU_OPTIONS_H_
#define SHELL_GNU_OPTIONS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "shell/banner.h"

namespace shell {

// What a program says about itself. Lines are printed as they stand; option
// and environment lines are indented by two spaces, their texts lined up at
// column 15 ("  NAME         text").
struct ProgramAbout {
  std::string_view name;                          // the command: "tolvane"
  Banner banner;                                  // its start-up banner
  std::span<const std::string_view> usages;       // "tolvane FILENAME"
  std::span<const std::string_view> description;  // what it does
  std::span<const std::string_view> options;      // its own words and switches
  std::span<const std::string_view>
      environment;  // beyond DOS_DRIVE_X, NO_COLOR
  std::span<const std::string_view> manual_pages;  // "tolvane(1)"
};

// The text of --help: usage, what the program does, its options with --help
// and --version, the environment, the exit status, the manual, the bug
// address.
std::vector<std::string> GnuHelpText(const ProgramAbout& about);

// The text of --version: "NAME (dropsuite) VERSION", the banner's version,
// the copyright, the licence and the absence of warranty.
std::vector<std::string> GnuVersionText(const ProgramAbout& about);

// When the command line is exactly "--help" or exactly "--version", prints
// that text on `console` and returns true; otherwise prints nothing and
// returns false, and the arguments are the program's command tail.
bool AnswerGnuOption(int argc, const char* const* argv,
                     const ProgramAbout& about, dos::Console& console);

// When the first argument begins with "--" and is none of the program's
// `options` (its own, such as "--check") nor --help or --version, the line
// that says so on standard error, in GNU's form and with what the program
// knows, to be written before the console's first line:
//   "NAME: unrecognized option '--bogus'; the options are --check, --help
//   and --version (NAME --help)"
// Otherwise nothing. The command line still goes on as the program's command
// tail.
std::optional<std::string> UnrecognizedOptionLine(
    int argc, const char* const* argv, std::string_view program,
    std::span<const std::string_view> options);

}  // namespace shell

#endif  // SHELL_GNU_OPTIONS_H_
