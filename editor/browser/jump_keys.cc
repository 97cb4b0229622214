/*
 * Finds records by part of the user's name or by number, and moves the browser by changing
 * current_record alone. The name searches all pass through ForEachHolding, which walks the file in
 * blocks and lets a callback end the walk: FirstHolding ends it at its first hit, RecordsHolding
 * lets it run to the end. Callers upper-case the wanted part once, while the names are upper-cased
 * letter by letter during the comparison. Records count from 1, which leaves 0 free to mean that
 * nothing was found.
 */
#include "editor/browser/jump_keys.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/browser/key_table.h"
#include "platform/base/text.h"
#include "platform/cp437.h"
#include "terminal/prompt_input.h"

namespace kestrum {
namespace {

// Whether `text` holds `upper_part` (already upper-cased) once its own
// letters are upper-cased as CP437 letters.
bool HoldsUpperCased(std::string_view text, std::string_view upper_part) {
  // An empty `upper_part` is found in a name with at least one character, but not in an empty
  // name, where begin and end are the same.
  return std::search(text.begin(), text.end(), upper_part.begin(),
                     upper_part.end(), [](char t, char p) {
                       return dos::UpperCp437(t) == p;
                     }) != text.end();
}

// Calls `holds` with the number of each record among first .. last whose
// name holds `upper_part`, in order, until it returns false; reads the file
// kBlockRecords records at a time. Returns whether `holds` asked to stop.
template <typename Holds>
bool ForEachHolding(const bbs::DropFile& file, std::string_view upper_part,
                    int64_t first, int64_t last, Holds holds) {
  bool stopped = false;
  file.ForEachBlock(
      first, last,
      [&](int64_t start, std::span<const bbs::DropRecord> records) {
        for (size_t i = 0; i < records.size(); ++i) {
          // The && matters: `holds` runs only for a name that matched. A block starting at record
          // 101 reports its index 4 as record 105.
          if (HoldsUpperCased(base::TrimView(records[i].UserName()),
                              upper_part) &&
              !holds(start + static_cast<int64_t>(i))) {
            stopped = true;
            return false;
          }
        }
        return true;
      });
  return stopped;
}

// The first record among first .. last whose name holds `upper_part`; 0
// when none does.
int64_t FirstHolding(const bbs::DropFile& file, std::string_view upper_part,
                     int64_t first, int64_t last) {
  int64_t found = 0;
  ForEachHolding(file, upper_part, first, last, [&](int64_t number) {
    found = number;
    return false;
  });
  return found;
}

}  // namespace

std::vector<bool> RecordsHolding(const bbs::DropFile& file,
                                 std::string_view part, int64_t record_count) {
  // One flag more than there are records lets a record number serve as the index: 10 records give
  // flags 0 to 10. A negative count is raised to 0 before the cast, which would otherwise make it
  // a huge size.
  std::vector<bool> holding(
      static_cast<size_t>(std::max<int64_t>(record_count, 0)) + 1, false);
  ForEachHolding(file, dos::UpperCp437(part), 1, record_count,
                 [&](int64_t number) {
                   holding[static_cast<size_t>(number)] = true;
                   return true;
                 });
  return holding;
}

std::optional<std::string> AskFindAnswer(Browser& browser) {
  std::optional<std::string> answer =
      term::InputText(browser.screen, browser.keyboard, kFindPrompt);
  if (!answer) return std::nullopt;
  // The order matters: the second test for an empty answer catches the case with no earlier
  // search, and last_search changes only after both, so ESC keeps the old one.
  if (answer->empty()) answer = browser.last_search;
  if (answer->empty()) return std::nullopt;
  browser.last_search = *answer;
  return answer;
}

int64_t NextRecordHolding(const bbs::DropFile& file, std::string_view part,
                          int64_t after, int64_t record_count) {
  const std::string upper_part = dos::UpperCp437(part);
  // With 10 records and `after` 4, the passes cover 5 to 10, then 1 to 4. From record 10 the first
  // range is 11 to 10, which holds nothing, and the second is the whole file.
  after = std::clamp<int64_t>(after, 0, record_count);
  if (int64_t found = FirstHolding(file, upper_part, after + 1, record_count)) {
    return found;
  }
  return FirstHolding(file, upper_part, 1, after);
}

int16_t NearestRecord(int16_t number, int16_t record_count) {
  // The upper bound comes first so that an empty file still gives 1: 5 becomes 0, then 1. With 10
  // records, 25 gives 10 and -3 gives 1.
  if (number > record_count) number = record_count;
  return number < 1 ? int16_t{1} : number;
}

void FindUser(Browser& browser) {
  BeginPromptKey(browser);
  std::optional<std::string> answer = AskFindAnswer(browser);
  if (!answer) return;
  int64_t found = NextRecordHolding(
      browser.drop_file, *answer, browser.current_record, browser.record_count);
  if (found == 0) {
    browser.screen.Clear();
    ShowMessage(browser, kNotFound);
    return;
  }
  // `found` is never above record_count, so the cast loses nothing while that count fits 16 bits.
  browser.current_record = static_cast<int16_t>(found);
}

void GoToRecord(Browser& browser) {
  BeginPromptKey(browser);
  std::optional<int16_t> number =
      term::InputInteger(browser.screen, browser.keyboard, kGoToPrompt);
  if (!number) return;
  browser.current_record = NearestRecord(*number, browser.record_count);
}

void ShowKeyHelp(Browser& browser) {
  BeginPromptKey(browser);
  term::Screen& screen = browser.screen;
  screen.PrintLine(kKeyHelpLines[0]);
  screen.PrintLine(kKeyHelpLines[1]);
  screen.Print(kKeyHelpLines[2]);  // a line end would scroll the band
  browser.keyboard.ReadKey();
}

}  // namespace kestrum
