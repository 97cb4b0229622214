/*
 * Keeps the lockout journal, a text file of tab-separated events, and answers questions about it.
 * JournalLine and ParseJournalLine are the two directions of the line format and must change
 * together. Parse feeds the events in file order to Add, which keeps for each user record a stack
 * of the events still in effect; an undo pops that stack, and the queries look at its top.
 * AppendJournal adds events to the file but does not touch a LockoutJournal already in memory, so
 * a caller that needs the new events there has to add them itself.
 */
#include "editor/lockout_journal.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <unordered_map>

#include "common/config.h"
#include "common/settings.h"
#include "platform/append_file.h"
#include "platform/base/text.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/shared_file.h"

namespace kestrum {
namespace {

constexpr int kFields = 10;
constexpr char kNone[] = "-";
constexpr std::chrono::seconds kJournalLockWait{5};

struct SourceName {
  JournalSource source;
  std::string_view name;
};
constexpr SourceName kSourceNames[] = {
    {JournalSource::kSweep, "sweep"}, {JournalSource::kRelease, "release"},
    {JournalSource::kUndo, "undo"},   {JournalSource::kUndoKept, "undo-kept"},
    {JournalSource::kKeyA, "key-A"},  {JournalSource::kKeyD, "key-D"},
};

// The fallback "?" is a name that SourceOf does not know, so a line written with it would be
// passed over on reading.
std::string_view NameOf(JournalSource source) {
  for (const SourceName& entry : kSourceNames) {
    if (entry.source == source) return entry.name;
  }
  return "?";
}

std::optional<JournalSource> SourceOf(std::string_view name) {
  for (const SourceName& entry : kSourceNames) {
    if (entry.name == name) return entry.source;
  }
  return std::nullopt;
}

std::tm LocalTime(int64_t time) {
  std::time_t t = static_cast<std::time_t>(time);
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::string Formatted(int64_t time, const char* format) {
  std::tm local = LocalTime(time);
  // strftime returns 0 when the text does not fit, which would give an empty string; the longest
  // format used here needs 19 characters.
  char text[40];
  size_t n = std::strftime(text, sizeof text, format, &local);
  return std::string(text, n);
}

std::optional<int64_t> ParseTime(std::string_view text) {
  if (text.size() != 19) return std::nullopt;
  std::tm local{};
  char tail = 0;
  // The trailing %c catches leftovers that the length test lets through: "2024-1-02 03:04:05x" has
  // 19 characters but converts seven items, not six, and is refused.
  if (std::sscanf(std::string(text).c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c",
                  &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
                  &local.tm_min, &local.tm_sec, &tail) != 6) {
    return std::nullopt;
  }
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  // With -1, mktime works out whether daylight saving time applied on that date; a fixed 0 would
  // shift summer times by an hour.
  local.tm_isdst = -1;
  std::time_t t = std::mktime(&local);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(t);
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole field and fit its type: "12x", an empty field, and 40000 for an
  // int16_t all give nothing.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

std::string OptionalNumber(const std::optional<int16_t>& number) {
  return number ? std::to_string(*number) : kNone;
}

// Fills `out` from `text` ("-" leaves it empty); false when `text` is
// neither.
bool ParseOptional(std::string_view text, std::optional<int16_t>& out) {
  if (text == kNone) return true;
  out = ParseNumber<int16_t>(text);
  return out.has_value();
}

}  // namespace

// Keeps everything up to the last separator, or else a bare drive prefix, so the journal lies
// beside the data file: "C:\BBS\A.DAT" gives "C:\BBS\", "D:A.DAT" gives "D:", and "A.DAT" gives no
// directory.
std::string JournalPath(std::string_view data_file) {
  size_t end = data_file.find_last_of("\\/");
  if (end != std::string_view::npos) {
    ++end;
  } else if (data_file.size() >= 2 && data_file[1] == ':') {
    end = 2;
  } else {
    end = 0;
  }
  return std::string(data_file.substr(0, end)) + std::string(kJournalFileName);
}

// Turns a UTF-8 name into CP437 bytes, with '?' for what CP437 lacks. For example, the bytes C3 A9
// decode to (3 << 6) | 0x29 = U+00E9, which becomes the single byte for that letter.
std::string JournalNameBytes(std::string_view name) {
  static const std::unordered_map<char32_t, char> kBytes = [] {
    std::unordered_map<char32_t, char> bytes;
    // Starts at 1, so a NUL in a name finds no entry and becomes '?'. Where two bytes share a code
    // point, emplace keeps the lower one.
    for (int b = 1; b < 256; ++b) {
      bytes.emplace(dos::kCp437CodePoints[b], static_cast<char>(b));
    }
    return bytes;
  }();
  std::string out;
  for (size_t i = 0; i < name.size();) {
    const auto lead = static_cast<unsigned char>(name[i]);
    const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
    char32_t code = extra == 0   ? lead
                    : extra == 1 ? lead & 0x1F
                    : extra == 2 ? lead & 0x0F
                                 : lead & 0x07;
    // True when the last byte of the sequence lies inside the name, so the loop below never reads
    // past its end; a single-byte character always passes.
    bool whole = i + static_cast<size_t>(extra) < name.size() + (extra == 0);
    for (int k = 1; whole && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    auto found = kBytes.find(code);
    out += whole && found != kBytes.end() ? found->second : '?';
    // A broken sequence gives one '?' and skips only its lead byte, so decoding resumes at the
    // very next byte. A whole character that CP437 lacks also gives one '?', but is skipped
    // entirely.
    i += whole ? static_cast<size_t>(extra) + 1 : 1;
  }
  return out;
}

std::string JournalTime(int64_t time) {
  return Formatted(time, "%Y-%m-%d %H:%M:%S");
}

std::string DosDate(int64_t time) { return Formatted(time, "%m-%d-%Y"); }

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// The process number keeps apart two runs that start within the same second, as in
// "20240305-231500-42".
std::string SweepRunName(int64_t time, int pid) {
  return Formatted(time, "%Y%m%d-%H%M%S") + "-" + std::to_string(pid);
}

// The order of the fields is the one ParseJournalLine reads by index. The name is written as it
// stands, so it must hold no tab or line feed: a tab would make eleven fields and the line would
// be refused.
std::string JournalLine(const JournalEvent& event) {
  std::string line = JournalTime(event.time);
  auto add = [&line](std::string_view field) {
    line += '\t';
    line += field;
  };
  add(NameOf(event.source));
  add(event.run.empty() ? kNone : event.run);
  add(std::to_string(event.record));
  add(event.name);
  add(OptionalNumber(event.drops));
  add(OptionalNumber(event.limit));
  add(std::to_string(event.before));
  add(std::to_string(event.after));
  add(event.expiry ? JournalTime(*event.expiry) : kNone);
  line += '\n';
  return line;
}

std::optional<JournalEvent> ParseJournalLine(std::string_view line) {
  std::string_view fields[kFields];
  int count = 0;
  for (size_t start = 0;;) {
    size_t tab = line.find('\t', start);
    // Checked before the store, so an eleventh field ends the parse instead of overrunning the
    // array.
    if (count == kFields) return std::nullopt;
    fields[count++] = line.substr(start, tab - start);
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  if (count != kFields) return std::nullopt;
  JournalEvent event;
  std::optional<int64_t> time = ParseTime(fields[0]);
  std::optional<JournalSource> source = SourceOf(fields[1]);
  std::optional<int16_t> record = ParseNumber<int16_t>(fields[3]);
  std::optional<int16_t> before = ParseNumber<int16_t>(fields[7]);
  std::optional<int16_t> after = ParseNumber<int16_t>(fields[8]);
  // An empty run is refused, which is why JournalLine writes "-" for one; it reads back as "-",
  // not as empty. An empty name is accepted.
  if (!time || !source || !record || !before || !after || fields[2].empty() ||
      !ParseOptional(fields[5], event.drops) ||
      !ParseOptional(fields[6], event.limit)) {
    return std::nullopt;
  }
  if (fields[9] != kNone) {
    event.expiry = ParseTime(fields[9]);
    if (!event.expiry) return std::nullopt;
  }
  event.time = *time;
  event.source = *source;
  event.run = std::string(fields[2]);
  event.record = *record;
  event.name = std::string(fields[4]);
  event.before = *before;
  event.after = *after;
  return event;
}

LockoutJournal LockoutJournal::Parse(std::string_view bytes) {
  // 0x1A is the DOS end-of-file mark; whatever follows it is ignored. Without one, find gives npos
  // and the whole text is kept.
  bytes = bytes.substr(0, bytes.find('\x1a'));
  LockoutJournal journal;
  while (!bytes.empty()) {
    size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines are dropped without counting as skipped, so they cause no warning.
    if (line.empty()) continue;
    if (std::optional<JournalEvent> event = ParseJournalLine(line)) {
      journal.Add(std::move(*event));
    } else {
      ++journal.skipped_lines_;
    }
  }
  return journal;
}

// The stacks hold indexes into events_, not pointers, because the vector may move its elements as
// it grows. An index is pushed before the event itself is appended, when events_.size() is exactly
// the place it will take.
void LockoutJournal::Add(JournalEvent event) {
  std::vector<size_t>& in_effect = in_effect_[event.record];
  switch (event.source) {
    case JournalSource::kSweep:
    case JournalSource::kRelease:
      // A run is listed once, at its first event. Comparing with the last entry first spares the
      // search for the usual block of lines from one sweep.
      if (sweep_runs_.empty() || sweep_runs_.back() != event.run) {
        bool known = false;
        for (const std::string& run : sweep_runs_) known |= run == event.run;
        if (!known) sweep_runs_.push_back(event.run);
      }
      in_effect.push_back(events_.size());
      break;
    case JournalSource::kUndo:
      // Pops only while the undone run's event is on top. After a sweep's lockout and then a key
      // press under another run name, undoing the sweep leaves the key's event in effect.
      if (!in_effect.empty() && events_[in_effect.back()].run == event.run) {
        in_effect.pop_back();
      }
      // One undo event, even one that kept the user as is, marks the whole run as undone for
      // LastSweepRun.
      undone_runs_.insert(event.run);
      break;
    case JournalSource::kUndoKept:
      undone_runs_.insert(event.run);
      break;
    case JournalSource::kKeyA:
    case JournalSource::kKeyD:
      in_effect.push_back(events_.size());
      break;
  }
  events_.push_back(std::move(event));
}

// Once an undo has popped an event, the one beneath it counts again, so this may return an event
// older than the user's latest line.
std::optional<JournalEvent> LockoutJournal::LastInEffect(int16_t record) const {
  auto found = in_effect_.find(record);
  if (found == in_effect_.end() || found->second.empty()) return std::nullopt;
  return events_[found->second.back()];
}

std::string LockoutJournal::LastSweepRun() const {
  for (auto run = sweep_runs_.rbegin(); run != sweep_runs_.rend(); ++run) {
    if (!undone_runs_.contains(*run)) return *run;
  }
  return "";
}

std::vector<JournalEvent> LockoutJournal::ExpiredLockouts(int64_t now) const {
  std::vector<size_t> expired;
  for (const auto& [record, in_effect] : in_effect_) {
    if (in_effect.empty()) continue;
    const JournalEvent& last = events_[in_effect.back()];
    // Only the top event matters: a lockout that a later event has covered no longer expires. An
    // expiry equal to `now` has already passed.
    if (IsExpiringLockout(last) && *last.expiry <= now) {
      expired.push_back(in_effect.back());
    }
  }
  // The map is walked by user record, so sorting the indexes puts the events back in the journal's
  // order.
  std::sort(expired.begin(), expired.end());
  std::vector<JournalEvent> events;
  for (size_t index : expired) events.push_back(events_[index]);
  return events;
}

std::vector<JournalEvent> LockoutJournal::EventsOfRun(
    std::string_view run) const {
  std::vector<JournalEvent> events;
  for (const JournalEvent& event : events_) {
    // Undo events carry the name of the run they undo, so the source has to be tested too;
    // otherwise they would be returned as the sweep's own changes.
    if (event.run == run && (event.source == JournalSource::kSweep ||
                             event.source == JournalSource::kRelease)) {
      events.push_back(event);
    }
  }
  return events;
}

bool IsExpiringLockout(const JournalEvent& event) {
  return event.source == JournalSource::kSweep && event.expiry.has_value();
}

bool IsSysopLockout(const JournalEvent& event) {
  return event.source == JournalSource::kKeyD && event.after != 0;
}

// Only an error in the days setting stops the run here; errors in other settings are left alone.
// The failure is thrown under whatever error tag the caller has set.
std::optional<int16_t> JournalDays(EditorRun& run) {
  const bbs::Settings settings = bbs::SettingsOf(run.config());
  for (const bbs::SettingsDiagnostic& diagnostic : settings.diagnostics()) {
    if (diagnostic.severity != bbs::SettingsSeverity::kError ||
        diagnostic.name != bbs::SettingName::kDays) {
      continue;
    }
    dos::FailureDetail detail =
        dos::DosPath::Resolve(run.config_name()).Names();
    detail.line = diagnostic.line;
    detail.value = diagnostic.value;
    detail.reason = diagnostic.reason;
    throw dos::Failure(std::move(detail));
  }
  if (!settings.days()) return std::nullopt;
  return settings.days()->front();
}

LockoutJournal ReadJournal(EditorRun& run) {
  dos::SharedFile file =
      dos::SharedFile::Open(run.SetErrorTag(shell::ErrorTag::kNoJournal),
                            dos::OpenMode::kReadIfExists);
  // A journal that does not exist yet reads as an empty one; only a failure to open or read an
  // existing file leaves as an exception.
  if (!file.is_open()) return {};
  std::string bytes;
  char buffer[64 * 1024];
  for (size_t got; (got = file.Read(buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, got);
  }
  file.Close();
  LockoutJournal journal = LockoutJournal::Parse(bytes);
  if (journal.skipped_lines() > 0) {
    run.steps().Warn(JournalPath(run.data_file()) + ": " +
                     std::to_string(journal.skipped_lines()) +
                     " lines are not events of the journal and are passed "
                     "over");
  }
  return journal;
}

// Leaves the error tag alone and gives no warnings, not even for skipped lines. An empty journal
// means that there is no file, while nothing means that it could not be read.
std::optional<LockoutJournal> ReadJournalQuietly(EditorRun& run) {
  try {
    dos::SharedFile file = dos::SharedFile::Open(
        dos::DosPath::Resolve(JournalPath(run.data_file())),
        dos::OpenMode::kReadIfExists);
    if (!file.is_open()) return LockoutJournal();
    std::string bytes;
    char buffer[64 * 1024];
    for (size_t got; (got = file.Read(buffer, sizeof buffer)) > 0;) {
      bytes.append(buffer, got);
    }
    return LockoutJournal::Parse(bytes);
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<JournalEvent> LockoutInEffect(const LockoutJournal& journal,
                                            int16_t record, int16_t flag) {
  std::optional<JournalEvent> last = journal.LastInEffect(record);
  // The journal explains a lockout only while its last value equals the user's present flag. If it
  // says 1 but the flag is now 0 or 2, something else changed the flag and no event is returned.
  if (!last || last->after == 0 || last->after != flag) return std::nullopt;
  if (last->source != JournalSource::kSweep &&
      last->source != JournalSource::kKeyD) {
    return std::nullopt;
  }
  return last;
}

std::string LockoutReason(const LockoutJournal& journal, int16_t record,
                          int16_t flag) {
  std::optional<JournalEvent> lockout = LockoutInEffect(journal, record, flag);
  if (!lockout) return "";
  // The sysop's lockout is told first since it has no drop figures to show. A sweep's reads, for
  // example, "Locked out until 03-15-2024 (5 drops, limit 3)", with "-" for a figure the event
  // lacks.
  if (IsSysopLockout(*lockout)) {
    return "Locked out by the sysop (key D, " + DosDate(lockout->time) + ")";
  }
  const std::string why = " (" + OptionalNumber(lockout->drops) +
                          " drops, limit " + OptionalNumber(lockout->limit) +
                          ")";
  if (lockout->expiry) {
    return "Locked out until " + DosDate(*lockout->expiry) + why;
  }
  return "Locked out by the sweep of " + DosDate(lockout->time) + why;
}

// Counts changes, not values: an event that writes 1 over 1 is no lockout, while 2 to 1 is.
// IsRelease likewise takes any nonzero value going to 0.
bool IsLockout(const JournalEvent& event) {
  return event.source != JournalSource::kUndo &&
         event.source != JournalSource::kUndoKept && event.after == 1 &&
         event.before != 1;
}

bool IsRelease(const JournalEvent& event) {
  return event.source != JournalSource::kUndo &&
         event.source != JournalSource::kUndoKept && event.after == 0 &&
         event.before != 0;
}

bool AppendJournal(EditorRun& run, const std::vector<JournalEvent>& events) {
  if (events.empty()) return true;
  try {
    std::string lines;
    // The text is built in full before the file is opened, so the events go out in a single write
    // and the file is not held open while they are formatted.
    for (const JournalEvent& event : events) lines += JournalLine(event);
    dos::AppendFile file = dos::AppendFile::Open(
        dos::DosPath::Resolve(JournalPath(run.data_file())),
        run.steps().Patience(kJournalLockWait));
    file.Write(lines);
    file.Finish();
    return true;
  } catch (...) {
    // A failed append becomes a warning and a false result, so the caller learns of it without an
    // exception; no flag is rolled back here.
    run.steps().Warn("the journal " + JournalPath(run.data_file()) +
                         " was not written; the flags already written stay",
                     std::current_exception());
  }
  return false;
}

}  // namespace kestrum
