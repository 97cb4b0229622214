/*
 * Checks the log reader, the bars of the statistics and the CSV text helpers against tables of
 * inputs and expected results. The log cases build their text with Entry and pass it to Read,
 * which runs ReadDropLog on a string, so they need no file on disk.
 */
#include "editor/reports/drop_log.h"

#include <optional>
#include <string>

#include "editor/reports/drop_export.h"
#include "editor/reports/drop_stats.h"
#include "gtest/gtest.h"

namespace kestrum {
namespace {

// Among the refused times, 13 is above 12, "9:4:05 am" and the doubled space have the wrong
// length, and "AM" fails because the suffix must be lower case. Midnight is accepted both as 0 and
// as 12 am.
TEST(DropLog, ReportTimeHourReadsTheNotifiersTwelveHourClock) {
  const struct {
    const char* time;
    std::optional<int> hour;
  } cases[] = {
      {"0:10:00 am", 0},
      {"9:41:05 am", 9},
      {"11:59:59 am", 11},
      {"12:30:00 pm", 12},
      {"1:05:00 pm", 13},
      {"11:00:00 pm", 23},
      {"12:00:00 am", 0},
      {" 9:41:05 am ", 9},
      {"13:00:00 pm", std::nullopt},
      {"9:41:05", std::nullopt},
      {"9:41:05 AM", std::nullopt},
      {"9:4:05 am", std::nullopt},
      {":41:05 am", std::nullopt},
      {"123:41:05 am", std::nullopt},
      {"x:41:05 am", std::nullopt},
      {"9:41:05  am", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportTimeHour(c.time), c.hour) << "\"" << c.time << "\"";
  }
}

// One entry of 14 lines, or 17 with `data_in_use`, the rule included. `node` goes in raw, so that
// a case can give a padded, negative or too large number.
std::string Entry(const std::string& node, bool data_in_use) {
  std::string text = std::string(52, '~') +
                     "\r\nThis is a note from Tolvane to S.\r\n"
                     "The following user has dropped carrier:\r\n \r\n";
  for (const char* label :
       {"User Name.......: ", "User Alias......: ", "User Number.....: ",
        "User Password...: ", "Security Level..: ", "City, State.....: ",
        "Phone Number....: "}) {
    text += std::string(label) + "v\r\n";
  }
  text +=
      "Date Dropped....: 01-02-2026\r\nTime Dropped....: 9:07:45 pm\r\n"
      "Node Dropped....: " +
      node + "\r\n";
  if (data_in_use) {
    text +=
        "Carriers Dropped: 1\r\nCall Waiting....: No\r\n"
        "Locked Out......: No\r\n";
  }
  return text;
}

DropLogCounts Read(const std::string& text) {
  bbs::StringSource source(text);
  bbs::LineReader reader(source);
  return ReadDropLog(reader);
}

// Cutting 20 characters leaves "Lo" of the last line, which the "x" makes "Lox": the 14 lines of
// the short form count, while the two extra lines and "Lox" are the 3 skipped. An entry cut before
// its node is below the short form, so all its 13 lines are skipped.
TEST(DropLog, CountsWholeEntriesAndSkipsEveryOtherLine) {
  const std::string rule = std::string(52, '~') + "\r\n";
  const struct {
    const char* what;
    std::string log;
    int entries;
    int64_t skipped;
  } cases[] = {
      {"empty", "", 0, 0},
      {"one long entry", Entry("3", true), 1, 0},
      {"one short entry", Entry("3", false), 1, 0},
      {"the last line without its line end",
       Entry("3", false).substr(0, Entry("3", false).size() - 2), 1, 0},
      {"a rule alone", rule, 0, 1},
      {"two rules, then an entry", rule + rule + Entry("3", true), 1, 2},
      {"a rule of 51", std::string(51, '~') + "\r\n" + Entry("1", true), 1, 1},
      {"an entry cut after its call waiting line",
       Entry("3", true).substr(0, Entry("3", true).size() - 20) + "x\r\n", 1,
       3},
      {"an entry cut before its node",
       Entry("3", false).substr(0, Entry("3", false).find("Node")), 0, 13},
      {"an LF-only log reads as one line", "~\n~\n", 0, 1},
      {"a node that does not fit", Entry("99999", true), 0, 17},
      {"junk around entries",
       "a\r\n" + Entry("1", true) + "b\r\n" + Entry("2", false) + "c\r\n", 2,
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DropLogCounts counts = Read(c.log);
    EXPECT_EQ(counts.entries, c.entries);
    EXPECT_EQ(counts.skipped_lines, c.skipped);
  }
  // The short entry in the middle is closed by the next rule. " 3 " joins node 3, -1 has a key of
  // its own, and 9 pm is hour 21.
  DropLogCounts counts =
      Read(Entry("3", true) + Entry(" 3 ", false) + Entry("-1", true));
  EXPECT_EQ(counts.per_node, (std::map<int16_t, int>{{-1, 1}, {3, 2}}));
  EXPECT_EQ(counts.per_hour[21], 3);
  EXPECT_EQ(counts.first_date, "01-02-2026");
}

// The largest count gets 100 half columns: 1 of 3 gives 33 halves, so 16 full blocks and a half. A
// count above zero shows at least a half, as 1 of 1000 does; a largest count of 0 gives no bar.
TEST(DropStats, BarsScaleToFiftyColumnsInHalfBlocks) {
  const std::string full(1, static_cast<char>(219));
  const std::string half(1, static_cast<char>(221));
  auto blocks = [&](int n) {
    std::string bar;
    for (int i = 0; i < n; ++i) bar += full;
    return bar;
  };
  const struct {
    int count, largest;
    std::string bar;
  } cases[] = {
      {0, 10, ""},
      {-3, 10, ""},
      {10, 10, blocks(50)},
      {5, 10, blocks(25)},
      {1, 3, blocks(16) + half},  // 33.3 columns
      {1, 1000, half},
      {1, 100, half},
      {2, 100, blocks(1)},
      {3, 0, ""},
      {32767, 32767, blocks(50)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Bar(c.count, c.largest), c.bar) << c.count << "/" << c.largest;
  }
}

// Only the first character matters, so "a=b" stays as it is, and an apostrophe already there is
// not doubled.
TEST(DropExport, TextThatASpreadsheetWouldRunIsKeptAsText) {
  const struct {
    const char* text;
    const char* kept;
  } cases[] = {
      {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
      {"+1 555", "'+1 555"},
      {"-5", "'-5"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"a=b", "a=b"},
      {"", ""},
      {"'quoted'", "'quoted'"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvText(c.text), c.kept) << c.text;
  }
}

// Outer spaces and bytes above 127 do not call for quotes; a lone double quote becomes four.
TEST(DropExport, CsvFieldsAreQuotedOnlyWhenTheyMustBe) {
  const struct {
    const char* text;
    const char* field;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"lf\n", "\"lf\n\""},
      {" spaces kept ", " spaces kept "},
      {"\xE2\x98\xBA", "\xE2\x98\xBA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvField(c.text), c.field) << c.text;
  }
}

}  // namespace
}  // namespace kestrum
