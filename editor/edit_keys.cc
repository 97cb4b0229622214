#include "editor/edit_keys.h"

#include <string>

#include "common/text.h"
#include "platform/prompt_input.h"

namespace kestrum {
namespace {

// The first character of `answer`, upper-cased (a-z only); 0 when empty.
char FirstUpper(std::string_view answer) {
  if (answer.empty()) return 0;
  char c = answer[0];
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

void BeginEditingKey(Browser& browser) {
  browser.screen.SetBand(kPromptBandTop, kPromptBandBottom);
}

void ShowMessage(Browser& browser, std::string_view message) {
  browser.screen.Print(message);
  browser.keyboard.Pause(kMessagePause);
}

// Under the drop data file's write lock: reads the current record afresh,
// lets `change` make its change to it, trims its DropTime and writes it.
template <typename Change>
void RewriteDropRecord(Browser& browser, Change change) {
  dos::WriteLock lock = browser.drop_file.Lock();
  bbs::DropRecord record = browser.drop_file.Read(browser.current_record);
  change(record);
  browser.drop_file.Write(browser.current_record, WithTrimmedDropTime(record));
}

// Reads the BBS user record of the look-up afresh and, when it still holds
// the same user, lets `change` set its BbsLockedOut and writes it; otherwise
// says so and writes nothing.
template <typename Change>
void RewriteUserRecord(Browser& browser, Change change) {
  int16_t number = browser.lookup.RecordNumber();
  BbsUserRecord record = browser.user_file.ReadBbsUserRecord(number);
  if (!bbs::EqualsUpperCased(bbs::TrimView(record.BbsName()),
                             bbs::TrimView(browser.lookup.Name()))) {
    ShowMessage(browser, kUserRecordChanged);
    return;
  }
  change(record);
  browser.user_file.WriteBbsUserRecord(number, record);
}

}  // namespace

void EditKeyA(Browser& browser) {
  BeginEditingKey(browser);
  dos::Screen& screen = browser.screen;
  std::string name =
      dos::InputText(screen, browser.keyboard, "Enter New User's Name: ");
  if (bbs::TrimView(name).empty()) return;

  browser.user_file.FindBbsUser(name, browser.lookup);
  screen.Clear();
  if (!browser.lookup.UserFound()) {
    ShowMessage(browser, kNameNotFound);
    return;
  }

  std::string bbs_name(browser.lookup.Name());
  std::string answer =
      dos::InputText(screen, browser.keyboard, "Reset Fields (Y/n): ");
  bool reset = FirstUpper(answer) != 'N';

  RewriteDropRecord(browser, [&](bbs::DropRecord& record) {
    record.SetUserName(bbs_name);
    if (reset) {
      record.SetDropDate("00/00/00 ");
      record.SetDropTime("00:00:00 am");
      record.SetDropNode(0);
      record.SetDropCount(0);
      record.SetCallWaiting(0);
    }
  });
  RewriteUserRecord(browser, [&](BbsUserRecord& record) {
    if (reset) record.SetBbsLockedOut(0);
  });
}

void EditKeyB(Browser& browser) {
  BeginEditingKey(browser);
  int16_t count = dos::InputInteger(browser.screen, browser.keyboard,
                                    "Enter number of carriers dropped: ");
  if (count == 0) return;
  RewriteDropRecord(
      browser, [&](bbs::DropRecord& record) { record.SetDropCount(count); });
}

void EditKeyC(Browser& browser) {
  BeginEditingKey(browser);
  std::string answer =
      dos::InputText(browser.screen, browser.keyboard, "Call Waiting? (Y/N) ");
  char first = FirstUpper(answer);
  RewriteDropRecord(browser, [&](bbs::DropRecord& record) {
    if (first == 'Y') record.SetCallWaiting(1);
    if (first == 'N') record.SetCallWaiting(0);
  });
}

void EditKeyD(Browser& browser) {
  BeginEditingKey(browser);
  if (!browser.lookup.UserFound()) {
    ShowMessage(browser, kNameNotFound);
    return;
  }
  std::string answer =
      dos::InputText(browser.screen, browser.keyboard, "Lock Out? (Y/N) ");
  char first = FirstUpper(answer);
  RewriteUserRecord(browser, [&](BbsUserRecord& record) {
    if (first == 'Y') record.SetBbsLockedOut(1);
    if (first == 'N') record.SetBbsLockedOut(0);
  });
}

}  // namespace kestrum
