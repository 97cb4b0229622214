// Key L: the drop records as a list in the record band, one row each, to see
// who drops most. Nothing in it writes anything.
//
//   row 6     the order and the bar's place ("By drop count, highest first
//             13 of 3000"), in the label and value colours
//   row 7     the column titles (label colour)
//   row 8-18  a page of kListRows records (value colour); the bar's row in
//             15 on 1 with ">" before the name, so that it shows without
//             colours too
//   row 19    the list's keys (kListKeys, key_table.h)
// A record's row (80 columns): its number (5), the bar's mark (1), UserName
// as stored (30), DropCount (6), DropDate as stored (10), DropTime trimmed
// (11), DropNode (5), and whether its BBS user is locked out: "Yes", "No", or
// "not found" when the user file holds no user of the name (the look-up of
// the record view).
//
// The list reads the drop data file in blocks when it opens and holds only
// each record's number, count and moment of the last drop; the rows on the
// page are read afresh, and their users looked up in one pass of the user
// file, when the page changes.
#ifndef EDITOR_BROWSER_DROP_LIST_H_
#define EDITOR_BROWSER_DROP_LIST_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "editor/browser/browser_state.h"
#include "editor/browser/key_table.h"

namespace kestrum {

inline constexpr int kListRows = 11;
inline constexpr std::string_view kListEmpty = "No drop records.";

ListOrder NextOrder(ListOrder order);
// The heading's words for `order`: "By drop count, highest first", "By last
// drop, newest first", "By record number".
std::string_view OrderHeading(ListOrder order);

// What the list holds of one drop record.
struct ListEntry {
  int16_t record = 0;
  int16_t count = 0;
  int64_t moment = 0;  // DropMoment of its date and time

  bool operator==(const ListEntry&) const = default;
};

// The last drop's date and time as one number that grows with time,
// yyyymmddhhmmss: the date "mm-dd-yyyy" (or with "/", or a two-digit year,
// 19yy from 80, else 20yy), the time "h:mm:ss" with " am" or " pm" (12-hour,
// as the notifier writes it; 12 am is midnight) or without (24-hour), spaces
// around either allowed. 0 for a date that is none (the reset "00/00/00",
// garbage); a time that is none counts as midnight.
int64_t DropMoment(std::string_view date, std::string_view time);

// The entry of drop record `record`, whose 60 bytes are `bytes`.
ListEntry EntryOf(int16_t record, std::string_view bytes);

// Sorts `entries` in `order`: drop count, highest first; last drop, newest
// first (records without a date last); record number. Ties by record number.
void SortEntries(std::vector<ListEntry>& entries, ListOrder order);

// The bar and the page: `top` is the first row shown, `bar` the row under
// the bar, both indexes into the sorted entries.
struct ListPlace {
  int64_t top = 0;
  int64_t bar = 0;

  bool operator==(const ListPlace&) const = default;
};

enum class ListMove { kUp, kDown, kPageUp, kPageDown, kHome, kEnd };

// Where `move` takes the bar in a list of `size` entries with `rows` rows a
// page. Up and Down move the bar one row and stop at the ends; PgUp and PgDn
// move the bar and the page by a page, the page stopping at the ends of the
// list, the bar at the first and the last entry; Home and End go to the
// ends. The page always shows the bar.
ListPlace MovePlace(ListPlace place, ListMove move, int64_t size, int rows);

// `place` with its page moved as little as needed to show the bar, and both
// brought into the list.
ListPlace ShowingBar(ListPlace place, int64_t size, int rows);

// What a list screen of the record band shows below its heading: the list
// and the lockout history both draw themselves this way.
struct ListPage {
  std::string titles;  // the row of column titles
  ListPlace place;
  int64_t size = 0;  // entries in the whole list
  int64_t rows = 0;  // entries on the page, from place.top
  // The text of entry `index`, `bar` when the bar is on it.
  std::function<std::string(int64_t index, bool bar)> row_text;
  std::string_view empty;  // shown instead of rows when the list has none
  std::string_view keys;   // the row of keys
};

// Clears the record band and prints `heading` in the label colour at the
// start of the heading row; the caller goes on printing after it.
void BeginListScreen(Browser& browser, std::string_view heading);

// Prints `page` below the heading, the bar's row in white on blue, and
// leaves the cursor on the bar.
void DrawListPage(Browser& browser, const ListPage& page);

// How the sysop left the list.
enum class ListExit {
  kShow,  // Enter: the record under the bar is the current record now
  kBack,  // ESC: the current record is as it was
};

// Key L: shows the list, its bar on the record it was on when the list was
// last left (at the top the first time), until Enter, which makes the record
// under the bar current, or ESC, which leaves the current record as it was.
// The browser then shows the current record afresh.
ListExit ShowDropList(Browser& browser);

}  // namespace kestrum

#endif  // EDITOR_BROWSER_DROP_LIST_H_
