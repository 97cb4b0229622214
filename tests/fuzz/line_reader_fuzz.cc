// The text line reader on arbitrary bytes, against a byte-at-a-time model of
// the line rules, with buffers of 16 bytes and 256 KiB, uneven reads, a file
// source, held lines cut to a limit and skipped lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "platform/failure.h"
#include "platform/shared_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

// The rules read literally: zero bytes dropped, the first Ctrl-Z ends the
// file, a CR ends a line unless it directly follows an inline LF, an LF right
// after a line-ending CR belongs to that line end.
FUZZ_ORACLE std::vector<std::string> ModelLines(std::string_view data) {
  std::string bytes;
  for (char c : data) {
    if (c == 26) break;
    if (c != 0) bytes += c;
  }
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < bytes.size()) {
    std::string line;
    bool after_lf = false;
    bool ended = false;
    while (i < bytes.size() && !ended) {
      char c = bytes[i++];
      if (c == '\r' && !after_lf) {
        ended = true;
        if (i < bytes.size() && bytes[i] == '\n') ++i;
      } else {
        line += c;
        after_lf = c == '\n';
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

std::vector<std::string> StreamedLines(bbs::LineReader& reader) {
  std::vector<std::string> lines;
  while (!reader.AtEnd()) {
    std::string line;
    reader.ReadLine([&](std::string_view piece) {
      Check(!piece.empty(), "a piece is never empty");
      line.append(piece);
    });
    lines.push_back(std::move(line));
  }
  bool failed = false;
  try {
    reader.ReadLine([](std::string_view) {});
  } catch (const dos::Failure&) {
    failed = true;
  }
  Check(failed, "a line asked for at the end fails");
  Check(reader.AtEnd(), "the end stays the end");
  return lines;
}

FUZZ_ORACLE void CheckLineForm(const std::string& line) {
  for (size_t i = 0; i < line.size(); ++i) {
    Check(line[i] != 0, "no zero byte in a line");
    Check(line[i] != 26, "no Ctrl-Z in a line");
    if (line[i] == '\r') {
      Check(i > 0 && line[i - 1] == '\n',
            "a CR stays in a line only right after an inline LF");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> model = ModelLines(bytes);

  bbs::StringSource small_source(bytes);
  bbs::LineReader small(small_source, 16);
  const std::vector<std::string> lines = StreamedLines(small);
  for (const std::string& line : lines) CheckLineForm(line);
  Check(lines == model, "16-byte buffer reads the model's lines");

  bbs::StringSource large_source(bytes);
  bbs::LineReader large(large_source, 256 * 1024);
  Check(StreamedLines(large) == lines, "256 KiB buffer reads the same lines");

  fuzz::ChunkedSource chunked_source(bytes, bytes);
  bbs::LineReader chunked(chunked_source, 16);
  Check(StreamedLines(chunked) == lines, "uneven reads give the same lines");

  fuzz::MemoryFile memory(bytes);
  dos::SharedFile file =
      dos::SharedFile::Open(memory.path(), dos::OpenMode::kReadExisting);
  bbs::FileSource file_source(file);
  bbs::LineReader from_file(file_source, 16);
  Check(StreamedLines(from_file) == lines, "a file reads the same lines");

  // The offset after each line (past the line end): a reader started there
  // reads the lines that follow. Three boundaries each: after the first line,
  // one the input picks, and after the last. AtEnd only looks.
  {
    bbs::StringSource offset_source(bytes);
    bbs::LineReader offsets(offset_source, 16);
    const size_t picked = model.empty() ? 0 : (size * 31) % model.size();
    for (size_t n = 0; n < model.size(); ++n) {
      offsets.SkipLine();
      const int64_t offset = offsets.Offset();
      bool at_end = offsets.AtEnd();
      Check(offsets.Offset() == offset, "AtEnd does not move the reader");
      if (n != 0 && n != picked && !at_end) continue;
      Check(offset >= 0 && offset <= static_cast<int64_t>(size), "offset");
      bbs::StringSource rest_source(bytes.substr(static_cast<size_t>(offset)));
      bbs::LineReader rest(rest_source, 16);
      std::vector<std::string> rest_lines = StreamedLines(rest);
      Check(rest_lines ==
                std::vector<std::string>(model.begin() + n + 1, model.end()),
            "a reader started at a line's offset reads the lines after it");
    }
  }

  // Held lines cut to a limit, every other line skipped.
  const size_t limit = size % 7;
  bbs::StringSource held_source(bytes);
  bbs::LineReader held(held_source, 16);
  for (size_t n = 0; n < model.size(); ++n) {
    Check(!held.AtEnd(), "as many lines as the model");
    if (n % 2 == 1) {
      held.SkipLine();
      continue;
    }
    Check(held.ReadLine(limit) == model[n].substr(0, limit),
          "a held line is the line cut to the limit");
  }
  Check(held.AtEnd(), "no more lines than the model");
  return 0;
}
