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
#include "editor/lockout/journal_in_effect.h"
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
  JournalInEffect journal;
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

// The count of each `expired` user's first drop record, by name key (none
// for a user without one): the user's record may have moved since the
// lockout.
std::unordered_map<std::string, std::optional<int16_t>> FirstDropCounts(
    const std::vector<JournalEvent>& expired, bbs::DropFile& drops,
    int16_t drop_count) {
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
  return counts;
}

// The event of this sweep (`run_name`) that releases `lockout`, for a user
// whose first drop record counts `drops`.
JournalEvent ReleaseOf(const JournalEvent& lockout, const std::string& run_name,
                       std::optional<int16_t> drops, int16_t limit) {
  return JournalEvent{
      .time = NowSeconds(),
      .source = JournalSource::kRelease,
      .run = run_name,
      .record = lockout.record,
      .name = lockout.name,
      .drops = drops,
      .limit = limit,
      .before = 0,
      .after = 0,
      .expiry = std::nullopt,
  };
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
  std::unordered_map<std::string, std::optional<int16_t>> counts =
      FirstDropCounts(expired, drops, drop_count);

  dos::Console& console = run.console();
  const dos::SignalHold hold;
  const dos::LineBatch lines(console);
  JournalBatch batch(run, users);
  int releases = 0;
  for (const JournalEvent& lockout : expired) {
    const std::string name = JournalNameBytes(lockout.name);
    const JournalEvent release = ReleaseOf(
        lockout, sweep.run_name, counts[bbs::UserNameKey(name)], limit);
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
      sweep.journal.Take(gone);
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
    sweep.journal.Take(EventOfChange(release, change, name));
    ++releases;
  }
  if (!preview) CommitOrSay(run, sweep, batch);
  return releases;
}

// Refuses the sweep, with two lines in colour 12 and the failure told,
// unless line 11 reads DAT=YES; whether it refused.
bool RefusesWithoutDataFile(EditorRun& run) {
  if (bbs::SwitchIsOn(run.config().DataSwitch(), "DAT=YES")) return false;
  dos::Console& console = run.console();
  console.SetColour(dos::kBrightRed, dos::kBlack);
  console.PrintLine("Cannot process lock outs unless data file is used.");
  console.PrintLine("Line 11 if the configuration file must be: DAT=YES");
  // Which file and what it holds: "DAT = YES" looks right at a glance.
  dos::FailureDetail detail = dos::DosPath::Resolve(run.config_name()).Names();
  detail.line = 11;
  detail.value = "\"" + dos::Cp437ToUtf8(run.config().DataSwitch()) + "\"";
  detail.reason =
      "the sweep runs only when line 11 reads DAT=YES (letter case and "
      "spaces before and after it aside)";
  run.steps().Tell(dos::Failure(std::move(detail)));
  return true;
}

// The lockout limit of line 15; fails naming the line and its value when
// the number does not fit 16 bits.
int16_t LockoutLimitOrFail(EditorRun& run) {
  std::optional<int16_t> limit =
      bbs::LockoutLimitOf(run.config().LockoutLimit());
  if (limit) return *limit;
  // Told in the configuration file, which the tag in force names: the
  // number after the line's eight characters of free text.
  std::string_view line = run.config().LockoutLimit();
  dos::FailureDetail detail = dos::DosPath::Resolve(run.config_name()).Names();
  detail.line = 15;
  detail.value = base::Trim(line.substr(std::min<size_t>(8, line.size())));
  detail.reason = "does not fit 16 bits";
  throw dos::Failure(std::move(detail));
}

// The journal's part in the sweep when line 16 gives the `ladder`, after
// what a run killed on the way left pending is settled; none without it.
std::optional<SweepJournal> StartJournal(
    EditorRun& run, const BbsUserFile& users,
    const std::optional<std::vector<int16_t>>& ladder, bool preview) {
  std::optional<SweepJournal> sweep;
  if (!ladder) return sweep;
  const int64_t start = NowSeconds();
  // What a run killed on the way left pending is settled first.
  if (!preview) JournalBatch(run, users).Commit();
  sweep.emplace(SweepJournal{.journal = ReadJournalInEffect(run, !preview),
                             .ladder = *ladder,
                             .run_name = SweepRunName(start, getpid()),
                             .released = {},
                             .failed = false});
  run.SetErrorTag(shell::ErrorTag::kNoUsersDat);
  return sweep;
}

// The sweep's lockouts: the drop records, block by block, each judged and,
// when it calls for one, a lockout on the user's record read afresh; counts
// the verdicts of all drop records.
class LockoutPass {
 public:
  LockoutPass(EditorRun& run, BbsUserFile& users, UserIndex& index,
              std::optional<SweepJournal>& sweep, int16_t limit,
              const std::string& sysop_name, bool preview)
      : run_(run),
        console_(run.console()),
        users_(users),
        index_(index),
        sweep_(sweep),
        limit_(limit),
        sysop_name_(sysop_name),
        preview_(preview) {}

  // Sweeps one block of drop records under one signal hold and one batch
  // of lines and of journal events.
  void SweepBlock(std::span<const bbs::DropRecord> records) {
    // A signal that ends the run acts between blocks, once the block's
    // lockouts are written and its lines are out, together.
    const dos::SignalHold hold;
    const dos::LineBatch lines(console_);
    JournalBatch batch(run_, users_);
    int block_lockouts = 0;
    for (const bbs::DropRecord& drop : records) {
      if (SweepDropRecord(drop, batch)) ++block_lockouts;
    }
    // The block's lockouts are journaled before a signal can end the run.
    if (block_lockouts > 0) CommitOrSay(run_, *sweep_, batch);
  }

  const VerdictCounts& verdicts() const { return verdicts_; }

 private:
  // Judges one drop record and locks its user out when due; whether it
  // wrote a lockout the journal holds.
  bool SweepDropRecord(const bbs::DropRecord& drop, JournalBatch& batch) {
    if (const std::optional<Verdict> verdict =
            JudgeDropRecord(drop, limit_, sysop_name_)) {
      Judged(*verdict);
      return false;
    }
    const std::string_view name = base::TrimView(drop.UserName());
    const int16_t named = index_.RecordNumberOf(name);
    JournalEvent lockout{
        .time = NowSeconds(),
        .source = JournalSource::kSweep,
        .run = sweep_ ? sweep_->run_name : "-",
        .record = 0,
        .name = "",
        .drops = drop.DropCount(),
        .limit = limit_,
        .before = 0,
        .after = 0,
        .expiry = std::nullopt,
    };
    Verdict verdict = Verdict::kNotFound;
    const FlagChange change = users_.ChangeBbsLockedOut(
        {.number = named,
         .name = name,
         .patience = dos::LockPatience{.limit = kSweepRecordWait},
         .decide = [&](int16_t number,
                       const BbsUserRecord& fresh) -> std::optional<int16_t> {
           verdict = VerdictOnFresh(number, fresh, drop.DropCount());
           if (verdict != Verdict::kLockOut) return std::nullopt;
           return int16_t{1};
         },
         .intent =
             [&](const FlagChange& made) {
               IntendLockout(lockout, made, name, drop.DropCount(), batch);
             }});
    if (change.number > 0 && change.number != named) {
      index_.NoteMoved(name, change.number);
    }
    if (change.outcome == FlagOutcome::kRecordInUse) {
      verdict = VerdictWhenInUse(change, name);
    }
    Judged(verdict);
    if (!change.Writes()) return false;
    const bool journaled = sweep_ && !preview_;
    if (journaled) sweep_->journal.Take(EventOfChange(lockout, change, name));
    index_.NoteLockedOut(change.number);
    return journaled;
  }

  // The verdict on user record `number` read afresh under its lock for a
  // drop record of `drop_count` drops: one whom this sweep released (or
  // would release) waits for more drops, also in a preview, where the flag
  // still reads 1.
  Verdict VerdictOnFresh(int16_t number, const BbsUserRecord& fresh,
                         int16_t drop_count) const {
    Verdict verdict = Verdict::kBelowLimit;
    if (!sweep_ || !sweep_->released.contains(number)) {
      verdict =
          JudgeUser(true, fresh.BbsLockedOut(), index_.LockedOutByRun(number));
    }
    if (verdict == Verdict::kLockOut && sweep_ &&
        WaitsAfterRelease(*sweep_, number, drop_count, limit_)) {
      verdict = Verdict::kBelowLimit;
    }
    return verdict;
  }

  // Just before the lockout's write: its days, its pending line and its
  // console line.
  void IntendLockout(JournalEvent& lockout, const FlagChange& made,
                     std::string_view name, int16_t drop_count,
                     JournalBatch& batch) {
    // The days of this lockout: the ladder's step for the user's lockouts
    // before it.
    if (sweep_) {
      const int16_t lasts =
          LadderDays(sweep_->ladder, sweep_->journal.LockoutsOf(made.number));
      if (lasts > 0) lockout.expiry = SuspensionEnd(lockout.time, lasts);
    }
    if (sweep_ && !preview_) batch.Intend(EventOfChange(lockout, made, name));
    // The line goes out before the write, as it always did.
    PrintLockoutLine(name, drop_count, lockout.expiry);
  }

  void PrintLockoutLine(std::string_view name, int16_t drop_count,
                        const std::optional<int64_t>& expiry) {
    if (preview_) {
      PrintUserLine(console_, "Would Lock Out: ", name,
                    " (drops " + std::to_string(drop_count) + ", limit " +
                        std::to_string(limit_) + ")");
    } else if (sweep_) {
      // The nightly log says how many drops and until when.
      PrintUserLine(console_, "Locking User Out: ", name,
                    " (" + std::to_string(drop_count) + " drops, limit " +
                        std::to_string(limit_) + ", until " +
                        (expiry ? DosDate(*expiry) : std::string("unlocked")) +
                        ")");
    } else {
      PrintUserLine(console_, "Locking User Out: ", name);
    }
  }

  // The verdict on a user whose record the BBS kept locked. A user whom a
  // read without the lock finds locked out already, or not there, needs no
  // write: only one who does is passed over, and the next sweep tries again.
  Verdict VerdictWhenInUse(const FlagChange& change, std::string_view name) {
    const bool there = bbs::SameUserName(change.record.BbsName(), name);
    Verdict verdict = !there ? Verdict::kNotFound
                             : JudgeUser(true, change.before,
                                         index_.LockedOutByRun(change.number));
    if (verdict == Verdict::kLockOut) {
      verdict = Verdict::kRecordInUse;
      WarnOfRecordInUse(run_, name, change.number, change.busy);
    }
    return verdict;
  }

  void Judged(Verdict verdict) { ++verdicts_[static_cast<size_t>(verdict)]; }

  EditorRun& run_;
  dos::Console& console_;
  BbsUserFile& users_;
  UserIndex& index_;
  std::optional<SweepJournal>& sweep_;
  const int16_t limit_;
  const std::string& sysop_name_;
  const bool preview_;
  VerdictCounts verdicts_{};
};

}  // namespace

void LockoutSweep(EditorRun& run, SweepWrites writes) {
  const bool preview = writes == SweepWrites::kNothing;
  dos::Console& console = run.console();
  shell::PrintBanner(run.console(), run.banner());
  if (RefusesWithoutDataFile(run)) return;
  const int16_t limit = LockoutLimitOrFail(run);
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
  std::optional<SweepJournal> sweep = StartJournal(run, users, ladder, preview);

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
                              limit, preview);
  }
  LockoutPass pass(run, users, index, sweep, limit, sysop_name, preview);
  drops.ForEachBlock(
      1, drop_count,
      [&pass](int64_t, std::span<const bbs::DropRecord> records) {
        pass.SweepBlock(records);
      },
      kDropBlockRecords);
  const VerdictCounts& verdicts = pass.verdicts();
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
