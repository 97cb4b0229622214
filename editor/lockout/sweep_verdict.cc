/*
 * Decides what a lockout sweep makes of one drop record, and words the closing lines that count
 * those decisions. JudgeDropRecord tests the record by itself and returns nothing when the answer
 * depends on the user's own record, for which JudgeUser then gives a definite verdict. The
 * summaries take their figures from an array indexed by the verdict's enum value. No state is kept
 * between calls.
 */
#include "editor/lockout/sweep_verdict.h"

#include "common/user_name.h"
#include "platform/base/text.h"

namespace kestrum {
namespace {

std::string CountOf(const VerdictCounts& counts, Verdict verdict) {
  // The enum value is the index, so kVerdicts has to grow with any verdict added; otherwise this
  // would read past the array.
  return std::to_string(counts[static_cast<size_t>(verdict)]);
}

// A sweep's lockouts and every verdict that passed a drop record over.
std::string SweepTail(const VerdictCounts& counts) {
  return CountOf(counts, Verdict::kLockOut) + "; passed over: call waiting " +
         CountOf(counts, Verdict::kCallWaiting) + ", already locked out " +
         CountOf(counts, Verdict::kLockedOut) + ", exempt " +
         CountOf(counts, Verdict::kExempt) + ", below the limit " +
         CountOf(counts, Verdict::kBelowLimit) + ", record in use by the BBS " +
         CountOf(counts, Verdict::kRecordInUse) +
         "; drop records whose user was not found: " +
         CountOf(counts, Verdict::kNotFound);
}

}  // namespace

std::optional<Verdict> JudgeDropRecord(const bbs::DropRecord& drop,
                                       int16_t limit,
                                       std::string_view sysop_name) {
  // The comparison is strict: with a limit of 3, a count of 2 stops here while 3 goes on to the
  // next test.
  if (drop.DropCount() < limit) return Verdict::kBelowLimit;
  if (drop.CallWaiting() == 1) return Verdict::kCallWaiting;
  const std::string_view name = base::TrimView(drop.UserName());
  // An unknown sysop arrives as "", and the guard keeps that from being compared with the name as
  // if it were a key.
  if (bbs::NameMatchesKey(name, kExemptUserName) ||
      (!sysop_name.empty() && bbs::NameMatchesKey(name, sysop_name))) {
    return Verdict::kExempt;
  }
  return std::nullopt;
}

Verdict JudgeUser(bool found, int16_t bbs_locked_out, bool locked_by_run) {
  if (!found) return Verdict::kNotFound;
  if (bbs_locked_out == 1 || locked_by_run) return Verdict::kLockedOut;
  return Verdict::kLockOut;
}

std::string PreviewSummary(const VerdictCounts& counts,
                           std::optional<int> releases) {
  // Tests for presence, not for zero: 0 releases still prints "Would release 0, lock out ...".
  return (releases
              ? "Would release " + std::to_string(*releases) + ", lock out "
              : std::string("Would lock out ")) +
         CountOf(counts, Verdict::kLockOut) + "; passed over: call waiting " +
         CountOf(counts, Verdict::kCallWaiting) + ", already locked out " +
         CountOf(counts, Verdict::kLockedOut) + ", exempt " +
         CountOf(counts, Verdict::kExempt) + ", below the limit " +
         CountOf(counts, Verdict::kBelowLimit) +
         "; drop records whose user was not found: " +
         CountOf(counts, Verdict::kNotFound);
}

std::string SweepSummary(const VerdictCounts& counts) {
  return "Locked out " + SweepTail(counts);
}

std::string NightSummary(const VerdictCounts& counts, int releases) {
  return "Released " + std::to_string(releases) + ", locked out " +
         SweepTail(counts);
}

}  // namespace kestrum
