#include "editor/browser/key_table.h"

#include "platform/base/text.h"
#include "terminal/key_decoder.h"

namespace kestrum {
namespace {

using By = KeyMatch::By;

constexpr KeyMatch Last(char code) { return {By::kLastChar, code}; }
constexpr KeyMatch Extended(int scan) {
  return {By::kExtended, static_cast<char>(scan)};
}
constexpr KeyMatch Letter(char code) { return {By::kLetter, code}; }
constexpr KeyMatch Char(char code) { return {By::kChar, code}; }
constexpr KeyMatch kNoKey{};

constexpr KeyTable kRecord = KeyTable::kRecord;
constexpr KeyTable kList = KeyTable::kList;
using A = KeyAction;

// PgUp and PgDn match by their last character only, so that typed I and Q
// page too; the letters match either case and never an extended key.
// One row a key: its table, action, key and alias, names, words with F1's
// line (the list's rows: 1 on its key row), and row 21's words.
// clang-format off
constexpr KeyBinding kKeyBindings[] = {
    // The record view: F1's help line by line, row 21 in this order.
    {kRecord, A::kHelp, {Extended(term::kScanF1), Char('?')}, "F1", "Keys", 0, "Keys"},
    {kRecord, A::kNewUser, {Letter('A'), kNoKey}, "A", "New User", 1},
    {kRecord, A::kDropCount, {Letter('B'), kNoKey}, "B", "Carriers Dropped", 1},
    {kRecord, A::kCallWaiting, {Letter('C'), kNoKey}, "C", "Call Waiting", 1},
    {kRecord, A::kLockedOut, {Letter('D'), kNoKey}, "D", "Locked Out", 1},
    {kRecord, A::kFind, {Letter('F'), kNoKey}, "F", "Find", 1, "Find"},
    {kRecord, A::kPrevious, {Last(term::kScanPgUp), Extended(term::kScanUp)}, "PGUP/UP", "Prev", 2},
    {kRecord, A::kNext, {Last(term::kScanPgDn), Extended(term::kScanDown)}, "PGDN/DOWN", "Next", 2},
    {kRecord, A::kFirst, {Extended(term::kScanHome), kNoKey}, "HOME", "First", 2},
    {kRecord, A::kLast, {Extended(term::kScanEnd), kNoKey}, "END", "Last", 2},
    {kRecord, A::kGoTo, {Letter('G'), kNoKey}, "G", "Go To", 2, "Go To"},
    {kRecord, A::kList, {Letter('L'), kNoKey}, "L", "List, <S> its order", 3, "List"},
    // Ctrl-Z never reaches the browser: the keyboard stops the program.
    {kRecord, A::kSuspend, {kNoKey, kNoKey}, "CTRL-Z", "Suspend", 3},
    {kRecord, A::kExit, {Last(term::kKeyEscape), kNoKey}, "ESC", "Exit, or leave a question", 3},
    // Key L's list; Home and End have no room on its key row.
    {kList, A::kListUp, {Extended(term::kScanUp), kNoKey}, "UP", "Move", 1},
    {kList, A::kListDown, {Extended(term::kScanDown), kNoKey}, "DOWN", "Move", 1},
    {kList, A::kListPageUp, {Extended(term::kScanPgUp), kNoKey}, "PGUP", "Move", 1},
    {kList, A::kListPageDown, {Extended(term::kScanPgDn), kNoKey}, "PGDN", "Move", 1},
    {kList, A::kListHome, {Extended(term::kScanHome), kNoKey}, "HOME", "First", 0},
    {kList, A::kListEnd, {Extended(term::kScanEnd), kNoKey}, "END", "Last", 0},
    {kList, A::kListShow, {Char(term::kKeyEnter), kNoKey}, "ENTER", "Show", 1},
    {kList, A::kListOrder, {Letter('S'), kNoKey}, "S", "Order", 1},
    {kList, A::kListFind, {Letter('F'), kNoKey}, "F", "Find", 1},
    {kList, A::kListBack, {Char(term::kKeyEscape), kNoKey}, "ESC", "Back", 1},
};
// clang-format on

// "<PGUP>/<UP>" of "PGUP/UP".
std::string Bracketed(std::string_view names) {
  std::string text;
  for (size_t start = 0; start <= names.size();) {
    size_t slash = names.find('/', start);
    if (slash == std::string_view::npos) slash = names.size();
    if (!text.empty()) text += '/';
    text += "<" + std::string(names.substr(start, slash - start)) + ">";
    start = slash + 1;
  }
  return text;
}

// The items of the rows that `words_of` gives words for, in table order,
// each "<NAMES> words", two spaces apart; rows next to each other with the
// same words make one item.
template <typename WordsOf>
std::string Items(KeyTable table, WordsOf words_of) {
  std::string text;
  std::string_view last_words;
  std::string names;
  auto flush = [&] {
    if (names.empty()) return;
    if (!text.empty()) text += "  ";
    text += names + " " + std::string(last_words);
    names.clear();
  };
  for (const KeyBinding& row : kKeyBindings) {
    if (row.table != table) continue;
    const std::string_view words = words_of(row);
    if (words.empty() || row.names.empty()) continue;
    if (words != last_words) flush();
    if (!names.empty()) names += '/';
    names += Bracketed(row.names);
    last_words = words;
  }
  flush();
  return text;
}

}  // namespace

bool KeyMatch::Matches(std::string_view key) const {
  switch (by) {
    case By::kNone:
      return false;
    case By::kLastChar:
      return !key.empty() && key.back() == code;
    case By::kExtended:
      return key.size() == 2 && key[0] == '\0' && key[1] == code;
    case By::kLetter:
      return key.size() == 1 && base::UpperAscii(key[0]) == code;
    case By::kChar:
      return key.size() == 1 && key[0] == code;
  }
  return false;
}

std::span<const KeyBinding> KeyBindings() { return kKeyBindings; }

std::optional<KeyAction> ActionOfKey(KeyTable table, std::string_view key) {
  for (const KeyBinding& row : kKeyBindings) {
    if (row.table != table) continue;
    for (const KeyMatch& match : row.keys) {
      if (match.Matches(key)) return row.action;
    }
  }
  return std::nullopt;
}

std::array<std::string, 3> KeyHelpText() {
  std::array<std::string, 3> lines;
  for (int line = 1; line <= 3; ++line) {
    lines[static_cast<size_t>(line - 1)] =
        Items(KeyTable::kRecord, [line](const KeyBinding& row) {
          return row.help_line == line ? row.help : std::string_view();
        });
  }
  return lines;
}

std::string KeyLineText() {
  return Items(KeyTable::kRecord,
               [](const KeyBinding& row) { return row.key_line; });
}

std::string ListKeyRowText() {
  return Items(KeyTable::kList, [](const KeyBinding& row) {
    return row.help_line == 1 ? row.help : std::string_view();
  });
}

}  // namespace kestrum
