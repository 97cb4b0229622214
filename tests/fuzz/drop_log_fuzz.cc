// kestrum's reading of the notifier's log on arbitrary bytes: every line is
// either part of a counted entry or skipped, and the counts agree with each
// other and with the reader's buffer size.
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>

#include "common/line_reader.h"
#include "editor/reports/drop_log.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // These two counts come from a separate pass over the same bytes and don't rely on ReadDropLog,
  // so they can bound its answer.
  int64_t lines = 0;
  int64_t rules = 0;
  {
    bbs::StringSource source(bytes);
    bbs::LineReader reader(source);
    while (!reader.AtEnd()) {
      std::string line = reader.ReadLine();
      ++lines;
      if (line == std::string(52, '~')) ++rules;
    }
  }
  bbs::StringSource source(bytes);
  bbs::LineReader reader(source);
  const kestrum::DropLogCounts counts = kestrum::ReadDropLog(reader);
  bbs::StringSource small_source(bytes);
  // A 16-byte buffer is shorter than the 52-character rule, so a rule can't fit into one filling.
  bbs::LineReader small_reader(small_source, 16);
  const kestrum::DropLogCounts small = kestrum::ReadDropLog(small_reader);

  int per_node = 0;
  for (const auto& [node, count] : counts.per_node) per_node += count;
  const int per_hour =
      std::accumulate(counts.per_hour.begin(), counts.per_hour.end(), 0);
  Check(per_node == counts.entries && per_hour == counts.entries,
        "every entry counts once by node and once by hour");
  // Only an upper bound, since a rule line may also stand among the skipped lines.
  Check(counts.entries <= rules, "every entry begins with a rule");
  const int64_t in_entries = lines - counts.skipped_lines;
  // The bounds hold for the total, not for each entry: two entries must cover 28 to 34 lines, and
  // one of 14 with one of 17 gives 31. With no entries, every line must have been skipped.
  Check(in_entries >= 14 * int64_t{counts.entries} &&
            in_entries <= 17 * int64_t{counts.entries},
        "the lines not skipped are those of the entries, 14 or 17 each");
  Check(small.entries == counts.entries &&
            small.skipped_lines == counts.skipped_lines &&
            small.per_node == counts.per_node &&
            small.per_hour == counts.per_hour &&
            small.first_date == counts.first_date &&
            small.last_date == counts.last_date,
        "the counts do not depend on the reader's buffer");
  return 0;
}
