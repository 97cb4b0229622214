/*
 * Writes log bytes to a temporary file, reads the whole of it back with ReadNewCalls and checks
 * the count, the last entry and the calls passed over. Inputs that go beyond the limits show what
 * is cut and what is kept. The name search is tested on a fixed entry, without a file.
 */
#include "notifier/new_calls.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "tests/support/scoped_temp_dir.h"

namespace tolvane {
namespace {

const std::string kSep = std::string(40, '*') + "\r\n";

NewCalls Read(const std::string& bytes) {
  testing_support::ScopedTempDir dir;
  dir.WriteFile("CALLERS.LOG", bytes);
  dos::SharedFile log = dos::SharedFile::Open(dir.Path("CALLERS.LOG"),
                                              dos::OpenMode::kReadExisting);
  return ReadNewCalls(log, 0, static_cast<int64_t>(bytes.size()));
}

TEST(NewCalls, TellsWhomThePassedOverCallsName) {
  // Four separators: the line before the first belongs to no counted call and Last is the last
  // entry, which leaves three passed calls. The blank line before Ann is skipped, her line is
  // trimmed, and the 200 Cs are cut to 80.
  const std::string entries =
      "the rest of a call handled\r\n" + kSep + "\r\n  Ann Example  \r\n" +
      "  Loss of carrier detected!\r\n" + kSep + "Bob\r\nLogged off\r\n" +
      kSep + std::string(200, 'C') + "\r\n" + kSep + "Last\r\n";
  const NewCalls calls = Read(entries);
  EXPECT_EQ(calls.calls, 4);
  EXPECT_EQ(calls.passed, (std::vector<PassedCall>{
                              {"Ann Example", true},
                              {"Bob", false},
                              {std::string(kPassedLineLimit, 'C'), false}}));
  EXPECT_TRUE(Read(kSep + "A\r\n").passed.empty());
  std::string many;
  // Calls 0 to 9 fill the list of 10, so the earliest are kept while the count still reaches 30.
  for (int i = 0; i < 30; ++i)
    many += kSep + "Call " + std::to_string(i) + "\r\n";
  const NewCalls lots = Read(many);
  EXPECT_EQ(lots.calls, 30);
  ASSERT_EQ(lots.passed.size(), kPassedCallsKept);
  EXPECT_EQ(lots.passed.back().first_line, "Call 9");
}

TEST(NewCalls, CountsTheCallsAndKeepsTheLastEntry) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string bytes;
    int64_t calls;
    Lines last_entry;
  };
  const Case cases[] = {
      {"nothing", "", 0, {}},
      {"the rest of a call already handled", "More\r\n", 0, {"More"}},
      {"one call", kSep + "A\r\nLoss\r\n", 1, {"A", "Loss"}},
      {"a separator without its entry yet", kSep, 1, {}},
      {"two calls: the last entry", kSep + "A\r\n" + kSep + "B\r\n", 2, {"B"}},
      {"41 asterisks are no separator",
       kSep + std::string(41, '*') + "\r\nB\r\n",
       1,
       {std::string(41, '*'), "B"}},
      {"a CR LF split before the look",
       "\n" + kSep + "B\r\n",
       0,
       {"\n" + std::string(40, '*'), "B"}},
      {"a Ctrl-Z ends the log", kSep + "A\r\n\x1a" + kSep + "B\r\n", 1, {"A"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewCalls calls = Read(c.bytes);
    EXPECT_EQ(calls.calls, c.calls);
    EXPECT_EQ(calls.last_entry, c.last_entry);
  }
}

TEST(NewCalls, KeepsALongEntryInBoundedMemory) {
  // Lines of 1034 bytes, 261 of them, go over both limits: 256 lines of 1024 bytes stay.
  std::string line(kEntryLineLimit + 10, 'x');
  std::string bytes = kSep;
  for (size_t i = 0; i < kEntryLines + 5; ++i) bytes += line + "\r\n";
  NewCalls calls = Read(bytes);
  ASSERT_EQ(calls.last_entry.size(), kEntryLines);
  EXPECT_EQ(calls.last_entry.front(), line.substr(0, kEntryLineLimit));
}

TEST(NewCalls, AnEntryNamesACallerByWholeWords) {
  const std::vector<std::string> entry = {
      "03-15-2026 13:04 Node 2 ANN EXAMPLE of Springfield, ST",
      "     Loss of carrier detected!"};
  struct Case {
    const char* name;
    bool named;
  };
  // "Ann Exam" fails because P follows it, and "nn Example" because A stands before it. The comma
  // inside "Springfield, ST" does no harm, as just the bytes around the name are checked.
  const Case cases[] = {
      {"Ann Example", true},
      {"  ann example ", true},
      {"Ann", true},
      {"Ann Exam", false},
      {"nn Example", false},
      {"", false},
      {"Springfield, ST", true},
      {"  ", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryNamesCaller(entry, c.name), c.named) << c.name;
  }
}

}  // namespace
}  // namespace tolvane
