// The browser's keys, in one table, as tmux binds its keys: each row a key
// and its aliases, what it does, and its note, the words that the help shows
// for it. Three tables share the one list of rows: the record view's keys
// and those of key L's list and of key H's history. F1's help (three lines
// in the prompt band), row 21's key line and the key rows of the list and the
// history are all drawn from the rows' words, and each acts on a key by the
// first row of its table that matches it, so a key is never acted on without
// its words, nor shown without its action.
//
// A new key is one row in kKeyBindings (its match, its names, its words and
// where they show), a KeyAction for it, and the case that runs it in the
// dispatch of its table (RunKey, browser.cc, or the loops of the list,
// drop_list.cc, and the history, lockout_history.cc).
#ifndef EDITOR_BROWSER_KEY_TABLE_H_
#define EDITOR_BROWSER_KEY_TABLE_H_

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestrum {

// How a key text matches a row's key.
struct KeyMatch {
  enum class By {
    kNone,      // an unused slot
    kLastChar,  // the key text's last character is `code` (PgUp, PgDn, ESC:
                // so typed I and Q page, as on the PC)
    kExtended,  // a zero byte and scan code `code`
    kLetter,    // one character, `code` once upper-cased (a-z only)
    kChar,      // one character, `code` exactly
  };
  By by = By::kNone;
  char code = 0;

  bool Matches(std::string_view key) const;
};

// The table a row belongs to.
enum class KeyTable { kRecord, kList, kHistory };

// What a record view row needs to show on row 21: nothing, or the lockout
// journal on (configuration's DAYS line), so that row 21 without it reads as
// it always did.
enum class KeyNeeds { kNothing, kJournal };

// What a row's key does; the dispatch of its table runs it.
enum class KeyAction {
  // The record view (browser.cc).
  kHelp,         // F1, ?: the key help in the prompt band
  kNewUser,      // A (edit_keys.h)
  kDropCount,    // B
  kCallWaiting,  // C
  kLockedOut,    // D
  kFind,         // F (jump_keys.h)
  kPrevious,     // PgUp, Up
  kNext,         // PgDn, Down
  kFirst,        // Home
  kLast,         // End
  kGoTo,         // G
  kList,         // L (drop_list.h)
  kHistory,      // H (lockout_history.h)
  kSuspend,      // Ctrl-Z: the keyboard stops the program; shown only
  kExit,         // ESC: the browser ends (or goes back to the list)
  // Key L's list (drop_list.h).
  kListUp,
  kListDown,
  kListPageUp,
  kListPageDown,
  kListHome,
  kListEnd,
  kListShow,   // Enter
  kListOrder,  // S
  kListFind,   // F
  kListBack,   // ESC
  // Key H's history (lockout_history.h).
  kHistoryUp,
  kHistoryDown,
  kHistoryPageUp,
  kHistoryPageDown,
  kHistoryHome,
  kHistoryEnd,
  kHistoryBack,  // ESC
};

struct KeyBinding {
  KeyTable table;
  KeyAction action;
  std::array<KeyMatch, 2> keys;  // the key and its alias, if any
  // The names the help shows, "/"-joined inside "<" ">" each ("PGUP/UP"
  // gives "<PGUP>/<UP>"); empty: not shown.
  std::string_view names;
  // F1's words and its line (1 to 3; 0: not in F1's help). For the list's
  // rows, the words of the list's key row (the line is then 1 or 0).
  std::string_view help;
  int help_line = 0;
  // Row 21's words; empty: not on row 21.
  std::string_view key_line = {};
  // What row 21 needs to show them.
  KeyNeeds needs = KeyNeeds::kNothing;
};

// Every row of the tables. Rows next to each other in one place with the
// same words show as one item ("<UP>/<DOWN>/<PGUP>/<PGDN> Move").
std::span<const KeyBinding> KeyBindings();

// The first row of `table` whose key matches `key`; nothing when none does.
std::optional<KeyAction> ActionOfKey(KeyTable table, std::string_view key);

// F1's three lines, row 21's line (with the lockout journal on or off) and
// the key rows of the list and the history, drawn from the rows' words:
// items "<NAMES> words", two spaces between items.
std::array<std::string, 3> KeyHelpText();
std::string KeyLineText(KeyNeeds shown = KeyNeeds::kNothing);
std::string ListKeyRowText();
std::string HistoryKeyRowText();

// Row 21, which names the keys beyond those of row 20's key help; with the
// lockout journal on it names key H too.
inline const std::string kKeyLine = KeyLineText();
inline const std::string kJournalKeyLine = KeyLineText(KeyNeeds::kJournal);
// The three lines that F1 and ? show in the prompt band, each under 80
// columns.
inline const std::array<std::string, 3> kKeyHelpLines = KeyHelpText();
// The list's key row (row 19).
inline const std::string kListKeys = ListKeyRowText();
// The history's key row (row 19).
inline const std::string kHistoryKeys = HistoryKeyRowText();

}  // namespace kestrum

#endif  // EDITOR_BROWSER_KEY_TABLE_H_
