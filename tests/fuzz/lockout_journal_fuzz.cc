// kestrum's reading of the lockout journal on arbitrary bytes: every line
// is an event or a bad line, never both and never lost; a file read in
// blocks of any size gives what the bytes parsed at once give; each event
// read writes back as a line that reads as the same event; and the undo's
// bookkeeping never names a sweep without an event to undo. What is in
// effect after the journal's first lines, with its lines after them taken
// in, is what is in effect in the whole, and it writes to a checkpoint that
// reads back the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/lockout/journal_checkpoint.h"
#include "editor/lockout/journal_in_effect.h"
#include "editor/lockout/lockout_journal.h"
#include "platform/shared_file.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::Check;
using kestrum::JournalEvent;
using kestrum::LockoutJournal;

namespace {

std::vector<JournalEvent> EventsOf(const LockoutJournal& journal) {
  std::vector<JournalEvent> events;
  journal.ForEachEvent(INT64_MIN, [&events](const JournalEvent& event) {
    events.push_back(event);
  });
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const LockoutJournal whole = LockoutJournal::Parse(bytes);
  const std::vector<JournalEvent> events = EventsOf(whole);

  // Lines: those with anything but a CR in them are events or bad lines.
  size_t lines = 0;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) ++lines;
    start = end + 1;
  }
  Check(events.size() + whole.bad_lines().size() == lines,
        "every line is an event or a bad line");

  for (const size_t block : {size_t{1}, size_t{7}, size_t{64}}) {
    fuzz::MemoryFile file(bytes);
    dos::SharedFile shared =
        dos::SharedFile::Open(file.path(), dos::OpenMode::kReadExisting);
    const LockoutJournal read = LockoutJournal::Read(shared, block);
    Check(EventsOf(read) == events, "a read in blocks gives the same events");
    Check(read.bad_lines() == whole.bad_lines(),
          "a read in blocks gives the same bad lines");
  }

  // Each line reads as it reads on its own, whatever line came before:
  // the same event, or a bad line for the same reason.
  std::vector<JournalEvent> alone;
  std::vector<kestrum::BadJournalLine> alone_bad;
  int64_t number = 0;
  for (size_t start = 0; start < bytes.size();) {
    const size_t end = bytes.find('\n', start);
    std::string_view line = bytes.substr(start, end - start);
    start = end == std::string_view::npos ? bytes.size() : end + 1;
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::string why;
    if (std::optional<JournalEvent> event =
            kestrum::ParseJournalLine(line, &why)) {
      alone.push_back(std::move(*event));
    } else {
      alone_bad.push_back({number, end == std::string_view::npos
                                       ? why + ", and has no line end"
                                       : why});
    }
  }
  Check(alone == events, "each event reads as its line alone reads");
  Check(alone_bad == whole.bad_lines(),
        "each bad line reads as its line alone reads");

  for (const JournalEvent& event : events) {
    const std::string line = kestrum::JournalLine(event);
    Check(!line.empty() && line.back() == '\n' &&
              line.find('\n') == line.size() - 1,
          "an event writes one line");
    Check(kestrum::ParseJournalLine(line.substr(0, line.size() - 1)) == event,
          "an event's line reads back as the event");
  }

  // Cut after the line end nearest the middle.
  const size_t cut = bytes.find('\n', bytes.size() / 2);
  if (cut != std::string_view::npos) {
    const std::string_view head = bytes.substr(0, cut + 1);
    const LockoutJournal first = LockoutJournal::Parse(head);
    Check(first.ended_bytes() == static_cast<int64_t>(head.size()),
          "the lines of a journal ended by an LF are all ended");
    kestrum::JournalInEffect in_effect = kestrum::JournalInEffect::Of(first);
    fuzz::MemoryFile file(bytes);
    dos::SharedFile shared =
        dos::SharedFile::Open(file.path(), dos::OpenMode::kReadExisting);
    shared.Seek(first.ended_bytes());
    const LockoutJournal tail = LockoutJournal::Read(
        shared, LockoutJournal::kReadBlock, first.ended_lines());
    const kestrum::JournalInEffect of_whole =
        kestrum::JournalInEffect::Of(whole);
    const kestrum::JournalCheckpoint checkpoint{.journal = {},
                                                .covered = 0,
                                                .lines = 0,
                                                .check = 0,
                                                .in_effect = in_effect};
    Check(kestrum::ParseCheckpoint(kestrum::CheckpointBytes(checkpoint)) ==
              checkpoint,
          "a checkpoint reads back as it was written");
    if (in_effect.TakeTail(tail)) {
      Check(in_effect == of_whole,
            "what is in effect after the first lines, and then the rest, is "
            "what is in effect in the whole");
    }
  }

  const std::string run = whole.LastSweepRun();
  Check(run.empty() || !whole.EventsOfRun(run).empty(),
        "the sweep to undo has events to undo");
  return 0;
}
