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

// What the user's record decides, once the drop record calls for a lockout.
Verdict UserVerdict(const BbsUserLookup& lookup, const UserIndex& index) {
  return JudgeUser(lookup.UserFound(), lookup.Record().BbsLockedOut(),
                   index.LockedOutByRun(lookup.RecordNumber()));
}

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

constexpr int64_t kSecondsPerDay = 24 * 60 * 60;

// The journal's part in one sweep, when line 16 turns it on.
struct SweepJournal {
  LockoutJournal journal;
  int16_t days = 0;
  std::string run_name;
  std::unordered_set<int16_t> released;  // by this sweep
  bool failed = false;                   // an append failed
};

// Says, once, that the journal was not written; the flags stay written.
void AppendOrSay(EditorRun& run, SweepJournal& sweep,
                 const std::vector<JournalEvent>& events) {
  if (AppendJournal(run, events) || sweep.failed) return;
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
  std::unordered_map<int16_t, int16_t> counts;  // of the first drop record
  for (const JournalEvent& lockout : expired) counts.emplace(lockout.record, 0);
  std::unordered_set<int16_t> counted;
  drops.ForEachBlock(
      1, drop_count,
      [&](int64_t, std::span<const bbs::DropRecord> records) {
        for (const bbs::DropRecord& drop : records) {
          const int16_t number =
              index.RecordNumberOf(base::TrimView(drop.UserName()));
          auto count = counts.find(number);
          if (count != counts.end() && counted.insert(number).second) {
            count->second = drop.DropCount();
          }
        }
      },
      kDropBlockRecords);

  dos::Console& console = run.console();
  const dos::SignalHold hold;
  const dos::LineBatch lines(console);
  std::vector<JournalEvent> events;
  for (const JournalEvent& lockout : expired) {
    if (lockout.record < 1 || lockout.record > users.RecordCount()) continue;
    const std::string name = JournalNameBytes(lockout.name);
    // Released only while the flag still holds what the sweep wrote.
    auto as_written = [&lockout](const BbsUserRecord& fresh) {
      return fresh.BbsLockedOut() == lockout.after;
    };
    int16_t before = lockout.after;
    if (preview) {
      const BbsUserRecord fresh = users.ReadBbsUserRecord(lockout.record);
      if (!bbs::SameUserName(fresh.BbsName(), name) || !as_written(fresh)) {
        continue;
      }
    } else {
      const FlagWriteResult result = users.UpdateBbsLockedOut(
          lockout.record, name, dos::LockPatience{.limit = kSweepRecordWait},
          [&](const BbsUserRecord& fresh) -> std::optional<int16_t> {
            if (!as_written(fresh)) return std::nullopt;
            return int16_t{0};
          });
      if (result.outcome == FlagWrite::kRecordInUse) {
        WarnOfRecordInUse(run, name, lockout.record, result.busy);
      }
      if (result.outcome != FlagWrite::kWritten) continue;
      before = result.record.BbsLockedOut();
    }
    if (preview) {
      PrintUserLine(console, "Would Release: ", name,
                    " (locked out " + DosDate(lockout.time) + ")");
    } else {
      PrintUserLine(console, "Releasing User: ", name);
    }
    JournalEvent release{
        .time = NowSeconds(),
        .source = JournalSource::kRelease,
        .run = sweep.run_name,
        .record = lockout.record,
        .name = lockout.name,
        .drops = counted.contains(lockout.record)
                     ? std::optional<int16_t>(counts[lockout.record])
                     : std::nullopt,
        .limit = limit,
        .before = before,
        .after = 0,
        .expiry = std::nullopt,
    };
    sweep.released.insert(lockout.record);
    sweep.journal.Add(release);
    events.push_back(std::move(release));
  }
  if (!preview) AppendOrSay(run, sweep, events);
  return static_cast<int>(events.size());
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
  const std::optional<int16_t> days = JournalDays(run);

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
  if (days) {
    const int64_t start = NowSeconds();
    sweep.emplace(SweepJournal{.journal = ReadJournal(run),
                               .days = *days,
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
  BbsUserLookup lookup;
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
        std::vector<JournalEvent> events;
        for (const bbs::DropRecord& drop : records) {
          if (const std::optional<Verdict> verdict =
                  JudgeDropRecord(drop, *limit, sysop_name)) {
            judged(*verdict);
            continue;
          }
          const std::string_view name = base::TrimView(drop.UserName());
          // The record's lock is taken before the fresh read that decides, and
          // held until its flag is written: first on the record the index
          // names, then, when a full scan found the user elsewhere, on that
          // one.
          dos::FileLock record_lock;
          std::exception_ptr busy;
          auto lock_record = [&](int16_t number) {
            if (preview || number < 1) return true;
            try {
              record_lock = users.LockBbsUserRecord(
                  number, dos::LockPatience{.limit = kSweepRecordWait});
              return true;
            } catch (const dos::LockBusy&) {
              busy = std::current_exception();
              return false;
            }
          };
          const int16_t named = index.RecordNumberOf(name);
          if (!lock_record(named)) {
            // A user whom a read without the lock finds locked out already, or
            // not there, needs no write: only one who does is passed over, and
            // the next sweep tries again.
            index.Find(users, name, lookup);
            if (const Verdict verdict = UserVerdict(lookup, index);
                verdict != Verdict::kLockOut) {
              judged(verdict);
              continue;
            }
            judged(Verdict::kRecordInUse);
            WarnOfRecordInUse(run, name, named, busy);
            continue;
          }
          const bool read_alone = index.Find(users, name, lookup);
          // One whom this sweep released (or would release) waits for more
          // drops, also in a preview, where the flag still reads 1.
          if (sweep && lookup.UserFound() &&
              sweep->released.contains(lookup.RecordNumber())) {
            judged(Verdict::kBelowLimit);
            continue;
          }
          if (const Verdict verdict = UserVerdict(lookup, index);
              verdict != Verdict::kLockOut) {
            judged(verdict);
            continue;
          }
          // The flag alone is written, into the record that holds the name now:
          // one the index named was just read afresh and checked; one that a
          // full scan found is read once more, under its own lock.
          BbsUserRecord fresh = lookup.Record();
          if (!read_alone) {
            record_lock.Release();
            if (!lock_record(lookup.RecordNumber())) {
              judged(Verdict::kRecordInUse);
              WarnOfRecordInUse(run, name, lookup.RecordNumber(), busy);
              continue;
            }
            fresh = users.ReadBbsUserRecord(lookup.RecordNumber());
            if (!bbs::SameUserName(fresh.BbsName(), lookup.Name())) {
              judged(Verdict::kNotFound);
              continue;
            }
            if (fresh.BbsLockedOut() == 1) {
              judged(Verdict::kLockedOut);
              continue;
            }
          }
          if (sweep && WaitsAfterRelease(*sweep, lookup.RecordNumber(),
                                         drop.DropCount(), *limit)) {
            judged(Verdict::kBelowLimit);
            continue;
          }
          judged(Verdict::kLockOut);
          if (preview) {
            PrintUserLine(console, "Would Lock Out: ", name,
                          " (drops " + std::to_string(drop.DropCount()) +
                              ", limit " + std::to_string(*limit) + ")");
          } else {
            PrintUserLine(console, "Locking User Out: ", name);
            users.WriteBbsLockedOut(lookup.RecordNumber(), 1, fresh);
            if (sweep) {
              const int64_t now = NowSeconds();
              JournalEvent lockout{
                  .time = now,
                  .source = JournalSource::kSweep,
                  .run = sweep->run_name,
                  .record = lookup.RecordNumber(),
                  .name = dos::Cp437ToUtf8(name),
                  .drops = drop.DropCount(),
                  .limit = *limit,
                  .before = fresh.BbsLockedOut(),
                  .after = 1,
                  .expiry = std::nullopt,
              };
              if (sweep->days > 0) {
                lockout.expiry = now + int64_t{sweep->days} * kSecondsPerDay;
              }
              sweep->journal.Add(lockout);
              events.push_back(std::move(lockout));
            }
          }
          index.NoteLockedOut(lookup.RecordNumber());
        }
        // The block's lockouts are journaled before a signal can end the run.
        if (sweep) AppendOrSay(run, *sweep, events);
      },
      kDropBlockRecords);
  if (!preview && verdicts[static_cast<size_t>(Verdict::kRecordInUse)] > 0) {
    console.SetColour(dos::kBrightWhite, dos::kBlack);
    console.PrintLine(SweepSummary(verdicts));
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
