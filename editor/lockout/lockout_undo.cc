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

// Whether `event` is still the journal's last event in effect for its user,
// in a record that the file holds.
bool StillInEffect(const LockoutJournal& journal, const BbsUserFile& users,
                   const JournalEvent& event) {
  if (event.record < 1 || event.record > users.RecordCount()) return false;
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
    console.PrintLine(
        "The lockout journal is off, so there is nothing to undo.");
    console.PrintLine(
        "Line 16 of the configuration file turns it on, for example: DAYS = 0");
    return;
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
  std::vector<JournalEvent> events;
  {
    const dos::SignalHold hold;
    const dos::LineBatch lines(console);
    for (auto event = swept.rbegin(); event != swept.rend(); ++event) {
      const bool lockout = event->source == JournalSource::kSweep;
      JournalEvent undo{.time = NowSeconds(),
                        .source = JournalSource::kUndo,
                        .run = sweep_run,
                        .record = event->record,
                        .name = event->name,
                        .drops = event->drops,
                        .limit = event->limit,
                        .before = event->after,
                        .after = event->before,
                        .expiry = std::nullopt};
      // Taken back only while the record holds the name and the flag that
      // sweep wrote, under the record's lock.
      const std::string name = JournalNameBytes(event->name);
      bool taken_back = false;
      int16_t flag = 0;
      if (StillInEffect(journal, users, *event)) {
        if (preview) {
          const BbsUserRecord fresh = users.ReadBbsUserRecord(event->record);
          flag = fresh.BbsLockedOut();
          taken_back =
              bbs::SameUserName(fresh.BbsName(), name) && flag == event->after;
        } else {
          const FlagWriteResult result = users.UpdateBbsLockedOut(
              event->record, name, dos::LockPatience{.limit = kUndoRecordWait},
              [&](const BbsUserRecord& fresh) -> std::optional<int16_t> {
                if (fresh.BbsLockedOut() != event->after) return std::nullopt;
                return event->before;
              });
          flag = result.record.BbsLockedOut();
          taken_back = result.outcome == FlagWrite::kWritten;
          if (result.outcome == FlagWrite::kRecordInUse) {
            run.steps().Warn(event->name + " (user record " +
                                 std::to_string(event->record) +
                                 ") kept: record in use by the BBS",
                             result.busy);
          }
        }
      } else if (event->record >= 1 && event->record <= users.RecordCount()) {
        flag = users.ReadBbsUserRecord(event->record).BbsLockedOut();
      }
      if (taken_back) {
        ++undone;
        if (preview) {
          PrintUserLine(
              console,
              lockout ? "Would Undo Lockout: " : "Would Undo Release: ", name);
        } else {
          PrintUserLine(
              console,
              lockout ? "Undoing Lockout: " : "Undoing Release: ", name);
        }
      } else {
        PrintUserLine(console, preview ? "Would Keep: " : "Keeping: ", name,
                      " (changed since that sweep)");
        undo.source = JournalSource::kUndoKept;
        undo.before = undo.after = flag;
      }
      journal.Add(undo);
      events.push_back(std::move(undo));
    }
    if (!preview && !AppendJournal(run, events)) {
      console.SetColour(dos::kBrightRed, dos::kBlack);
      console.PrintLine("Journal Not Written - " +
                        JournalPath(run.data_file()));
    }
  }
  console.SetColour(dos::kBrightWhite, dos::kBlack);
  const int kept = static_cast<int>(swept.size()) - undone;
  console.PrintLine(
      std::string(preview ? "Would undo " : "Undid ") + std::to_string(undone) +
      " of " + std::to_string(swept.size()) + "; " +
      (preview ? "would keep " : "kept ") + std::to_string(kept) + ".");
  users.Close();
}

}  // namespace kestrum
