/*
 * Pins the exact wording of the option texts and the rules for when they appear, using one made-up
 * program, kAbout. The help text is compared whole and the version text by chosen lines. The last
 * two tests run tables of command lines: one through AnswerGnuOption with a recording console, the
 * other through UnrecognizedOptionLine, comparing the returned line.
 */
#include "shell/gnu_options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/recording_console.h"
#include "version.h"  // generated: DROPSUITE_VERSION, DROPSUITE_BUG_ADDRESS

namespace shell {
namespace {

constexpr std::string_view kUsages[] = {"prog FILE", "prog FILE /X"};
// The empty middle line shows that blank lines in a description are kept.
constexpr std::string_view kDescription[] = {"Do one thing.", "", "Well."};
constexpr std::string_view kOptions[] = {"  /X           the other thing"};
constexpr std::string_view kEnvironment[] = {"  TZ           the time zone"};
constexpr std::string_view kPages[] = {"prog(1)", "prog.cfg(5)"};
// The banner's title and notice stay empty, since neither text uses them.
constexpr ProgramAbout kAbout = {
    .name = "prog",
    .banner = {.program = "Prog", .version = "2.5"},
    .usages = kUsages,
    .description = kDescription,
    .options = kOptions,
    .environment = kEnvironment,
    .manual_pages = kPages,
};

TEST(GnuHelpText, UsageDescriptionOptionsEnvironmentManualAndBugAddress) {
  // Two usages and the fixed --help form give one "Usage: " and two "  or:  " lines. The program's
  // own options come before the shared ones, but its environment lines come after them.
  const std::vector<std::string> expected = {
      "Usage: prog FILE",
      "  or:  prog FILE /X",
      "  or:  prog --help | --version",
      "Do one thing.",
      "",
      "Well.",
      "",
      "Options:",
      "  /X           the other thing",
      "  --help       show this help and exit",
      "  --version    show the version and exit",
      "",
      "Environment:",
      "  DOS_DRIVE_X  the host directory that stands for DOS drive X: (A to "
      "Z);",
      "               with DOS_DRIVE_C=/srv/bbs, C:\\BBS\\DROP.DAT is the file",
      "               /srv/bbs/BBS/DROP.DAT; an unmapped drive stands for /",
      "  NO_COLOR     when set and not empty, no colours even on a terminal",
      "  TZ           the time zone",
      "",
      "The exit status is 0; with --check, 1 when the check finds an error.",
      "The manual: prog(1), prog.cfg(5) (man prog).",
      DROPSUITE_BUG_LINE,
  };
  EXPECT_EQ(GnuHelpText(kAbout), expected);
}

TEST(GnuVersionText, NameVersionBannerCopyrightLicenceAndNoWarranty) {
  const std::vector<std::string> text = GnuVersionText(kAbout);
  // An ASSERT, because the lines below index up to 5 and must not run on a shorter vector.
  ASSERT_EQ(text.size(), 6u);
  EXPECT_EQ(text[0], "prog (dropsuite) " DROPSUITE_VERSION);
  EXPECT_EQ(text[1], "Start-up banner: version 2.5");
  EXPECT_EQ(text[2], "Copyright (C) " DROPSUITE_COPYRIGHT);
  EXPECT_EQ(text[3], "License MIT: <https://opensource.org/licenses/MIT>.");
  EXPECT_EQ(text[5], "There is NO WARRANTY, to the extent permitted by law.");
}

TEST(AnswerGnuOption, OnlyAnExactLoneOptionIsAnswered) {
  struct Case {
    std::vector<const char*> argv;  // after the program's name
    std::string_view first_line;    // empty: not answered, nothing printed
  };
  // The unanswered cases cover no argument, a second word on either side, other case, a short
  // form, a trailing space and an abbreviation: the match is exact.
  const Case cases[] = {
      {{"--help"}, "Usage: prog FILE\n"},
      {{"--version"}, "prog (dropsuite) " DROPSUITE_VERSION "\n"},
      {{}, ""},
      {{"--help", "x"}, ""},
      {{"x", "--version"}, ""},
      {{"--HELP"}, ""},
      {{"-h"}, ""},
      {{"--help "}, ""},
      {{"--vers"}, ""},
  };
  for (const Case& c : cases) {
    // The table leaves out the program's name, so it is put in front here; the empty case then
    // gives an argc of 1.
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), c.argv.begin(), c.argv.end());
    testing_support::RecordingConsole console;
    bool answered = AnswerGnuOption(static_cast<int>(argv.size()), argv.data(),
                                    kAbout, console);
    SCOPED_TRACE(argv.size() > 1 ? argv[1] : "(none)");
    EXPECT_EQ(answered, !c.first_line.empty());
    if (c.first_line.empty()) {
      EXPECT_EQ(console.text(), "");
    } else {
      // The expected text ends in a newline, so this also checks that the first line stops there
      // and nothing follows "prog FILE" on it.
      EXPECT_EQ(console.text().substr(0, c.first_line.size()), c.first_line);
    }
  }
}

TEST(UnrecognizedOptionLine, NamesAFirstWordOfTwoDashesThatIsNoOption) {
  constexpr std::string_view kOwn[] = {"--check"};
  struct Case {
    std::vector<const char*> argv;
    std::optional<std::string> line;
  };
  // "--Check" is refused because the match heeds case. The escape character in the third case must
  // come out as a visible arrow, U+2190, not reach the terminal raw. A known option passes even
  // with a word after it, unlike in AnswerGnuOption.
  const Case cases[] = {
      {{"prog", "--bogus"},
       "prog: unrecognized option '--bogus'; the options are --check, --help "
       "and --version (prog --help)"},
      {{"prog", "--Check", "x"},
       "prog: unrecognized option '--Check'; the options are --check, --help "
       "and --version (prog --help)"},
      {{"prog", "--\x1b[2J"},
       "prog: unrecognized option '--\u2190[2J'; the options are --check, "
       "--help and --version (prog --help)"},
      {{"prog", "--check", "x"}, std::nullopt},
      {{"prog", "--help", "x"}, std::nullopt},
      {{"prog", "--version"}, std::nullopt},
      {{"prog", "--"}, std::nullopt},
      {{"prog", "-x"}, std::nullopt},
      {{"prog", "FILE", "--bogus"}, std::nullopt},
      {{"prog"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // back() needs a non-empty vector, so each case must hold at least the program's name.
    SCOPED_TRACE(c.argv.back());
    EXPECT_EQ(UnrecognizedOptionLine(static_cast<int>(c.argv.size()),
                                     c.argv.data(), "prog", kOwn),
              c.line);
  }
}

}  // namespace
}  // namespace shell
