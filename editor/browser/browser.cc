#include "editor/browser/browser.h"

#include <optional>
#include <string>

#include "editor/browser/drop_list.h"
#include "editor/browser/edit_keys.h"
#include "editor/browser/jump_keys.h"
#include "editor/browser/key_table.h"
#include "editor/browser/lockout_history.h"
#include "editor/lockout/journal_in_effect.h"
#include "editor/lockout/lockout_journal.h"
#include "platform/base/text.h"
#include "terminal/terminal.h"
#include "terminal/terminal_console.h"

namespace kestrum {
namespace {

constexpr std::string_view kKeyHelp =
    "<PGDN> - Next User  <PGUP> - Previous User  <ESC> - Exit";

// Why the terminal of standard input and output cannot show the browser;
// nothing when it can.
std::optional<std::string> TerminalRefusal() {
  std::optional<term::TerminalSize> size = term::SizeOfTerminal(1);
  if (!term::IsTerminal(0) || !size) return std::string(kNeedsTerminalMessage);
  if (size->columns < term::kLeastColumns || size->rows < term::kLeastRows) {
    return TooSmallTerminalMessage(size->columns, size->rows);
  }
  return std::nullopt;
}

// A number as the PC console prints it: sign character, digits, one space.
std::string PrintedNumber(int number) {
  return base::NumberToText(number) + " ";
}

void PrintKeyMarker(Browser& browser, std::string_view key) {
  term::Screen& screen = browser.screen;
  screen.SetColour(dos::kBrightWhite, dos::kBlack);
  screen.Print("<");
  screen.SetColour(browser.run.label_colour(), dos::kBlack);
  screen.Print(key);
  screen.SetColour(dos::kBrightWhite, dos::kBlack);
  screen.Print("> ");
}

void PrintField(Browser& browser, std::string_view key, std::string_view label,
                std::string_view value) {
  PrintKeyMarker(browser, key);
  term::Screen& screen = browser.screen;
  screen.SetColour(browser.run.label_colour(), dos::kBlack);
  screen.Print(label);
  screen.SetColour(browser.run.value_colour(), dos::kBlack);
  screen.Print(value);
  screen.NewLine();
}

// The ending of every key that may use the prompt band: the band cleared
// and the record shown afresh.
void EndPromptKey(Browser& browser) {
  browser.screen.SetBand(kPromptBandTop, kPromptBandBottom);
  browser.screen.Clear();
  ShowDropRecord(browser);
}

// Home and End: record `number`, begun and ended as the other keys that
// leave the record band.
void JumpTo(Browser& browser, int16_t number) {
  BeginPromptKey(browser);
  browser.current_record = NearestRecord(number, browser.record_count);
  EndPromptKey(browser);
}

// Key L's list, opened by L or by ESC on a record reached from it: Enter
// shows the record under the bar, ESC the record on screen before L.
void OpenList(Browser& browser) {
  if (ShowDropList(browser) == ListExit::kShow) {
    browser.from_list = true;
  } else {
    browser.current_record = browser.before_list;
    browser.from_list = false;
  }
  EndPromptKey(browser);
}

// Row 19, under the values: what the journal tells of the lockout that row
// 18 shows. The cursor goes back to row 19, column 1.
void ShowLockoutReason(Browser& browser) {
  constexpr int kValueColumn = 23;
  std::optional<JournalInEffect> journal =
      ReadJournalInEffectQuietly(browser.run, true);
  if (!journal) return;
  const std::string reason =
      LockoutReason(*journal, browser.lookup.RecordNumber(),
                    browser.lookup.Record().BbsLockedOut());
  if (reason.empty()) return;
  term::Screen& screen = browser.screen;
  screen.Locate(kRecordBandBottom, kValueColumn);
  screen.SetColour(browser.run.value_colour(), dos::kBlack);
  screen.Print(reason.substr(0, term::kScreenColumns - kValueColumn));
  screen.Locate(kRecordBandBottom, 1);
}

// Runs the record view's `action` (key_table.h); false when the browser
// ends. Keys not in the table change nothing and are not redrawn.
bool RunKey(Browser& browser, KeyAction action) {
  switch (action) {
    case KeyAction::kPrevious: {
      // An empty file has no record before record 1: stay on it.
      int16_t previous = static_cast<int16_t>(browser.current_record - 1);
      if (previous < 1) {
        previous = browser.record_count < 1 ? int16_t{1} : browser.record_count;
      }
      browser.current_record = previous;
      ShowDropRecord(browser);
      return true;
    }
    case KeyAction::kNext: {
      int16_t next = static_cast<int16_t>(browser.current_record + 1);
      if (next > browser.record_count) next = 1;
      browser.current_record = next;
      ShowDropRecord(browser);
      return true;
    }
    case KeyAction::kNewUser:
      TieRecordToUser(browser);
      break;
    case KeyAction::kDropCount:
      EditDropCount(browser);
      break;
    case KeyAction::kCallWaiting:
      EditCallWaiting(browser);
      break;
    case KeyAction::kLockedOut:
      EditLockedOut(browser);
      break;
    case KeyAction::kFirst:
      JumpTo(browser, 1);
      return true;
    case KeyAction::kLast:
      JumpTo(browser, browser.record_count);
      return true;
    case KeyAction::kFind:
      FindUser(browser);
      break;
    case KeyAction::kGoTo:
      GoToRecord(browser);
      break;
    case KeyAction::kList:
      browser.before_list = browser.current_record;
      OpenList(browser);
      return true;
    case KeyAction::kHistory:
      ShowLockoutHistory(browser);
      break;
    case KeyAction::kHelp:
      ShowKeyHelp(browser);
      break;
    case KeyAction::kExit:
      if (!browser.from_list) return false;
      OpenList(browser);
      return true;
    default:  // Ctrl-Z, which the keyboard takes, and the list's own keys
      return true;
  }
  EndPromptKey(browser);
  return true;
}

}  // namespace

std::string TooSmallTerminalMessage(int columns, int rows) {
  std::string needs(kNeedsTerminalMessage);
  needs.pop_back();  // the full stop
  return needs + "; this one is " + std::to_string(columns) + "x" +
         std::to_string(rows) + ".";
}

void PrintCentred(term::Screen& screen, int row, int foreground, int background,
                  std::string_view text) {
  screen.SetColour(foreground, background);
  int length = static_cast<int>(text.size());
  int column = length == term::kScreenColumns ? 1 : (82 - length) / 2;
  screen.Locate(row, column);
  screen.Print(text);
}

void ShowDropRecord(Browser& browser) {
  term::Screen& screen = browser.screen;
  screen.SetBand(kRecordBandTop, kRecordBandBottom);
  screen.Clear();
  bbs::DropRecord record = browser.drop_file.Read(browser.current_record);
  browser.user_file.FindBbsUser(record.UserName(), browser.lookup);
  browser.record = WithTrimmedDropTime(record);

  const bbs::DropRecord& drop = browser.record;
  const BbsUserLookup& lookup = browser.lookup;
  bool found = lookup.UserFound();

  screen.SetColour(browser.run.label_colour(), dos::kBlack);
  screen.Print("Record: ");
  screen.SetColour(browser.run.value_colour(), dos::kBlack);
  screen.Print(std::to_string(browser.current_record) + " of " +
               std::to_string(browser.record_count));
  screen.NewLine();

  std::string none;
  PrintField(browser, "A", "User Name.......: ", drop.UserName());
  PrintField(browser, "*", "User Alias......: ", found ? lookup.Alias() : none);
  PrintField(browser, "*", "User Password...: ",
             found ? std::string(lookup.Password().size(), '*') : none);
  PrintField(browser, "*", "Security Level..:",
             found ? PrintedNumber(lookup.Record().BbsSecurityLevel()) : none);
  PrintField(browser, "*",
             "City, State.....: ", found ? lookup.CityState() : none);
  PrintField(browser, "*", "Phone Number....: ", found ? lookup.Phone() : none);
  PrintField(browser, "*", "Date Dropped....: ", drop.DropDate());
  PrintField(browser, "*", "Time Dropped....: ", drop.DropTime());
  PrintField(browser, "*", "Node Dropped....:", PrintedNumber(drop.DropNode()));
  PrintField(browser, "B",
             "Carriers Doppped:", PrintedNumber(drop.DropCount()));
  PrintField(browser, "C",
             "Call Waiting....: ", drop.CallWaiting() == 1 ? "Yes" : "No");
  PrintField(browser, "D", "Locked Out......: ",
             !found                                ? none
             : lookup.Record().BbsLockedOut() == 1 ? "Yes"
                                                   : "No");
  if (browser.journal && found && lookup.Record().BbsLockedOut() != 0) {
    ShowLockoutReason(browser);
  }
}

void RunBrowser(EditorRun& run, term::Screen& screen,
                term::Keyboard& keyboard) {
  screen.ResetBand();
  screen.Clear();
  PrintCentred(screen, 1, dos::kBrightGreen, dos::kBlack,
               run.banner().NameLine());
  PrintCentred(screen, 2, dos::kBrightWhite, dos::kBlack, run.banner().title);
  PrintCentred(screen, 3, dos::kBrightWhite, dos::kBlack, run.banner().notice);
  screen.SetColour(dos::kBrightWhite, dos::kBlack);
  screen.Locate(5, 1);
  screen.PrintLine(std::string(77, '~'));
  screen.Locate(20, 1);
  screen.PrintLine(kKeyHelp);
  screen.PrintLine(kKeyLine);
  screen.SetBand(kRecordBandTop, kRecordBandBottom);
  screen.Clear();

  // Line 16's value fails under the tag in force, as line 15's does.
  const bool journal = JournalDays(run).has_value();
  if (journal) {
    // Row 21 names key H too.
    screen.ResetBand();
    screen.Locate(21, 1);
    screen.Print(kJournalKeyLine);
    screen.SetBand(kRecordBandTop, kRecordBandBottom);
  }
  // Under the tag in force since start-up.
  OpenedDropData data = OpenDropData(dos::DosPath::Resolve(run.data_file()),
                                     bbs::DropAccess::kReadWriteCreate);
  bbs::DropFile& drop_file = data.file;
  int16_t record_count = data.record_count;

  BbsUserFile user_file = BbsUserFile::OpenReadWriteCreate(
      run.SetErrorTag(shell::ErrorTag::kNoUsersDat));

  Browser browser{run,          screen, keyboard, drop_file, user_file,
                  record_count, 1,      {},       {},        {}};
  browser.journal = journal;
  ShowDropRecord(browser);

  for (;;) {
    const std::string key = keyboard.ReadKey();
    if (key.empty()) continue;
    const std::optional<KeyAction> action = ActionOfKey(KeyTable::kRecord, key);
    if (action && !RunKey(browser, *action)) break;
  }

  user_file.Close();
  drop_file.Close();
  screen.ResetBand();
  screen.Clear();
}

void BrowseDropFile(EditorRun& run) {
  if (std::optional<std::string> refusal = TerminalRefusal()) {
    run.console().SetColour(dos::kBrightRed, dos::kBlack);
    run.console().PrintLine(*refusal);
    return;
  }
  // The browser's own step: a failure's message lands on the screen, inside
  // the band in force, and is drawn when the console goes at the end of this
  // scope, before the run's finish step writes the detail on standard error.
  term::TerminalConsole console(0, 1);
  run.steps().RunOn(console, [&run, &console] {
    RunBrowser(run, console.screen(), console.keyboard());
  });
}

}  // namespace kestrum
