#include "editor/lockout/lockout_sweep.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/config.h"
#include "common/drop_file.h"
#include "common/user_name.h"
#include "editor/lockout/lockout_journal.h"
#include "editor/lockout/sweep_verdict.h"
#include "editor/lockout/sysop_name.h"
#include "editor/lockout/user_line.h"
#include "editor/run/user_file_warning.h"
#include "editor/users/bbs_user_file.h"
#include "editor/users/user_index.h"
#include "platform/base/text.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/signal_hold.h"

namespace kestrum {
namespace {

// Drop records read by one system call (some 120 KiB).
constexpr int64_t kDropBlockRecords = 2048;

// A line 15 without a number gives the limit 0, which the sweep keeps; the
// sysop is told what that means.
void WarnOfLimitZero(EditorRun& run) {
  std::string_view line = run.config().LockoutLimit();
  if (bbs::LockoutLimitHasNumber(line)) return;
  run.steps().Warn(run.config_name() + " line 15: \"" + dos::Cp437ToUtf8(line) +
                   "\" holds no number after its first eight characters, so "
                   "the lockout limit is 0: every user with a drop record "
                   "will be locked out");
}

// Tells on standard error that the user `name` of a drop record was passed
// over because the BBS held user record `number` locked (`busy`).
void WarnOfRecordInUse(EditorRun& run, std::string_view name, int16_t number,
                       const std::exception_ptr& busy) {
  run.steps().Warn(dos::Cp437ToUtf8(name) + " (user record " +
                       std::to_string(number) +
                       ") passed over: record in use by the BBS",
                   busy);
}

// The journal's part in one sweep, when line 16 turns it on.
struct SweepJournal {
  LockoutJournal journal;
  std::vector<int16_t> ladder;  // of DAYS
  std::string run_name;
  std::unordered_set<int16_t> released;  // by this sweep
  bool failed = false;                   // an append failed
};

// Appends the batch's events to the journal; says, once, that the journal
// was not written (the flags stay written).
void CommitOrSay(EditorRun& run, SweepJournal& sweep, JournalBatch& batch) {
  if (batch.Commit() || sweep.failed) return;
  sweep.failed = true;
  run.console().SetColour(dos::kBrightRed, dos::kBlack);
  run.console().PrintLine("Journal Not Written - " +
                          JournalPath(run.data_file()));
}

// Whether a user whom the journal shows released is not yet due again:
// `limit` drops more than the count at the release are needed (a count
// set back below it since counts from 0 again).
bool WaitsAfterRelease(const SweepJournal& sweep, int16_t record,
                       int16_t drop_count, int16_t limit) {
  if (sweep.released.contains(record)) return true;
  std::optional<JournalEvent> last = sweep.journal.LastInEffect(record);
  if (!last || last->source != JournalSource::kRelease || !last->drops) {
    return false;
  }
  const int at_release = *last->drops;
  return drop_count >= at_release && drop_count < at_release + int{limit};
}

// Releases the lockouts whose expiry has passed, before the sweep's
// lockouts: each only while the user's record still holds the name and the
// flag the sweep wrote, and the journal's last event in effect for the user
// is that lockout. The count at the release is the user's drop record's.
int ReleaseExpired(EditorRun& run, SweepJournal& sweep, bbs::DropFile& drops,
                   int16_t drop_count, BbsUserFile& users,
                   const UserIndex& index, int16_t limit, bool preview) {
  const std::vector<JournalEvent> expired =
      sweep.journal.ExpiredLockouts(NowSeconds());
  if (expired.empty()) return 0;
  // The count of each expired user's first drop record, by name: the
  // user's record may have moved since the lockout.
  std::unordered_map<std::string, std::optional<int16_t>> counts;
  for (const JournalEvent& lockout : expired) {
    counts.emplace(bbs::UserNameKey(JournalNameBytes(lockout.name)),
                   std::nullopt);
  }
  drops.ForEachBlock(
      1, drop_count,
      [&](int64_t, std::span<const bbs::DropRecord> records) {
        for (const bbs::DropRecord& drop : records) {
          auto count = counts.find(bbs::UserNameKey(drop.UserName()));
          if (count != counts.end() && !count->second) {
            count->second = drop.DropCount();
          }
        }
      },
      kDropBlockRecords);

  dos::Console& console = run.console();
  const dos::SignalHold hold;
  const dos::LineBatch lines(console);
  JournalBatch batch(run, users);
  int releases = 0;
  for (const JournalEvent& lockout : expired) {
    const std::string name = JournalNameBytes(lockout.name);
    const JournalEvent release{
        .time = NowSeconds(),
        .source = JournalSource::kRelease,
        .run = sweep.run_name,
        .record = lockout.record,
        .name = lockout.name,
        .drops = counts[bbs::UserNameKey(name)],
        .limit = limit,
        .before = 0,
        .after = 0,
        .expiry = std::nullopt,
    };
    // Released only while the flag still holds what the sweep wrote.
    const FlagChange change = users.ChangeBbsLockedOut(
        {.number = lockout.record,
         .name = name,
         .patience = dos::LockPatience{.limit = kSweepRecordWait},
         .decide = [&lockout](int16_t, const BbsUserRecord& fresh)
             -> std::optional<int16_t> {
           if (fresh.BbsLockedOut() != lockout.after) return std::nullopt;
           return int16_t{0};
         },
         .intent =
             [&](const FlagChange& made) {
               if (!preview) batch.Intend(EventOfChange(release, made, name));
             },
         // A user the BBS moved is found through the index, built just
         // now, rather than by a scan of the file for each.
         .find =
             index.NameCount() == 0
                 ? std::function<int16_t(std::string_view)>()
                 : [&index](std::string_view
                                user) { return index.RecordNumberOf(user); }});
    if (change.outcome == FlagOutcome::kRecordInUse) {
      WarnOfRecordInUse(run, name, change.number, change.busy);
      continue;
    }
    if (change.outcome == FlagOutcome::kNotFound) {
      // Said once: the journal's event ends the lockout's time in effect.
      PrintUserLine(console, "Not Found: ", name);
      JournalEvent gone = release;
      gone.source = JournalSource::kNotFound;
      gone.drops = std::nullopt;
      sweep.journal.Add(gone);
      if (!preview) batch.Add(gone);
      continue;
    }
    if (!change.Writes()) continue;
    if (preview) {
      PrintUserLine(console, "Would Release: ", name,
                    " (locked out " + DosDate(lockout.time) + ")");
    } else {
      PrintUserLine(console, "Releasing User: ", name);
    }
    sweep.released.insert(change.number);
    sweep.journal.Add(EventOfChange(release, change, name));
    ++releases;
  }
  if (!preview) CommitOrSay(run, sweep, batch);
  return releases;
}

}  // namespace

void LockoutSweep(EditorRun& run, SweepWrites writes) {
  const bool preview = writes == SweepWrites::kNothing;
  dos::Console& console = run.console();
  shell::PrintBanner(run.console(), run.banner());

  if (!bbs::SwitchIsOn(run.config().DataSwitch(), "DAT=YES")) {
    console.SetColour(dos::kBrightRed, dos::kBlack);
    console.PrintLine("Cannot process lock outs unless data file is used.");
    console.PrintLine("Line 11 if the configuration file must be: DAT=YES");
    // Which file and what it holds: "DAT = YES" looks right at a glance.
    dos::FailureDetail detail =
        dos::DosPath::Resolve(run.config_name()).Names();
    detail.line = 11;
    detail.value = "\"" + dos::Cp437ToUtf8(run.config().DataSwitch()) + "\"";
    detail.reason =
        "the sweep runs only when line 11 reads DAT=YES (letter case and "
        "spaces before and after it aside)";
    run.steps().Tell(dos::Failure(std::move(detail)));
    return;
  }

  std::optional<int16_t> limit =
      bbs::LockoutLimitOf(run.config().LockoutLimit());
  if (!limit) {
    // Told in the configuration file, which the tag in force names: the
    // number after the line's eight characters of free text.
    std::string_view line = run.config().LockoutLimit();
    dos::FailureDetail detail =
        dos::DosPath::Resolve(run.config_name()).Names();
    detail.line = 15;
    detail.value = base::Trim(line.substr(std::min<size_t>(8, line.size())));
    detail.reason = "does not fit 16 bits";
    throw dos::Failure(std::move(detail));
  }
  WarnOfLimitZero(run);
  const std::optional<std::vector<int16_t>> ladder = JournalLadder(run);

  OpenedDropData data = OpenDropData(
      run.SetErrorTag(shell::ErrorTag::kNoDataFileForLockout),
      preview ? bbs::DropAccess::kReadIfExists : bbs::DropAccess::kReadCreate);
  bbs::DropFile& drops = data.file;
  const int16_t drop_count = data.record_count;

  const dos::DosPath users_path = run.SetErrorTag(shell::ErrorTag::kNoUsersDat);
  BbsUserFile users = preview ? BbsUserFile::OpenReadIfExists(users_path)
                              : BbsUserFile::OpenReadWriteCreate(users_path);
  const std::string no_users = WarnOfNoUsers(
      run, users, users_path,
      preview ? "nobody would be locked out" : "nobody is locked out");

  const std::string sysop_name = ReadSysopName(run);

  std::optional<SweepJournal> sweep;
  if (ladder) {
    const int64_t start = NowSeconds();
    // What a run killed on the way left pending is settled first.
    if (!preview) JournalBatch(run, users).Commit();
    sweep.emplace(SweepJournal{.journal = ReadJournal(run),
                               .ladder = *ladder,
                               .run_name = SweepRunName(start, getpid()),
                               .released = {},
                               .failed = false});
    run.SetErrorTag(shell::ErrorTag::kNoUsersDat);
  }

  console.SetColour(dos::kBrightWhite, dos::kBlack);
  console.PrintLine("Checking Dropped Carrier Count...");

  // One pass over the user file instead of one for each drop record: each
  // look-up then reads the one user record that the index names, afresh.
  // The drop records are read in blocks; a drop record that does not call
  // for a lockout costs no look-up.
  UserIndex index;
  if (drop_count > 0) index = UserIndex::Build(users);
  std::optional<int> releases;
  if (sweep) {
    releases = ReleaseExpired(run, *sweep, drops, drop_count, users, index,
                              *limit, preview);
  }
  VerdictCounts verdicts{};
  auto judged = [&verdicts](Verdict verdict) {
    ++verdicts[static_cast<size_t>(verdict)];
  };
  drops.ForEachBlock(
      1, drop_count,
      [&](int64_t, std::span<const bbs::DropRecord> records) {
        // A signal that ends the run acts between blocks, once the block's
        // lockouts are written and its lines are out, together.
        const dos::SignalHold hold;
        const dos::LineBatch lines(console);
        JournalBatch batch(run, users);
        int block_lockouts = 0;
        for (const bbs::DropRecord& drop : records) {
          if (const std::optional<Verdict> verdict =
                  JudgeDropRecord(drop, *limit, sysop_name)) {
            judged(*verdict);
            continue;
          }
          const std::string_view name = base::TrimView(drop.UserName());
          const int16_t named = index.RecordNumberOf(name);
          JournalEvent lockout{
              .time = NowSeconds(),
              .source = JournalSource::kSweep,
              .run = sweep ? sweep->run_name : "-",
              .record = 0,
              .name = "",
              .drops = drop.DropCount(),
              .limit = *limit,
              .before = 0,
              .after = 0,
              .expiry = std::nullopt,
          };
          // Decided on the record read afresh under its lock: one whom this
          // sweep released (or would release) waits for more drops, also in
          // a preview, where the flag still reads 1.
          Verdict verdict = Verdict::kNotFound;
          const FlagChange change = users.ChangeBbsLockedOut(
              {.number = named,
               .name = name,
               .patience = dos::LockPatience{.limit = kSweepRecordWait},
               .decide = [&](int16_t number, const BbsUserRecord& fresh)
                   -> std::optional<int16_t> {
                 if (sweep && sweep->released.contains(number)) {
                   verdict = Verdict::kBelowLimit;
                 } else {
                   verdict = JudgeUser(true, fresh.BbsLockedOut(),
                                       index.LockedOutByRun(number));
                 }
                 if (verdict == Verdict::kLockOut && sweep &&
                     WaitsAfterRelease(*sweep, number, drop.DropCount(),
                                       *limit)) {
                   verdict = Verdict::kBelowLimit;
                 }
                 if (verdict != Verdict::kLockOut) return std::nullopt;
                 return int16_t{1};
               },
               .intent =
                   [&](const FlagChange& made) {
                     // The days of this lockout: the ladder's step for the
                     // user's lockouts before it.
                     if (sweep) {
                       const int16_t lasts =
                           LadderDays(sweep->ladder,
                                      sweep->journal.LockoutsOf(made.number));
                       if (lasts > 0) {
                         lockout.expiry = SuspensionEnd(lockout.time, lasts);
                       }
                     }
                     if (sweep && !preview) {
                       batch.Intend(EventOfChange(lockout, made, name));
                     }
                     // The line goes out before the write, as it always did.
                     if (preview) {
                       PrintUserLine(
                           console, "Would Lock Out: ", name,
                           " (drops " + std::to_string(drop.DropCount()) +
                               ", limit " + std::to_string(*limit) + ")");
                     } else if (sweep) {
                       // The nightly log says how many drops and until when.
                       PrintUserLine(
                           console, "Locking User Out: ", name,
                           " (" + std::to_string(drop.DropCount()) +
                               " drops, limit " + std::to_string(*limit) +
                               ", until " +
                               (lockout.expiry ? DosDate(*lockout.expiry)
                                               : std::string("unlocked")) +
                               ")");
                     } else {
                       PrintUserLine(console, "Locking User Out: ", name);
                     }
                   }});
          if (change.number > 0 && change.number != named) {
            index.NoteMoved(name, change.number);
          }
          if (change.outcome == FlagOutcome::kRecordInUse) {
            // A user whom a read without the lock finds locked out already,
            // or not there, needs no write: only one who does is passed
            // over, and the next sweep tries again.
            const bool there = bbs::SameUserName(change.record.BbsName(), name);
            verdict = !there ? Verdict::kNotFound
                             : JudgeUser(true, change.before,
                                         index.LockedOutByRun(change.number));
            if (verdict == Verdict::kLockOut) {
              verdict = Verdict::kRecordInUse;
              WarnOfRecordInUse(run, name, change.number, change.busy);
            }
          }
          judged(verdict);
          if (!change.Writes()) continue;
          if (sweep && !preview) {
            sweep->journal.Add(EventOfChange(lockout, change, name));
            ++block_lockouts;
          }
          index.NoteLockedOut(change.number);
        }
        // The block's lockouts are journaled before a signal can end the run.
        if (block_lockouts > 0) CommitOrSay(run, *sweep, batch);
      },
      kDropBlockRecords);
  if (!preview && sweep) {
    // With the journal, every night ends with what it did.
    console.SetColour(dos::kBrightWhite, dos::kBlack);
    console.PrintLine(NightSummary(verdicts, releases.value_or(0)));
  } else if (!preview) {
    // Without it the console stays as it always was; the night's account
    // goes to standard error.
    run.steps().Note(SweepSummary(verdicts));
  }
  if (preview) {
    console.SetColour(dos::kBrightWhite, dos::kBlack);
    // With nobody in the user file, the summary says why nobody was found.
    console.PrintLine(PreviewSummary(verdicts, releases) +
                      (no_users.empty()
                           ? ""
                           : " (the BBS user file " + users_path.dos() + " " +
                                 no_users + ")"));
  }

  users.Close();
  drops.Close();
}

}  // namespace kestrum
