// The checkpoint of the lockout journal: what is in effect
// (journal_in_effect.h) after the journal's first bytes, so that the sweep
// and the browser read only the lines after them, not years of history.
//
// The file LOCKOUTS.IDX lies beside the journal. It is a cache: the journal
// stays the ledger, and a checkpoint that is missing, damaged or does not
// hold is passed over in silence and the whole journal read, which then
// makes a new one. It holds for the journal only as the file system showed
// it when it was made: the same file, length, modification and status
// change times (dos::FileStamp; no program can set a status change time,
// so any other writing of the journal, a sysop's editor's included, ends
// it). An append of kestrum's own, made under the journal's write lock,
// carries it over to the longer journal. (A stamp is as fine as the file
// system's times: where they advance by whole clock ticks, as on Linux
// before 6.13, a change of the same length made within the tick of the
// last change kestrum saw goes untold.) A reader that reads the whole
// journal (from kCheckpointFrom bytes up, ended by an LF, unchanged while
// it read) or more than kCheckpointTail bytes after the checkpoint writes
// a new one, whole, in place of the old (dos::ReplaceFile).
//
// Binary, little-endian: a header of kHeaderSize bytes (a magic, the
// journal's stamp, the bytes and lines it covers, a hash of the last of
// those bytes, the time zone that made it (it holds in no other), the
// journal's event count, the body's size and hash, and a hash of the header
// itself), then the body: each user's part, its last event in effect as its
// journal line (read back as the journal is read, and held only when its
// times read back the same), and the bad lines.
#ifndef EDITOR_LOCKOUT_JOURNAL_CHECKPOINT_H_
#define EDITOR_LOCKOUT_JOURNAL_CHECKPOINT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "editor/lockout/journal_in_effect.h"
#include "platform/shared_file.h"

namespace kestrum {

inline constexpr std::string_view kCheckpointFileName = "LOCKOUTS.IDX";
// The DOS path of the checkpoint, beside the journal.
std::string CheckpointPath(std::string_view data_file);

// A whole journal shorter than this gets no checkpoint: it is read as fast.
inline constexpr int64_t kCheckpointFrom = int64_t{1} << 20;
// More bytes than this after a checkpoint make a new one.
inline constexpr int64_t kCheckpointTail = int64_t{1} << 20;

struct JournalCheckpoint {
  dos::FileStamp journal;  // the journal's stamp for which it holds
  int64_t covered = 0;     // the journal's bytes it covers: whole lines
  int64_t lines = 0;       // and their count
  uint64_t check = 0;      // CoveredCheck of the journal
  uint64_t zone = 0;       // the time zone that made it
  JournalInEffect in_effect;
  bool operator==(const JournalCheckpoint&) const = default;
};

// The file's bytes of `checkpoint`.
std::string CheckpointBytes(const JournalCheckpoint& checkpoint);
// The checkpoint of `bytes`; nothing when they are no whole checkpoint of
// this version, or an event's times do not read back as they were written.
std::optional<JournalCheckpoint> ParseCheckpoint(std::string_view bytes);
// A hash of the last bytes (up to 4 KiB) of `journal` before `covered`.
uint64_t CoveredCheck(const dos::SharedFile& journal, int64_t covered);

// Whether a reading may write a checkpoint: a run that writes nothing
// (/PREVIEW, /EXPORT) only reads one.
enum class CheckpointUse { kRead, kReadAndWrite };

// What is in effect in `journal` (open for reading), read by way of the
// checkpoint at host path `checkpoint` when it holds, else whole; with
// kReadAndWrite writes a new checkpoint there as said above (a failure to
// is passed over: it is a cache). `from` is the least whole journal that
// gets one.
JournalInEffect ReadInEffect(dos::SharedFile& journal,
                             const std::string& checkpoint, CheckpointUse use,
                             int64_t from = kCheckpointFrom);

// After an append to `journal` under its write lock, whose stamp was
// `before`: a checkpoint at host path `checkpoint` that held for `before`
// holds for the journal as it is now. Anything else leaves it alone (it
// then no longer holds); a failure is passed over.
void CarryCheckpoint(const std::string& checkpoint,
                     const dos::FileStamp& before,
                     const dos::SharedFile& journal) noexcept;

}  // namespace kestrum

#endif  // EDITOR_LOCKOUT_JOURNAL_CHECKPOINT_H_
