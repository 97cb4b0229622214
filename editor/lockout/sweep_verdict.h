// What the lockout sweep decides for one drop record, apart from the files
// it reads: the tests in the order the sweep makes them, the first that
// fails giving the verdict, and the summary lines of the verdicts' counts.
#ifndef EDITOR_LOCKOUT_SWEEP_VERDICT_H_
#define EDITOR_LOCKOUT_SWEEP_VERDICT_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/drop_file.h"

namespace kestrum {

// The name that is never locked out, compared trimmed and upper-cased.
inline constexpr std::string_view kExemptUserName = "HALVORSK";

enum class Verdict {
  kBelowLimit,
  kCallWaiting,
  kExempt,
  kNotFound,
  kLockedOut,  // already, or earlier in this run
  kLockOut,
  kRecordInUse,  // the BBS held the user's record locked for the whole wait
};
inline constexpr size_t kVerdicts = 7;
using VerdictCounts = std::array<int, kVerdicts>;

// The tests of the drop record alone: a DropCount below `limit`, a
// CallWaiting of 1, the exempt name or the sysop's (`sysop_name` a key, ""
// when unknown). Nothing when the record calls for a look at its user.
std::optional<Verdict> JudgeDropRecord(const bbs::DropRecord& drop,
                                       int16_t limit,
                                       std::string_view sysop_name);

// The test of the user's record: not found, locked out already (BbsLockedOut
// 1) or by this run, else kLockOut.
Verdict JudgeUser(bool found, int16_t bbs_locked_out, bool locked_by_run);

// The closing line of a preview: how many drop records had each verdict;
// with the lockout journal on, the releases it would make come first.
std::string PreviewSummary(const VerdictCounts& counts,
                           std::optional<int> releases = std::nullopt);

// The closing line of a sweep without the lockout journal, which goes to
// standard error: the lockouts and each verdict that passed a drop record
// over.
std::string SweepSummary(const VerdictCounts& counts);

// The closing line of every sweep with the lockout journal: the releases,
// the lockouts and each verdict that passed a drop record over.
std::string NightSummary(const VerdictCounts& counts, int releases);

}  // namespace kestrum

#endif  // EDITOR_LOCKOUT_SWEEP_VERDICT_H_
