#include "editor/lockout/lockout_undo.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/user_name.h"
#include "editor/lockout/lockout_journal.h"
#include "editor/lockout/user_line.h"
#include "editor/users/bbs_user_file.h"
#include "platform/base/text.h"
#include "platform/console.h"
#include "platform/cp437.h"
#include "platform/signal_hold.h"
#include "shell/banner.h"

namespace kestrum {
namespace {

// How long /UNDO waits for a user record that the BBS holds locked.
constexpr std::chrono::seconds kUndoRecordWait{2};

// Whether `event` is still the journal's last event in effect for its user.
bool StillInEffect(const LockoutJournal& journal, const JournalEvent& event) {
  std::optional<JournalEvent> last = journal.LastInEffect(event.record);
  return last && *last == event;
}

}  // namespace

void UndoLastSweep(EditorRun& run, SweepWrites writes) {
  const bool preview = writes == SweepWrites::kNothing;
  dos::Console& console = run.console();
  shell::PrintBanner(run.console(), run.banner());
  if (!JournalDays(run)) {
    console.SetColour(dos::kBrightRed, dos::kBlack);
    // Named, since the sweep's configuration may not be the one given.
    console.PrintLine("The lockout journal is off in " + run.config_name() +
                      ", so there is nothing to undo.");
    console.PrintLine(
        "Line 16 turns it on in the configuration the nightly sweep runs "
        "with (the one its cron line names), for example: DAYS = 0");
    return;
  }
  if (!preview) {
    // What a run killed on the way left pending is settled first, reading
    // the flags it may have written.
    const BbsUserFile flags = BbsUserFile::OpenReadIfExists(
        run.SetErrorTag(shell::ErrorTag::kNoUsersDat));
    JournalBatch(run, flags).Commit();
  }
  LockoutJournal journal = ReadJournal(run);
  const std::string sweep_run = journal.LastSweepRun();
  console.SetColour(dos::kBrightWhite, dos::kBlack);
  if (sweep_run.empty()) {
    console.PrintLine("Nothing to undo: the journal " +
                      JournalPath(run.data_file()) +
                      " holds no sweep that is not undone already.");
    return;
  }
  const std::vector<JournalEvent> swept = journal.EventsOfRun(sweep_run);

  const dos::DosPath users_path = run.SetErrorTag(shell::ErrorTag::kNoUsersDat);
  BbsUserFile users = preview ? BbsUserFile::OpenReadIfExists(users_path)
                              : BbsUserFile::OpenReadWriteCreate(users_path);

  console.PrintLine(std::string(preview ? "Would undo" : "Undoing") +
                    " the sweep of " + DosDate(swept.front().time) + " " +
                    JournalTime(swept.front().time).substr(11) + "...");
  int undone = 0;
  int passed_over = 0;
  {
    const dos::SignalHold hold;
    const dos::LineBatch lines(console);
    JournalBatch batch(run, users);
    for (auto event = swept.rbegin(); event != swept.rend(); ++event) {
      const bool lockout = event->source == JournalSource::kSweep;
      const std::string name = JournalNameBytes(event->name);
      const JournalEvent undo{.time = NowSeconds(),
                              .source = JournalSource::kUndo,
                              .run = sweep_run,
                              .record = event->record,
                              .name = event->name,
                              .drops = event->drops,
                              .limit = event->limit,
                              .before = 0,
                              .after = 0,
                              .expiry = std::nullopt};
      // Taken back only while the sweep's event is the user's last in
      // effect and the record holds the name and the flag that sweep wrote,
      // under the record's lock.
      const bool in_effect = StillInEffect(journal, *event);
      const FlagChange change = users.ChangeBbsLockedOut(
          {.number = event->record,
           .name = name,
           .patience = dos::LockPatience{.limit = kUndoRecordWait},
           .decide = [&](int16_t,
                         const BbsUserRecord& fresh) -> std::optional<int16_t> {
             if (!in_effect || fresh.BbsLockedOut() != event->after) {
               return std::nullopt;
             }
             return event->before;
           },
           .intent =
               [&](const FlagChange& made) {
                 if (!preview) batch.Intend(EventOfChange(undo, made, name));
               }});
      JournalEvent told = EventOfChange(undo, change, name);
      switch (change.outcome) {
        case FlagOutcome::kRecordInUse:
          // Passed over: the sweep stays not undone for this user, and the
          // next /UNDO tries again.
          ++passed_over;
          PrintUserLine(console,
                        preview ? "Would Pass Over: " : "Passed over: ", name,
                        " (record in use by the BBS)");
          run.steps().Warn(event->name + " (user record " +
                               std::to_string(change.number) +
                               ") passed over: record in use by the BBS",
                           change.busy);
          continue;
        case FlagOutcome::kNotFound:
          PrintUserLine(console, "Not Found: ", name);
          told.record = event->record;
          told.source = JournalSource::kNotFound;
          told.drops = std::nullopt;
          if (!preview) batch.Add(told);
          break;
        case FlagOutcome::kUnchanged:
          PrintUserLine(console, preview ? "Would Keep: " : "Keeping: ", name,
                        " (changed since that sweep)");
          told.source = JournalSource::kUndoKept;
          if (!preview) batch.Add(told);
          break;
        case FlagOutcome::kWritten:
        case FlagOutcome::kWouldWrite:
          ++undone;
          if (preview) {
            PrintUserLine(
                console,
                lockout ? "Would Undo Lockout: " : "Would Undo Release: ",
                name);
          } else {
            PrintUserLine(
                console,
                lockout ? "Undoing Lockout: " : "Undoing Release: ", name);
          }
          break;
      }
      journal.Add(told);
    }
    if (!preview && !batch.Commit()) {
      console.SetColour(dos::kBrightRed, dos::kBlack);
      console.PrintLine("Journal Not Written - " +
                        JournalPath(run.data_file()));
    }
  }
  console.SetColour(dos::kBrightWhite, dos::kBlack);
  const int kept = static_cast<int>(swept.size()) - undone - passed_over;
  console.PrintLine(
      std::string(preview ? "Would undo " : "Undid ") + std::to_string(undone) +
      " of " + std::to_string(swept.size()) + "; " +
      (preview ? "would keep " : "kept ") + std::to_string(kept) +
      (passed_over == 0
           ? std::string()
           : std::string("; ") +
                 (preview ? "would pass over " : "passed over ") +
                 std::to_string(passed_over) + " (record in use by the BBS)") +
      ".");
  users.Close();
}

}  // namespace kestrum
