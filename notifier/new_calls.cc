#include "notifier/new_calls.h"

#include "common/line_reader.h"
#include "common/user_name.h"
#include "notifier/callers_log.h"
#include "platform/base/text.h"

namespace tolvane {
namespace {

bool IsWordByte(char c) {
  return base::IsAsciiLetter(c) || base::IsAsciiDigit(c);
}

}  // namespace

NewCalls ReadNewCalls(dos::SharedFile& log, int64_t from, int64_t to) {
  NewCalls result;
  log.Seek(from);
  bbs::FileSource counted(log, to - from);
  const SeparatorCount separators = CountSeparators(counted, from);
  result.calls = separators.count;
  log.Seek(separators.last_entry_offset);
  bbs::FileSource entry(log, to - separators.last_entry_offset);
  bbs::LineReader reader(entry, 64 * 1024);
  while (!reader.AtEnd() && result.last_entry.size() < kEntryLines) {
    result.last_entry.push_back(reader.ReadLine(kEntryLineLimit));
  }
  return result;
}

bool EntryNamesCaller(const std::vector<std::string>& entry,
                      std::string_view name) {
  const std::string wanted = bbs::UserNameKey(name);
  if (wanted.empty()) return false;
  for (const std::string& line : entry) {
    const std::string upper = base::UpperCase(line);
    for (size_t at = upper.find(wanted); at != std::string::npos;
         at = upper.find(wanted, at + 1)) {
      const size_t end = at + wanted.size();
      if ((at == 0 || !IsWordByte(upper[at - 1])) &&
          (end == upper.size() || !IsWordByte(upper[end]))) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace tolvane
