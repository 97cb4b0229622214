// What the browser and its keys share: the record on screen, the files, the
// screen's bands and the keyboard, in one place below the keys (edit_keys.h,
// jump_keys.h, drop_list.h) and the browser (browser.h) that runs them, so
// that a key never calls back up into the browser.
//
// The screen's bands (80x25):
//   row 6-19  the record band: the record on screen fills rows 6 to 18
//   row 22-24 the prompt band, where the keys ask
#ifndef EDITOR_BROWSER_BROWSER_STATE_H_
#define EDITOR_BROWSER_BROWSER_STATE_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/drop_file.h"
#include "editor/run/editor_run.h"
#include "editor/users/bbs_user_file.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"

namespace kestrum {

// How long a message stays before the prompt band is cleared.
inline constexpr std::chrono::milliseconds kMessagePause{1500};

inline constexpr int kRecordBandTop = 6;
inline constexpr int kRecordBandBottom = 19;
inline constexpr int kPromptBandTop = 22;
inline constexpr int kPromptBandBottom = 24;

// The orders that key L's list is shown in (drop_list.h); S goes from each to
// the next, and from the last to the first.
enum class ListOrder { kDropCount, kLastDrop, kRecordNumber };

// What the browser holds while it runs; the keys work on it.
struct Browser {
  EditorRun& run;
  term::Screen& screen;
  term::Keyboard& keyboard;
  bbs::DropFile& drop_file;
  BbsUserFile& user_file;
  int16_t record_count = 0;    // taken once, when the file was opened
  int16_t current_record = 1;  // the record on screen
  // The record on screen as last read, DropTime trimmed and left-aligned.
  bbs::DropRecord record;
  // The look-up made for the record on screen (or key A's, while it runs).
  BbsUserLookup lookup;
  // What key F last searched for; an empty answer searches for it again.
  std::string last_search;
  // Where key L's list was last left, to open there again: its order, the
  // record under the bar (0: none yet) and that row's place on the page.
  ListOrder list_order{};
  int16_t list_record = 0;
  int list_row = 0;
  // Whether the record on screen was reached from key L's list (Enter, then
  // any paging): ESC then goes back to the list. `before_list` is the record
  // that was on screen when L was pressed, to which ESC on the list goes back.
  bool from_list = false;
  int16_t before_list = 1;
  // Whether configuration line 16 keeps the lockout journal: keys A and D
  // journal the flags they write, and row 19 tells a lockout's reason.
  bool journal = false;
};

// How a key that asks begins: the prompt band (rows 22 to 24) in force, the
// cursor at row 22, column 1.
void BeginPromptKey(Browser& browser);

// Prints `message` where the cursor stands and lets kMessagePause pass, so
// that it can be read before the prompt band is cleared.
void ShowMessage(Browser& browser, std::string_view message);

// `record` with DropTime trimmed at both ends and stored back left-aligned.
bbs::DropRecord WithTrimmedDropTime(bbs::DropRecord record);

}  // namespace kestrum

#endif  // EDITOR_BROWSER_BROWSER_STATE_H_
