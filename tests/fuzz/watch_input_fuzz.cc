// What the call watcher reads from outside: the bytes a callers log gained
// and its state file. The new calls are checked against the log's lines
// (a call for each separator line, the last entry the lines after the last,
// cut to their limits); the naming of a caller
// against a plain search of each line; a state file that parses against its
// own text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_reader.h"
#include "notifier/new_calls.h"
#include "notifier/watch_state.h"
#include "platform/base/text.h"
#include "platform/shared_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

const std::string kSeparator(40, '*');

std::vector<std::string> Lines(std::string_view bytes) {
  bbs::StringSource source(bytes);
  bbs::LineReader reader(source);
  std::vector<std::string> lines;
  while (!reader.AtEnd()) lines.push_back(reader.ReadLine(SIZE_MAX));
  return lines;
}

FUZZ_ORACLE bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9');
}

// The name stands in the line with no letter or digit beside it: tried at
// every position.
FUZZ_ORACLE bool Names(const std::vector<std::string>& entry,
                       std::string_view name) {
  const std::string wanted = base::UpperCase(base::TrimView(name));
  if (wanted.empty()) return false;
  for (const std::string& line : entry) {
    const std::string upper = base::UpperCase(line);
    for (size_t at = 0; at + wanted.size() <= upper.size(); ++at) {
      if (upper.compare(at, wanted.size(), wanted) != 0) continue;
      const size_t end = at + wanted.size();
      if ((at == 0 || !IsWordByte(upper[at - 1])) &&
          (end == upper.size() || !IsWordByte(upper[end]))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  fuzz::MemoryFile log(bytes);
  dos::SharedFile file =
      dos::SharedFile::Open(log.path(), dos::OpenMode::kReadExisting);
  const tolvane::NewCalls calls =
      tolvane::ReadNewCalls(file, 0, static_cast<int64_t>(size));
  int64_t separators = 0;
  std::vector<std::string> entry;
  for (const std::string& line : Lines(bytes)) {
    if (line == kSeparator) {
      ++separators;
      entry.clear();
    } else if (entry.size() < tolvane::kEntryLines) {
      entry.push_back(line.substr(0, tolvane::kEntryLineLimit));
    }
  }
  Check(calls.calls == separators, "a call for each separator line");
  Check(calls.last_entry == entry, "the lines after the last separator");

  // A name: the input's first line, at most 40 bytes.
  const std::string name(
      bytes.substr(0, bytes.find_first_of("\r\n")).substr(0, 40));
  Check(tolvane::EntryNamesCaller(entry, name) == Names(entry, name),
        "a caller named as a plain search finds it");

  if (std::optional<tolvane::WatchState> state =
          tolvane::ParseWatchState(bytes)) {
    Check(tolvane::ParseWatchState(tolvane::WatchStateText(*state)) == state,
          "a state read is written and read back the same");
    Check(state->offset >= 0, "no offset below 0");
  }
  return 0;
}
