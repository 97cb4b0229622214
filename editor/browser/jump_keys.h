// The browser's keys that find and jump, beside the paging keys: F finds a
// user by part of the name, G goes to a record by its number, F1 or ? shows
// the key help. Each begins and ends as the editing keys do (edit_keys.h):
// it asks in the prompt band, and the browser then clears the band and shows
// the record afresh; ESC at a question backs out of it. None of them takes a
// lock or writes anything.
#ifndef EDITOR_BROWSER_JUMP_KEYS_H_
#define EDITOR_BROWSER_JUMP_KEYS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/drop_file.h"
#include "editor/browser/browser_state.h"

namespace kestrum {

inline constexpr std::string_view kFindPrompt = "Find User: ";
inline constexpr std::string_view kNotFound = "Not Found.";
inline constexpr std::string_view kGoToPrompt = "Go To Record: ";

// Key F: asks "Find User: " and makes current the first record after the
// current one, going on at record 1 after the last and ending with the
// current one, whose UserName, trimmed, holds the answer once both are
// upper-cased as CP437 letters (a-z, and ö as Ö: dos::UpperCp437). An empty
// answer searches for the last search's answer again (and does nothing before
// the first search). When no record holds it, shows "Not Found." and the
// current record stays.
void FindUser(Browser& browser);

// Key G: asks "Go To Record: " for a 16-bit number (prompted input's rules:
// an empty answer is 0) and makes current that record, or the nearer of the
// first and the last record when it is out of range.
void GoToRecord(Browser& browser);

// F1 and ?: shows kKeyHelpLines (key_table.h) in the prompt band until the next
// key, which is taken and does nothing else.
void ShowKeyHelp(Browser& browser);

// Asks "Find User: " where the cursor stands; an empty answer is the last
// search's answer, which the answer given becomes. Nothing when ESC backs
// out, or when the answer is empty before any search.
std::optional<std::string> AskFindAnswer(Browser& browser);

// For each record number 0 .. record_count, whether the record's UserName,
// trimmed, holds `part` as NextRecordHolding matches (0 never does). Reads
// the file afresh, kBlockRecords records per read.
std::vector<bool> RecordsHolding(const bbs::DropFile& file,
                                 std::string_view part, int64_t record_count);

// The number of the first record among after + 1 .. record_count, then
// 1 .. after, whose UserName, trimmed, holds `part` ignoring the case of the
// CP437 letters; 0 when none does. Reads the file afresh, kBlockRecords records
// per read.
int64_t NextRecordHolding(const bbs::DropFile& file, std::string_view part,
                          int64_t after, int64_t record_count);

// `number` brought into 1 .. record_count (1 when the file is empty).
int16_t NearestRecord(int16_t number, int16_t record_count);

}  // namespace kestrum

#endif  // EDITOR_BROWSER_JUMP_KEYS_H_
