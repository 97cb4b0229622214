#include "editor/lockout/lockout_undo.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "common/user_name.h"
#include "editor/lockout/journal_in_effect.h"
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

// Says, in colour 12, that the journal is off, when line 16 does not turn
// it on; whether it said so.
bool SaysJournalOff(EditorRun& run) {
  if (JournalDays(run)) return false;
  dos::Console& console = run.console();
  console.SetColour(dos::kBrightRed, dos::kBlack);
  // Named, since the sweep's configuration may not be the one given.
  console.PrintLine("The lockout journal is off in " + run.config_name() +
                    ", so there is nothing to undo.");
  console.PrintLine(
      "Line 16 turns it on in the configuration the nightly sweep runs "
      "with (the one its cron line names), for example: DAYS = 0");
  return true;
}

// Takes back the events of the sweep `sweep_run`, one at a time, newest
// first, into one batch; counts those undone and passed over.
class UndoPass {
 public:
  UndoPass(EditorRun& run, BbsUserFile& users, LockoutJournal& journal,
           const std::string& sweep_run, bool preview)
      : run_(run),
        console_(run.console()),
        users_(users),
        journal_(journal),
        sweep_run_(sweep_run),
        preview_(preview) {}

  // Takes back the sweep's `event`, or tells why not.
  void Undo(const JournalEvent& event, JournalBatch& batch) {
    const std::string name = JournalNameBytes(event.name);
    const JournalEvent undo{.time = NowSeconds(),
                            .source = JournalSource::kUndo,
                            .run = sweep_run_,
                            .record = event.record,
                            .name = event.name,
                            .drops = event.drops,
                            .limit = event.limit,
                            .before = 0,
                            .after = 0,
                            .expiry = std::nullopt};
    // Taken back only while the sweep's event is the user's last in
    // effect and the record holds the name and the flag that sweep wrote,
    // under the record's lock.
    const bool in_effect = StillInEffect(journal_, event);
    const FlagChange change = users_.ChangeBbsLockedOut(
        {.number = event.record,
         .name = name,
         .patience = dos::LockPatience{.limit = kUndoRecordWait},
         .decide = [&](int16_t,
                       const BbsUserRecord& fresh) -> std::optional<int16_t> {
           if (!in_effect || fresh.BbsLockedOut() != event.after) {
             return std::nullopt;
           }
           return event.before;
         },
         .intent =
             [&](const FlagChange& made) {
               if (!preview_) batch.Intend(EventOfChange(undo, made, name));
             }});
    JournalEvent told = EventOfChange(undo, change, name);
    if (Tell(event, change, name, told, batch)) journal_.Add(told);
  }

  int undone() const { return undone_; }
  int passed_over() const { return passed_over_; }

 private:
  // Tells what came of the change of the flag of the sweep's `event` and
  // puts in the batch the event `told` that records it; whether the
  // journal read holds it too (one passed over is not told there).
  bool Tell(const JournalEvent& event, const FlagChange& change,
            const std::string& name, JournalEvent& told, JournalBatch& batch) {
    const bool lockout = event.source == JournalSource::kSweep;
    switch (change.outcome) {
      case FlagOutcome::kRecordInUse:
        // Passed over: the sweep stays not undone for this user, and the
        // next /UNDO tries again.
        ++passed_over_;
        PrintUserLine(console_,
                      preview_ ? "Would Pass Over: " : "Passed over: ", name,
                      " (record in use by the BBS)");
        run_.steps().Warn(event.name + " (user record " +
                              std::to_string(change.number) +
                              ") passed over: record in use by the BBS",
                          change.busy);
        return false;
      case FlagOutcome::kNotFound:
        PrintUserLine(console_, "Not Found: ", name);
        told.record = event.record;
        told.source = JournalSource::kNotFound;
        told.drops = std::nullopt;
        if (!preview_) batch.Add(told);
        break;
      case FlagOutcome::kUnchanged:
        PrintUserLine(console_, preview_ ? "Would Keep: " : "Keeping: ", name,
                      " (changed since that sweep)");
        told.source = JournalSource::kUndoKept;
        if (!preview_) batch.Add(told);
        break;
      case FlagOutcome::kWritten:
      case FlagOutcome::kWouldWrite:
        ++undone_;
        if (preview_) {
          PrintUserLine(
              console_,
              lockout ? "Would Undo Lockout: " : "Would Undo Release: ", name);
        } else {
          PrintUserLine(
              console_,
              lockout ? "Undoing Lockout: " : "Undoing Release: ", name);
        }
        break;
    }
    return true;
  }

  EditorRun& run_;
  dos::Console& console_;
  BbsUserFile& users_;
  LockoutJournal& journal_;
  const std::string& sweep_run_;
  const bool preview_;
  int undone_ = 0;
  int passed_over_ = 0;
};

// The closing line: how many of the sweep's `swept` events were undone,
// kept and passed over.
void PrintUndoSummary(dos::Console& console, bool preview, size_t swept,
                      int undone, int passed_over) {
  console.SetColour(dos::kBrightWhite, dos::kBlack);
  const int kept = static_cast<int>(swept) - undone - passed_over;
  console.PrintLine(
      std::string(preview ? "Would undo " : "Undid ") + std::to_string(undone) +
      " of " + std::to_string(swept) + "; " +
      (preview ? "would keep " : "kept ") + std::to_string(kept) +
      (passed_over == 0
           ? std::string()
           : std::string("; ") +
                 (preview ? "would pass over " : "passed over ") +
                 std::to_string(passed_over) + " (record in use by the BBS)") +
      ".");
}

}  // namespace

void UndoLastSweep(EditorRun& run, SweepWrites writes) {
  const bool preview = writes == SweepWrites::kNothing;
  dos::Console& console = run.console();
  shell::PrintBanner(run.console(), run.banner());
  if (SaysJournalOff(run)) return;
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
  UndoPass pass(run, users, journal, sweep_run, preview);
  {
    const dos::SignalHold hold;
    const dos::LineBatch lines(console);
    JournalBatch batch(run, users);
    for (auto event = swept.rbegin(); event != swept.rend(); ++event) {
      pass.Undo(*event, batch);
    }
    if (!preview && !batch.Commit()) {
      console.SetColour(dos::kBrightRed, dos::kBlack);
      console.PrintLine("Journal Not Written - " +
                        JournalPath(run.data_file()));
    }
  }
  PrintUndoSummary(console, preview, swept.size(), pass.undone(),
                   pass.passed_over());
  users.Close();
  // Its lines take back what the journal's checkpoint holds in effect, which
  // a checkpoint cannot carry over: the next readers would read the journal
  // whole until a new one is made, and so it is made now.
  if (!preview) ReadJournalInEffectQuietly(run, true);
}

}  // namespace kestrum
