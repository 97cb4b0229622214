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

// Changes the flag of user `name`, at the look-up's record or where the
// name is found afresh, as `decide` gives it, under the record's lock
// (waiting at most kKeyRecordWait for the BBS), after a fresh read that
// still finds the name there; otherwise says why nothing was written. Only
// the flag's two bytes are written: a record read while the BBS wrote it may
// be torn, and the BBS may have changed it since. With the journal on, a
// change that `journaled` accepts is written ahead and journaled as
// `source`; a failed append is told, and the flag stays written.
template <typename Journaled>
FlagChange ChangeUserFlag(Browser& browser, JournalSource source,
                          std::string_view name, int16_t drops,
                          const FlagDecision& decide, Journaled journaled) {
  std::optional<JournalBatch> batch;
  if (browser.journal) batch.emplace(browser.run, browser.user_file);
  const JournalEvent key{.time = NowSeconds(),
                         .source = source,
                         .run = "-",
                         .record = 0,
                         .name = "",
                         .drops = drops,
                         .limit = std::nullopt,
                         .before = 0,
                         .after = 0,
                         .expiry = std::nullopt};
  FlagChange change = browser.user_file.ChangeBbsLockedOut(
      {.number = browser.lookup.RecordNumber(),
       .name = name,
       .patience = dos::LockPatience{.limit = kKeyRecordWait},
       .decide = decide,
       .intent = [&](const FlagChange& made) {
         if (batch && journaled(made)) {
           batch->Intend(EventOfChange(key, made, name));
         }
       }});
  if (change.outcome == FlagOutcome::kRecordInUse) {
    ShowMessage(browser, kUserRecordInUse);
  } else if (change.outcome == FlagOutcome::kNotFound) {
    ShowMessage(browser, kUserRecordChanged);
  }
  if (batch && change.Writes() && journaled(change) && !batch->Commit()) {
    ShowMessage(browser, kJournalNotWritten);
  }
  return change;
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
  // Only a reset that unlocks the user is a release.
  UnderDropLock(browser, [&] {
    ChangeUserFlag(
        browser, JournalSource::kKeyA, bbs_name, 0,
        [&](int16_t, const BbsUserRecord& fresh) -> std::optional<int16_t> {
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
        },
        [reset](const FlagChange& made) { return reset && made.before != 0; });
  });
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
  // Y is journaled also over a lockout of the sweep, which then becomes the
  // sysop's own and no longer expires; N only when it unlocks.
  ChangeUserFlag(
      browser, JournalSource::kKeyD, name, browser.record.DropCount(),
      [first](int16_t, const BbsUserRecord& fresh) {
        if (first == 'Y') return std::optional<int16_t>(1);
        if (first == 'N') return std::optional<int16_t>(0);
        return std::optional<int16_t>(fresh.BbsLockedOut());
      },
      [first](const FlagChange& made) {
        return first == 'Y' || (first == 'N' && made.before != 0);
      });
}

}  // namespace kestrum
