// The browser's one key table: every key it acts on has its words, and F1's
// help, row 21 and the list's key row show the table's words, as they always
// read.
#include "editor/browser/key_table.h"

#include <set>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "terminal/key_decoder.h"

namespace kestrum {
namespace {

// The names of a row as the help shows them: "<PGUP>/<UP>".
std::string Shown(std::string_view names) {
  // One outer pair of brackets is enough, because each slash closes one name and opens the next; a
  // name without a slash, such as "A", gives "<A>".
  std::string text = "<";
  for (char c : names)
    text += c == '/' ? std::string(">/<") : std::string(1, c);
  return text + ">";
}

TEST(KeyTable, EveryKeyHasItsWordsAndEveryActionItsRow) {
  std::set<KeyAction> actions;
  for (const KeyBinding& row : KeyBindings()) {
    SCOPED_TRACE(std::string(row.names));
    // Items leaves out a row with empty names or words, though ActionOfKey would still act on its
    // key, so both must be filled.
    EXPECT_FALSE(row.names.empty());
    EXPECT_FALSE(row.help.empty());
    // The `second` of insert is false when the action is already in the set, so a repeated action
    // fails at its later row, whose names the trace shows.
    EXPECT_TRUE(actions.insert(row.action).second) << "two rows, one action";
    if (row.table == KeyTable::kRecord) {
      // Shown in F1's help or on row 21, or both.
      EXPECT_TRUE(row.help_line > 0 || !row.key_line.empty());
    }
  }
  for (int action = static_cast<int>(KeyAction::kHelp);
       action <= static_cast<int>(KeyAction::kListBack); ++action) {
    EXPECT_EQ(actions.count(static_cast<KeyAction>(action)), 1u) << action;
  }
}

TEST(KeyTable, HelpRowAndListRowShowTheTablesWords) {
  for (const KeyBinding& row : KeyBindings()) {
    SCOPED_TRACE(std::string(row.names));
    // The end of an item is sought apart from its names because neighbouring rows with the same
    // words are merged: the list shows "<UP>/<DOWN>/<PGUP>/<PGDN> Move", which holds "<UP>" and ">
    // Move" but not "<UP> Move".
    const std::string item_end =
        std::string(row.names.empty() ? "" : "> ") + std::string(row.help);
    if (row.table == KeyTable::kRecord && row.help_line > 0) {
      const std::string& line = kKeyHelpLines[row.help_line - 1];
      EXPECT_NE(line.find(Shown(row.names)), std::string::npos) << line;
      EXPECT_NE(line.find(item_end), std::string::npos) << line;
    }
    if (row.table == KeyTable::kRecord && !row.key_line.empty()) {
      // Names and words are sought as one string here, which works only while no two neighbouring
      // items of row 21 have the same words; merged, the first names would be followed by a slash
      // instead.
      EXPECT_NE(
          kKeyLine.find(Shown(row.names) + " " + std::string(row.key_line)),
          std::string::npos);
    }
    if (row.table == KeyTable::kList && row.help_line == 1) {
      EXPECT_NE(kListKeys.find(Shown(row.names)), std::string::npos);
      EXPECT_NE(kListKeys.find(item_end), std::string::npos);
    }
  }
  // As they have always read, each under 80 columns.
  EXPECT_EQ(kKeyHelpLines[0],
            "<A> New User  <B> Carriers Dropped  <C> Call Waiting  <D> Locked "
            "Out  <F> Find");
  EXPECT_EQ(kKeyHelpLines[1],
            "<PGUP>/<UP> Prev  <PGDN>/<DOWN> Next  <HOME> First  <END> Last  "
            "<G> Go To");
  // The "<S>" here is plain text within the words of the L row, not a key of the record view,
  // where "s" has no action.
  EXPECT_EQ(kKeyHelpLines[2],
            "<L> List, <S> its order  <CTRL-Z> Suspend  <ESC> Exit, or leave a "
            "question");
  EXPECT_EQ(kKeyLine, "<F1> Keys  <F> Find  <G> Go To  <L> List");
  EXPECT_EQ(kListKeys,
            "<UP>/<DOWN>/<PGUP>/<PGDN> Move  <ENTER> Show  <S> Order  <F> "
            "Find  <ESC> Back");
  for (const std::string& line : kKeyHelpLines) EXPECT_LT(line.size(), 80u);
  EXPECT_LT(kListKeys.size(), 80u);
}

TEST(KeyTable, KeysFindTheirActionsAsTheBrowserAlwaysTestedThem) {
  using term::ExtendedKey;
  struct Case {
    KeyTable table;
    // A std::string carries its length, so it can hold the zero byte that begins an extended key.
    // Such a key needs the length given, as in the "\0A" case: the bare literal would end at the
    // zero and give an empty string.
    std::string key;
    std::optional<KeyAction> action;
  };
  const KeyTable r = KeyTable::kRecord;
  const KeyTable l = KeyTable::kList;
  // "i" and "q" find nothing because a last-character match compares the byte as it is, while a
  // letter match upper-cases it first, so "a" and "A" give one action. Home's text ends in G but
  // is two characters long, which a letter match refuses.
  const Case cases[] = {
      {r, ExtendedKey(term::kScanPgUp), KeyAction::kPrevious},
      {r, "I", KeyAction::kPrevious},  // its last character is PgUp's code
      {r, "i", std::nullopt},
      {r, ExtendedKey(term::kScanUp), KeyAction::kPrevious},
      {r, ExtendedKey(term::kScanPgDn), KeyAction::kNext},
      {r, "Q", KeyAction::kNext},
      {r, "q", std::nullopt},
      {r, ExtendedKey(term::kScanDown), KeyAction::kNext},
      {r, "a", KeyAction::kNewUser},
      {r, "A", KeyAction::kNewUser},
      {r, "b", KeyAction::kDropCount},
      {r, "C", KeyAction::kCallWaiting},
      {r, "d", KeyAction::kLockedOut},
      {r, std::string("\0A", 2), std::nullopt},  // an extended key, not A
      {r, ExtendedKey(term::kScanHome), KeyAction::kFirst},  // "\0G", not G
      {r, ExtendedKey(term::kScanEnd), KeyAction::kLast},
      {r, "f", KeyAction::kFind},
      {r, "G", KeyAction::kGoTo},
      {r, "l", KeyAction::kList},
      {r, ExtendedKey(term::kScanF1), KeyAction::kHelp},
      {r, "?", KeyAction::kHelp},
      {r, "\x1b", KeyAction::kExit},
      {r, "\r", std::nullopt},
      {r, ExtendedKey(term::kScanLeft), std::nullopt},
      {r, "s", std::nullopt},
      {r, "\x1a", std::nullopt},  // Ctrl-Z: the keyboard's
      {l, ExtendedKey(term::kScanUp), KeyAction::kListUp},
      {l, ExtendedKey(term::kScanDown), KeyAction::kListDown},
      {l, ExtendedKey(term::kScanPgUp), KeyAction::kListPageUp},
      {l, "I", std::nullopt},  // matched on its whole text in the list
      {l, ExtendedKey(term::kScanPgDn), KeyAction::kListPageDown},
      {l, ExtendedKey(term::kScanHome), KeyAction::kListHome},
      {l, ExtendedKey(term::kScanEnd), KeyAction::kListEnd},
      {l, "\r", KeyAction::kListShow},
      {l, "s", KeyAction::kListOrder},
      {l, "F", KeyAction::kListFind},
      {l, "\x1b", KeyAction::kListBack},
      {l, "a", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Comparing the optionals tests both ways: a key that should find nothing fails if a row
    // matches it, and a key with an action fails if no row or the wrong one does.
    EXPECT_EQ(ActionOfKey(c.table, c.key), c.action);
  }
}

}  // namespace
}  // namespace kestrum
