/*
 * Pins how settings lines are read, from a single line up to a whole configuration file. The first
 * tests hand lines straight to ReadSettings and compare the DAYS ladder, the diagnostics with
 * their wording, and what Find returns. The last goes from bytes through StringSource, LineReader
 * and ReadConfig to a Config, and then to SettingsOf. Lines handed straight in are numbered from
 * 16 by the default of ReadSettings, so an expected line number is 16 plus the position in the
 * list.
 */
#include "common/settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/config.h"
#include "common/line_reader.h"

namespace bbs {
namespace {

using Ladder = std::optional<std::vector<int16_t>>;

// A configuration file of `count` lines "L1".."Ln", each ended by CR LF.
std::string NumberedLines(int count) {
  std::string bytes;
  for (int i = 1; i <= count; ++i) bytes += "L" + std::to_string(i) + "\r\n";
  return bytes;
}

// One settings line as line 16, read alone.
TEST(Settings, DaysForms) {
  struct Case {
    std::string line;
    // Nothing means that days() must be empty, which differs from a ladder of one 0: "DAYS = -1"
    // gives the first and "DAYS = x" the second.
    Ladder days;
    std::optional<SettingsProblem> problem;  // the line's one diagnostic
  };
  // An empty problem, whatever the name says: a row with it expects no diagnostic at all, not even
  // a warning.
  const auto warn_only = std::nullopt;
  // Halves round to the even number, so 2.5 and 1.5 both give 2, and rounding comes before the
  // range check, so -0.4 passes as 0. A lone value with no number is a warning, but the same gap
  // in a ladder, as in "2,,0" or "x, 2", is an error.
  const Case cases[] = {
      // Line 16 as it has always been read.
      {"DAYS = 3", std::vector<int16_t>{3}, warn_only},
      {"days=3", std::vector<int16_t>{3}, warn_only},
      {"  Days =\t2.5", std::vector<int16_t>{2}, warn_only},
      {"DAYS = 1.5", std::vector<int16_t>{2}, warn_only},
      {"DAYS = 0", std::vector<int16_t>{0}, warn_only},
      {"DAYS = &H10", std::vector<int16_t>{16}, warn_only},
      {"DAYS = 1E2", std::vector<int16_t>{100}, warn_only},
      {"DAYS = 32767", std::vector<int16_t>{32767}, warn_only},
      {"DAYS = -0.4", std::vector<int16_t>{0}, warn_only},
      {"DAYS =", std::vector<int16_t>{0}, SettingsProblem::kNoNumber},
      {"DAYS = x", std::vector<int16_t>{0}, SettingsProblem::kNoNumber},
      // The refusals of the sweep.
      {"DAYS = -1", std::nullopt, SettingsProblem::kBadValue},
      {"DAYS = 32768", std::nullopt, SettingsProblem::kBadValue},
      {"DAYS = 65536", std::nullopt, SettingsProblem::kBadValue},
      {"DAYS = 99999", std::nullopt, SettingsProblem::kBadValue},
      {"DAYS = &HFFFF", std::nullopt, SettingsProblem::kBadValue},
      {"DAYS = 2, -7", std::nullopt, SettingsProblem::kBadValue},
      {"DAYS = 2,,0", std::nullopt, SettingsProblem::kBadValue},
      {"DAYS = 2, 7,", std::nullopt, SettingsProblem::kBadValue},
      {"DAYS = x, 2", std::nullopt, SettingsProblem::kBadValue},
      // The ladder, and text after a number.
      {"DAYS = 2, 7, 0", std::vector<int16_t>{2, 7, 0}, warn_only},
      {"DAYS=2,7,0", std::vector<int16_t>{2, 7, 0}, warn_only},
      {"DAYS = 1,5", std::vector<int16_t>{1, 5}, warn_only},
      {"DAYS=2 junk", std::vector<int16_t>{2}, SettingsProblem::kTrailingText},
      {"DAYS = 3 = 4", std::vector<int16_t>{3}, SettingsProblem::kTrailingText},
      {"DAYS = 2 7", std::vector<int16_t>{2}, SettingsProblem::kTrailingText},
      {"DAYS = 2 days, 7", std::vector<int16_t>{2, 7},
       SettingsProblem::kTrailingText},
      // Not DAYS: the journal stays off.
      {"", std::nullopt, warn_only},
      {"   \t ", std::nullopt, warn_only},
      {"DAYS 3", std::nullopt, SettingsProblem::kNotNameValue},
      {"= 3", std::nullopt, SettingsProblem::kNotNameValue},
      {"DYAS = 2", std::nullopt, SettingsProblem::kUnknownName},
      {"LIMIT DAYS = 2", std::nullopt, SettingsProblem::kUnknownName},
      {"DAYSLEFT = 4", std::nullopt, SettingsProblem::kUnknownName},
      {"\tDAYS = 3", std::vector<int16_t>{3}, warn_only},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.line + "\"");
    const Settings settings = ReadSettings({c.line});
    EXPECT_EQ(settings.days(), c.days);
    // An ASSERT, because the lines below read element 0, which does not exist if the count is
    // wrong.
    ASSERT_EQ(settings.diagnostics().size(), c.problem ? 1u : 0u);
    if (!c.problem) continue;
    const SettingsDiagnostic& diagnostic = settings.diagnostics()[0];
    EXPECT_EQ(diagnostic.problem, *c.problem);
    EXPECT_EQ(diagnostic.line, 16);
    EXPECT_EQ(diagnostic.text, c.line);
    // Compares two truth values, so it fails both when a refused value is a mere warning and when
    // some other problem is raised to an error.
    EXPECT_EQ(diagnostic.severity == SettingsSeverity::kError,
              *c.problem == SettingsProblem::kBadValue);
    EXPECT_EQ(settings.FirstError() != nullptr,
              *c.problem == SettingsProblem::kBadValue);
    EXPECT_FALSE(diagnostic.reason.empty());
  }
}

// The words the sweep and the check show, for the forms a sysop meets.
TEST(Settings, Reasons) {
  struct Case {
    std::vector<std::string> lines;
    std::string reason;  // of the one diagnostic
    // The value judged, which ReadDays fills in; lines turned away before that, such as "DYAS = 2"
    // or a second DAYS, leave it empty.
    std::string value;
  };
  const Case cases[] = {
      {{"DAYS = -1"}, "is not a number of days from 0 to 32767", "-1"},
      {{"DAYS = 2, 99999"},
       "is not a list of numbers of days from 0 to 32767, such as 2, 7, 0",
       "2, 99999"},
      {{"DAYS=2 junk"},
       "holds \"junk\" after the number 2, which is not read: the days are 2",
       "2 junk"},
      {{"DAYS = x"},
       "holds no number after its first \"=\", so the days are 0: lockouts "
       "are journaled but never expire",
       "x"},
      {{"DYAS = 2"},
       "names no known setting (\"DYAS\"; the names are DAYS, ADDRESS FROM "
       "and EVENTS), so it is not read",
       ""},
      {{"DAYS 2"},
       "is not a setting of the form NAME = VALUE, so it is not read",
       ""},
      {{"DAYS = 2", "days = 7"},
       "gives DAYS again, which line 16 gave first, so it is not read",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines[0]);
    const Settings settings = ReadSettings(c.lines);
    ASSERT_EQ(settings.diagnostics().size(), 1u);
    EXPECT_EQ(settings.diagnostics()[0].reason, c.reason);
    EXPECT_EQ(settings.diagnostics()[0].value, c.value);
  }
}

// Every name, in any order and case, each counted at its first line.
TEST(Settings, NamesInAnyOrder) {
  const Settings settings = ReadSettings({
      "events = C:\\BBS\\EVENTS.LOG",
      "",
      "  Address   From=port 2323  ",
      "DAYS = 2, 7, 0",
      "ADDRESS FROM = port 23",
  });
  ASSERT_EQ(settings.settings().size(), 3u);
  const Setting* events = settings.Find(SettingName::kEvents);
  ASSERT_NE(events, nullptr);
  EXPECT_EQ(events->line, 16);
  EXPECT_EQ(events->value, "C:\\BBS\\EVENTS.LOG");
  const Setting* address = settings.Find(SettingName::kAddressFrom);
  ASSERT_NE(address, nullptr);
  EXPECT_EQ(address->line, 18);
  EXPECT_EQ(address->value, "port 2323");
  EXPECT_EQ(address->text, "  Address   From=port 2323  ");
  EXPECT_EQ(settings.Find(SettingName::kDays)->line, 19);
  EXPECT_EQ(settings.days(), (std::vector<int16_t>{2, 7, 0}));
  ASSERT_EQ(settings.diagnostics().size(), 1u);
  EXPECT_EQ(settings.diagnostics()[0].problem, SettingsProblem::kGivenTwice);
  EXPECT_EQ(settings.diagnostics()[0].line, 20);
  EXPECT_EQ(settings.diagnostics()[0].name, SettingName::kAddressFrom);
  EXPECT_EQ(settings.FirstError(), nullptr);
}

// A file of 15 lines has no settings; one with a line 16 has it, read from
// the configuration as the programs read it, and a file with too many lines
// says where the reading stopped.
TEST(Settings, ReadFromTheConfiguration) {
  struct Case {
    std::string bytes;
    size_t settings;
    size_t diagnostics;
  };
  std::string many = NumberedLines(15);
  for (int i = 0; i < kMostSettingsLines + 5; ++i) many += "DAYS = 1\r\n";
  const Case cases[] = {
      {NumberedLines(15), 0, 0},
      {NumberedLines(15) + "DAYS = 2\r\n", 1, 0},
      {NumberedLines(15) + "\x1a" + "DAYS = 2\r\n", 0, 0},
      {NumberedLines(15) + "DAYS = 2", 1, 0},
      {many, 1, kMostSettingsLines},  // 63 given twice, one too many
  };
  for (const Case& c : cases) {
    StringSource source(c.bytes);
    LineReader reader(source);
    const Config config = ReadConfig(reader, kKestrumConfigLines,
                                     SettingsLinesToRead(kKestrumConfigLines));
    const Settings settings = SettingsOf(config);
    EXPECT_EQ(settings.settings().size(), c.settings);
    ASSERT_EQ(settings.diagnostics().size(), c.diagnostics);
    if (c.diagnostics > 1) {
      EXPECT_EQ(settings.diagnostics().back().problem,
                SettingsProblem::kTooManyLines);
      EXPECT_EQ(settings.diagnostics().back().line,
                kFirstSettingsLine + kMostSettingsLines);
    }
  }
  // tolvane's 14 lines, line 15 left empty.
  const std::string tolvane_only =
      NumberedLines(14) + "\r\nEVENTS = C:\\E.LOG\r\n";
  StringSource source(tolvane_only);
  LineReader reader(source);
  const Config config = ReadConfig(reader, kTolvaneConfigLines,
                                   SettingsLinesToRead(kTolvaneConfigLines));
  EXPECT_EQ(config.Line(15), "");
  const Settings settings = SettingsOf(config);
  ASSERT_NE(settings.Find(SettingName::kEvents), nullptr);
  EXPECT_EQ(settings.Find(SettingName::kEvents)->value, "C:\\E.LOG");
}

}  // namespace
}  // namespace bbs
