// The callers log scan on arbitrary bytes: the separator scan with each of
// its looks, read in uneven pieces and in one read, against the file read
// line by line with each whole line compared (the count, the last entry's
// offset, the offset after each separator when it stops there); the marker
// test fed in pieces against the trimmed line's comparison; and the whole
// scan of a file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "notifier/callers_log.h"
#include "platform/base/text.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

const std::string kSeparator(40, '*');
constexpr std::string_view kMarker = "Loss of carrier detected!";

struct Line {
  std::string text;
  int64_t next;  // the offset of the line after it
};

std::vector<Line> Lines(std::string_view bytes) {
  bbs::StringSource source(bytes);
  bbs::LineReader reader(source);
  std::vector<Line> lines;
  while (!reader.AtEnd()) {
    std::string text = reader.ReadLine(SIZE_MAX);
    lines.push_back({std::move(text), reader.Offset()});
  }
  return lines;
}

bool Fails(bbs::ByteSource& bytes, int64_t separators,
           tolvane::BlockLook look) {
  try {
    tolvane::FindLastEntry(bytes, separators, 0, look);
  } catch (const dos::Failure&) {
    return true;
  }
  return false;
}

// The input's bytes in reads of sizes that its bytes say, or in one read.
class Reads : public bbs::ByteSource {
 public:
  Reads(std::string_view bytes, std::string_view sizes, bool whole)
      : chunked_(bytes, sizes), whole_(bytes), all_at_once_(whole) {}
  size_t Read(char* buffer, size_t size) override {
    return all_at_once_ ? whole_.Read(buffer, size)
                        : chunked_.Read(buffer, size);
  }

 private:
  fuzz::ChunkedSource chunked_;
  bbs::StringSource whole_;
  bool all_at_once_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<Line> lines = Lines(bytes);

  std::vector<int64_t> ends;  // the offset after each separator
  size_t entry = 0;           // the first line of the last entry
  for (size_t n = 0; n < lines.size(); ++n) {
    if (lines[n].text == kSeparator) {
      ends.push_back(lines[n].next);
      entry = n + 1;
    }
  }
  bool detected = false;
  for (size_t n = entry; n < lines.size() && !detected; ++n) {
    detected = base::TrimView(lines[n].text) == kMarker;
  }

  // Both looks, in small reads and in one, where the wide look's rounds
  // are met.
  int64_t last_entry = 0;
  for (const tolvane::BlockLook look :
       {tolvane::BlockLook::kPortable, tolvane::BlockLook::kWide}) {
    if (!tolvane::Available(look)) continue;
    for (const bool whole : {false, true}) {
      Reads counted(bytes, bytes, whole);
      const tolvane::SeparatorCount count =
          tolvane::CountSeparators(counted, 0, look);
      Check(count.count == static_cast<int64_t>(ends.size()),
            "separator count");
      Check(count.last_entry_offset == (ends.empty() ? 0 : ends.back()),
            "the last entry's offset");
      last_entry = count.last_entry_offset;
      for (size_t n = 0; n <= ends.size() && n < 8; ++n) {
        Reads part(bytes, bytes.substr(n), whole);
        Check(tolvane::FindLastEntry(part, static_cast<int64_t>(n), 0, look) ==
                  (n == 0 ? 0 : ends[n - 1]),
              "the offset after the separator the scan stops at");
      }
      Reads past(bytes, bytes, whole);
      Check(Fails(past, static_cast<int64_t>(ends.size()) + 1, look),
            "stopping past the last separator fails");
    }
  }

  // Each line's marker test from pieces cut where the input's bytes say.
  size_t turn = 0;
  for (const Line& line : lines) {
    tolvane::MarkerLine marker;
    size_t at = 0;
    while (at < line.text.size()) {
      size_t piece = 1 + (size > 0 ? data[turn++ % size] % 48 : 0);
      marker.Add(std::string_view(line.text).substr(at, piece));
      at += piece;
    }
    Check(marker.IsMarker() == (base::TrimView(line.text) == kMarker),
          "pieces test as the line");
  }

  // The last entry searched from its offset, and the scan of a file.
  bbs::StringSource rest(bytes.substr(last_entry));
  bbs::LineReader reader(rest, 16);
  Check((tolvane::SearchEntry(reader) == tolvane::CarrierLoss::kDetected) ==
            detected,
        "the last entry's marker decides");
  fuzz::MemoryFile memory(bytes);
  Check((tolvane::ScanCallersLog(dos::DosPath::OfHost(memory.path())) ==
         tolvane::CarrierLoss::kDetected) == detected,
        "the scan of the file decides the same");
  return 0;
}
