#include "notifier/new_calls.h"

#include "common/user_name.h"
#include "notifier/callers_log.h"
#include "platform/base/text.h"

namespace tolvane {
namespace {

bool IsWordByte(char c) {
  return base::IsAsciiLetter(c) || base::IsAsciiDigit(c);
}

}  // namespace

NewCalls ReadNewCalls(bbs::LineReader& reader) {
  NewCalls result;
  while (!reader.AtEnd()) {
    LogLineClassifier kind;
    std::string line;
    reader.ReadLine([&](std::string_view piece) {
      kind.Add(piece);
      if (line.size() < kEntryLineLimit) {
        line.append(piece.substr(0, kEntryLineLimit - line.size()));
      }
    });
    if (kind.Kind() == LogLine::kSeparator) {
      ++result.calls;
      result.last_entry.clear();
    } else if (result.last_entry.size() < kEntryLines) {
      result.last_entry.push_back(std::move(line));
    }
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
