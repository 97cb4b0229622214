#include "editor/browser/edit_keys.h"

#include <optional>
#include <string>

#include "common/user_name.h"
#include "editor/lockout/lockout_journal.h"
#include "platform/base/text.h"
#include "platform/cp437.h"
#include "terminal/prompt_input.h"

namespace kestrum {
namespace {

// The first character of `answer`, upper-cased (a-z only); 0 when empty.
char FirstUpper(std::string_view answer) {
  if (answer.empty()) return 0;
  return base::UpperAscii(answer[0]);
}

// Reads the current record afresh, lets `change` make its change to it,
// trims its DropTime and writes it; the caller holds the drop data file's
// write lock.
template <typename Change>
void RewriteLockedDropRecord(Browser& browser, Change change) {
  bbs::DropRecord record = browser.drop_file.Read(browser.current_record);
  change(record);
  browser.drop_file.Write(browser.current_record, WithTrimmedDropTime(record));
}

// Takes the drop data file's write lock, waiting at most kDropLockWait, and
// runs `locked` under it. When another program holds the lock for all of
// that wait, says so and runs nothing: returns false.
template <typename Locked>
bool UnderDropLock(Browser& browser, Locked locked) {
  dos::FileLock lock;
  try {
    lock = browser.drop_file.Lock(dos::LockPatience{.limit = kDropLockWait});
  } catch (const dos::LockBusy&) {
    ShowMessage(browser, kDropDataInUse);
    return false;
  }
  locked();
  return true;
}

template <typename Change>
void RewriteDropRecord(Browser& browser, Change change) {
  UnderDropLock(browser, [&] { RewriteLockedDropRecord(browser, change); });
}

// Writes the flag of the look-up's user record as `decide` gives it, under
// the record's lock (waiting at most kKeyRecordWait for the BBS), after a
// fresh read that still finds the user's name there; otherwise says why
// nothing was written. Only the flag's two bytes are written: a record read
// while the BBS wrote it may be torn, and the BBS may have changed it since.
FlagWriteResult UpdateUserRecord(Browser& browser, std::string_view name,
                                 const FlagDecision& decide) {
  FlagWriteResult result = browser.user_file.UpdateBbsLockedOut(
      browser.lookup.RecordNumber(), name,
      dos::LockPatience{.limit = kKeyRecordWait}, decide);
  if (result.outcome == FlagWrite::kRecordInUse) {
    ShowMessage(browser, kUserRecordInUse);
  } else if (result.outcome == FlagWrite::kNameGone) {
    ShowMessage(browser, kUserRecordChanged);
  }
  return result;
}

// With the journal on, journals the flag that key A or D wrote over
// `before`; a failed append is told, and the flag stays written.
void JournalKey(Browser& browser, JournalSource source, std::string_view name,
                int16_t drops, int16_t before, int16_t after) {
  if (!browser.journal) return;
  JournalEvent event{.time = NowSeconds(),
                     .source = source,
                     .run = "-",
                     .record = browser.lookup.RecordNumber(),
                     .name = dos::Cp437ToUtf8(base::TrimView(name)),
                     .drops = drops,
                     .limit = std::nullopt,
                     .before = before,
                     .after = after,
                     .expiry = std::nullopt};
  if (!AppendJournal(browser.run, {event})) {
    ShowMessage(browser, kJournalNotWritten);
  }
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

  // The drop record is written under both locks, the user's flag after it.
  FlagWriteResult written;
  UnderDropLock(browser, [&] {
    written = UpdateUserRecord(
        browser, bbs_name,
        [&](const BbsUserRecord& fresh) -> std::optional<int16_t> {
          RewriteLockedDropRecord(browser, [&](bbs::DropRecord& record) {
            record.SetUserName(bbs_name);
            if (reset) {
              record.SetDropDate("00/00/00 ");
              record.SetDropTime("00:00:00 am");
              record.SetDropNode(0);
              record.SetDropCount(0);
              record.SetCallWaiting(0);
            }
          });
          return reset ? int16_t{0} : fresh.BbsLockedOut();
        });
  });
  // Only a reset that unlocks the user is a release.
  if (written.outcome == FlagWrite::kWritten && reset &&
      written.record.BbsLockedOut() != 0) {
    JournalKey(browser, JournalSource::kKeyA, bbs_name, 0,
               written.record.BbsLockedOut(), 0);
  }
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
  const char first = FirstUpper(*answer);
  const std::string name(browser.lookup.Name());
  FlagWriteResult written =
      UpdateUserRecord(browser, name, [first](const BbsUserRecord& fresh) {
        if (first == 'Y') return int16_t{1};
        if (first == 'N') return int16_t{0};
        return fresh.BbsLockedOut();
      });
  // Y is journaled also over a lockout of the sweep, which then becomes the
  // sysop's own and no longer expires; N only when it unlocks.
  const int16_t before = written.record.BbsLockedOut();
  if (written.outcome == FlagWrite::kWritten &&
      (first == 'Y' || (first == 'N' && before != 0))) {
    JournalKey(browser, JournalSource::kKeyD, name, browser.record.DropCount(),
               before, first == 'Y' ? 1 : 0);
  }
}

}  // namespace kestrum
