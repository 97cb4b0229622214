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
// What the keys share is in browser_state.h, the keys in key_table.h.
// Row 6 is "Record: n of m"; rows 7 to 18 each begin with a key marker
// ("<", the key letter or "*", "> " in 15/10/15), then a label in the label
// colour and a value in the value colour. Numbers are printed as on the PC
// console: a sign character (space or minus), the digits, one space.
#ifndef EDITOR_BROWSER_BROWSER_H_
#define EDITOR_BROWSER_BROWSER_H_

#include <string>
#include <string_view>

#include "editor/browser/browser_state.h"
#include "editor/browser/key_table.h"
#include "editor/run/editor_run.h"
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

}  // namespace kestrum

#endif  // EDITOR_BROWSER_BROWSER_H_
