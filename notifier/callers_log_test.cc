#include "notifier/callers_log.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/failure.h"
#include "tests/support/scoped_temp_dir.h"

namespace tolvane {
namespace {

using namespace std::string_literals;

const std::string kStars(40, '*');
const std::string kSep = kStars + "\r\n";
const std::string kLoss = "Loss of carrier detected!\r\n";

// Both passes over the same bytes, as the run does them when the file
// changed in between.
CarrierLoss Scan(const std::string& log) {
  bbs::StringSource first(log);
  const int64_t separators = CountSeparators(first).count;
  bbs::StringSource second(log);
  const int64_t entry = FindLastEntry(second, separators);
  bbs::StringSource entry_bytes(std::string_view(log).substr(entry));
  bbs::LineReader reader(entry_bytes);
  return SearchEntry(reader);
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
       kSep + kLoss + kStars + " \r\nB\r\n", kYes},
      {"separator with a leading space is none",
       kSep + kLoss + " " + kStars + "\r\nB\r\n", kYes},
      {"separator after a LF that ends no line is none",
       kSep + kLoss + "x\n" + kStars + "\r\nB\r\n", kYes},
      {"separator whose asterisks zero bytes interrupt",
       kSep + kLoss + "****\0\0****"s + std::string(32, '*') + "\r\nB\r\n",
       kNo},
      {"separator as the last line, without a line end", kSep + kLoss + kStars,
       kNo},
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
  EXPECT_THROW(FindLastEntry(bytes, 2), dos::Failure);
}

TEST(CallersLogScan, SeparatorsAddedBetweenThePassesAreSearched) {
  // The first pass counted one separator; the BBS then added an entry.
  const std::string log = kSep + "A\r\n" + kSep + kLoss;
  bbs::StringSource bytes(log);
  const int64_t entry = FindLastEntry(bytes, 1);
  EXPECT_EQ(entry, static_cast<int64_t>(kSep.size()));
  bbs::StringSource rest(std::string_view(log).substr(entry));
  bbs::LineReader reader(rest);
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
    size_t n = std::min(size, head_.size());
    std::copy_n(head_.begin(), n, buffer);
    head_.erase(0, n);
    size_t fill = std::min(size - n, count_);
    std::fill_n(buffer + n, fill, fill_);
    count_ -= fill;
    n += fill;
    size_t tail = std::min(size - n, tail_.size());
    std::copy_n(tail_.begin(), tail, buffer + n);
    tail_.erase(0, tail);
    return n + tail;
  }

 private:
  std::string head_;
  char fill_;
  size_t count_;
  std::string tail_;
};

TEST(CallersLogScan, HugeLinesAreScannedInConstantMemory) {
  constexpr size_t kHundredMegabytes = 100u << 20;
  // A line of asterisks is no separator, whatever its length.
  RepeatSource stars(kSep, '*', kHundredMegabytes, "\r\n" + kLoss);
  EXPECT_EQ(CountSeparators(stars).count, 1);

  // Spaces before the marker may be as many as they come.
  RepeatSource spaces(kSep, ' ', kHundredMegabytes, kLoss);
  EXPECT_EQ(FindLastEntry(spaces, 1), static_cast<int64_t>(kSep.size()));
  bbs::LineReader spaced(spaces);
  EXPECT_EQ(SearchEntry(spaced), CarrierLoss::kDetected);
}

TEST(CallersLogScan, MarkerLineTakesAnyCutOfTheLine) {
  const std::string line = "  Loss of carrier detected!  ";
  for (size_t cut = 0; cut <= line.size(); ++cut) {
    MarkerLine marker;
    marker.Add(std::string_view(line).substr(0, cut));
    marker.Add(std::string_view(line).substr(cut));
    EXPECT_TRUE(marker.IsMarker()) << cut;
  }
}

// The reference: the file read line by line, each whole line compared with
// the separator; the offsets are those of the line after each separator.
std::vector<int64_t> SeparatorEnds(const std::string& log) {
  bbs::StringSource bytes(log);
  bbs::LineReader reader(bytes);
  std::vector<int64_t> ends;
  while (!reader.AtEnd()) {
    if (reader.ReadLine(SIZE_MAX) == kStars) ends.push_back(reader.Offset());
  }
  return ends;
}

// Hands out the bytes in reads whose sizes come from `sizes` in turn, and
// never more than the reader asks for.
class ChunkedSource : public bbs::ByteSource {
 public:
  ChunkedSource(std::string_view bytes, std::vector<size_t> sizes)
      : bytes_(bytes), sizes_(std::move(sizes)) {}
  size_t Read(char* buffer, size_t size) override {
    size_t n = std::min({size, bytes_.size(), sizes_[turn_++ % sizes_.size()]});
    std::copy_n(bytes_.begin(), n, buffer);
    bytes_.remove_prefix(n);
    return n;
  }

 private:
  std::string_view bytes_;
  std::vector<size_t> sizes_;
  size_t turn_ = 0;
};

// The looks that this processor can take.
std::vector<BlockLook> Looks() {
  std::vector<BlockLook> looks;
  for (BlockLook look : {BlockLook::kPortable, BlockLook::kWide}) {
    if (Available(look)) looks.push_back(look);
  }
  return looks;
}

// The scan against the reference on one log, read in reads of `sizes`,
// with each look: the count and the last entry, and the offset after each
// separator when the scan stops there (after some of them, for a log with
// many).
void ExpectScanAgrees(const std::string& log, const std::vector<size_t>& sizes,
                      const std::string& trace) {
  SCOPED_TRACE(trace);
  const std::vector<int64_t> ends = SeparatorEnds(log);
  for (BlockLook look : Looks()) {
    SCOPED_TRACE(look == BlockLook::kWide ? "wide look" : "portable look");
    ChunkedSource all(log, sizes);
    const SeparatorCount counted = CountSeparators(all, 0, look);
    ASSERT_EQ(counted.count, static_cast<int64_t>(ends.size()));
    EXPECT_EQ(counted.last_entry_offset, ends.empty() ? 0 : ends.back());
    for (size_t n = 0; n <= ends.size(); ++n) {
      if (n > 20 && n + 20 < ends.size() && n % 17 != 0) continue;
      ChunkedSource part(log, sizes);
      EXPECT_EQ(FindLastEntry(part, static_cast<int64_t>(n), 0, look),
                n == 0 ? 0 : ends[n - 1])
          << "stopping after " << n;
    }
    ChunkedSource past(log, sizes);
    EXPECT_THROW(
        FindLastEntry(past, static_cast<int64_t>(ends.size()) + 1, 0, look),
        dos::Failure);
  }
}

// Random logs built from the pieces that matter to the line-end rule and to
// separators, and random bytes of every value, read in reads of every size
// that puts a buffer edge somewhere else.
TEST(CallersLogScan, AgreesWithReadingLineByLine) {
  const std::string pieces[] = {kStars,
                                kStars,
                                kStars,
                                kStars + "*",
                                std::string(39, '*'),
                                "*",
                                "\r",
                                "\r\n",
                                "\r\n",
                                "\n",
                                "\n\r",
                                "\r\r",
                                "x",
                                " ",
                                kLoss,
                                std::string(1, '\0'),
                                "\x1a",
                                "****\0****"s,
                                std::string(100, '*'),
                                std::string(3, '\0'),
                                "\r\0\n"s,
                                "\n\0\r"s};
  std::mt19937 random(1995);
  auto below = [&random](size_t n) {
    return std::uniform_int_distribution<size_t>(0, n - 1)(random);
  };
  const std::vector<std::vector<size_t>> reads = {
      {128 * 1024}, {1},          {3},          {7},
      {8},          {31, 32, 33}, {40, 41, 39}, {5, 100, 2}};
  for (int round = 0; round < 1500; ++round) {
    std::string log;
    // One log in ten is long enough for the wide look's rounds of 2 KiB.
    const size_t count = below(round % 10 == 0 ? 1500 : 80);
    const bool rare = below(3) == 0;  // Ctrl-Z, zero bytes and any byte
    for (size_t i = 0; i < count; ++i) {
      const size_t pick = below(rare ? std::size(pieces) + 2 : 15);
      if (pick < std::size(pieces)) {
        log += pieces[pick];
      } else {
        for (size_t n = below(20); n > 0; --n) {
          log += static_cast<char>(below(256));
        }
      }
    }
    ExpectScanAgrees(log, reads[static_cast<size_t>(round) % reads.size()],
                     "round " + std::to_string(round));
  }
}

// A run of forty asterisks after every three bytes that can decide whether
// it starts a line, and before every byte that can end it, at every place
// of the run against the scan's word grid: one log for each, whose lines
// of 32 * n + 1 bytes put the run one byte further each time, past the
// first few KiB.
TEST(CallersLogScan, AgreesOnTheBytesAroundARun) {
  const char before[] = {'\r', '\n', 'x', '*', '\0'};
  const std::string after[] = {"\r\n", "\r",    "\rx",    "\n",
                               "x",    "*\r\n", "\r\0\n"s};
  for (const char b3 : before) {
    for (const char b2 : before) {
      for (const char b1 : before) {
        for (const std::string& end : after) {
          const std::string line_head =
              std::string(20, 'x') + b3 + b2 + b1 + kStars + end;
          const size_t fill = 64 + (32 - (line_head.size() + 64 + 2 - 1) % 32);
          std::string log = kSep + std::string(3000, 'x') + "\r\n";
          for (int place = 0; place < 32; ++place) {
            log += line_head + std::string(fill, 'B') + "\r\n";
          }
          ExpectScanAgrees(log, {128 * 1024},
                           "around " + testing::PrintToString(line_head));
          if (HasFailure()) return;
        }
      }
    }
  }
}

// A zero byte or a Ctrl-Z at every place of a log of a few KiB: inside
// separators and their line ends, and at both sides of the wide look's
// rounds of 2 KiB.
TEST(CallersLogScan, AgreesWithAZeroByteOrCtrlZAnywhere) {
  std::string log;
  while (log.size() < 5000) log += kSep + "Caller: A\r\nBye\r\n";
  for (const char special : {'\0', '\x1a'}) {
    for (size_t at = 0; at < log.size(); at += at % 2048 < 64 ? 1 : 13) {
      std::string spoiled = log;
      spoiled[at] = special;
      ExpectScanAgrees(
          spoiled, {128 * 1024},
          (special == 0 ? "zero byte at " : "Ctrl-Z at ") + std::to_string(at));
      if (HasFailure()) return;
    }
  }
}

// Separators and the bytes that end lines placed across the edge of the
// scan's 128 KiB reads: a separator split between two reads, its CR LF split,
// a zero byte, Ctrl-Z or LF at the edge, and long runs of asterisks and of
// line ends over it.
TEST(CallersLogScan, AgreesAcrossTheEdgeOfTheReads) {
  constexpr size_t kRead = 128 * 1024;
  const std::string tails[] = {kSep + "B\r\n",
                               "\r\n" + kSep,
                               "\n" + kSep,
                               "\r" + kSep,
                               kStars + "\r",
                               "\0"s + kSep,
                               "**\0**"s + std::string(36, '*') + "\r\n",
                               "\x1a" + kSep,
                               std::string(5000, '*') + "\r\n" + kSep,
                               std::string(140000, '\r') + kSep,
                               std::string(140001, '\n') + "\r" + kSep,
                               "\n" + std::string(140000, '\0') + "\r" + kSep};
  for (const std::string& tail : tails) {
    for (size_t edge : {kRead, 2 * kRead}) {
      for (size_t before = 0; before <= 48; ++before) {
        std::string log = kSep +
                          std::string(edge - kSep.size() - before - 2, 'x') +
                          "\r\n" + tail + kLoss;
        ExpectScanAgrees(log, {kRead},
                         "edge " + std::to_string(edge) + " less " +
                             std::to_string(before) + ", tail of " +
                             std::to_string(tail.size()));
      }
    }
  }
}

TEST(CallersLogScan, ScanOfAFileFindsTheLastEntry) {
  testing_support::ScopedTempDir dir;
  dir.WriteFile("CALLERS.LOG", kSep + kLoss + kSep + "Bye\r\n");
  EXPECT_EQ(ScanCallersLog(dos::DosPath::OfHost(dir.Path("CALLERS.LOG"))),
            CarrierLoss::kNotDetected);
  dir.WriteFile("CALLERS.LOG", kSep + "Bye\r\n" + kSep + kLoss);
  EXPECT_EQ(ScanCallersLog(dos::DosPath::OfHost(dir.Path("CALLERS.LOG"))),
            CarrierLoss::kDetected);
  dir.WriteFile("CALLERS.LOG", kSep + "B\0ye\r\n"s + kSep + "\0"s + kLoss);
  EXPECT_EQ(ScanCallersLog(dos::DosPath::OfHost(dir.Path("CALLERS.LOG"))),
            CarrierLoss::kDetected);
  EXPECT_THROW(ScanCallersLog(dos::DosPath::OfHost(dir.Path("NONE.LOG"))),
               dos::Failure);
}

}  // namespace
}  // namespace tolvane
