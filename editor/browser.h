// Kestrum's record browser: the interactive mode, run when the second
// command word is not "/LOCKOUT".
//
// The screen (80x25, background 0 throughout):
//   row 1-3   the banner, centred (line 1 in 10, line 2 and the notice in 15)
//   row 5     a rule of 77 "~" (15)
//   row 6-19  the record band: the record on screen fills rows 6 to 18
//   row 20    the key help (15)
//   row 21    the key line, the keys beyond row 20's (15)
//   row 22-24 the prompt band, where the editing keys ask (edit_keys.h)
// Row 6 is "Record: n of m"; rows 7 to 18 each begin with a key marker
// ("<", the key letter or "*", "> " in 15/10/15), then a label in the label
// colour and a value in the value colour. Numbers are printed as on the PC
// console: a sign character (space or minus), the digits, one space.
#ifndef EDITOR_BROWSER_H_
#define EDITOR_BROWSER_H_

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/drop_file.h"
#include "editor/bbs_user_file.h"
#include "editor/editor_run.h"
#include "terminal/keyboard.h"
#include "terminal/screen.h"

namespace kestrum {

// The one line the browser prints, in place of the screen, when standard
// input and output are not a terminal of at least 80x24 (the screen's row 25
// is never written). A terminal that is too small is named with its size
// (TooSmallTerminalMessage).
inline constexpr std::string_view kNeedsTerminalMessage =
    "The record browser needs a terminal of at least 80x24.";

// For example "The record browser needs a terminal of at least 80x24; this
// one is 79x24.".
std::string TooSmallTerminalMessage(int columns, int rows);

// How long a message stays before the prompt band is cleared.
inline constexpr std::chrono::milliseconds kMessagePause{1500};

// Row 21, which names the keys beyond those of row 20's key help.
inline constexpr std::string_view kKeyLine =
    "<F1> Keys  <F> Find  <G> Go To  <L> List";

inline constexpr int kRecordBandTop = 6;
inline constexpr int kRecordBandBottom = 19;
inline constexpr int kPromptBandTop = 22;
inline constexpr int kPromptBandBottom = 24;

// Shows the drop data file run.data_file() one record at a time beside its
// BBS user from run.users_path(), and edits it, until ESC.
//
// Entered from start-up with the error tag at kConfigurationError. Without a
// terminal of at least 80x24 on standard input and output it prints
// kNeedsTerminalMessage (or TooSmallTerminalMessage) and returns, having
// opened nothing. Otherwise it
// makes the full-screen console and runs RunBrowser on it as a step of its
// own, so that a failure's message is printed on the screen, inside the band
// in force, while the console is still there; the console restores the
// terminal when this returns.
void BrowseDropFile(EditorRun& run);

// The browser itself on `screen` and `keyboard`: draws the screen, opens the
// drop data file (read and write, created when missing) and, under the tag
// kNoUsersDat, the BBS user file, shows record 1, and acts on keys until
// ESC, which closes both files and leaves the whole screen cleared.
void RunBrowser(EditorRun& run, term::Screen& screen, term::Keyboard& keyboard);

// The orders of key L's list (drop_list.h).
enum class ListOrder;

// What the browser holds while it runs; the editing keys work on it.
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

// Limits scrolling to the record band, clears it, reads the current record
// afresh, looks its user up, trims its DropTime (in memory) and prints rows 6
// to 18. Leaves the cursor at row 19, column 1, in colour 15 on 0. When the
// look-up finds no user, the six lines fed by the BBS user record show their
// labels with no values.
void ShowDropRecord(Browser& browser);

// Sets the colour, puts the cursor on `row` at the column that centres
// `text` (1 for 80 characters, else (82 - length) / 2) and prints it.
void PrintCentred(term::Screen& screen, int row, int foreground, int background,
                  std::string_view text);

// `record` with DropTime trimmed at both ends and stored back left-aligned.
bbs::DropRecord WithTrimmedDropTime(bbs::DropRecord record);

}  // namespace kestrum

#endif  // EDITOR_BROWSER_H_
