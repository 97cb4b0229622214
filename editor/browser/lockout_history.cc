/*
 * Shows one user's lockout journal events as a list to page through, and formats each event as a
 * row of screen width. ShowLockoutHistory reads the journal, UserHistory picks the user's events
 * out of it and reverses them, and a History object owns the result while the list is open. Its
 * Run draws, reads one key and moves the bar, over and over until the back key; the bar's place is
 * the only state of its own that changes. HistoryRowText and HistoryTitleRow repeat the same
 * column widths, so a change to one needs the same change to the other.
 */
#include "editor/browser/lockout_history.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/user_name.h"
#include "editor/browser/drop_list.h"
#include "editor/browser/key_table.h"
#include "platform/base/text.h"
#include "platform/cp437.h"

namespace kestrum {
namespace {

// A stored 0 shows as "0" and only an absent value as "-", so a count of zero stays distinct from
// none.
std::string NumberOrNone(const std::optional<int16_t>& number) {
  return number ? std::to_string(*number) : "-";
}

// Two sources decide the text by themselves; for the others the flag values do. `after` is tested
// first, so locking out a user who was locked out already (1 to 1) still reads "Locked out", and 1
// to 0 reads "Released".
std::string_view WhatOf(const JournalEvent& event) {
  switch (event.source) {
    case JournalSource::kNotFound:
      return "Not found";
    case JournalSource::kUndoKept:
      return "Kept";
    default:
      break;
  }
  if (event.after != 0) return "Locked out";
  if (event.before != 0) return "Released";
  return "No change";
}

std::string_view ByWhom(JournalSource source) {
  switch (source) {
    case JournalSource::kSweep:
      return "sweep";
    case JournalSource::kRelease:
      return "release";
    case JournalSource::kUndo:
    case JournalSource::kUndoKept:
      return "undo";
    case JournalSource::kKeyA:
      return "key A";
    case JournalSource::kKeyD:
      return "key D";
    case JournalSource::kNotFound:
      break;
  }
  return "-";
}

// Until when a lockout of the sweep or of key D lasts; "-" for any other
// event.
std::string Until(const JournalEvent& event) {
  // `after` counts too: a key D event that released the user has no end to show.
  const bool lockout = (event.source == JournalSource::kSweep ||
                        event.source == JournalSource::kKeyD) &&
                       event.after != 0;
  if (!lockout) return "-";
  return event.expiry ? DosDate(*event.expiry) : "unlocked";
}

// The history while it is on screen.
class History {
 public:
  History(Browser& browser, std::vector<JournalEvent> events)
      : browser_(browser), events_(std::move(events)) {}

  void Run();

 private:
  void Draw();
  // Signed, because std::min in Draw needs both arguments of one type and the vector's own size is
  // unsigned.
  int64_t size() const { return static_cast<int64_t>(events_.size()); }

  // The Browser must outlive this object.
  Browser& browser_;
  std::vector<JournalEvent> events_;
  // Counted from 0: `top` is the first event on the page, `bar` the one under the bar.
  ListPlace place_;
};

void History::Draw() {
  BeginListScreen(browser_, "Lockout history, newest first: ");
  browser_.screen.SetColour(browser_.run.value_colour(), dos::kBlack);
  std::string heading(base::TrimView(browser_.record.UserName()));
  if (size() > 0) {
    heading +=
        "  " + std::to_string(place_.bar + 1) + " of " + std::to_string(size());
  }
  browser_.screen.Print(heading);
  // The last page may be short: with 15 events and `top` at 11, min(15, 22) - 11 gives 4 rows.
  DrawListPage(
      browser_,
      {.titles = HistoryTitleRow(),
       .place = place_,
       .size = size(),
       .rows = std::min(size(), place_.top + kHistoryRows) - place_.top,
       // The journal's names are UTF-8; the row shows their CP437
       // bytes.
       .row_text =
           [this](int64_t index, bool bar) {
             // The index counts from the start of events_, not from the top of the page.
             return HistoryRowText(events_[static_cast<size_t>(index)], bar);
           },
       .empty = kHistoryEmpty,
       .keys = kHistoryKeys});
}

void History::Run() {
  for (;;) {
    Draw();
    const std::optional<KeyAction> action =
        ActionOfKey(KeyTable::kHistory, browser_.keyboard.ReadKey());
    if (!action) continue;
    // Stays empty for an action that the switch does not turn into a move, and the place is then
    // kept.
    std::optional<ListMove> move;
    switch (*action) {
      case KeyAction::kHistoryUp:
        move = ListMove::kUp;
        break;
      case KeyAction::kHistoryDown:
        move = ListMove::kDown;
        break;
      case KeyAction::kHistoryPageUp:
        move = ListMove::kPageUp;
        break;
      case KeyAction::kHistoryPageDown:
        move = ListMove::kPageDown;
        break;
      case KeyAction::kHistoryHome:
        move = ListMove::kHome;
        break;
      case KeyAction::kHistoryEnd:
        move = ListMove::kEnd;
        break;
      case KeyAction::kHistoryBack:
        return;
      default:
        break;
    }
    if (move) place_ = MovePlace(place_, *move, size(), kHistoryRows);
  }
}

}  // namespace

std::vector<JournalEvent> UserHistory(const LockoutJournal& journal,
                                      std::string_view name) {
  // The journal holds names as the console shows them, UTF-8 whose letters
  // a to z are those of the CP437 name: the key is matched in that form.
  const std::string key = dos::Cp437ToUtf8(bbs::UserNameKey(name));
  std::vector<JournalEvent> events;
  // A blank name ends here, so an empty key is never matched against the journal's names.
  if (key.empty()) return events;
  journal.ForEachEvent(std::numeric_limits<int64_t>::min(),
                       [&](const JournalEvent& event) {
                         if (bbs::NameMatchesKey(event.name, key)) {
                           events.push_back(event);
                         }
                       });
  // Reversed by position, not sorted by time, so events of the same second also come out last
  // written first.
  return {events.rbegin(), events.rend()};
}

// The columns before the end date take 1 + 10 + 1 + 8 + 1 + 11 + 1 + 7 + 6 + 6 + 1 = 53, which
// leaves 27 for it.
std::string HistoryRowText(const JournalEvent& event, bool bar) {
  const std::string written = JournalTime(event.time);  // yyyy-mm-dd hh:mm:ss
  std::string row(1, bar ? '>' : ' ');
  row += DosDate(event.time);
  row += ' ';
  // Drops the date and the blank after it, 11 characters: "2026-03-15 13:05:00" leaves "13:05:00".
  row += written.substr(11);
  row += ' ';
  row += base::FitToWidth(WhatOf(event), 11);
  row += ' ';
  row += base::FitToWidth(ByWhom(event.source), 7);
  row += base::RightAligned(NumberOrNone(event.drops), 6);
  row += base::RightAligned(NumberOrNone(event.limit), 6);
  row += ' ';
  row += Until(event);
  return base::FitToWidth(row, term::kScreenColumns);
}

std::string HistoryTitleRow() {
  return " " + base::FitToWidth("Date", 10) + ' ' +
         base::FitToWidth("Time", 8) + ' ' + base::FitToWidth("What", 11) +
         ' ' + base::FitToWidth("By", 7) + base::RightAligned("Drops", 6) +
         base::RightAligned("Limit", 6) + ' ' + "Until";
}

void ShowLockoutHistory(Browser& browser) {
  BeginPromptKey(browser);
  if (!browser.journal) {
    ShowMessage(browser, kHistoryOff);
    return;
  }
  std::optional<LockoutJournal> journal = ReadJournalQuietly(browser.run);
  if (!journal) {
    ShowMessage(browser, kHistoryUnreadable);
    return;
  }
  // The list is a snapshot: events written to the journal while it is open do not appear.
  History(browser, UserHistory(*journal, browser.record.UserName())).Run();
}

}  // namespace kestrum
