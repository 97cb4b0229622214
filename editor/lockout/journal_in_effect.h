// What the lockout journal holds in effect for each user: the last event
// in effect (the one no /UNDO took back) and how many lockouts of the sweep
// are in effect. That is all the sweep and the browser's row 19 ask of the
// journal, and it stays small however long the journal grows: it can be
// taken from a checkpoint (journal_checkpoint.h) and the lines after it,
// where the whole journal (lockout_journal.h) has to read every line.
#ifndef EDITOR_LOCKOUT_JOURNAL_IN_EFFECT_H_
#define EDITOR_LOCKOUT_JOURNAL_IN_EFFECT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "editor/lockout/lockout_journal.h"
#include "editor/run/editor_run.h"

namespace kestrum {

class JournalInEffect {
 public:
  // What is in effect in the whole `journal`, and its lines that were not
  // events.
  static JournalInEffect Of(const LockoutJournal& journal);

  // Takes in `event` as the journal's next. False, taking in nothing, for
  // an undo that takes back a user's last event in effect: what is in effect
  // then only the whole journal can tell.
  bool Take(const JournalEvent& event);
  // Takes in every event of `tail`, the journal's lines after those taken
  // in so far, and its lines that were not events; false (and then this is
  // to be dropped) when one of them cannot be taken in.
  bool TakeTail(const LockoutJournal& tail);

  // The last event in effect for user record `record`, or nothing.
  std::optional<JournalEvent> LastInEffect(int16_t record) const;
  // How many lockouts of the sweep in effect record `record` has had: those
  // that no /UNDO took back.
  int LockoutsOf(int16_t record) const;
  // The users' last events in effect that are lockouts of the sweep or of
  // key D whose expiry's day has begun by `now`, in the journal's order.
  std::vector<JournalEvent> ExpiredLockouts(int64_t now) const;

  // The lines that were not events, in order.
  const std::vector<BadJournalLine>& bad_lines() const { return bad_lines_; }

  // One user's part: its last event in effect, that event's place among
  // all the journal's events (which orders the users' events as the
  // journal does) and its count of lockouts of the sweep.
  struct User {
    uint64_t ordinal = 0;
    int lockouts = 0;
    JournalEvent last;
    bool operator==(const User&) const = default;
  };
  // Every user with an event in effect, by record.
  const std::unordered_map<int16_t, User>& users() const { return users_; }
  // How many events the journal had: the ordinal of the next.
  uint64_t event_count() const { return event_count_; }

  // Made whole from its parts (a checkpoint's).
  JournalInEffect(std::unordered_map<int16_t, User> users, uint64_t event_count,
                  std::vector<BadJournalLine> bad_lines)
      : users_(std::move(users)),
        event_count_(event_count),
        bad_lines_(std::move(bad_lines)) {}
  JournalInEffect() = default;

  bool operator==(const JournalInEffect&) const = default;

 private:
  std::unordered_map<int16_t, User> users_;
  uint64_t event_count_ = 0;
  std::vector<BadJournalLine> bad_lines_;
};

// The lockout of user record `record`, whose BbsLockedOut is `flag`, as
// the journal has it: the user's last event in effect when it is a lockout
// (of the sweep or of key D) whose flag `flag` still holds. Nothing else.
std::optional<JournalEvent> LockoutInEffect(const JournalInEffect& journal,
                                            int16_t record, int16_t flag);

// What the browser shows below "Locked Out......: Yes" for such a
// lockout: "Locked out until 03-17-2026 (5 drops, limit 3)", "Locked out by
// the sysop (key D, 03-15-2026)" or "Locked out by the sweep of 03-15-2026
// (5 drops, limit 3)"; for a user's second lockout of the sweep and later
// ones "Locked out until 01-11-2027, 2nd lockout, 5 drops"; "" when there is
// none.
std::string LockoutReason(const JournalInEffect& journal, int16_t record,
                          int16_t flag);

// What is in effect in the run's journal, read under kNoJournal as
// ReadJournal reads it, with the same warnings for lines that are not
// events, by way of the checkpoint beside it when that holds for the
// journal as it is; the lines after the checkpoint are read, or the whole
// journal when there is none or it does not hold. A whole journal from
// `checkpoint_from` bytes up gets a checkpoint (journal_checkpoint.h).
JournalInEffect ReadJournalInEffect(EditorRun& run);
// The same without an error tag and without warnings, for a mode that does
// without it when it cannot be read: nothing then.
std::optional<JournalInEffect> ReadJournalInEffectQuietly(EditorRun& run);

}  // namespace kestrum

#endif  // EDITOR_LOCKOUT_JOURNAL_IN_EFFECT_H_
