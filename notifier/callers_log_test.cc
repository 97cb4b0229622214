#include "notifier/callers_log.h"

#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "platform/failure.h"
#include "tests/support/scoped_temp_dir.h"

namespace tolvane {
namespace {

using namespace std::string_literals;

const std::string kSep = std::string(40, '*') + "\r\n";
const std::string kLoss = "Loss of carrier detected!\r\n";

// Both passes over the same bytes, as the run does them.
CarrierLoss Scan(const std::string& log) {
  bbs::StringSource first_bytes(log);
  bbs::LineReader first(first_bytes);
  int64_t separators = CountSeparators(first).count;
  bbs::StringSource second_bytes(log);
  bbs::LineReader second(second_bytes);
  SkipToLastEntry(second, separators);
  return SearchEntry(second);
}

TEST(CallersLogScan, DecidesByTheLastEntryOnly) {
  constexpr CarrierLoss kYes = CarrierLoss::kDetected;
  constexpr CarrierLoss kNo = CarrierLoss::kNotDetected;
  struct Case {
    const char* name;
    std::string log;
    CarrierLoss expected;
  };
  const Case cases[] = {
      {"no separator: the whole file", "Caller: A\r\n" + kLoss, kYes},
      {"no separator, no marker", "Caller: A\r\nBye\r\n", kNo},
      {"marker in the last entry", kSep + "A\r\n" + kSep + "B\r\n" + kLoss,
       kYes},
      {"marker in an earlier entry", kSep + kLoss + kSep + "B\r\n", kNo},
      {"39 asterisks are no separator",
       kSep + kLoss + std::string(39, '*') + "\r\nB\r\n", kYes},
      {"41 asterisks are no separator",
       kSep + kLoss + std::string(41, '*') + "\r\nB\r\n", kYes},
      {"separator with a trailing space is none",
       kSep + kLoss + std::string(40, '*') + " \r\nB\r\n", kYes},
      {"separator with a leading space is none",
       kSep + kLoss + " " + std::string(40, '*') + "\r\nB\r\n", kYes},
      {"marker with spaces around it",
       kSep + "   Loss of carrier detected!   \r\n", kYes},
      {"marker with a tab before it", kSep + "\tLoss of carrier detected!\r\n",
       kNo},
      {"marker with a tab after it", kSep + "Loss of carrier detected!\t\r\n",
       kNo},
      {"marker in other letter case", kSep + "LOSS OF CARRIER DETECTED!\r\n",
       kNo},
      {"marker with other text", kSep + "Loss of carrier detected!!\r\n", kNo},
      {"marker inside other text", kSep + "Note: Loss of carrier detected!\r\n",
       kNo},
      {"a part of the marker", kSep + "Loss of carrier\r\n", kNo},
      {"marker without a line end", kSep + "Loss of carrier detected!", kYes},
      {"file ends with a separator", kSep + kLoss + kSep, kNo},
      {"empty file", "", kNo},
      {"Ctrl-Z hides the marker", kSep + "A\r\n\x1a" + kLoss, kNo},
      {"Ctrl-Z hides a separator", kSep + kLoss + "\x1a" + kSep + "B\r\n",
       kYes},
      {"zero bytes are dropped",
       kSep + "Loss of" + std::string(1, '\0') + " carrier detected!\r\n",
       kYes},
      {"line feed line ends join the lines", kSep + "A\n" + kLoss, kNo},
      {"marker twice", kSep + kLoss + kLoss, kYes},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scan(c.log), c.expected) << c.name;
  }
}

TEST(CallersLogScan, SecondPassFailsWhenTheFileHasShrunk) {
  const std::string log = kSep + "A\r\n";
  bbs::StringSource bytes(log);
  bbs::LineReader reader(bytes);
  EXPECT_THROW(SkipToLastEntry(reader, 2), dos::Failure);
}

TEST(CallersLogScan, SeparatorsAddedBetweenThePassesAreSearched) {
  // The first pass counted one separator; the BBS then added an entry.
  const std::string log = kSep + "A\r\n" + kSep + kLoss;
  bbs::StringSource bytes(log);
  bbs::LineReader reader(bytes);
  SkipToLastEntry(reader, 1);
  EXPECT_EQ(SearchEntry(reader), CarrierLoss::kDetected);
}

// A line of many megabytes, fed in pieces as a file gives it.
class RepeatSource : public bbs::ByteSource {
 public:
  RepeatSource(std::string head, char fill, size_t count, std::string tail)
      : head_(std::move(head)),
        fill_(fill),
        count_(count),
        tail_(std::move(tail)) {}
  size_t Read(char* buffer, size_t size) override {
    size_t n = 0;
    while (n < size && !head_.empty()) {
      buffer[n++] = head_.front();
      head_.erase(0, 1);
    }
    while (n < size && count_ > 0) {
      buffer[n++] = fill_;
      --count_;
    }
    while (n < size && !tail_.empty()) {
      buffer[n++] = tail_.front();
      tail_.erase(0, 1);
    }
    return n;
  }

 private:
  std::string head_;
  char fill_;
  size_t count_;
  std::string tail_;
};

TEST(CallersLogScan, HugeLinesAreClassifiedInPieces) {
  constexpr size_t kHundredMegabytes = 100u << 20;
  // A line of asterisks is no separator, whatever its length.
  RepeatSource stars(kSep, '*', kHundredMegabytes, "\r\n" + kLoss);
  bbs::LineReader reader(stars);
  EXPECT_EQ(CountSeparators(reader).count, 1);

  // Spaces before the marker may be as many as they come.
  RepeatSource spaces(kSep, ' ', kHundredMegabytes, kLoss);
  bbs::LineReader spaced(spaces);
  SkipToLastEntry(spaced, 1);
  EXPECT_EQ(SearchEntry(spaced), CarrierLoss::kDetected);
}

TEST(CallersLogScan, ClassifierTakesAnyCutOfTheLine) {
  const std::string line = "  Loss of carrier detected!  ";
  for (size_t cut = 0; cut <= line.size(); ++cut) {
    LogLineClassifier classifier;
    classifier.Add(std::string_view(line).substr(0, cut));
    classifier.Add(std::string_view(line).substr(cut));
    EXPECT_EQ(classifier.Kind(), LogLine::kMarker) << cut;
  }
  const std::string stars(40, '*');
  for (size_t cut = 0; cut <= stars.size(); ++cut) {
    LogLineClassifier classifier;
    classifier.Add(std::string_view(stars).substr(0, cut));
    classifier.Add(std::string_view(stars).substr(cut));
    EXPECT_EQ(classifier.Kind(), LogLine::kSeparator) << cut;
  }
}

std::optional<SeparatorCount> Quick(const std::string& log,
                                    size_t chunk = 64 * 1024) {
  bbs::StringSource bytes(log);
  return QuickCountSeparators(bytes, chunk);
}

SeparatorCount LineByLine(const std::string& log) {
  bbs::StringSource bytes(log);
  bbs::LineReader reader(bytes);
  return CountSeparators(reader);
}

// The quick first pass must agree with the line-by-line one on any file: a
// differential test over logs built from the bytes that matter.
TEST(CallersLogQuickCount, AgreesWithTheLineByLineCount) {
  const std::string stars(40, '*');
  const std::string pieces[] = {stars,
                                stars,
                                stars + "*",
                                std::string(39, '*'),
                                "\r",
                                "\r\n",
                                "\n",
                                "\n\r",
                                "x",
                                " ",
                                "Loss of carrier detected!",
                                "*",
                                "\r\r",
                                "\x1a",
                                std::string(1, '\0')};
  uint32_t seed = 12345;
  auto random = [&seed](uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  int quick_answers = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string log;
    int count = static_cast<int>(random(60));
    bool with_rare = random(4) == 0;  // Ctrl-Z and zero bytes now and then
    for (int i = 0; i < count; ++i) {
      uint32_t pick = random(with_rare ? 15 : 13);
      log += pieces[pick];
    }
    SeparatorCount expected = LineByLine(log);
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{50}, size_t{64 * 1024}}) {
      std::optional<SeparatorCount> quick = Quick(log, chunk);
      if (!quick) {
        EXPECT_TRUE(log.find('\0') != std::string::npos || chunk < 64 * 1024)
            << "no answer for a file without zero bytes, round " << round;
        continue;
      }
      ++quick_answers;
      EXPECT_EQ(quick->count, expected.count) << round << " chunk " << chunk;
      EXPECT_EQ(quick->last_entry_offset, expected.last_entry_offset)
          << round << " chunk " << chunk;
    }
  }
  EXPECT_GT(quick_answers, 9000);
}

TEST(CallersLogQuickCount, GivesUpOnZeroBytesAndLongRunsOfLineEnds) {
  const std::string sep = std::string(40, '*') + "\r\n";
  EXPECT_FALSE(Quick(sep + '\0' + sep));
  const std::string runs =
      std::string(70000, 'x') + std::string(5000, '\r') + sep;
  EXPECT_FALSE(Quick(runs, 1000));
  // The same run at the start of the file is looked over in full.
  const std::string at_start = std::string(100, '\r') + sep;
  EXPECT_EQ(Quick(at_start)->count, 1);
}

TEST(CallersLogQuickCount, ScanOfAFileFindsTheLastEntry) {
  testing_support::ScopedTempDir dir;
  dir.WriteFile("CALLERS.LOG", kSep + kLoss + kSep + "Bye\r\n");
  EXPECT_EQ(ScanCallersLog(dir.Path("CALLERS.LOG")), CarrierLoss::kNotDetected);
  dir.WriteFile("CALLERS.LOG", kSep + "Bye\r\n" + kSep + kLoss);
  EXPECT_EQ(ScanCallersLog(dir.Path("CALLERS.LOG")), CarrierLoss::kDetected);
  // With a zero byte the line-by-line count does the first pass.
  dir.WriteFile("CALLERS.LOG", kSep + "B\0ye\r\n"s + kSep + kLoss);
  EXPECT_EQ(ScanCallersLog(dir.Path("CALLERS.LOG")), CarrierLoss::kDetected);
  EXPECT_THROW(ScanCallersLog(dir.Path("NONE.LOG")), dos::Failure);
}

}  // namespace
}  // namespace tolvane
