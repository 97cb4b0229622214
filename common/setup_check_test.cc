/*
 * Pins the exact text of the set-up report and the verdicts on switch lines. Each test hands items
 * or a Config to a CheckReport that prints to a RecordingConsole, then compares the recorded text,
 * in which a colour change shows as its number in braces. No file is opened: the paths in the
 * items are plain strings.
 */
#include "common/setup_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/config.h"
#include "tests/support/recording_console.h"

namespace bbs {
namespace {

using testing_support::RecordingConsole;

// The three words get 6, 1 and 3 blanks, so the text starts at the same column. The shared item
// has no DOS path, and its host path stands alone in parentheses.
TEST(CheckReport, LinesColourTheirWordCountVerdictsAndEndInASummary) {
  RecordingConsole console;
  CheckReport report(console);
  report.Add({.what = "drive C", .reason = "DOS_DRIVE_C=/srv/bbs (line 1)"});
  report.Add({.verdict = Verdict::kWarning,
              .what = "drop data file",
              .line = 13,
              .dos_path = "C:\\BBS\\DORP.DAT",
              .host_path = "/srv/bbs/BBS/DORP.DAT",
              .reason = "not there"});
  report.Add({.verdict = Verdict::kError,
              .what = "shared TRIBBS.SYS",
              .host_path = "/srv/bbs/BBS/NODE1/TRIBBS.SYS",
              .reason = "two nodes"});
  report.Add({.verdict = Verdict::kError, .what = "x", .reason = "y"});
  // Light grey is set again here, yet no {7} is expected before the summary, since the colour is
  // already light grey.
  report.PrintSummary();
  EXPECT_EQ(
      console.text(),
      "{10}ok{7}      drive C: DOS_DRIVE_C=/srv/bbs (line 1)\n"
      "{14}warning{7} drop data file, line 13: C:\\BBS\\DORP.DAT "
      "(/srv/bbs/BBS/DORP.DAT): not there\n"
      "{12}error{7}   shared TRIBBS.SYS: (/srv/bbs/BBS/NODE1/TRIBBS.SYS): "
      "two nodes\n"
      "{12}error{7}   x: y\n"
      "summary: 2 errors, 1 warning\n");
  EXPECT_EQ(report.errors(), 2);
  EXPECT_EQ(report.warnings(), 1);
  EXPECT_EQ(report.ExitStatus(), 1);

  // A second report starts its counts from zero; a warning alone leaves the exit status at 0.
  RecordingConsole quiet;
  CheckReport warnings_only(quiet);
  warnings_only.Add({.verdict = Verdict::kWarning, .what = "w"});
  warnings_only.PrintSummary();
  EXPECT_EQ(warnings_only.ExitStatus(), 0);
  EXPECT_NE(quiet.text().find("summary: 0 errors, 1 warning\n"),
            std::string::npos);
}

// With the reason below, the head and the reason are broken between words
// to the width, continued under the item's text; a word longer than the
// width keeps a line of its own, and an item without a reason one line.
TEST(CheckReport, ReasonBelowIsBrokenToTheWidth) {
  RecordingConsole console;
  // A width of 40 leaves 32 for text. "not there: kestrum would create" has 31 characters, so "it"
  // moves down, and the next line fills all 32.
  CheckReport report(console, {.reason_below = true, .width = 40});
  report.Add({.verdict = Verdict::kWarning,
              .what = "drop data file",
              .line = 13,
              .dos_path = "C:\\BBS\\DORP.DAT",
              .host_path = "/srv/bbs/BBS/DORP.DAT",
              .reason = "not there: kestrum would create it empty (a "
                        "mistyped path starts a new drop data file) "
                        "/a/path/longer/than/the/thirty-two/columns"});
  // Without a reason the item takes the one-line way even in this layout, so no colon follows it.
  report.Add({.what = "drive C"});
  EXPECT_EQ(console.text(),
            "{14}warning{7} drop data file, line 13:\n"
            "        C:\\BBS\\DORP.DAT\n"
            "        (/srv/bbs/BBS/DORP.DAT):\n"
            "        not there: kestrum would create\n"
            "        it empty (a mistyped path starts\n"
            "        a new drop data file)\n"
            "        /a/path/longer/than/the/thirty-two/columns\n"
            "{10}ok{7}      drive C\n");
}

TEST(CheckSwitch, OnAsTheProgramsReadItAndWarnsOfASwitchMeantToBeOn) {
  struct Case {
    std::string line;
    Verdict verdict;
    std::string reason_start;
  };
  // The tab case is off because blanks alone are allowed around the switch, but the squeezed line
  // drops the tab and matches, hence the warning. An empty line and a plain NO are off without
  // one.
  const Case kCases[] = {
      {"DAT=YES", Verdict::kOk, "\"DAT=YES\" is on"},
      {"  dat=yes ", Verdict::kOk, "\"  dat=yes \" is on"},
      {"DAT = YES", Verdict::kWarning, "\"DAT = YES\" is off"},
      {"DAT=YES\t", Verdict::kWarning, "\"DAT=YES\t\" is off"},
      {"DAT=Y", Verdict::kWarning, "\"DAT=Y\" is off"},
      {"DAT=NO", Verdict::kOk, "\"DAT=NO\" is off"},
      {"", Verdict::kOk, "\"\" is off"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    std::vector<std::string> lines(15);
    lines[10] = c.line;
    RecordingConsole console(RecordingConsole::Marks::kEveryColour);
    CheckReport report(console);
    CheckSwitch(report, Config(lines), 11, "DAT=YES", "counted", "not counted");
    const std::string word = c.verdict == Verdict::kOk ? "ok" : "warning";
    // rfind with position 0 can match at the start alone, so this tests that the output begins
    // with the coloured word.
    EXPECT_EQ(console.text().rfind(
                  "{" + std::to_string(c.verdict == Verdict::kOk ? 10 : 14) +
                      "}" + word,
                  0),
              0u)
        << console.text();
    EXPECT_NE(console.text().find("switch DAT=YES, line 11: " + c.reason_start),
              std::string::npos)
        << console.text();
  }
}

}  // namespace
}  // namespace bbs
