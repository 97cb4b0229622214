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
//              browser's keys), not-found (a release or undo whose user the
//              BBS user file no longer holds: said once, and the user's
//              lockout is no longer in effect)
//   3 run      the sweep that wrote it (sweep, release), or that /UNDO took
//              back (undo, undo-kept): its start, local time, and its
//              process number, as 20260315-130500-4242; "-" for the keys
//   4 record   the user's record number in the BBS user file
//   5 name     the name as the console shows it: each CP437 byte as its
//              glyph, so no control byte (and no tab) is ever written raw
//   6 drops    the drop count of the user's drop record then
//   7 limit    the lockout limit of line 15 (sweep, release, undo)
//   8 before   BbsLockedOut before the write, a 16-bit number, as read
//              under the record's lock ("-" for not-found)
//   9 after    BbsLockedOut as written ("-" for not-found)
//  10 expiry   when a lockout of the sweep, or of key D given days, ends
//              (local time, as field 1): midnight at the start of the day it
//              ends on; the first sweep on or after that day releases it (an
//              older line's expiry at another hour: from the start of its
//              day)
//
// Lines are appended, never changed, each append under the file's write
// lock; an append whose write fails cuts the file back. Every append starts
// on a line of its own: a file whose last byte is not LF (a line torn by a
// crash, a tail of zero bytes, a Ctrl-Z) first gets an LF. A line that does
// not read as an event (a sysop's edit, a torn line, one with a Ctrl-Z or a
// zero byte in it) is passed over with a warning naming its line number and
// why; the lines after it are read as ever. The file is read in one pass.
//
// The events in effect: each /UNDO line (undo, undo-kept, not-found) takes
// back or settles the event of its run for its user, so a user's last event
// in effect is the last one not taken back, and a sweep is undone once each
// of its users is settled: a user that /UNDO passed over (the BBS held the
// record) keeps the sweep there for the next /UNDO.
//
// Write-ahead: each change of a flag is first written, as its event line,
// to LOCKOUTS.PND beside the journal (its first line the journal's length
// then), then the flag, and the batch's lines (a block of the sweep, a
// release, an undo, a key) are appended to the journal, after which the
// pending file is cut to nothing. All of it under the pending file's write
// lock. A run killed on the way (SIGKILL) leaves the pending file with
// lines: the next batch, before its own, cuts the journal back to the
// length the pending file names (a torn append of the dead run) and appends
// each pending event whose flag was written (the user's record still holds
// the name and the flag the event wrote); the others were never made. So
// the flags and the journal agree after a kill at any moment.
//
// What is in effect for each user (journal_in_effect.h) is also kept in a
// checkpoint, LOCKOUTS.IDX (journal_checkpoint.h), which each append here
// carries over: the sweep and the browser read it and the lines after it.
#ifndef EDITOR_LOCKOUT_LOCKOUT_JOURNAL_H_
#define EDITOR_LOCKOUT_LOCKOUT_JOURNAL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "editor/run/editor_run.h"
#include "editor/users/bbs_user_file.h"
#include "platform/shared_file.h"

namespace kestrum {

inline constexpr std::string_view kJournalFileName = "LOCKOUTS.JNL";
inline constexpr std::string_view kPendingFileName = "LOCKOUTS.PND";

// The DOS path of the journal: the folder of `data_file` (up to its last "\"
// or "/", or its drive "X:") and kJournalFileName.
std::string JournalPath(std::string_view data_file);
// The DOS path of the pending file, beside the journal.
std::string PendingPath(std::string_view data_file);

enum class JournalSource : uint8_t {
  kSweep,
  kRelease,
  kUndo,
  kUndoKept,
  kKeyA,
  kKeyD,
  kNotFound,
};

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

// What a field of the journal that has no value holds.
inline constexpr char kJournalNone[] = "-";
// `number` as a field of the journal: kJournalNone for none.
std::string JournalNumber(const std::optional<int16_t>& number);

// The line of `event`, LF included.
std::string JournalLine(const JournalEvent& event);
// The event of one line (without its line end); nothing when it is none,
// and then, when `why` is given, why not ("it holds a Ctrl-Z", ...).
std::optional<JournalEvent> ParseJournalLine(std::string_view line,
                                             std::string* why = nullptr);

// A name of the journal (UTF-8, as the console shows it) back in CP437: each
// glyph its byte, those of bytes 1-31 and 127 included; anything else "?".
std::string JournalNameBytes(std::string_view name);

// `time` as the journal writes it, "2026-03-15 13:05:00", local time.
std::string JournalTime(int64_t time);
// `time` as the BBS writes dates, "03-15-2026", local time.
std::string DosDate(int64_t time);
// The seconds since the epoch now.
int64_t NowSeconds();
// When a suspension of `days` days made at `start` ends: local midnight at
// the start of the day `days` days after the day of `start`, so that it
// ends on the day it shows, whatever the hour of the sweep that releases it.
int64_t SuspensionEnd(int64_t start, int days);
// Local midnight at the start of the day of `time`.
int64_t StartOfDay(int64_t time);
// The run name of a sweep started at `time` by process `pid`.
std::string SweepRunName(int64_t time, int pid);

// A line of the journal that is not an event.
struct BadJournalLine {
  int64_t number = 0;  // from 1
  std::string why;
  bool operator==(const BadJournalLine&) const = default;
};

class LockoutJournal {
 public:
  // The journal of the bytes of the file, read in one pass.
  static LockoutJournal Parse(std::string_view bytes);
  // The journal of `file`, read from its position to its end in one pass,
  // in blocks of `block` bytes: memory for the events, not for the file's
  // bytes. Gives what Parse gives for the file's bytes.
  // `lines_before` lines lie before the file's position: the line numbers
  // of bad lines count on from them.
  static constexpr size_t kReadBlock = size_t{1} << 20;
  static LockoutJournal Read(dos::SharedFile& file, size_t block = kReadBlock,
                             int64_t lines_before = 0);

  // Takes `event` in as if it had been read at the end.
  void Add(const JournalEvent& event);

  // How many events it holds.
  size_t event_count() const { return stored_.size(); }
  // Calls `visit` with each event in order (one object, filled afresh for
  // each), those with a time before `since` left out.
  void ForEachEvent(
      int64_t since,
      const std::function<void(const JournalEvent&)>& visit) const;
  // The lines that were not events, in order; blank lines are not counted.
  const std::vector<BadJournalLine>& bad_lines() const { return bad_lines_; }
  int skipped_lines() const { return static_cast<int>(bad_lines_.size()); }

  // The bytes read up to the end of the last line that had a line end (the
  // rest, a last line without one, is not among them), and the number of
  // the last such line, lines_before included.
  int64_t ended_bytes() const { return ended_at_; }
  int64_t ended_lines() const { return lines_ended_; }

  // The last event in effect for user record `record`, or nothing.
  std::optional<JournalEvent> LastInEffect(int16_t record) const;
  // Calls `visit` for each user record with an event in effect: the last
  // one, its index among the events (their order), and how many of the
  // record's events in effect are lockouts of the sweep (IsSweepLockout).
  void ForEachUserInEffect(
      const std::function<void(const JournalEvent& last, uint64_t index,
                               int lockouts)>& visit) const;

  // The run of the most recent sweep with an event that no /UNDO has
  // settled, or "" when there is none.
  std::string LastSweepRun() const;

  // The sweep's and release's events of `run` that no /UNDO has settled, in
  // the journal's order.
  std::vector<JournalEvent> EventsOfRun(std::string_view run) const;

  // One event as read from its line.
  struct Stored {
    int64_t time = 0;
    int64_t expiry = 0;
    int16_t record = 0;
    int16_t drops = 0;
    int16_t limit = 0;
    int16_t before = 0;
    int16_t after = 0;
    JournalSource source = JournalSource::kSweep;
    uint8_t has = 0;  // kHasDrops | kHasLimit | kHasExpiry
  };
  // What the reading of the lines before holds for the next.
  struct LineCache;

 private:
  // One event as held: its times in stamps_, its texts in names_ and
  // runs_. 24 bytes, so a journal of a million events costs some 24 MB.
  struct Held {
    uint32_t stamp = 0;
    uint32_t run = 0;
    uint32_t name = 0;  // offset in names_ of its size (2 bytes) and bytes
    int16_t record = 0;
    int16_t drops = 0;
    int16_t limit = 0;
    int16_t before = 0;
    int16_t after = 0;
    JournalSource source = JournalSource::kSweep;
    uint8_t has = 0;
  };
  // A time and an expiry (0 without one), kept once for the events in a
  // row that share them.
  struct Stamp {
    int64_t time = 0;
    int64_t expiry = 0;
  };
  struct Run {
    std::string name;
    // Its sweep and release events, by index: spans of indices in a row.
    std::vector<std::pair<uint32_t, uint32_t>> events;  // first, end
    size_t unsettled = 0;
  };
  struct RunHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const {
      return std::hash<std::string_view>()(name);
    }
  };

  // Takes in the whole lines of `bytes` (all of them `at_end`), leaving in
  // it what follows the last line end.
  // `base` is where `bytes` begin, counted from where reading began.
  void TakeLines(std::string_view& bytes, bool at_end, LineCache& cache,
                 int64_t base);
  // The event of the line at `at` when it reads alike the line before; its
  // LF's offset, or npos when it is to be read in full.
  static size_t FastLine(std::string_view bytes, size_t at,
                         const LineCache& cache, Stored& out,
                         std::string_view& run, std::string_view& name);
  // Keeps an event of run `run` (by index in runs_) whose name is `name`.
  void Store(const Stored& read, uint32_t run, std::string_view name);
  uint32_t RunOf(std::string_view run);
  JournalEvent EventAt(size_t index) const;
  void Fill(size_t index, JournalEvent& event) const;
  std::string_view NameAt(size_t index) const;
  // Settles the latest unsettled event of `run` for `record`, or else for
  // `name`.
  void Settle(uint32_t run, int16_t record, std::string_view name);
  std::vector<uint32_t>& InEffect(int16_t record) {
    if (in_effect_.empty()) in_effect_.resize(65536);
    return in_effect_[static_cast<uint16_t>(record)];
  }

  std::vector<Held> stored_;
  std::vector<Stamp> stamps_;
  std::string names_;
  std::vector<bool> settled_;  // by index in stored_
  std::vector<BadJournalLine> bad_lines_;
  // By user record (as 16 bits unsigned): its events in effect, in order;
  // empty until the first event.
  std::vector<std::vector<uint32_t>> in_effect_;
  std::vector<Run> runs_;  // in the order of their first event
  std::unordered_map<std::string, uint32_t, RunHash, std::equal_to<>>
      run_index_;
  uint32_t last_run_ = UINT32_MAX;  // the run of the last event, or none
  int64_t line_number_ = 0;         // of the last line taken in
  int64_t ended_at_ = 0;            // see ended_bytes()
  int64_t lines_ended_ = 0;         // see ended_lines()
};

// Whether an event of `source` that changed the flag from `before` to
// `after` is a lockout of the sweep: one that counts on the DAYS ladder.
inline bool IsSweepLockout(JournalSource source, int16_t before,
                           int16_t after) {
  return source == JournalSource::kSweep && after != 0 && before == 0;
}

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
// The same, with the whole ladder of DAYS: the days of a user's first
// lockout, second, ...; the last repeats.
std::optional<std::vector<int16_t>> JournalLadder(EditorRun& run);
// The days of the lockout that follows `earlier` lockouts on `ladder`.
int16_t LadderDays(const std::vector<int16_t>& ladder, int earlier);

// Reads the run's journal, all of it, under kNoJournal; a missing file (in a
// folder that exists) is an empty journal. Each line that is not an event
// gives a warning naming the journal, the line's number and why (the first
// ten; then one that counts the rest).
LockoutJournal ReadJournal(EditorRun& run);
// Those warnings, for the journal's lines `bad`.
void WarnOfBadLines(EditorRun& run, const std::vector<BadJournalLine>& bad);

// The run's journal, read without an error tag and without warnings, for
// a mode that does without it when it cannot be read: nothing then.
std::optional<LockoutJournal> ReadJournalQuietly(EditorRun& run);

// Whether `event` locked a user out, or released one; an undo is neither.
bool IsLockout(const JournalEvent& event);
bool IsRelease(const JournalEvent& event);

// The journal's event for a change of a user's flag: `event` (its time,
// source, run, drops, limit, expiry) with the record, the before and the
// after of `change` and the name as the console shows it. Every writer
// makes its events here.
JournalEvent EventOfChange(JournalEvent event, const FlagChange& change,
                           std::string_view name);

struct PendingFile;

// One batch of changes written ahead (see above): Begin takes the pending
// file's lock and settles what a killed run left (reading flags through
// `users`), Intend writes an event to the pending file before its flag is
// written (the FlagIntent of the change), and Commit appends the batch's
// events to the journal and empties the pending file. A failure of the
// pending file or the journal is kept as a warning, and the batch then
// changes no flag (Intend throws, so the flag is not written); Commit
// returns false when the journal was not written.
class JournalBatch {
 public:
  JournalBatch(EditorRun& run, const BbsUserFile& users);
  JournalBatch(const JournalBatch&) = delete;
  JournalBatch& operator=(const JournalBatch&) = delete;
  ~JournalBatch();

  // The hook for FlagRequest::intent: writes `event` (made from the change
  // with EventOfChange) to the pending file.
  void Intend(const JournalEvent& event);
  // Adds an event that changes no flag (undo-kept, not-found) to the batch.
  void Add(const JournalEvent& event);
  // Appends the events intended since the last Commit (and those of a
  // killed run that were made) to the journal; false when it failed (a
  // warning says why; the pending file then keeps them for the next run).
  bool Commit();
  // The events of a killed run that this batch found made and journaled.
  const std::vector<JournalEvent>& recovered() const { return recovered_; }

 private:
  void Begin();

  EditorRun& run_;
  const BbsUserFile& users_;
  std::unique_ptr<PendingFile> pending_;
  std::vector<JournalEvent> events_;
  std::vector<JournalEvent> recovered_;
  bool begun_ = false;
  int exceptions_ = 0;  // uncaught at the start
};

}  // namespace kestrum

#endif  // EDITOR_LOCKOUT_LOCKOUT_JOURNAL_H_
