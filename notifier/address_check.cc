/*
 * Turns the two address settings into check items by trying them without writing. An ADDRESS FROM
 * value goes through the same parser and tail reader that a run's sampling uses, so both meet the
 * same failures; an EVENTS value goes to the shared path check. A problem found here with ADDRESS
 * FROM is a warning, not an error, since the drop is then logged without an address.
 */
#include "notifier/address_check.h"

#include <optional>
#include <string>
#include <vector>

#include "notifier/address_source.h"
#include "notifier/caller_address.h"
#include "platform/dos_path.h"

namespace tolvane {

using bbs::CheckItem;
using bbs::Verdict;

CheckItem AddressFromItem(const bbs::Setting& setting) {
  CheckItem item{.what = "setting ADDRESS FROM", .line = setting.line};
  std::string reason;
  const std::optional<AddressSource> source =
      ParseAddressSource(setting.value, &reason);
  if (!source) {
    item.verdict = Verdict::kWarning;
    item.reason = bbs::Quoted(setting.text) + ": " + reason +
                  "; the machine log gets ip=- for every drop";
    return item;
  }
  // A port has no file behind it, so this branch returns before any path is resolved. The count is
  // only told: even 0 connections leaves the verdict as it is.
  if (source->from == AddressFrom::kPort) {
    const size_t peers = PeersOnPort(source->port).size();
    item.reason = SourceText(*source) +
                  ": the socket table, read when a call begins under "
                  "tolvane --watch (a run after the call may find the "
                  "connection gone); " +
                  std::to_string(peers) + " connection" +
                  (peers == 1 ? "" : "s") + " on it now";
    return item;
  }
  // The port case has returned above, so the last arm can only be DOSBox.
  const std::string kind =
      source->from == AddressFrom::kSer2net  ? "ser2net trace"
      : source->from == AddressFrom::kTcpser ? "tcpser log"
                                             : "DOSBox log";
  const dos::DosPath path = dos::DosPath::Resolve(source->path);
  item.dos_path = path.dos();
  item.host_path = path.host();
  FileTail tail;
  try {
    tail = ReadFileTail(path);
  } catch (const dos::Failure& failure) {
    item.verdict = Verdict::kWarning;
    item.reason = kind + ": cannot be read (" + failure.Describe() +
                  "); the machine log gets ip=-";
    return item;
  }
  // The lines are views into tail.bytes, so tail has to outlive them. from_start tells whether the
  // first line can be taken as whole or may have been cut by the tail's start.
  const std::vector<std::string_view> lines =
      WholeLines(tail.bytes, tail.from_start);
  item.reason =
      kind + ": read, " + std::to_string(lines.size()) + " lines at its end";
  // The form is judged before emptiness, so "no connection yet" is told only if IsHexdumpTrace
  // accepts the lines. A wrong form replaces the "read" text; the other two outcomes add to it.
  if (source->from == AddressFrom::kSer2net) {
    if (!IsHexdumpTrace(lines)) {
      item.verdict = Verdict::kWarning;
      item.reason = kind +
                    ": not in hexdump form: a caller's own "
                    "bytes could name any address in it, so none is read; "
                    "set trace-hexdump: true and trace-timestamp: true";
    } else if (lines.empty()) {
      item.reason += ", no connection yet";
    } else {
      item.reason += ", in hexdump form";
    }
  }
  return item;
}

CheckItem EventsItem(const bbs::Setting& setting) {
  // An empty value is answered here, so CheckPath is never asked about a path without a name.
  if (setting.value.empty()) {
    return CheckItem{.verdict = Verdict::kWarning,
                     .what = "setting EVENTS",
                     .line = setting.line,
                     .reason = bbs::Quoted(setting.text) +
                               ": names no file, so no drop's line is written"};
  }
  bbs::PathFinding events = bbs::CheckPath(
      {.what = "setting EVENTS",
       .line = setting.line,
       .dos_path = setting.value,
       .use = bbs::PathUse::kAppend,
       .when_absent = Verdict::kOk,
       .absent_reason = "not there yet: the first drop creates it"});
  // Filled in only when CheckPath left no words of its own, so that its reason is not overwritten.
  if (events.item.verdict == Verdict::kOk && events.item.reason.empty()) {
    events.item.reason = "the machine log, one line a drop";
  }
  return events.item;
}

}  // namespace tolvane
