// The lockout journal: one line for each lockout and release that kestrum
// writes, kept when configuration line 16 (Days, common/config.h) is there.
//
// The file LOCKOUTS.JNL lies in the folder of the drop data file (line 13).
// Plain text, UTF-8, one event a line, each line ended by LF alone; ten
// fields separated by one tab each (cut -f, awk -F'\t'), "-" for a field that
// has no value:
//
//   1 time     when it was written, local time: 2026-03-15 13:05:00
//   2 source   what wrote it: sweep (a lockout of /LOCKOUT), release (the
//              sweep's release of an expired lockout), undo (/UNDO taking
//              back a sweep's lockout or release), undo-kept (/UNDO leaving a
//              user whose flag changed since that sweep), key-A, key-D (the
//              browser's keys)
//   3 run      the sweep that wrote it (sweep, release), or that /UNDO took
//              back (undo, undo-kept): its start, local time, and its
//              process number, as 20260315-130500-4242; "-" for the keys
//   4 record   the user's record number in the BBS user file
//   5 name     the name as the console shows it: each CP437 byte as its
//              glyph, so no control byte (and no tab) is ever written raw
//   6 drops    the drop count of the user's drop record then
//   7 limit    the lockout limit of line 15 (sweep, release, undo)
//   8 before   BbsLockedOut before the write, a 16-bit number
//   9 after    BbsLockedOut as written
//  10 expiry   when a lockout of the sweep expires (local time, as field 1)
//
// Lines are appended, never changed: each append is all or nothing under the
// file's write lock (dos::AppendFile). A line that does not read as an event
// (a sysop's edit) is skipped and counted; a Ctrl-Z ends the file.
//
// The events in effect: each /UNDO line takes back the event of its run for
// its user, so a user's last event in effect is the last one not taken back.
#ifndef EDITOR_LOCKOUT_JOURNAL_H_
#define EDITOR_LOCKOUT_JOURNAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "editor/editor_run.h"

namespace kestrum {

inline constexpr std::string_view kJournalFileName = "LOCKOUTS.JNL";

// The DOS path of the journal: the folder of `data_file` (up to its last "\"
// or "/", or its drive "X:") and kJournalFileName.
std::string JournalPath(std::string_view data_file);

enum class JournalSource { kSweep, kRelease, kUndo, kUndoKept, kKeyA, kKeyD };

struct JournalEvent {
  int64_t time = 0;  // seconds since the epoch
  JournalSource source = JournalSource::kSweep;
  std::string run = "-";
  int16_t record = 0;
  std::string name;  // UTF-8, as the console shows it
  std::optional<int16_t> drops;
  std::optional<int16_t> limit;
  int16_t before = 0;
  int16_t after = 0;
  std::optional<int64_t> expiry;

  bool operator==(const JournalEvent&) const = default;
};

// The line of `event`, LF included.
std::string JournalLine(const JournalEvent& event);
// The event of one line (without its line end); nothing when it is none.
std::optional<JournalEvent> ParseJournalLine(std::string_view line);

// A name of the journal (UTF-8, as the console shows it) back in CP437: each
// glyph its byte, those of bytes 1-31 and 127 included; anything else "?".
std::string JournalNameBytes(std::string_view name);

// `time` as the journal writes it, "2026-03-15 13:05:00", local time.
std::string JournalTime(int64_t time);
// `time` as the BBS writes dates, "03-15-2026", local time.
std::string DosDate(int64_t time);
// The seconds since the epoch now.
int64_t NowSeconds();
// The run name of a sweep started at `time` by process `pid`.
std::string SweepRunName(int64_t time, int pid);

class LockoutJournal {
 public:
  // The journal of the bytes of the file.
  static LockoutJournal Parse(std::string_view bytes);

  // Takes `event` in as if it had been read at the end.
  void Add(JournalEvent event);

  const std::vector<JournalEvent>& events() const { return events_; }
  // Lines that were not events.
  int skipped_lines() const { return skipped_lines_; }

  // The last event in effect for user record `record`, or nothing.
  std::optional<JournalEvent> LastInEffect(int16_t record) const;

  // The run of the most recent sweep with events that no /UNDO has taken
  // back, or "" when there is none.
  std::string LastSweepRun() const;

  // The users' last events in effect that are lockouts of the sweep whose
  // expiry is `now` or earlier, in the journal's order.
  std::vector<JournalEvent> ExpiredLockouts(int64_t now) const;

  // The sweep's and release's events of `run`, in the journal's order.
  std::vector<JournalEvent> EventsOfRun(std::string_view run) const;

 private:
  std::vector<JournalEvent> events_;
  int skipped_lines_ = 0;
  // By user record: the indices of its events in effect, in order.
  std::unordered_map<int16_t, std::vector<size_t>> in_effect_;
  std::vector<std::string> sweep_runs_;  // in the order of their first event
  std::unordered_set<std::string> undone_runs_;
};

// Whether `event` is a lockout of the sweep that expires.
bool IsExpiringLockout(const JournalEvent& event);
// Whether `event` is the sysop's own lockout (key D).
bool IsSysopLockout(const JournalEvent& event);

// The days of the DAYS settings line (its first number) when the run's
// configuration turns the journal on, else nothing. A value the settings
// reader refuses (a number outside 0 to 32767) fails (dos::Failure naming
// the line and its value) under the error tag in force; the warnings on the
// settings lines are kept once a run by WarnOfSettingsLines.
std::optional<int16_t> JournalDays(EditorRun& run);

// Reads the run's journal, all of it, under kNoJournal; a missing file (in a
// folder that exists) is an empty journal. Lines that are not events give a
// warning.
LockoutJournal ReadJournal(EditorRun& run);

// The run's journal, read without an error tag and without warnings, for
// a mode that does without it when it cannot be read: nothing then.
std::optional<LockoutJournal> ReadJournalQuietly(EditorRun& run);

// The lockout of user record `record`, whose BbsLockedOut is `flag`, as
// the journal has it: the user's last event in effect when it is a lockout
// (of the sweep or of key D) whose flag `flag` still holds. Nothing else.
std::optional<JournalEvent> LockoutInEffect(const LockoutJournal& journal,
                                            int16_t record, int16_t flag);

// What the browser shows below "Locked Out......: Yes" for such a
// lockout: "Locked out until 03-17-2026 (5 drops, limit 3)", "Locked out by
// the sysop (key D, 03-15-2026)" or "Locked out by the sweep of 03-15-2026
// (5 drops, limit 3)"; "" when there is none.
std::string LockoutReason(const LockoutJournal& journal, int16_t record,
                          int16_t flag);

// Whether `event` locked a user out, or released one; an undo is neither.
bool IsLockout(const JournalEvent& event);
bool IsRelease(const JournalEvent& event);

// Appends the lines of `events`, all or nothing. A failure is kept as a
// warning and gives false; nothing is thrown.
bool AppendJournal(EditorRun& run, const std::vector<JournalEvent>& events);

}  // namespace kestrum

#endif  // EDITOR_LOCKOUT_JOURNAL_H_
