/*
 * Reads a stretch of the callers log in several passes: one counts the separators and finds the
 * last entry, one reads that entry's lines, and a walk from separator to separator sums up the
 * calls before it. The passes share the log's file position, so each seeks before it reads. A
 * separate search tells whether entry lines hold a caller's name as whole words.
 */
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

// The entry of bytes `from` to `to` of `log`: its first line with text, and
// whether it holds the marker.
PassedCall ReadPassedCall(dos::SharedFile& log, int64_t from, int64_t to) {
  PassedCall call;
  log.Seek(from);
  bbs::FileSource bytes(log, to - from);
  bbs::LineReader reader(bytes, 16 * 1024);
  while (!reader.AtEnd()) {
    MarkerLine marker;
    std::string line;
    reader.ReadLine([&](std::string_view piece) {
      // The marker gets the whole line, while the stored copy stops at kEntryLineLimit bytes, so a
      // very long line costs bounded memory.
      marker.Add(piece);
      if (line.size() < kEntryLineLimit) {
        line.append(piece.substr(0, kEntryLineLimit - line.size()));
      }
    });
    call.carrier_lost = call.carrier_lost || marker.IsMarker();
    if (call.first_line.empty()) {
      call.first_line = base::Trim(line).substr(0, kPassedLineLimit);
    }
  }
  return call;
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
  // The entries before the last: each from the line after its separator to
  // the line after the next one.
  int64_t entry_start = from;
  // Round 0 just finds the first separator; what stands before it is the rest of an older call.
  // With 4 separators, rounds 1 to 3 give 3 passed calls, and the last entry is left out.
  for (int64_t call = 0;
       call < result.calls && result.passed.size() < kPassedCallsKept; ++call) {
    log.Seek(entry_start);
    bbs::FileSource rest(log, to - entry_start);
    const int64_t next = FindLastEntry(rest, 1, entry_start);
    if (call > 0) {
      result.passed.push_back(ReadPassedCall(log, entry_start, next));
    }
    entry_start = next;
  }
  return result;
}

bool EntryNamesCaller(const std::vector<std::string>& entry,
                      std::string_view name) {
  const std::string wanted = bbs::UserNameKey(name);
  // Without this, an empty key would be found at the start of a blank line.
  if (wanted.empty()) return false;
  for (const std::string& line : entry) {
    const std::string upper = base::UpperCase(line);
    // The search moves on by one byte, so a hit inside a word does not hide a later one: ANN in
    // JOANN ANN fails at 2 and matches at 6.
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
