/*
 * Answers --help and --version on the console and returns true when it did; any other command line
 * prints nothing and returns false.
 */
#include "editor/gnu_options.h"

#include <string_view>

#include "version.h"  // generated: DROPSUITE_VERSION

namespace kestrum {

bool AnswerGnuOption(int argc, const char* const* argv, dos::Console& console) {
  // argc includes the program's name, so 2 means exactly one argument: "--help" followed by
  // another word is not answered.
  if (argc != 2) return false;
  std::string_view option = argv[1];
  // Compared exactly, so "--VERSION" is not taken for this option.
  if (option == "--version") {
    // The two literals are joined at compile time, which needs DROPSUITE_VERSION to be a string
    // literal.
    console.PrintLine("kestrum (dropsuite) " DROPSUITE_VERSION);
    return true;
  }
  if (option != "--help") return false;
  static constexpr std::string_view kHelp[] = {
      "Usage: kestrum filename [/LOCKOUT]",
      "  or:  kestrum --help | --version",
      "Edit the drop carrier records of a TriBBS BBS, or lock out abusers.",
      "",
      "  filename    the configuration file (15 lines; a DOS path such as",
      "              C:\\BBS\\DROP.CFG, drive X: taken from $DOS_DRIVE_X)",
      "  /LOCKOUT    instead of browsing the records, lock out in the BBS user",
      "              file every user whose drop count has reached the limit of",
      "              configuration line 15 (any letter case; needs no terminal)",
      "  --help      show this help and exit",
      "  --version   show the version and exit",
      "",
      "Without /LOCKOUT the full-screen record browser needs an 80x25 terminal:",
      "PgUp/PgDn page, A new user, B drops, C call waiting, D lock out, ESC ends.",
      "The exit status is always 0.",
  };
  for (std::string_view line : kHelp) console.PrintLine(line);
  return true;
}

}  // namespace kestrum
