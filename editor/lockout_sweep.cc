#include "editor/lockout_sweep.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/config.h"
#include "common/drop_file.h"
#include "common/user_name.h"
#include "editor/bbs_user_file.h"
#include "editor/sweep_verdict.h"
#include "editor/sysop_name.h"
#include "editor/user_index.h"
#include "platform/base/text.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/signal_hold.h"

namespace kestrum {
namespace {

// Drop records read by one system call (some 120 KiB).
constexpr size_t kDropBlockRecords = 2048;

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
                       std::exception_ptr busy) {
  run.steps().Warn(dos::Cp437ToUtf8(name) + " (user record " +
                       std::to_string(number) +
                       ") passed over: record in use by the BBS",
                   busy);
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

  OpenedDropData data = OpenDropData(
      run.SetErrorTag(shell::ErrorTag::kNoDataFileForLockout),
      preview ? bbs::DropAccess::kReadIfExists : bbs::DropAccess::kReadCreate);
  bbs::DropFile& drops = data.file;
  const int16_t drop_count = data.record_count;

  const dos::DosPath users_path = run.SetErrorTag(shell::ErrorTag::kNoUsersDat);
  BbsUserFile users = preview ? BbsUserFile::OpenReadIfExists(users_path)
                              : BbsUserFile::OpenReadWriteCreate(users_path);

  const std::string sysop_name = ReadSysopName(run);

  console.SetColour(dos::kBrightWhite, dos::kBlack);
  console.PrintLine("Checking Dropped Carrier Count...");

  // One pass over the user file instead of one for each drop record: each
  // look-up then reads the one user record that the index names, afresh.
  // The drop records are read in blocks; a drop record that does not call
  // for a lockout costs no look-up.
  UserIndex index;
  if (drop_count > 0) index = UserIndex::Build(users);
  std::vector<bbs::DropRecord> block(
      std::min<size_t>(kDropBlockRecords, static_cast<size_t>(drop_count)));
  BbsUserLookup lookup;
  VerdictCounts verdicts{};
  auto judged = [&verdicts](Verdict verdict) {
    ++verdicts[static_cast<size_t>(verdict)];
  };
  for (int first = 1; first <= drop_count;
       first += static_cast<int>(block.size())) {
    const std::span<bbs::DropRecord> records =
        std::span(block).first(std::min<size_t>(
            block.size(), static_cast<size_t>(drop_count - first + 1)));
    drops.ReadRecords(first, records);
    // A signal that ends the run acts between blocks, once the block's
    // lockouts are written and its lines are out, together.
    const dos::SignalHold hold;
    const dos::LineBatch lines(console);
    for (const bbs::DropRecord& drop : records) {
      if (const std::optional<Verdict> verdict =
              JudgeDropRecord(drop, *limit, sysop_name)) {
        judged(*verdict);
        continue;
      }
      const std::string_view name = base::TrimView(drop.UserName());
      // The record's lock is taken before the fresh read that decides, and
      // held until its flag is written: first on the record the index
      // names, then, when a full scan found the user elsewhere, on that one.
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
      if (const Verdict verdict = UserVerdict(lookup, index);
          verdict != Verdict::kLockOut) {
        judged(verdict);
        continue;
      }
      // The flag alone is written, into the record that holds the name now:
      // one the index named was just read afresh and checked; one that a full
      // scan found is read once more, under its own lock.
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
      judged(Verdict::kLockOut);
      console.SetColour(dos::kBrightWhite, dos::kBlack);
      console.Print(preview ? "Would Lock Out: " : "Locking User Out: ");
      console.SetColour(dos::kBrightGreen, dos::kBlack);
      if (preview) {
        console.Print(name);
        console.SetColour(dos::kBrightWhite, dos::kBlack);
        console.PrintLine(" (drops " + std::to_string(drop.DropCount()) +
                          ", limit " + std::to_string(*limit) + ")");
      } else {
        console.PrintLine(name);
        users.WriteBbsLockedOut(lookup.RecordNumber(), 1, fresh);
      }
      index.NoteLockedOut(lookup.RecordNumber());
    }
  }
  if (!preview && verdicts[static_cast<size_t>(Verdict::kRecordInUse)] > 0) {
    console.SetColour(dos::kBrightWhite, dos::kBlack);
    console.PrintLine(SweepSummary(verdicts));
  }
  if (preview) {
    console.SetColour(dos::kBrightWhite, dos::kBlack);
    console.PrintLine(PreviewSummary(verdicts));
  }

  users.Close();
  drops.Close();
}

}  // namespace kestrum
