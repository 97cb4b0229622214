#include "editor/lockout/lockout_journal.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <unordered_map>
#include <unordered_set>

#include "common/config.h"
#include "common/settings.h"
#include "common/user_name.h"
#include "editor/lockout/journal_checkpoint.h"
#include "platform/base/text.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/dos_path.h"
#include "platform/failure.h"
#include "platform/read_buffer.h"
#include "platform/shared_file.h"

namespace kestrum {
namespace {

constexpr int kFields = 10;
constexpr auto& kNone = kJournalNone;
constexpr std::chrono::seconds kJournalLockWait{5};

struct SourceName {
  JournalSource source;
  std::string_view name;
};
constexpr SourceName kSourceNames[] = {
    {JournalSource::kSweep, "sweep"},
    {JournalSource::kRelease, "release"},
    {JournalSource::kUndo, "undo"},
    {JournalSource::kUndoKept, "undo-kept"},
    {JournalSource::kKeyA, "key-A"},
    {JournalSource::kKeyD, "key-D"},
    {JournalSource::kNotFound, "not-found"},
};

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
  return dos::LocalTimeText(static_cast<std::time_t>(time), format);
}

inline bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
    if (digit > 9) return false;
    value = value * 10 + static_cast<int>(digit);
  }
  return true;
}

// "2026-03-15 13:05:00", local time. The hour is taken from mktime once for
// each hour in a row (of two kept, an event's and its expiry's), since a
// journal's lines come in the order of time: reading stays one cheap pass
// over a journal of any length.
std::optional<int64_t> ParseTime(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' ||
      text[10] != ' ' || text[13] != ':' || text[16] != ':') {
    return std::nullopt;
  }
  int year, month, day, hour, minute, second;
  if (!Digits(text, 0, 4, year) || !Digits(text, 5, 2, month) ||
      !Digits(text, 8, 2, day) || !Digits(text, 11, 2, hour) ||
      !Digits(text, 14, 2, minute) || !Digits(text, 17, 2, second) ||
      year < 1970 || minute > 59 || second > 60) {
    return std::nullopt;
  }
  // Two hours are kept: an event's time and its expiry's, read in turn.
  struct HourStart {
    std::string hour;
    std::optional<int64_t> start;
  };
  thread_local HourStart cached[2];
  thread_local int older = 0;
  const std::string_view this_hour = text.substr(0, 13);
  int slot = cached[0].hour == this_hour   ? 0
             : cached[1].hour == this_hour ? 1
                                           : -1;
  if (slot < 0) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_isdst = -1;
    std::time_t t = std::mktime(&local);
    slot = older;
    cached[slot].hour = std::string(this_hour);
    cached[slot].start = t == static_cast<std::time_t>(-1)
                             ? std::nullopt
                             : std::optional<int64_t>(t);
  }
  older = 1 - slot;
  if (!cached[slot].start) return std::nullopt;
  return *cached[slot].start + minute * 60 + second;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  if constexpr (sizeof(Number) == 2) {
    // The journal's 16-bit numbers, written out: a million lines hold five
    // each, and from_chars is a call each time. Most are one digit.
    if (text.size() == 1) {
      const unsigned digit = static_cast<unsigned char>(text[0]) - '0';
      if (digit > 9) return std::nullopt;
      return static_cast<Number>(digit);
    }
    const bool minus = !text.empty() && text[0] == '-';
    const size_t first = minus ? 1 : 0;
    if (text.size() == first || text.size() - first > 5) return std::nullopt;
    int value = 0;
    for (size_t i = first; i < text.size(); ++i) {
      const unsigned digit = static_cast<unsigned char>(text[i]) - '0';
      if (digit > 9) return std::nullopt;
      value = value * 10 + static_cast<int>(digit);
    }
    if (minus) value = -value;
    if (value < INT16_MIN || value > INT16_MAX) return std::nullopt;
    return static_cast<Number>(value);
  }
  Number value{};
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

// Fills `out` from `text` ("-" leaves it empty); false when `text` is
// neither.
bool ParseOptional(std::string_view text, std::optional<int16_t>& out) {
  if (text == kNone) return true;
  out = ParseNumber<int16_t>(text);
  return out.has_value();
}

}  // namespace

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

std::string PendingPath(std::string_view data_file) {
  const std::string journal = JournalPath(data_file);
  return journal.substr(0, journal.size() - kJournalFileName.size()) +
         std::string(kPendingFileName);
}

std::string JournalNameBytes(std::string_view name) {
  static const std::unordered_map<char32_t, char> kBytes = [] {
    std::unordered_map<char32_t, char> bytes;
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
    bool whole = i + static_cast<size_t>(extra) < name.size() + (extra == 0);
    for (int k = 1; whole && k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(name[i + k]);
      whole = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    auto found = kBytes.find(code);
    out += whole && found != kBytes.end() ? found->second : '?';
    i += whole ? static_cast<size_t>(extra) + 1 : 1;
  }
  return out;
}

std::string JournalNumber(const std::optional<int16_t>& number) {
  return number ? std::to_string(*number) : kNone;
}

std::string JournalTime(int64_t time) {
  return Formatted(time, "%Y-%m-%d %H:%M:%S");
}

std::string DosDate(int64_t time) { return Formatted(time, "%m-%d-%Y"); }

int64_t NowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

namespace {

// Local midnight at the start of the day `days` days after that of `time`.
int64_t MidnightAfter(int64_t time, int days) {
  std::tm local = LocalTime(time);
  local.tm_mday += days;
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;  // as the date has it: a change of summer time between
  return static_cast<int64_t>(std::mktime(&local));
}

}  // namespace

int64_t SuspensionEnd(int64_t start, int days) {
  return MidnightAfter(start, days);
}

int64_t StartOfDay(int64_t time) { return MidnightAfter(time, 0); }

std::string SweepRunName(int64_t time, int pid) {
  return Formatted(time, "%Y%m%d-%H%M%S") + "-" + std::to_string(pid);
}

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
  add(JournalNumber(event.drops));
  add(JournalNumber(event.limit));
  const bool gone = event.source == JournalSource::kNotFound;
  add(gone ? kNone : std::to_string(event.before));
  add(gone ? kNone : std::to_string(event.after));
  add(event.expiry ? JournalTime(*event.expiry) : kNone);
  line += '\n';
  return line;
}

namespace {

constexpr uint8_t kHasDrops = 1;
constexpr uint8_t kHasLimit = 2;
constexpr uint8_t kHasExpiry = 4;

// The bytes of one line that tell whether it can be an event: where its
// first ten tabs lie (from the line's start), how many there are, and
// whether it holds a Ctrl-Z or a zero byte.
struct LineBytes {
  size_t tabs[kFields] = {};
  int tab_count = 0;
  bool ctrl_z = false;
  bool zero = false;
};

// Whether `a` and `b` hold the same bytes.
inline bool Same(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

// The bytes below 0x1b among the eight of `word`, as the high bit of each:
// the only bytes the reading of a line stops at (tab, LF, Ctrl-Z, zero).
inline uint64_t LowBytesOf(uint64_t word) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  constexpr uint64_t kUp = 0x6565656565656565ULL;  // 0x80 - 0x1b in each
  return ~(((word & kLow7) + kUp) | word) & kHigh;
}

// Notes the tabs, Ctrl-Zs and zero bytes of the line that starts at `at`
// in `bytes` into `scan`, eight bytes at a time; with `kToLineEnd` up to
// its LF, whose offset it returns, else up to the end (an LF is then a byte
// of the line). npos when the line runs to the end.
template <bool kToLineEnd>
size_t ScanLine(std::string_view bytes, size_t at, LineBytes& scan) {
  const char* data = bytes.data();
  auto note = [&](size_t i) {
    const char c = data[i];
    if (c == '\t') {
      if (scan.tab_count < kFields) scan.tabs[scan.tab_count] = i - at;
      ++scan.tab_count;
    } else if (c == '\x1a') {
      scan.ctrl_z = true;
    } else if (c == '\0') {
      scan.zero = true;
    } else if (kToLineEnd && c == '\n') {
      return true;
    }
    return false;
  };
  size_t i = at;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= bytes.size(); i += 8) {
      uint64_t word;
      std::memcpy(&word, data + i, sizeof word);
      for (uint64_t low = LowBytesOf(word); low != 0; low &= low - 1) {
        const size_t k = i + static_cast<size_t>(std::countr_zero(low)) / 8;
        if (note(k)) return k;
      }
    }
  }
  for (; i < bytes.size(); ++i) {
    if (static_cast<unsigned char>(data[i]) <= 0x1a && note(i)) return i;
  }
  return std::string_view::npos;
}

// False, with `reason` in `why`: a line that is no event.
bool Bad(std::string& why, std::string reason) {
  why = std::move(reason);
  return false;
}

}  // namespace

// What the line before held, so that a line that begins as it did (the
// time, source and run of one sweep's lines) or ends as it did (the same
// expiry) is not parsed afresh.
struct LockoutJournal::LineCache {
  std::string head;   // the first three fields and their tabs
  size_t run_at = 0;  // where the run lies in it
  size_t run_size = 0;
  uint32_t run = UINT32_MAX;  // its index in runs_, once known
  int64_t time = 0;
  JournalSource source = JournalSource::kSweep;
  std::string expiry_text;
  int64_t expiry = 0;
};

namespace {

// The time of `text`, as `cached` (text and value) holds it or parsed
// afresh and then kept there.
std::optional<int64_t> CachedTime(std::string_view text, std::string* cached,
                                  int64_t* value) {
  if (cached != nullptr && !cached->empty() && Same(*cached, text)) {
    return *value;
  }
  std::optional<int64_t> time = ParseTime(text);
  if (time && cached != nullptr) {
    cached->assign(text);
    *value = *time;
  }
  return time;
}

// The first three fields of a line whose fields are `fields` and whose
// head (them and their tabs) is `head`: from `cache` when the line before
// began the same, else parsed; false and `why` when they are no event's.
bool ParseHead(const std::string_view* fields, std::string_view head,
               LockoutJournal::LineCache* cache, LockoutJournal::Stored& out,
               std::string& why) {
  if (cache != nullptr && !cache->head.empty() && Same(cache->head, head)) {
    out.time = cache->time;
    out.source = cache->source;
    return true;
  }
  const std::optional<int64_t> time = ParseTime(fields[0]);
  if (!time) return Bad(why, "its time is not a time");
  const std::optional<JournalSource> source = SourceOf(fields[1]);
  if (!source) return Bad(why, "its source is none the journal writes");
  if (fields[2].empty()) return Bad(why, "its run is empty");
  out.time = *time;
  out.source = *source;
  if (cache != nullptr) {
    cache->head.assign(head);
    cache->run_at = static_cast<size_t>(fields[2].data() - head.data());
    cache->run_size = fields[2].size();
    cache->run = UINT32_MAX;
    cache->time = *time;
    cache->source = *source;
  }
  return true;
}

// The numbers and the expiry of an event's fields (all ten) into `out`;
// false and `why` when they are no event's.
bool ParseTail(const std::string_view* fields, LockoutJournal::LineCache* cache,
               LockoutJournal::Stored& out, std::string& why) {
  std::optional<int16_t> record = ParseNumber<int16_t>(fields[3]);
  if (!record) return Bad(why, "its record number is not a number");
  std::optional<int16_t> drops;
  std::optional<int16_t> limit;
  if (!ParseOptional(fields[5], drops) || !ParseOptional(fields[6], limit)) {
    return Bad(why, "its drops or limit is not a number");
  }
  if (out.source == JournalSource::kNotFound) {
    if (fields[7] != kNone || fields[8] != kNone) {
      return Bad(why, "a not-found event has a flag");
    }
  } else {
    std::optional<int16_t> before = ParseNumber<int16_t>(fields[7]);
    std::optional<int16_t> after = ParseNumber<int16_t>(fields[8]);
    if (!before || !after) {
      return Bad(why, "its flag is not a 16-bit number");
    }
    out.before = *before;
    out.after = *after;
  }
  if (fields[9] != kNone) {
    const std::optional<int64_t> expiry =
        cache != nullptr
            ? CachedTime(fields[9], &cache->expiry_text, &cache->expiry)
            : ParseTime(fields[9]);
    if (!expiry) return Bad(why, "its expiry is not a time");
    out.expiry = *expiry;
    out.has |= kHasExpiry;
  }
  if (fields[4].size() > UINT16_MAX) return Bad(why, "its name is too long");
  if (drops) {
    out.drops = *drops;
    out.has |= kHasDrops;
  }
  if (limit) {
    out.limit = *limit;
    out.has |= kHasLimit;
  }
  out.record = *record;
  return true;
}

// Fills `out`, `run` and `name` from one line (without its line end) whose
// bytes `scan` noted; false when it is no event, and then `why` says why
// not. `cache` (when given) holds what the line before held.
bool ParseLine(std::string_view line, const LineBytes& scan,
               LockoutJournal::LineCache* cache, LockoutJournal::Stored& out,
               std::string_view& run, std::string_view& name,
               std::string& why) {
  if (scan.ctrl_z) return Bad(why, "it holds a Ctrl-Z");
  if (scan.zero) return Bad(why, "it holds a zero byte");
  const int count = scan.tab_count + 1;
  if (count > kFields) return Bad(why, "it has more than 10 fields");
  if (count != kFields) {
    return Bad(why, "it has " + std::to_string(count) + " fields, not 10");
  }
  std::string_view fields[kFields];
  size_t start = 0;
  for (int i = 0; i < kFields - 1; ++i) {
    fields[i] = line.substr(start, scan.tabs[i] - start);
    start = scan.tabs[i] + 1;
  }
  fields[kFields - 1] = line.substr(start);
  out = LockoutJournal::Stored();
  if (!ParseHead(fields, line.substr(0, scan.tabs[2] + 1), cache, out, why) ||
      !ParseTail(fields, cache, out, why)) {
    return false;
  }
  run = fields[2];
  name = fields[4];
  return true;
}

LockoutJournal::Stored StoredOf(const JournalEvent& event) {
  LockoutJournal::Stored out;
  out.time = event.time;
  out.source = event.source;
  out.record = event.record;
  out.before = event.before;
  out.after = event.after;
  if (event.drops) {
    out.drops = *event.drops;
    out.has |= kHasDrops;
  }
  if (event.limit) {
    out.limit = *event.limit;
    out.has |= kHasLimit;
  }
  if (event.expiry) {
    out.expiry = *event.expiry;
    out.has |= kHasExpiry;
  }
  return out;
}

}  // namespace

std::optional<JournalEvent> ParseJournalLine(std::string_view line,
                                             std::string* why) {
  LineBytes scan;
  ScanLine<false>(line, 0, scan);
  LockoutJournal::Stored stored;
  std::string_view run;
  std::string_view name;
  std::string reason;
  if (!ParseLine(line, scan, nullptr, stored, run, name, reason)) {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  }
  JournalEvent event;
  event.time = stored.time;
  event.source = stored.source;
  event.run = std::string(run);
  event.record = stored.record;
  event.name = std::string(name);
  if (stored.has & kHasDrops) event.drops = stored.drops;
  if (stored.has & kHasLimit) event.limit = stored.limit;
  event.before = stored.before;
  event.after = stored.after;
  if (stored.has & kHasExpiry) event.expiry = stored.expiry;
  return event;
}

namespace {

// Where the first byte below 0x1b (tab, LF, Ctrl-Z, zero, ...) lies in
// `bytes` from `at` on, eight bytes at a time; npos when none.
inline size_t FirstLowByte(std::string_view bytes, size_t at) {
  const char* data = bytes.data();
  if constexpr (std::endian::native == std::endian::little) {
    for (; at + 8 <= bytes.size(); at += 8) {
      uint64_t word;
      std::memcpy(&word, data + at, sizeof word);
      if (const uint64_t low = LowBytesOf(word); low != 0) {
        return at + static_cast<size_t>(std::countr_zero(low)) / 8;
      }
    }
  }
  for (; at < bytes.size(); ++at) {
    if (static_cast<unsigned char>(data[at]) <= 0x1a) return at;
  }
  return std::string_view::npos;
}

// A 16-bit number field up to its tab, from `at` in `bytes` ("-" too when
// `optional`: `has` then false), as ParseLine reads it; `at` then past the
// tab. False when it is no such field.
inline bool NumberAt(std::string_view bytes, size_t& at, bool optional,
                     int16_t& value, bool& has) {
  size_t i = at;
  const bool minus = i < bytes.size() && bytes[i] == '-';
  i += minus ? 1 : 0;
  if (optional && minus && i < bytes.size() && bytes[i] == '\t') {
    has = false;
    at = i + 1;
    return true;
  }
  const size_t first = i;
  int number = 0;
  while (i < bytes.size() && i - first < 5) {
    const unsigned digit = static_cast<unsigned char>(bytes[i]) - '0';
    if (digit > 9) break;
    number = number * 10 + static_cast<int>(digit);
    ++i;
  }
  if (i == first || i == bytes.size() || bytes[i] != '\t') return false;
  number = minus ? -number : number;
  if (number < INT16_MIN || number > INT16_MAX) return false;
  value = static_cast<int16_t>(number);
  has = true;
  at = i + 1;
  return true;
}

// Where the line end (LF, or CR LF) that begins at `at` has its LF; npos
// when there is none there.
inline size_t LineEndAt(std::string_view bytes, size_t at) {
  if (at < bytes.size() && bytes[at] == '\n') return at;
  if (at + 1 < bytes.size() && bytes[at] == '\r' && bytes[at + 1] == '\n') {
    return at + 1;
  }
  return std::string_view::npos;
}

}  // namespace

// Most lines are events that begin as the line before them (the time,
// source and run of one sweep) and end with no expiry or the expiry of the
// line before: such a line is read here in one look at its bytes, as
// ParseLine reads it. Returns its LF, or npos for any other line (ParseLine
// then reads it, and says why it is no event).
size_t LockoutJournal::FastLine(std::string_view bytes, size_t at,
                                const LineCache& cache, Stored& out,
                                std::string_view& run, std::string_view& name) {
  constexpr size_t kNo = std::string_view::npos;
  if (cache.head.empty() || cache.source == JournalSource::kNotFound ||
      !Same(bytes.substr(at, cache.head.size()), cache.head)) {
    return kNo;
  }
  out = Stored();
  out.time = cache.time;
  out.source = cache.source;
  run = bytes.substr(at + cache.run_at, cache.run_size);
  size_t i = at + cache.head.size();
  bool has = false;
  if (!NumberAt(bytes, i, false, out.record, has)) return kNo;
  const size_t name_end = FirstLowByte(bytes, i);
  if (name_end == kNo || bytes[name_end] != '\t' || name_end - i > UINT16_MAX) {
    return kNo;
  }
  name = bytes.substr(i, name_end - i);
  i = name_end + 1;
  if (!NumberAt(bytes, i, true, out.drops, has)) return kNo;
  out.has |= has ? kHasDrops : 0;
  if (!NumberAt(bytes, i, true, out.limit, has)) return kNo;
  out.has |= has ? kHasLimit : 0;
  if (!NumberAt(bytes, i, false, out.before, has) ||
      !NumberAt(bytes, i, false, out.after, has)) {
    return kNo;
  }
  if (i < bytes.size() && bytes[i] == '-') return LineEndAt(bytes, i + 1);
  const std::string_view expiry = cache.expiry_text;
  if (expiry.empty() || !Same(bytes.substr(i, expiry.size()), expiry)) {
    return kNo;
  }
  out.expiry = cache.expiry;
  out.has |= kHasExpiry;
  return LineEndAt(bytes, i + expiry.size());
}

void LockoutJournal::TakeLines(std::string_view& bytes, bool at_end,
                               LineCache& cache, int64_t base) {
  std::string why;
  Stored stored;
  std::string_view run;
  std::string_view name;
  size_t start = 0;
  while (start < bytes.size()) {
    if (const size_t end = FastLine(bytes, start, cache, stored, run, name);
        end != std::string_view::npos) {
      ++line_number_;
      start = end + 1;
      ended_at_ = base + static_cast<int64_t>(start);
      lines_ended_ = line_number_;
      if (cache.run == UINT32_MAX) cache.run = RunOf(run);
      Store(stored, cache.run, name);
      continue;
    }
    LineBytes scan;
    const size_t end = ScanLine<true>(bytes, start, scan);
    const bool ended = end != std::string_view::npos;
    if (!ended && !at_end) break;  // the rest comes with the next block
    ++line_number_;
    std::string_view line =
        bytes.substr(start, ended ? end - start : std::string_view::npos);
    start = ended ? end + 1 : bytes.size();
    if (ended) {
      ended_at_ = base + static_cast<int64_t>(start);
      lines_ended_ = line_number_;
    }
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (ParseLine(line, scan, &cache, stored, run, name, why)) {
      cache.run = RunOf(run);  // the run of the cache's head, this line's
      Store(stored, cache.run, name);
    } else {
      bad_lines_.push_back(
          {.number = line_number_,
           .why = ended ? why : why + ", and has no line end"});
    }
  }
  bytes.remove_prefix(start);
}

LockoutJournal LockoutJournal::Parse(std::string_view bytes) {
  LockoutJournal journal;
  LineCache cache;
  journal.TakeLines(bytes, true, cache, 0);
  return journal;
}

LockoutJournal LockoutJournal::Read(dos::SharedFile& file, size_t block,
                                    int64_t lines_before) {
  LockoutJournal journal;
  journal.line_number_ = lines_before;
  journal.lines_ended_ = lines_before;
  journal.stored_.reserve(static_cast<size_t>(file.Size() / 80));
  // Blocks into one buffer; a line cut by a block's end is moved to the
  // buffer's start and read with the next block.
  const size_t block_size = std::max<size_t>(block, 1);
  dos::ReadBuffer buffer(2 * block_size);
  size_t held = 0;
  int64_t base = 0;  // where the buffer's bytes begin
  LineCache cache;
  for (;;) {
    if (held == buffer.size()) {
      // A line longer than the buffer: it is no event; the buffer grows.
      dos::ReadBuffer larger(buffer.size() * 2);
      std::memcpy(larger.data(), buffer.data(), held);
      buffer = std::move(larger);
    }
    const size_t got = file.Read(buffer.data() + held,
                                 std::min(block_size, buffer.size() - held));
    std::string_view bytes(buffer.data(), held + got);
    const size_t taken = bytes.size();
    journal.TakeLines(bytes, got == 0, cache, base);
    if (got == 0) break;
    base += static_cast<int64_t>(taken - bytes.size());
    held = bytes.size();
    std::memmove(buffer.data(), bytes.data(), held);
  }
  return journal;
}

uint32_t LockoutJournal::RunOf(std::string_view run) {
  if (last_run_ != UINT32_MAX && Same(runs_[last_run_].name, run)) {
    return last_run_;
  }
  auto found = run_index_.find(run);
  if (found == run_index_.end()) {
    found = run_index_
                .emplace(std::string(run), static_cast<uint32_t>(runs_.size()))
                .first;
    runs_.push_back(
        Run{.name = std::string(run), .events = {}, .unsettled = 0});
  }
  last_run_ = found->second;
  return last_run_;
}

std::string_view LockoutJournal::NameAt(size_t index) const {
  const size_t at = stored_[index].name;
  const size_t size =
      static_cast<unsigned char>(names_[at]) |
      static_cast<size_t>(static_cast<unsigned char>(names_[at + 1])) << 8;
  return std::string_view(names_).substr(at + 2, size);
}

void LockoutJournal::Fill(size_t index, JournalEvent& event) const {
  const Held& stored = stored_[index];
  const Stamp& stamp = stamps_[stored.stamp];
  event.time = stamp.time;
  event.source = stored.source;
  event.run = runs_[stored.run].name;
  event.record = stored.record;
  event.name = NameAt(index);
  event.drops = stored.has & kHasDrops ? std::optional<int16_t>(stored.drops)
                                       : std::nullopt;
  event.limit = stored.has & kHasLimit ? std::optional<int16_t>(stored.limit)
                                       : std::nullopt;
  event.before = stored.before;
  event.after = stored.after;
  event.expiry = stored.has & kHasExpiry ? std::optional<int64_t>(stamp.expiry)
                                         : std::nullopt;
}

JournalEvent LockoutJournal::EventAt(size_t index) const {
  JournalEvent event;
  Fill(index, event);
  return event;
}

void LockoutJournal::ForEachEvent(
    int64_t since,
    const std::function<void(const JournalEvent&)>& visit) const {
  JournalEvent event;
  for (size_t i = 0; i < stored_.size(); ++i) {
    if (stamps_[stored_[i].stamp].time < since) continue;
    Fill(i, event);
    visit(event);
  }
}

void LockoutJournal::Settle(uint32_t run, int16_t record,
                            std::string_view name) {
  Run& of_run = runs_[run];
  // The user's event in the record it names; else, for a user whom /UNDO
  // found in another record, the event of the user's name.
  for (int by_name = 0; by_name < 2; ++by_name) {
    for (auto span = of_run.events.rbegin(); span != of_run.events.rend();
         ++span) {
      for (uint32_t index = span->second; index-- > span->first;) {
        if (settled_[index]) continue;
        if (by_name == 0 ? stored_[index].record != record
                         : !bbs::SameUserName(NameAt(index), name)) {
          continue;
        }
        settled_[index] = true;
        --of_run.unsettled;
        return;
      }
    }
  }
}

void LockoutJournal::Add(const JournalEvent& event) {
  Store(StoredOf(event), RunOf(event.run.empty() ? kNone : event.run),
        event.name);
}

void LockoutJournal::Store(const Stored& read, uint32_t run,
                           std::string_view name) {
  const auto index = static_cast<uint32_t>(stored_.size());
  const Stamp stamp{.time = read.time,
                    .expiry = read.has & kHasExpiry ? read.expiry : 0};
  if (stamps_.empty() || stamps_.back().time != stamp.time ||
      stamps_.back().expiry != stamp.expiry) {
    stamps_.push_back(stamp);
  }
  Held event{.stamp = static_cast<uint32_t>(stamps_.size() - 1),
             .run = run,
             .name = 0,
             .record = read.record,
             .drops = read.drops,
             .limit = read.limit,
             .before = read.before,
             .after = read.after,
             .source = read.source,
             .has = read.has};
  std::vector<uint32_t>& in_effect = InEffect(event.record);
  // A user's events name the user alike: the name is kept once.
  if (!in_effect.empty() && Same(NameAt(in_effect.back()), name)) {
    event.name = stored_[in_effect.back()].name;
  } else {
    event.name = static_cast<uint32_t>(names_.size());
    names_ += static_cast<char>(name.size() & 0xFF);
    names_ += static_cast<char>(name.size() >> 8);
    names_ += name;
  }
  switch (event.source) {
    case JournalSource::kSweep:
    case JournalSource::kRelease: {
      Run& of_run = runs_[event.run];
      if (!of_run.events.empty() && of_run.events.back().second == index) {
        ++of_run.events.back().second;
      } else {
        of_run.events.emplace_back(index, index + 1);
      }
      ++of_run.unsettled;
      in_effect.push_back(index);
      break;
    }
    case JournalSource::kUndo:
      if (!in_effect.empty() && stored_[in_effect.back()].run == event.run) {
        in_effect.pop_back();
      }
      stored_.push_back(event);
      settled_.push_back(false);
      Settle(event.run, event.record, name);
      return;
    case JournalSource::kUndoKept:
      stored_.push_back(event);
      settled_.push_back(false);
      Settle(event.run, event.record, name);
      return;
    case JournalSource::kNotFound:
      in_effect.push_back(index);
      stored_.push_back(event);
      settled_.push_back(false);
      Settle(event.run, event.record, name);
      return;
    case JournalSource::kKeyA:
    case JournalSource::kKeyD:
      in_effect.push_back(index);
      break;
  }
  stored_.push_back(event);
  settled_.push_back(false);
}

std::optional<JournalEvent> LockoutJournal::LastInEffect(int16_t record) const {
  if (in_effect_.empty()) return std::nullopt;
  const std::vector<uint32_t>& in_effect =
      in_effect_[static_cast<uint16_t>(record)];
  if (in_effect.empty()) return std::nullopt;
  return EventAt(in_effect.back());
}

void LockoutJournal::ForEachUserInEffect(
    const std::function<void(const JournalEvent& last, uint64_t index,
                             int lockouts)>& visit) const {
  JournalEvent event;
  for (const std::vector<uint32_t>& in_effect : in_effect_) {
    if (in_effect.empty()) continue;
    int lockouts = 0;
    for (uint32_t index : in_effect) {
      const Held& held = stored_[index];
      lockouts += IsSweepLockout(held.source, held.before, held.after);
    }
    Fill(in_effect.back(), event);
    visit(event, in_effect.back(), lockouts);
  }
}

std::string LockoutJournal::LastSweepRun() const {
  for (auto run = runs_.rbegin(); run != runs_.rend(); ++run) {
    if (run->unsettled > 0) return run->name;
  }
  return "";
}

std::vector<JournalEvent> LockoutJournal::EventsOfRun(
    std::string_view run) const {
  std::vector<JournalEvent> events;
  auto found = run_index_.find(run);
  if (found == run_index_.end()) return events;
  for (const auto& [first, end] : runs_[found->second].events) {
    for (uint32_t index = first; index < end; ++index) {
      if (!settled_[index]) events.push_back(EventAt(index));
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

std::optional<int16_t> JournalDays(EditorRun& run) {
  const std::optional<std::vector<int16_t>> ladder = JournalLadder(run);
  if (!ladder) return std::nullopt;
  return ladder->front();
}

int16_t LadderDays(const std::vector<int16_t>& ladder, int earlier) {
  if (ladder.empty()) return 0;
  return ladder[std::min<size_t>(static_cast<size_t>(std::max(earlier, 0)),
                                 ladder.size() - 1)];
}

std::optional<std::vector<int16_t>> JournalLadder(EditorRun& run) {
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
  return settings.days();
}

namespace {

// All the bytes of `file`, read in large blocks into one string.
std::string WholeFile(dos::SharedFile& file) {
  std::string bytes;
  bytes.resize(static_cast<size_t>(std::max<int64_t>(file.Size(), 0)));
  bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
  return bytes;
}

constexpr size_t kBadLinesTold = 10;

}  // namespace

LockoutJournal ReadJournal(EditorRun& run) {
  dos::SharedFile file =
      dos::SharedFile::Open(run.SetErrorTag(shell::ErrorTag::kNoJournal,
                                            JournalPath(run.data_file())),
                            dos::OpenMode::kReadIfExists);
  if (!file.is_open()) return {};
  LockoutJournal journal = LockoutJournal::Read(file);
  file.Close();
  WarnOfBadLines(run, journal.bad_lines());
  return journal;
}

void WarnOfBadLines(EditorRun& run, const std::vector<BadJournalLine>& bad) {
  const std::string path = JournalPath(run.data_file());
  for (size_t i = 0; i < bad.size() && i < kBadLinesTold; ++i) {
    run.steps().Warn(
        path + " line " + std::to_string(bad[i].number) +
        ": passed over, not an event of the journal: " + bad[i].why);
  }
  if (bad.size() > kBadLinesTold) {
    run.steps().Warn(path + ": " + std::to_string(bad.size() - kBadLinesTold) +
                     " more lines are not events of the journal and are "
                     "passed over");
  }
}

std::optional<LockoutJournal> ReadJournalQuietly(EditorRun& run) {
  try {
    dos::SharedFile file = dos::SharedFile::Open(
        dos::DosPath::Resolve(JournalPath(run.data_file())),
        dos::OpenMode::kReadIfExists);
    if (!file.is_open()) return LockoutJournal();
    return LockoutJournal::Read(file);
  } catch (...) {
    return std::nullopt;
  }
}

namespace {

// Whether `event` is a change that a sweep, a release or a key wrote.
bool IsChange(const JournalEvent& event) {
  return event.source != JournalSource::kUndo &&
         event.source != JournalSource::kUndoKept &&
         event.source != JournalSource::kNotFound;
}

}  // namespace

bool IsLockout(const JournalEvent& event) {
  return IsChange(event) && event.after == 1 && event.before != 1;
}

bool IsRelease(const JournalEvent& event) {
  return IsChange(event) && event.after == 0 && event.before != 0;
}

JournalEvent EventOfChange(JournalEvent event, const FlagChange& change,
                           std::string_view name) {
  event.record = change.number;
  event.name = dos::Cp437ToUtf8(base::TrimView(name));
  event.before = change.before;
  event.after = change.after;
  return event;
}

namespace {

// Appends `lines` to the journal of `data_file` under its write lock, on a
// line of its own, and carries its checkpoint over; a write that fails
// cuts the file back.
void AppendLines(const std::string& data_file,
                 const dos::LockPatience& patience, std::string_view lines) {
  dos::SharedFile file =
      dos::SharedFile::Open(dos::DosPath::Resolve(JournalPath(data_file)),
                            dos::OpenMode::kReadWriteCreate);
  const dos::FileLock lock = file.Lock(patience);
  const dos::FileStamp before = file.Stamp();
  char last = '\n';
  if (before.size > 0) file.ReadAt(before.size - 1, &last, 1);
  std::string text;
  if (last != '\n') text += '\n';
  text += lines;
  file.WriteAt(before.size, text.data(), text.size());
  std::string checkpoint;
  try {
    checkpoint = dos::DosPath::Resolve(CheckpointPath(data_file)).host();
  } catch (...) {
    return;  // no checkpoint to carry
  }
  CarryCheckpoint(checkpoint, before, file);
}

std::string LinesOf(const std::vector<JournalEvent>& events) {
  std::string lines;
  for (const JournalEvent& event : events) lines += JournalLine(event);
  return lines;
}

// A run was killed in a batch, and `pending` holds its lines: cuts the
// journal back to whole lines after the length the pending file names,
// appends each pending event that is not among them and whose flag was
// written, and empties the pending file. Returns the events appended.
std::vector<JournalEvent> SettlePending(dos::SharedFile& pending,
                                        const std::string& data_file,
                                        const dos::LockPatience& patience,
                                        const BbsUserFile& users) {
  const std::string bytes = WholeFile(pending);
  const std::string_view text = bytes;
  const size_t first_end = text.find('\n');
  const int64_t journal_size =
      first_end == std::string_view::npos
          ? -1
          : ParseNumber<int64_t>(text.substr(0, first_end)).value_or(-1);
  std::vector<JournalEvent> intended;
  if (journal_size >= 0) {
    std::string_view rest = text.substr(first_end + 1);
    // A torn last line is an intent whose flag was never written.
    for (size_t end; (end = rest.find('\n')) != std::string_view::npos;
         rest.remove_prefix(end + 1)) {
      if (std::optional<JournalEvent> event =
              ParseJournalLine(rest.substr(0, end))) {
        intended.push_back(std::move(*event));
      }
    }
  }
  dos::SharedFile journal =
      dos::SharedFile::Open(dos::DosPath::Resolve(JournalPath(data_file)),
                            dos::OpenMode::kReadWriteCreate);
  const dos::FileLock journal_lock = journal.Lock(patience);
  // What the dead run appended: whole lines are kept, a torn one cut.
  std::unordered_set<std::string> appended;
  const int64_t size = journal.Size();
  if (journal_size >= 0 && size > journal_size) {
    std::string tail(static_cast<size_t>(size - journal_size), '\0');
    tail.resize(journal.ReadAt(journal_size, tail.data(), tail.size()));
    const size_t whole = tail.rfind('\n') + 1;  // 0 when none
    for (size_t at = 0; at < whole;) {
      const size_t end = tail.find('\n', at);
      appended.insert(tail.substr(at, end + 1 - at));
      at = end + 1;
    }
    if (static_cast<int64_t>(whole) < size - journal_size) {
      journal.Truncate(journal_size + static_cast<int64_t>(whole));
    }
  }
  std::vector<JournalEvent> made;
  std::string lines;
  for (JournalEvent& event : intended) {
    std::string line = JournalLine(event);
    if (appended.contains(line)) continue;
    // Made when the user's record still holds the name and the flag the
    // event wrote; otherwise the run died before the write.
    if (event.record < 1 || event.record > users.RecordCount()) continue;
    const BbsUserRecord record = users.ReadBbsUserRecord(event.record);
    if (!bbs::SameUserName(record.BbsName(), JournalNameBytes(event.name)) ||
        record.BbsLockedOut() != event.after) {
      continue;
    }
    lines += line;
    made.push_back(std::move(event));
  }
  if (!lines.empty()) {
    const int64_t now = journal.Size();
    char last = '\n';
    if (now > 0) journal.ReadAt(now - 1, &last, 1);
    if (last != '\n') lines.insert(lines.begin(), '\n');
    journal.WriteAt(now, lines.data(), lines.size());
  }
  journal.Close();
  pending.Truncate(0);
  return made;
}

}  // namespace

// The pending file, open and locked for one batch.
struct PendingFile {
  dos::SharedFile file;
  dos::FileLock lock;
  int64_t size = 0;  // what this batch has written to it
};

JournalBatch::JournalBatch(EditorRun& run, const BbsUserFile& users)
    : run_(run), users_(users), exceptions_(std::uncaught_exceptions()) {}

JournalBatch::~JournalBatch() {
  // A failure on the way (a flag's write among them) leaves the pending
  // lines for the next batch, which journals those whose flags were written.
  if (std::uncaught_exceptions() > exceptions_) return;
  if (!events_.empty() || (pending_ && pending_->size > 0)) Commit();
}

void JournalBatch::Begin() {
  if (begun_) return;
  begun_ = true;
  try {
    auto pending = std::make_unique<PendingFile>();
    pending->file = dos::SharedFile::Open(
        dos::DosPath::Resolve(PendingPath(run_.data_file())),
        dos::OpenMode::kReadWriteCreate);
    pending->lock = pending->file.Lock(run_.steps().Patience(kJournalLockWait));
    if (pending->file.Size() > 0) {
      recovered_ =
          SettlePending(pending->file, run_.data_file(),
                        run_.steps().Patience(kJournalLockWait), users_);
    }
    pending_ = std::move(pending);
  } catch (...) {
    run_.steps().Warn("the pending file " + PendingPath(run_.data_file()) +
                          " cannot be used; the journal is written after "
                          "the flags",
                      std::current_exception());
  }
}

void JournalBatch::Intend(const JournalEvent& event) {
  Begin();
  events_.push_back(event);
  if (!pending_) return;
  try {
    std::string text;
    if (pending_->size == 0) {
      const dos::DosPath journal_path =
          dos::DosPath::Resolve(JournalPath(run_.data_file()));
      dos::SharedFile journal =
          dos::SharedFile::Open(journal_path, dos::OpenMode::kReadIfExists);
      text = std::to_string(journal.is_open() ? journal.Size() : 0) + "\n";
    }
    text += JournalLine(event);
    pending_->file.WriteAt(pending_->size, text.data(), text.size());
    pending_->size += static_cast<int64_t>(text.size());
  } catch (...) {
    run_.steps().Warn("the pending file " + PendingPath(run_.data_file()) +
                          " was not written; the journal is written after "
                          "the flags",
                      std::current_exception());
    pending_.reset();
  }
}

void JournalBatch::Add(const JournalEvent& event) {
  Begin();
  events_.push_back(event);
}

bool JournalBatch::Commit() {
  Begin();
  bool written = true;
  if (!events_.empty()) {
    try {
      AppendLines(run_.data_file(), run_.steps().Patience(kJournalLockWait),
                  LinesOf(events_));
    } catch (...) {
      run_.steps().Warn("the journal " + JournalPath(run_.data_file()) +
                            " was not written; the flags already written stay",
                        std::current_exception());
      written = false;
    }
  }
  events_.clear();
  if (pending_) {
    try {
      // A journal not written keeps the pending lines for the next batch.
      if (written && pending_->size > 0) pending_->file.Truncate(0);
    } catch (...) {
    }
    pending_.reset();
  }
  begun_ = false;
  return written;
}

}  // namespace kestrum
