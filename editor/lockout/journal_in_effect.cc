/*
 * Reduces the lockout journal to one entry per user record, holding the user's last event in
 * effect and a count of sweep lockouts, and answers questions from those entries. The entries come
 * from a whole parsed journal, or from an earlier state that is then fed the later events one at a
 * time. Both ways number the events alike, so entries from either can be put in journal order. An
 * undo that would need older history is refused, and the caller must then start again from the
 * whole journal. The two readers at the end differ in how they report failure: one lets it through
 * under an error tag, the other returns nothing.
 */
#include "editor/lockout/journal_in_effect.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "editor/lockout/journal_checkpoint.h"
#include "platform/dos_path.h"
#include "platform/shared_file.h"
#include "shell/step_runner.h"

namespace kestrum {
namespace {

constexpr auto& kNone = kJournalNone;

}  // namespace

JournalInEffect JournalInEffect::Of(const LockoutJournal& journal) {
  JournalInEffect in_effect;
  // The index counts every event from 0, undos included, which is the numbering Take continues
  // from event_count_.
  journal.ForEachUserInEffect(
      [&in_effect](const JournalEvent& last, uint64_t index, int lockouts) {
        in_effect.users_[last.record] =
            User{.ordinal = index, .lockouts = lockouts, .last = last};
      });
  in_effect.event_count_ = journal.event_count();
  in_effect.bad_lines_ = journal.bad_lines();
  return in_effect;
}

bool JournalInEffect::Take(const JournalEvent& event) {
  // As LockoutJournal::Store has it for the user's events in effect. A view
  // of the event's own run (or of "-"), never of a temporary string.
  const std::string_view run =
      event.run.empty() ? std::string_view(kNone) : std::string_view(event.run);
  // A lookup that inserts nothing, so an undo for a user without an entry does not create an empty
  // one.
  auto found = users_.find(event.record);
  switch (event.source) {
    case JournalSource::kUndo:
      // Taking back the user's last event in effect brings the one before
      // it back into effect: only the whole journal knows that one.
      if (found != users_.end() && found->second.last.run == run) {
        return false;
      }
      break;
    // The user's event stays in effect, as in LockoutJournal::Store, so only the event count
    // moves.
    case JournalSource::kUndoKept:
      break;
    case JournalSource::kSweep:
    case JournalSource::kRelease:
    case JournalSource::kKeyA:
    case JournalSource::kKeyD:
    case JournalSource::kNotFound: {
      User& user = found != users_.end() ? found->second : users_[event.record];
      // The count before this event is its place: the third event gets ordinal 2.
      user.ordinal = event_count_;
      user.lockouts += IsSweepLockout(event.source, event.before, event.after);
      user.last = event;
      // Must follow the copy above, which brings in the event's own run. An empty run is kept as
      // "-", so that a later undo with either spelling matches it.
      user.last.run = std::string(run);
      break;
    }
  }
  // Undos that changed no entry count too, since the whole journal stores them as events.
  ++event_count_;
  return true;
}

bool JournalInEffect::TakeTail(const LockoutJournal& tail) {
  bool taken = true;
  tail.ForEachEvent(std::numeric_limits<int64_t>::min(),
                    [this, &taken](const JournalEvent& event) {
                      // ForEachEvent cannot be stopped early; the short circuit keeps events after
                      // a refused one from being taken in. Those before it stay in, which is why a
                      // false result leaves this object unusable.
                      taken = taken && Take(event);
                    });
  if (!taken) return false;
  bad_lines_.insert(bad_lines_.end(), tail.bad_lines().begin(),
                    tail.bad_lines().end());
  return true;
}

std::optional<JournalEvent> JournalInEffect::LastInEffect(
    int16_t record) const {
  auto found = users_.find(record);
  if (found == users_.end()) return std::nullopt;
  return found->second.last;
}

int JournalInEffect::LockoutsOf(int16_t record) const {
  auto found = users_.find(record);
  return found == users_.end() ? 0 : found->second.lockouts;
}

std::vector<JournalEvent> JournalInEffect::ExpiredLockouts(int64_t now) const {
  std::vector<const User*> expired;
  // A sweep's lockouts share their expiry: its day's start (a call of
  // mktime, and with it a look at the system's time zone file) is found
  // once.
  std::unordered_map<int64_t, int64_t> day_starts;
  for (const auto& [record, user] : users_) {
    const JournalEvent& last = user.last;
    const bool expires =
        last.source == JournalSource::kSweep ||
        (last.source == JournalSource::kKeyD && last.after != 0);
    if (!expires || !last.expiry) continue;
    // A new key starts with a placeholder of 0, which the next line replaces before it is
    // compared.
    auto [day, added] = day_starts.try_emplace(*last.expiry);
    if (added) day->second = StartOfDay(*last.expiry);
    // An expiry of 13:05 on 03-17 has already passed at 00:00 that day.
    if (day->second <= now) expired.push_back(&user);
  }
  // The map has no order of its own; ordinals are distinct, so the result is the same on every
  // run.
  std::sort(expired.begin(), expired.end(), [](const User* a, const User* b) {
    return a->ordinal < b->ordinal;
  });
  std::vector<JournalEvent> events;
  events.reserve(expired.size());
  for (const User* user : expired) events.push_back(user->last);
  return events;
}

std::optional<JournalEvent> LockoutInEffect(const JournalInEffect& journal,
                                            int16_t record, int16_t flag) {
  std::optional<JournalEvent> last = journal.LastInEffect(record);
  // A flag that no longer equals what the event wrote was changed outside the journal, so the
  // event does not explain it. A flag of 0 is never a lockout.
  if (!last || last->after == 0 || last->after != flag) return std::nullopt;
  if (last->source != JournalSource::kSweep &&
      last->source != JournalSource::kKeyD) {
    return std::nullopt;
  }
  return last;
}

std::string LockoutReason(const JournalInEffect& journal, int16_t record,
                          int16_t flag) {
  std::optional<JournalEvent> lockout = LockoutInEffect(journal, record, flag);
  if (!lockout) return "";
  // Key D given days: "Locked out until 03-17-2026 (key D, 03-15-2026)".
  if (IsSysopLockout(*lockout) && lockout->expiry) {
    return "Locked out until " + DosDate(*lockout->expiry) + " (key D, " +
           DosDate(lockout->time) + ")";
  }
  if (IsSysopLockout(*lockout)) {
    return "Locked out by the sysop (key D, " + DosDate(lockout->time) + ")";
  }
  // Only lockouts of the sweep get this far, both kinds of key D having returned above. A missing
  // number shows as "-".
  std::string why = " (" + JournalNumber(lockout->drops) + " drops, limit " +
                    JournalNumber(lockout->limit) + ")";
  // A repeat offender's lockout says which it is, in the room of the row.
  if (const int nth = journal.LockoutsOf(record); nth >= 2) {
    // The tens digit is tested first, for 11 to 13: 112 % 100 / 10 is 1, giving "112th", while 22
    // gives 2 and falls through to "22nd".
    const char* suffix = nth % 100 / 10 == 1 ? "th"
                         : nth % 10 == 1     ? "st"
                         : nth % 10 == 2     ? "nd"
                         : nth % 10 == 3     ? "rd"
                                             : "th";
    why = ", " + std::to_string(nth) + suffix + " lockout, " +
          JournalNumber(lockout->drops) + " drops";
  }
  if (lockout->expiry) {
    return "Locked out until " + DosDate(*lockout->expiry) + why;
  }
  return "Locked out by the sweep of " + DosDate(lockout->time) + why;
}

namespace {

std::string CheckpointHostPath(EditorRun& run) {
  return dos::DosPath::Resolve(CheckpointPath(run.data_file())).host();
}

CheckpointUse UseOf(bool writes) {
  return writes ? CheckpointUse::kReadAndWrite : CheckpointUse::kRead;
}

}  // namespace

JournalInEffect ReadJournalInEffect(EditorRun& run, bool writes) {
  dos::SharedFile file =
      dos::SharedFile::Open(run.SetErrorTag(shell::ErrorTag::kNoJournal,
                                            JournalPath(run.data_file())),
                            dos::OpenMode::kReadIfExists);
  // A journal that does not exist yet means that nothing is in effect, not a failure.
  if (!file.is_open()) return {};
  JournalInEffect in_effect =
      ReadInEffect(file, CheckpointHostPath(run), UseOf(writes));
  file.Close();
  WarnOfBadLines(run, in_effect.bad_lines());
  return in_effect;
}

std::optional<JournalInEffect> ReadJournalInEffectQuietly(EditorRun& run,
                                                          bool writes) {
  try {
    dos::SharedFile file = dos::SharedFile::Open(
        dos::DosPath::Resolve(JournalPath(run.data_file())),
        dos::OpenMode::kReadIfExists);
    // An empty result says there is no journal; nullopt below says it could not be read.
    if (!file.is_open()) return JournalInEffect();
    return ReadInEffect(file, CheckpointHostPath(run), UseOf(writes));
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace kestrum
