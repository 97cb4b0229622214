/*
 * Checks how LineReader cuts a stream of bytes into lines, by running it over in-memory sources
 * and comparing lines, failures and offsets. A table of byte strings goes through a large buffer
 * and again through one of 16 bytes, with ReadAllLines looping on AtEnd and ReadLine as a caller
 * would. The later tests drive the reader directly: past the end, with lines longer than the
 * buffer or the held limit, with one byte a read, and for its offset.
 */
#include "common/line_reader.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace bbs {
namespace {

using namespace std::string_literals;

// Every line of `bytes`, read until AtEnd, through a buffer of `buffer_size`.
std::vector<std::string> ReadAllLines(const std::string& bytes,
                                      size_t buffer_size = 256 * 1024) {
  StringSource source(bytes);
  LineReader reader(source, buffer_size);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  return lines;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so a failure shows the name of the case
// rather than a dump of its raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LineReaderRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReaderRules, ReadsTheLines) {
  const LineCase& c = GetParam();
  EXPECT_EQ(ReadAllLines(c.bytes), c.lines);
}

// The same bytes seen through the smallest buffer: every rule must hold when
// a line end, a zero byte or a Ctrl-Z falls on a buffer boundary.
TEST_P(LineReaderRules, ReadsTheSameLinesThroughATinyBuffer) {
  const LineCase& c = GetParam();
  EXPECT_EQ(ReadAllLines(c.bytes, 16), c.lines);
  // Every boundary position, by padding the start of the first line.
  for (size_t pad = 1; pad < 16; ++pad) {
    std::vector<std::string> expected = c.lines;
    std::string padding(pad, 'p');
    // The padding holds no line end, so it joins the first line, even an empty one; a case without
    // lines gains one made of the padding alone.
    if (expected.empty()) {
      expected.push_back(padding);
    } else {
      expected[0] = padding + expected[0];
    }
    EXPECT_EQ(ReadAllLines(padding + c.bytes, 16), expected) << "pad " << pad;
  }
}

// CR ends a line and takes one following LF with it, while an LF elsewhere is text: "a\r\n\nb\r"
// is "a" and then "\nb". Cases with zero bytes need the s suffix, since a plain literal becomes a
// string that stops at its first zero. The case names become test names, so each must be unique.
INSTANTIATE_TEST_SUITE_P(
    LineReader, LineReaderRules,
    ::testing::Values(
        LineCase{"CrEndsALine", "one\rtwo\r", {"one", "two"}},
        LineCase{"CrLfEndsALine", "one\r\ntwo\r\n", {"one", "two"}},
        LineCase{"LfOnlyIsOneLine", "one\ntwo\nthree\n", {"one\ntwo\nthree\n"}},
        LineCase{"LfCrStaysInTheLine", "one\n\rtwo\n\r", {"one\n\rtwo\n\r"}},
        LineCase{"LfCrThenCrEnds", "a\n\rb\rc", {"a\n\rb", "c"}},
        LineCase{
            "CrCrLfGivesAnEmptyLine", "one\r\r\ntwo\r", {"one", "", "two"}},
        LineCase{"CrLfLfKeepsTheSecondLf", "a\r\n\nb\r", {"a", "\nb"}},
        LineCase{
            "LfAfterCrLfThenCrStaysInLine", "a\r\n\n\rb\r", {"a", "\n\rb"}},
        LineCase{"ZeroBytesAreDropped", "o\0n\0e\r\0two\r"s, {"one", "two"}},
        LineCase{"ZeroBetweenCrAndLf", "one\r\0\0\ntwo\r"s, {"one", "two"}},
        LineCase{"ZeroBetweenLfAndCr", "a\n\0\rb\r"s, {"a\n\rb"}},
        LineCase{"ZeroOnlyLine", "\0\0\rx\r"s, {"", "x"}},
        LineCase{"CtrlZEndsTheFile", "one\rtw\x1ao\rthree\r", {"one", "tw"}},
        LineCase{"CtrlZAfterCr", "one\r\x1atwo\r", {"one"}},
        LineCase{"CtrlZAfterCrLf", "one\r\n\x1a", {"one"}},
        LineCase{"CtrlZBetweenCrAndLf", "one\r\x1a\ntwo", {"one"}},
        LineCase{"LastLineWithoutLineEnd", "one\rtwo", {"one", "two"}},
        LineCase{"EmptyLines", "\r\r\r\n", {"", "", ""}},
        LineCase{"EmptyFile", "", {}}, LineCase{"OnlyZeroBytes", "\0\0\0"s, {}},
        LineCase{"OnlyCtrlZ", "\x1a", {}},
        LineCase{"OtherControlBytesStay",
                 "a\tb\x1b\x7f\xff\r",
                 {"a\tb\x1b\x7f\xff"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineReaderEnd, ReadPastTheEndFails) {
  StringSource source("one\r\n");
  LineReader reader(source);
  EXPECT_EQ(reader.ReadLine(), "one");
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_THROW(reader.ReadLine(), dos::Failure);
  EXPECT_THROW(reader.SkipLine(), dos::Failure);
}

TEST(LineReaderEnd, EmptyFileIsAtEndAndFails) {
  StringSource source("");
  LineReader reader(source);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_THROW(reader.ReadLine(), dos::Failure);
}

TEST(LineReaderEnd, ReadPastCtrlZFails) {
  StringSource source("one\x1atwo\r");
  LineReader reader(source);
  EXPECT_EQ(reader.ReadLine(), "one");
  EXPECT_THROW(reader.ReadLine(), dos::Failure);
}

TEST(LineReaderPieces, LongLinesThroughATinyBufferArriveWhole) {
  std::string first(1000, 'a');
  std::string second;
  for (int i = 0; i < 300; ++i) second += static_cast<char>('0' + i % 10);
  std::string bytes = first + "\r\n" + second + "\r" + first;
  std::vector<std::string> lines = {first, second, first};
  EXPECT_EQ(ReadAllLines(bytes, 16), lines);

  // The streaming form hands over pieces no larger than the buffer.
  StringSource source(bytes);
  LineReader reader(source, 16);
  std::string joined;
  size_t largest = 0;
  reader.ReadLine([&](std::string_view piece) {
    EXPECT_FALSE(piece.empty());
    largest = std::max(largest, piece.size());
    joined += piece;
  });
  EXPECT_EQ(joined, first);
  EXPECT_LE(largest, 16u);
}

TEST(LineReaderPieces, HeldLineIsCutAndTheFollowingLinesStayInPlace) {
  std::string huge(kHeldLineLimit + 5000, 'x');
  // The marks sit on both sides of the cut: 'y' is the last character kept and 'z' the first
  // dropped, so a cut one place off changes back().
  huge[kHeldLineLimit - 1] = 'y';
  huge[kHeldLineLimit] = 'z';
  std::string bytes = huge + "\r\nnext\r\n" + huge + "\rlast";
  for (size_t buffer : {size_t{16}, size_t{4096}, size_t{256 * 1024}}) {
    std::vector<std::string> lines = ReadAllLines(bytes, buffer);
    ASSERT_EQ(lines.size(), 4u) << "buffer " << buffer;
    EXPECT_EQ(lines[0].size(), kHeldLineLimit);
    EXPECT_EQ(lines[0].back(), 'y');
    // The 5000 characters over the limit must have been consumed with their line end, or they
    // would show up here as a line.
    EXPECT_EQ(lines[1], "next");
    EXPECT_EQ(lines[2], lines[0]);
    EXPECT_EQ(lines[3], "last");
  }
}

TEST(LineReaderPieces, LimitAndSkip) {
  StringSource source("abcdef\rskipped\rkept\r");
  LineReader reader(source);
  // The limit shortens what is returned, not what is read. Were "def" left behind, SkipLine would
  // take that and the next read would give "skipped".
  EXPECT_EQ(reader.ReadLine(3), "abc");
  reader.SkipLine();
  EXPECT_EQ(reader.ReadLine(), "kept");
  EXPECT_TRUE(reader.AtEnd());
}

// A source that hands over one byte a call, as a slow pipe may.
class TrickleSource : public ByteSource {
 public:
  explicit TrickleSource(std::string bytes) : bytes_(std::move(bytes)) {}
  size_t Read(char* buffer, size_t size) override {
    // A return of 0 marks the end of the source; until then the count is 1, however large the
    // buffer is.
    if (size == 0 || at_ == bytes_.size()) return 0;
    buffer[0] = bytes_[at_++];
    return 1;
  }

 private:
  std::string bytes_;
  size_t at_ = 0;
};

TEST(LineReaderPieces, ShortReadsGiveTheSameLines) {
  // CR, zero, LF ends "a" once; LF, zero, CR stays inside "b\n\rc" without the zero; and the
  // second CR of "\r\r\n" ends an empty line, each time with the bytes arriving in separate reads.
  TrickleSource source("a\r\0\nb\n\0\rc\r\r\nd"s);
  LineReader reader(source);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine());
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b\n\rc", "", "d"}));
}

TEST(LineReaderOffset, CountsTheBytesReadPastLineEndsIncluded) {
  // Through a tiny buffer too, so that the offset spans refills.
  for (size_t buffer : {size_t{16}, size_t{256 * 1024}}) {
    // The lines end at 4 ("ab" CR LF), 9 ("cd" CR, zero, LF, where the dropped zero still counts)
    // and 15 ("ef" LF CR "g" CR). The Ctrl-Z stops the loop and adds no offset.
    const std::string bytes = "ab\r\ncd\r\0\nef\n\rg\r\x1axyz"s;
    StringSource source(bytes);
    LineReader reader(source, buffer);
    std::vector<int64_t> offsets = {reader.Offset()};
    while (!reader.AtEnd()) {
      reader.SkipLine();
      offsets.push_back(reader.Offset());
    }
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, 4, 9, 15})) << buffer;
  }
}

TEST(LineReaderOffset, AtEndOnlyLooks) {
  // Zero bytes to look past before a line, after a line end, before the end.
  const std::string bytes = "\0\0ab\r\0\0cd\r\n\0"s;
  for (size_t buffer : {size_t{16}, size_t{256 * 1024}}) {
    StringSource source(bytes);
    LineReader reader(source, buffer);
    std::vector<int64_t> offsets;
    for (;;) {
      const int64_t before = reader.Offset();
      const bool at_end = reader.AtEnd();
      EXPECT_EQ(reader.AtEnd(), at_end);
      EXPECT_EQ(reader.Offset(), before) << buffer;
      offsets.push_back(before);
      if (at_end) break;
      reader.SkipLine();
    }
    // Zeros right after a CR are counted with that line: 2 + 2 + 1 + 2 = 7. After CR LF the line
    // is complete, so the next offset is 7 + 4 = 11 and the last zero stays uncounted, though
    // AtEnd looks past it.
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, 7, 11})) << buffer;
  }
}

}  // namespace
}  // namespace bbs
