/*
 * Shows the records of the drop file as a sorted list, one page at a time, with a bar that keys
 * move. A run first reads the whole file into short entries of record number, count and moment,
 * sorts those, then loops over drawing, reading a key and acting on it. Full records and the
 * locked state of their users are read just for the page on screen. A place is a pair of indexes
 * into the sorted entries, not record numbers, and ShowingBar brings it back into range after a
 * move. Order, record and row of the bar are left in the Browser on exit, so the next run can
 * restore them.
 */
#include "editor/browser/drop_list.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/drop_file.h"
#include "common/user_name.h"
#include "editor/browser/jump_keys.h"
#include "platform/base/record_field.h"
#include "platform/base/text.h"
#include "platform/read_buffer.h"

namespace kestrum {
namespace {

constexpr int kHeadingRow = 6;
constexpr int kTitlesRow = 7;
constexpr int kFirstRow = 8;
// Record rows start at 8 and the key line is row 19, so a page of more than 11 rows would run into
// the key line.
constexpr int kKeysRow = 19;
constexpr int kBarBackground = 1;  // blue
// User records read by one system call of the page's look-up (128 KiB).
constexpr int kUserBlockRecords = 512;

// The bar's move of a key of the list's table; nothing for its other keys.
std::optional<ListMove> MoveOf(KeyAction action) {
  switch (action) {
    case KeyAction::kListUp:
      return ListMove::kUp;
    case KeyAction::kListDown:
      return ListMove::kDown;
    case KeyAction::kListPageUp:
      return ListMove::kPageUp;
    case KeyAction::kListPageDown:
      return ListMove::kPageDown;
    case KeyAction::kListHome:
      return ListMove::kHome;
    case KeyAction::kListEnd:
      return ListMove::kEnd;
    default:
      // An empty result lets Run go on to test the key for the order, find, show and back actions.
      return std::nullopt;
  }
}

// The digits at `at` in `text`, at least one and at most `most`; nothing
// when there are none. `at` moves past them.
std::optional<int> Digits(std::string_view text, size_t& at, size_t most) {
  // The start is kept to count digits, leading zeros included. With at most 4 digits asked for,
  // the value can't overflow an int. A longer run stops at the limit, and the caller then meets a
  // digit where it expects a separator.
  size_t start = at;
  int value = 0;
  while (at < text.size() && at - start < most && text[at] >= '0' &&
         text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    ++at;
  }
  if (at == start) return std::nullopt;
  return value;
}

// yyyymmdd of a date "m-d-y" or "m/d/y"; nothing when it is none.
std::optional<int64_t> DateNumber(std::string_view date) {
  date = base::TrimView(date);
  size_t at = 0;
  std::optional<int> month = Digits(date, at, 2);
  if (!month || at >= date.size() || (date[at] != '-' && date[at] != '/')) {
    return std::nullopt;
  }
  // The first separator is kept so that the second must equal it: "3-14/95" is no date.
  const char separator = date[at++];
  std::optional<int> day = Digits(date, at, 2);
  if (!day || at >= date.size() || date[at] != separator) return std::nullopt;
  ++at;
  const size_t year_start = at;
  std::optional<int> year = Digits(date, at, 4);
  // The length is measured because the value alone can't tell "95" from "0095"; years of one or
  // three digits are refused.
  const size_t year_digits = at - year_start;
  if (!year || at != date.size() || (year_digits != 2 && year_digits != 4)) {
    return std::nullopt;
  }
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  int full_year = *year;
  // Two-digit years 80 to 99 fall in the 1900s and 00 to 79 in the 2000s.
  if (year_digits == 2) full_year += *year >= 80 ? 1900 : 2000;
  // "3-14-95" gives 1995, then 199503, then 19950314, so comparing the numbers compares the dates.
  return (int64_t{full_year} * 100 + *month) * 100 + *day;
}

// hhmmss (24-hour) of a time "h:mm:ss" with or without " am" / " pm"; 0 when
// it is none.
int64_t TimeNumber(std::string_view time) {
  time = base::TrimView(time);
  size_t at = 0;
  std::optional<int> hour = Digits(time, at, 2);
  if (!hour || at >= time.size() || time[at++] != ':') return 0;
  std::optional<int> minute = Digits(time, at, 2);
  if (!minute || at >= time.size() || time[at++] != ':') return 0;
  std::optional<int> second = Digits(time, at, 2);
  if (!second || *minute > 59 || *second > 59) return 0;
  // Anything after the two digits of the seconds lands here, so a third digit is refused as an
  // unknown suffix.
  std::string_view suffix = base::TrimView(time.substr(at));
  int hour24 = *hour;
  if (suffix.empty()) {
    if (hour24 > 23) return 0;
  } else {
    std::string upper = base::UpperCase(suffix);
    if ((upper != "AM" && upper != "PM") || *hour > 12) return 0;
    // The remainder turns hour 12 into 0 before the half day is added: 12 am is 0, 12 pm is 12,
    // and "1:05:09 pm" ends as 130509.
    hour24 = *hour % 12 + (upper == "PM" ? 12 : 0);
  }
  return (int64_t{hour24} * 100 + *minute) * 100 + *second;
}

// For each of `records`, whether the BBS user of its name is locked out:
// "Yes", "No", or "not found", as the record view's look-up finds the user
// (the first record of the name). One pass over the user file, in blocks,
// that ends once every name is found.
std::vector<std::string> LockedColumn(
    const BbsUserFile& users, const std::vector<bbs::DropRecord>& records) {
  // A row whose name matches no user keeps this starting text.
  std::vector<std::string> locked(records.size(), "not found");
  std::vector<std::string> keys;
  keys.reserve(records.size());
  for (const bbs::DropRecord& record : records) {
    // The keys are made once here, as every user read is compared with each row still open.
    keys.push_back(bbs::UserNameKey(record.UserName()));
  }
  std::vector<bool> found(records.size(), false);
  size_t left = records.size();
  dos::ReadBuffer block(size_t{kUserBlockRecords} * kBbsUserRecordSize);
  const int count = users.RecordCount();
  for (int first = 1; first <= count && left > 0; first += kUserBlockRecords) {
    // The last block is cut to what is left: with 1000 users the second block starts at 513 and
    // reads 488.
    const int wanted = std::min(kUserBlockRecords, count - first + 1);
    users.ReadBbsUserRecords(static_cast<int16_t>(first), wanted, block.data());
    for (int i = 0; i < wanted && left > 0; ++i) {
      std::string_view bytes(
          block.data() + static_cast<size_t>(i) * kBbsUserRecordSize,
          kBbsUserRecordSize);
      std::string_view name = base::FieldBytes(bytes, BbsUserRecord::kBbsName);
      // The name ends at its first NUL; without one, find returns npos and the whole field is
      // kept.
      name = name.substr(0, name.find('\0'));
      // The loop doesn't stop at a match, because several rows of the page can carry the same user
      // name.
      for (size_t row = 0; row < records.size(); ++row) {
        // Skipping rows already found makes the first matching user record win over later
        // duplicates.
        if (found[row] || !bbs::NameMatchesKey(name, keys[row])) continue;
        found[row] = true;
        --left;
        locked[row] = base::ReadInt16(bytes, BbsUserRecord::kBbsLockedOut) == 1
                          ? "Yes"
                          : "No";
      }
    }
  }
  return locked;
}

// The 80 columns of a record's row; `bar` marks the row under the bar.
std::string RowText(int16_t number, const bbs::DropRecord& record,
                    std::string_view locked, bool bar) {
  std::string row = base::RightAligned(std::to_string(number), 5);
  row += bar ? '>' : ' ';
  row += base::FitToWidth(record.UserName(), 30);
  row += base::RightAligned(base::NumberToText(record.DropCount()), 6);
  row += ' ';
  row += base::FitToWidth(record.DropDate(), 10);
  row += ' ';
  row += base::FitToWidth(base::TrimView(record.DropTime()), 11);
  row += base::RightAligned(base::NumberToText(record.DropNode()), 5);
  row += ' ';
  // The columns before this one take 71 of the 80, which leaves 9, just enough for "not found".
  row += locked;
  return base::FitToWidth(row, term::kScreenColumns);
}

// The column titles over RowText's columns.
std::string TitleRow() {
  // The widths repeat those of RowText and must change with them; the space after "Rec" stands
  // over the bar's '>' mark.
  return base::RightAligned("Rec", 5) + ' ' +
         base::FitToWidth("User Name", 30) + base::RightAligned("Drops", 6) +
         ' ' + base::FitToWidth("Date", 10) + ' ' +
         base::FitToWidth("Time", 11) + base::RightAligned("Node", 5) + ' ' +
         "Locked";
}

// The list while it is on screen.
class DropList {
 public:
  explicit DropList(Browser& browser) : browser_(browser) {}

  ListExit Run();

 private:
  void Load();
  void Sort(ListOrder order);
  void Draw();
  // Reads the records on the page, and looks their users up, when the page
  // is not the one read last.
  void ReadPage();
  void Find();
  // S: the next order, the bar on its record and on its row of the page.
  void NextOrderKeepingBar();
  void Remember();
  int64_t size() const { return static_cast<int64_t>(entries_.size()); }

  Browser& browser_;
  ListOrder order_ = ListOrder::kDropCount;
  // Kept in the sequence of order_; place_ indexes into it, so sorting changes what a place points
  // at.
  std::vector<ListEntry> entries_;
  ListPlace place_;
  int64_t page_top_ = -1;  // the page read last; -1: none
  // Runs parallel to page_locked_: element 0 of both belongs to the entry at place_.top.
  std::vector<bbs::DropRecord> page_records_;
  std::vector<std::string> page_locked_;
};

void DropList::Load() {
  const int64_t count = std::max<int64_t>(browser_.record_count, 0);
  entries_.clear();
  entries_.reserve(static_cast<size_t>(count));
  browser_.drop_file.ForEachBlock(
      1, count, [&](int64_t start, std::span<const bbs::DropRecord> records) {
        for (size_t i = 0; i < records.size(); ++i) {
          // Each entry carries its record number, counted from 1, since sorting parts it from its
          // position in the file.
          entries_.push_back(
              EntryOf(static_cast<int16_t>(start + static_cast<int64_t>(i)),
                      records[i].bytes()));
        }
      });
}

void DropList::Sort(ListOrder order) {
  order_ = order;
  SortEntries(entries_, order_);
  // The same top index now stands for other records, so the page must be read again even if the
  // top doesn't change.
  page_top_ = -1;
}

void DropList::ReadPage() {
  // Moving the bar within the page keeps the top, so it costs no file reads and no pass over the
  // users.
  if (page_top_ == place_.top) return;
  page_top_ = place_.top;
  page_records_.clear();
  const int64_t end = std::min(size(), place_.top + kListRows);
  for (int64_t i = place_.top; i < end; ++i) {
    page_records_.push_back(
        browser_.drop_file.Read(entries_[static_cast<size_t>(i)].record));
  }
  page_locked_ = LockedColumn(browser_.user_file, page_records_);
}

void DropList::Draw() {
  // Must come before DrawListPage, which takes its row count and row texts from the page read
  // here.
  ReadPage();
  BeginListScreen(browser_, OrderHeading(order_));
  term::Screen& screen = browser_.screen;
  if (size() > 0) {
    screen.SetColour(browser_.run.value_colour(), dos::kBlack);
    // Continues on the heading row, where BeginListScreen left the cursor; the position counts
    // from 1.
    screen.Print("  " + std::to_string(place_.bar + 1) + " of " +
                 std::to_string(size()));
  }
  DrawListPage(browser_, {.titles = TitleRow(),
                          .place = place_,
                          .size = size(),
                          .rows = static_cast<int64_t>(page_records_.size()),
                          .row_text =
                              [this](int64_t index, bool bar) {
                                // The index counts through the whole list, while the page vectors
                                // start at the top of the page.
                                const auto i =
                                    static_cast<size_t>(index - place_.top);
                                return RowText(
                                    entries_[static_cast<size_t>(index)].record,
                                    page_records_[i], page_locked_[i], bar);
                              },
                          .empty = kListEmpty,
                          .keys = kListKeys});
}

void DropList::Find() {
  BeginPromptKey(browser_);
  std::optional<std::string> answer = AskFindAnswer(browser_);
  if (answer) {
    std::vector<bool> holding =
        RecordsHolding(browser_.drop_file, *answer, browser_.record_count);
    std::optional<int64_t> found;
    // The search starts below the bar, wraps round and tries the bar's own row last: with 5
    // entries and the bar at 3 it goes 4, 0, 1, 2, 3. An empty list never enters the loop, so
    // there is no division by zero.
    for (int64_t step = 1; step <= size() && !found; ++step) {
      const int64_t index = (place_.bar + step) % size();
      const int16_t record = entries_[static_cast<size_t>(index)].record;
      // The answers are indexed by record number, not by place in the sorted list.
      if (holding[static_cast<size_t>(record)]) found = index;
    }
    if (found) {
      // Passing the old top keeps the page still when the found record is already on it.
      place_ = ShowingBar({place_.top, *found}, size(), kListRows);
    } else {
      browser_.screen.Clear();
      ShowMessage(browser_, kNotFound);
    }
  }
  // The prompt band is cleared on every path, a cancelled prompt included, because Draw clears
  // just the record band.
  browser_.screen.SetBand(kPromptBandTop, kPromptBandBottom);
  browser_.screen.Clear();
}

void DropList::Remember() {
  browser_.list_order = order_;
  // An empty list has no entry under the bar, so the record and row remembered earlier stay as
  // they are.
  if (size() == 0) return;
  browser_.list_record = entries_[static_cast<size_t>(place_.bar)].record;
  browser_.list_row = static_cast<int>(place_.bar - place_.top);
}

ListExit DropList::Run() {
  Load();
  // Sorting comes before the search for the remembered record, whose index depends on the order.
  Sort(browser_.list_order);
  place_ = {};
  // Records count from 1, so 0 means that none is remembered; the bar then starts on the first
  // entry, as it does when the record isn't in the list.
  if (browser_.list_record != 0) {
    auto at = std::find_if(entries_.begin(), entries_.end(),
                           [&](const ListEntry& entry) {
                             return entry.record == browser_.list_record;
                           });
    if (at != entries_.end()) {
      const int64_t bar = at - entries_.begin();
      place_ = ShowingBar({bar - browser_.list_row, bar}, size(), kListRows);
    }
  }
  for (;;) {
    Draw();
    const std::optional<KeyAction> action =
        ActionOfKey(KeyTable::kList, browser_.keyboard.ReadKey());
    // A key outside the list's table just leads to another draw.
    if (!action) continue;
    if (std::optional<ListMove> move = MoveOf(*action)) {
      place_ = MovePlace(place_, *move, size(), kListRows);
    } else if (*action == KeyAction::kListOrder) {
      NextOrderKeepingBar();
    } else if (*action == KeyAction::kListFind) {
      Find();
    } else if (*action == KeyAction::kListShow) {
      if (size() == 0) continue;
      // The record number under the bar reaches the caller through the Browser; the exit value
      // says only that one was chosen.
      browser_.current_record =
          entries_[static_cast<size_t>(place_.bar)].record;
      Remember();
      return ListExit::kShow;
    } else if (*action == KeyAction::kListBack) {
      Remember();
      return ListExit::kBack;
    }
  }
}

void DropList::NextOrderKeepingBar() {
  // The bar stays on its record, on the same row of the page.
  const int64_t row = place_.bar - place_.top;
  const int16_t record =
      size() > 0 ? entries_[static_cast<size_t>(place_.bar)].record : 0;
  Sort(NextOrder(order_));
  for (int64_t i = 0; i < size(); ++i) {
    if (entries_[static_cast<size_t>(i)].record == record) {
      // With the bar on row 2 and its record now at index 30, the top becomes 28. At index 1 the
      // top would be -1, so ShowingBar makes it 0 and the bar sits on row 1 instead.
      place_ = ShowingBar({i - row, i}, size(), kListRows);
    }
  }
}

}  // namespace

ListOrder NextOrder(ListOrder order) {
  switch (order) {
    case ListOrder::kDropCount:
      return ListOrder::kLastDrop;
    case ListOrder::kLastDrop:
      return ListOrder::kRecordNumber;
    case ListOrder::kRecordNumber:
      break;
  }
  // Closes the cycle: drop count, last drop, record number, then drop count again.
  return ListOrder::kDropCount;
}

std::string_view OrderHeading(ListOrder order) {
  switch (order) {
    case ListOrder::kDropCount:
      return "By drop count, highest first";
    case ListOrder::kLastDrop:
      return "By last drop, newest first";
    case ListOrder::kRecordNumber:
      break;
  }
  return "By record number";
}

int64_t DropMoment(std::string_view date, std::string_view time) {
  std::optional<int64_t> day = DateNumber(date);
  // A record without a readable date gets 0 whatever its time, and so sorts after all dated ones
  // when the newest come first.
  if (!day) return 0;
  // Six digits are freed for the time: 19950314 and 130509 give 19950314130509, which needs 64
  // bits. An unreadable time counts as midnight.
  return *day * 1000000 + TimeNumber(time);
}

ListEntry EntryOf(int16_t record, std::string_view bytes) {
  return {record, base::ReadInt16(bytes, bbs::DropRecord::kDropCount),
          DropMoment(base::FieldBytes(bytes, bbs::DropRecord::kDropDate),
                     base::FieldBytes(bytes, bbs::DropRecord::kDropTime))};
}

void SortEntries(std::vector<ListEntry>& entries, ListOrder order) {
  auto by = [order](const ListEntry& a, const ListEntry& b) {
    switch (order) {
      case ListOrder::kDropCount:
        if (a.count != b.count) return a.count > b.count;
        break;
      case ListOrder::kLastDrop:
        if (a.moment != b.moment) return a.moment > b.moment;
        break;
      case ListOrder::kRecordNumber:
        break;
    }
    // Equal counts or moments fall back to ascending record number. As the numbers differ, no two
    // entries tie, and std::sort, which isn't stable, still gives one fixed result.
    return a.record < b.record;
  };
  std::sort(entries.begin(), entries.end(), by);
}

ListPlace ShowingBar(ListPlace place, int64_t size, int rows) {
  // An empty list gets the default place, since the clamp below needs an upper bound of at least
  // 0.
  if (size <= 0) return {};
  place.bar = std::clamp<int64_t>(place.bar, 0, size - 1);
  // The highest top that still fills the page: 14 for 25 entries and 11 rows, 0 when the list is
  // shorter than a page.
  const int64_t last_top = std::max<int64_t>(size - rows, 0);
  place.top = std::clamp<int64_t>(place.top, 0, last_top);
  // Where top and bar disagree the bar wins and the page moves as little as possible: with 11
  // rows, top 5 and bar 20 the top becomes 10, the bar on the last row.
  if (place.bar < place.top) place.top = place.bar;
  if (place.bar >= place.top + rows) place.top = place.bar - rows + 1;
  return place;
}

// The moves may step outside the list; the closing ShowingBar corrects them, so no case checks
// bounds.
ListPlace MovePlace(ListPlace place, ListMove move, int64_t size, int rows) {
  switch (move) {
    case ListMove::kUp:
      --place.bar;
      break;
    case ListMove::kDown:
      ++place.bar;
      break;
    case ListMove::kPageUp:
      place.bar -= rows;
      place.top -= rows;
      break;
    case ListMove::kPageDown:
      // Bar and top move together, so the bar keeps its row until the list ends: with 25 entries
      // and 11 rows, top 0 and bar 3 become 11 and 14, then 14 and 24.
      place.bar += rows;
      place.top += rows;
      break;
    case ListMove::kHome:
      place = {};
      break;
    case ListMove::kEnd:
      // One past the end on purpose: the clamps turn it into the last full page and the last
      // entry.
      place = {size, size};
      break;
  }
  return ShowingBar(place, size, rows);
}

// Each call builds a new DropList and so reads the file afresh; only what Remember stored in the
// Browser carries over.
ListExit ShowDropList(Browser& browser) { return DropList(browser).Run(); }

void BeginListScreen(Browser& browser, std::string_view heading) {
  term::Screen& screen = browser.screen;
  // The band is set first so that the clearing is confined to it.
  screen.SetBand(kRecordBandTop, kRecordBandBottom);
  screen.Clear();
  screen.Locate(kHeadingRow, 1);
  screen.SetColour(browser.run.label_colour(), dos::kBlack);
  screen.Print(heading);
}

void DrawListPage(Browser& browser, const ListPage& page) {
  term::Screen& screen = browser.screen;
  const int value = browser.run.value_colour();
  screen.Locate(kTitlesRow, 1);
  screen.SetColour(browser.run.label_colour(), dos::kBlack);
  screen.Print(page.titles);
  for (int64_t i = 0; i < page.rows; ++i) {
    const int64_t index = page.place.top + i;
    const bool bar = index == page.place.bar;
    screen.Locate(kFirstRow + static_cast<int>(i), 1);
    screen.SetColour(bar ? dos::kBrightWhite : value,
                     bar ? kBarBackground : dos::kBlack);
    screen.Print(page.row_text(index, bar));
  }
  // The last row drawn may have been the bar, whose background would otherwise carry over to the
  // lines below.
  screen.SetColour(value, dos::kBlack);
  if (page.size == 0) {
    screen.Locate(kFirstRow, 1);
    screen.Print(page.empty);
  }
  screen.Locate(kKeysRow, 1);
  screen.Print(page.keys);
  // Done last, as each print moves the cursor; it ends at the start of the bar's row, or on the
  // first row for an empty list.
  screen.Locate(kFirstRow + static_cast<int>(page.place.bar - page.place.top),
                1);
}

}  // namespace kestrum
