#include "common/line_ends.h"

#include <array>

namespace bbs {
namespace {

// What a piece of text adds to what the pieces before it showed; false once
// a Ctrl-Z ends the text.
bool Scan(std::string_view bytes, bool& cr, bool& lf) {
  for (char c : bytes) {
    if (c == 26) return false;
    cr = cr || c == '\r';
    lf = lf || c == '\n';
  }
  return true;
}

// The bytes of a file from its start, read where they are: the file's
// position is not used.
class FromStart : public ByteSource {
 public:
  explicit FromStart(const dos::SharedFile& file) : file_(file) {}
  size_t Read(char* buffer, size_t size) override {
    const size_t got = file_.ReadAt(offset_, buffer, size);
    offset_ += static_cast<int64_t>(got);
    return got;
  }

 private:
  const dos::SharedFile& file_;
  int64_t offset_ = 0;
};

LineEnds Verdict(bool cr, bool lf) {
  if (cr) return LineEnds::kCarriageReturn;
  return lf ? LineEnds::kLineFeedOnly : LineEnds::kNone;
}

}  // namespace

LineEnds LineEndsOf(std::string_view bytes) {
  bool cr = false;
  bool lf = false;
  Scan(bytes, cr, lf);
  return Verdict(cr, lf);
}

LineEnds LineEndsOf(const dos::SharedFile& file) {
  bool cr = false;
  bool lf = false;
  std::array<char, 64 * 1024> block;
  for (int64_t offset = 0; !cr;) {
    const size_t got = file.ReadAt(offset, block.data(), block.size());
    if (got == 0 || !Scan(std::string_view(block.data(), got), cr, lf)) break;
    offset += static_cast<int64_t>(got);
  }
  return Verdict(cr, lf);
}

int64_t CountLines(LineReader& reader) {
  int64_t lines = 0;
  for (; !reader.AtEnd(); ++lines) reader.SkipLine();
  return lines;
}

std::string TooFewLinesText(int64_t has, int64_t needs,
                            std::string_view program) {
  return "the file has " + std::to_string(has) +
         (has == 1 ? " line; " : " lines; ") + std::string(program) +
         " needs " + std::to_string(needs);
}

std::string TooFewLinesReason(const dos::SharedFile& file, int64_t needs,
                              std::string_view program) {
  FromStart source(file);
  LineReader reader(source);
  std::string reason = TooFewLinesText(CountLines(reader), needs, program);
  if (LineEndsOf(file) == LineEnds::kLineFeedOnly) {
    reason += ": ";
    reason += kLineFeedOnlyHint;
  }
  return reason;
}

}  // namespace bbs
