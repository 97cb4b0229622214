#include "editor/edit_keys.h"

#include <optional>
#include <string>

#include "common/user_name.h"
#include "platform/base/text.h"
#include "terminal/prompt_input.h"

namespace kestrum {
namespace {

// The first character of `answer`, upper-cased (a-z only); 0 when empty.
char FirstUpper(std::string_view answer) {
  if (answer.empty()) return 0;
  return base::UpperAscii(answer[0]);
}

// Under the drop data file's write lock: reads the current record afresh,
// lets `change` make its change to it, trims its DropTime and writes it.
// When another process holds the lock for all of kDropLockWait, says so and
// writes nothing: returns false.
template <typename Change>
bool RewriteDropRecord(Browser& browser, Change change) {
  try {
    dos::FileLock lock =
        browser.drop_file.Lock(dos::LockPatience{.limit = kDropLockWait});
    bbs::DropRecord record = browser.drop_file.Read(browser.current_record);
    change(record);
    browser.drop_file.Write(browser.current_record,
                            WithTrimmedDropTime(record));
  } catch (const dos::LockBusy&) {
    ShowMessage(browser, kDropDataInUse);
    return false;
  }
  return true;
}

// The BBS user record of the look-up, read afresh, when it still holds the
// user's name; otherwise says so and gives nothing, and the key writes nothing.
std::optional<BbsUserRecord> FreshUserRecord(Browser& browser) {
  BbsUserRecord record =
      browser.user_file.ReadBbsUserRecord(browser.lookup.RecordNumber());
  if (!bbs::SameUserName(record.BbsName(), browser.lookup.Name())) {
    ShowMessage(browser, kUserRecordChanged);
    return std::nullopt;
  }
  return record;
}

// Writes the flag of `record` alone: a record read while the BBS wrote it may
// be torn, and the BBS may have changed it since, so nothing else is written.
void WriteUserRecord(Browser& browser, const BbsUserRecord& record) {
  browser.user_file.WriteBbsLockedOut(browser.lookup.RecordNumber(),
                                      record.BbsLockedOut());
}

}  // namespace

void TieRecordToUser(Browser& browser) {
  BeginPromptKey(browser);
  term::Screen& screen = browser.screen;
  std::optional<std::string> name =
      term::InputText(screen, browser.keyboard, "Enter New User's Name: ");
  if (!name || base::TrimView(*name).empty()) return;

  browser.user_file.FindBbsUser(*name, browser.lookup);
  screen.Clear();
  if (!browser.lookup.UserFound()) {
    ShowMessage(browser, kNameNotFound);
    return;
  }

  std::string bbs_name(browser.lookup.Name());
  std::optional<std::string> answer =
      term::InputText(screen, browser.keyboard, "Reset Fields (Y/n): ");
  if (!answer) return;
  bool reset = FirstUpper(*answer) != 'N';

  std::optional<BbsUserRecord> user = FreshUserRecord(browser);
  if (!user) return;
  bool written = RewriteDropRecord(browser, [&](bbs::DropRecord& record) {
    record.SetUserName(bbs_name);
    if (reset) {
      record.SetDropDate("00/00/00 ");
      record.SetDropTime("00:00:00 am");
      record.SetDropNode(0);
      record.SetDropCount(0);
      record.SetCallWaiting(0);
    }
  });
  if (!written) return;
  if (reset) user->SetBbsLockedOut(0);
  WriteUserRecord(browser, *user);
}

void EditDropCount(Browser& browser) {
  BeginPromptKey(browser);
  std::optional<int16_t> count = term::InputInteger(
      browser.screen, browser.keyboard, "Enter number of carriers dropped: ");
  if (!count || *count == 0) return;
  RewriteDropRecord(
      browser, [&](bbs::DropRecord& record) { record.SetDropCount(*count); });
}

void EditCallWaiting(Browser& browser) {
  BeginPromptKey(browser);
  std::optional<std::string> answer =
      term::InputText(browser.screen, browser.keyboard, "Call Waiting? (Y/N) ");
  if (!answer) return;
  char first = FirstUpper(*answer);
  RewriteDropRecord(browser, [&](bbs::DropRecord& record) {
    if (first == 'Y') record.SetCallWaiting(1);
    if (first == 'N') record.SetCallWaiting(0);
  });
}

void EditLockedOut(Browser& browser) {
  BeginPromptKey(browser);
  if (!browser.lookup.UserFound()) {
    ShowMessage(browser, kNameNotFound);
    return;
  }
  std::optional<std::string> answer =
      term::InputText(browser.screen, browser.keyboard, "Lock Out? (Y/N) ");
  if (!answer) return;
  std::optional<BbsUserRecord> user = FreshUserRecord(browser);
  if (!user) return;
  char first = FirstUpper(*answer);
  if (first == 'Y') user->SetBbsLockedOut(1);
  if (first == 'N') user->SetBbsLockedOut(0);
  WriteUserRecord(browser, *user);
}

}  // namespace kestrum
