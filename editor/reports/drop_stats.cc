/*
 * Prints the statistics report in line mode, reading each source in turn: the log, the drop data
 * file and, when a journal is configured, the lockout journal. ShowDropStats fixes the order and
 * hands the same EditorRun to the parts, which take the console, the paths and the warnings from
 * it. ReadLog parses the log into counts before a chart is drawn, so a log that gives none costs
 * only its own charts. ShowTopUsers sets the error tag just before it opens the drop data file,
 * since a failure there ends the report.
 */
#include "editor/reports/drop_stats.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/config.h"
#include "common/drop_file.h"
#include "common/text_file.h"
#include "editor/lockout/lockout_journal.h"
#include "editor/reports/drop_log.h"
#include "editor/users/record_count.h"
#include "platform/base/text.h"
#include "platform/shared_file.h"

namespace kestrum {
namespace {

// As wide as an hour label such as "23:00-23:59", so that the shorter node labels are padded to it
// and the bars of both charts start in the same column.
constexpr size_t kLabelWidth = 11;
constexpr size_t kNameWidth = 30;
constexpr size_t kTopUsers = 10;
// 219 lies above the range of a signed char; the cast keeps the byte 0xDB that the console is to
// get.
constexpr char kFullBlock = static_cast<char>(219);
constexpr char kLeftHalfBlock = static_cast<char>(221);

std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string PadLeft(const std::string& text, size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text
                             : text;
}

// Leaves the console in bright white, which the lines printed after a heading rely on; it also
// ends the yellow of the record count warning.
void Heading(dos::Console& console, const std::string& text) {
  console.SetColour(dos::kBrightGreen, dos::kBlack);
  console.PrintLine(text);
  console.SetColour(dos::kBrightWhite, dos::kBlack);
}

// An empty bar drops the space after it, so that a count of 0 stands where the bars begin.
void BarLine(dos::Console& console, const std::string& label, int count,
             int largest) {
  std::string bar = Bar(count, largest);
  console.PrintLine(PadRight(label, kLabelWidth) + " " + bar +
                    (bar.empty() ? "" : " ") + std::to_string(count));
}

// For 0 to 99 only: 7 gives "07", while 100 would give a first character beyond '9'.
std::string TwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10)) +
         static_cast<char>('0' + n % 10);
}

// The log's counts, or nothing after saying why there are none.
std::optional<DropLogCounts> ReadLog(EditorRun& run) {
  dos::Console& console = run.console();
  const std::string& log_file = run.config().LogFile();
  if (!bbs::SwitchIsOn(run.config().LogSwitch(), "LOG=YES")) {
    console.PrintLine(
        "The log is switched off (line 12 is not LOG=YES): no drops per "
        "node or per hour.");
    return std::nullopt;
  }
  // Whatever is thrown here is kept as a warning and control falls through to the console line
  // below, so that the report goes on with the users.
  try {
    bbs::TextFile log(dos::DosPath::Resolve(log_file),
                      dos::OpenMode::kReadIfExists);
    if (!log.is_open()) {
      console.PrintLine("No log file " + log_file +
                        ": no drops per node or per hour.");
      return std::nullopt;
    }
    return ReadDropLog(log.reader());
  } catch (...) {
    run.steps().Warn("the log could not be read", std::current_exception());
  }
  console.PrintLine("The log file " + log_file +
                    " could not be read: no drops per node or per hour.");
  return std::nullopt;
}

void ShowLogCharts(dos::Console& console, const std::string& log_file,
                   const DropLogCounts& counts) {
  // The heading below names the first and last date, which need at least one entry.
  if (counts.entries == 0) {
    console.PrintLine("The log " + log_file + " holds no entries of tolvane.");
    return;
  }
  Heading(console, "Drops per node, from the log " + log_file + " (" +
                       std::to_string(counts.entries) + " drops, " +
                       counts.first_date + " to " + counts.last_date + "):");
  int largest = 0;
  for (const auto& [node, count] : counts.per_node) {
    largest = std::max(largest, count);
  }
  for (const auto& [node, count] : counts.per_node) {
    BarLine(console, "Node " + std::to_string(node), count, largest);
  }
  console.NewLine();
  Heading(console, "Drops per hour of the day:");
  // The hours are scaled to their own largest count, not to that of the nodes. The loop needs
  // per_hour to hold 24 counts.
  largest = *std::max_element(counts.per_hour.begin(), counts.per_hour.end());
  for (int hour = 0; hour < 24; ++hour) {
    BarLine(console, TwoDigits(hour) + ":00-" + TwoDigits(hour) + ":59",
            counts.per_hour[static_cast<size_t>(hour)], largest);
  }
}

struct Dropper {
  int16_t count;
  int16_t number;
  std::string name;
  std::string date;
};

void ShowTopUsers(EditorRun& run) {
  dos::Console& console = run.console();
  // SetErrorTag runs as an argument, so the tag is in force and the path resolved before
  // OpenDropData opens the file.
  OpenedDropData data =
      OpenDropData(run.SetErrorTag(shell::ErrorTag::kNoDataFileForLockout),
                   bbs::DropAccess::kReadIfExists);
  bbs::DropFile& drops = data.file;
  const int16_t drop_count = data.record_count;
  // The user file is not needed: a failed read names the drop data file.
  std::vector<Dropper> droppers;
  // Record numbers start at 1. The int16_t counter can pass drop_count without wrapping because
  // OpenDropData refuses a count whose successor does not fit in 16 bits.
  for (int16_t number = 1; number <= drop_count; ++number) {
    bbs::DropRecord drop = drops.Read(number);
    if (drop.DropCount() <= 0) continue;
    droppers.push_back({drop.DropCount(), number, base::Trim(drop.UserName()),
                        base::Trim(drop.DropDate())});
  }
  drops.Close();

  if (drop_count > kRecordCountWarning) {
    console.SetColour(dos::kYellow, dos::kBlack);
    console.PrintLine("Warning: the drop data file holds " +
                      std::to_string(drop_count) +
                      " records; kestrum refuses a file of more than " +
                      std::to_string(kMaxRecordCount) + ".");
  }
  Heading(console, "Top ten users by drops, from the drop data file " +
                       run.data_file() + " (" + std::to_string(drop_count) +
                       " records):");
  const size_t shown = std::min(droppers.size(), kTopUsers);
  // Only the first `shown` places are put in order. The sort is not stable, so equal counts are
  // settled by record number: of records 9 and 4 with 7 drops each, 4 comes first.
  std::partial_sort(droppers.begin(), droppers.begin() + shown, droppers.end(),
                    [](const Dropper& a, const Dropper& b) {
                      return a.count != b.count ? a.count > b.count
                                                : a.number < b.number;
                    });
  if (shown == 0) console.PrintLine("No drop record holds a drop.");
  for (size_t i = 0; i < shown; ++i) {
    const Dropper& d = droppers[i];
    console.PrintLine(PadLeft(std::to_string(i + 1), 2) + ". " +
                      PadRight(d.name, kNameWidth) + " " +
                      PadLeft(std::to_string(d.count), 6) + "  last " + d.date);
  }
}

// The closing line of ShowJournalDays spells out 30 in its text, so the two must change together.
constexpr int kJournalDays = 30;

// The lockouts and releases of each of the last kJournalDays days that has
// any, today last, from the lockout journal.
void ShowJournalDays(EditorRun& run) {
  dos::Console& console = run.console();
  const std::string path = JournalPath(run.data_file());
  std::optional<LockoutJournal> journal = ReadJournalQuietly(run);
  if (!journal) {
    console.PrintLine("The journal " + path +
                      " could not be read: no lockouts per day.");
    return;
  }
  std::map<std::string, std::pair<int, int>> per_day;  // by DosDate
  // Events older than the days shown (and a day's margin) are not counted.
  const int64_t since = NowSeconds() - int64_t{kJournalDays + 1} * 24 * 3600;
  // The first of each pair counts lockouts, the second releases. An event that is neither makes no
  // entry, so a day with nothing else stays out of the list.
  journal->ForEachEvent(since, [&per_day](const JournalEvent& event) {
    if (IsLockout(event)) ++per_day[DosDate(event.time)].first;
    if (IsRelease(event)) ++per_day[DosDate(event.time)].second;
  });
  Heading(console, "Lockouts and releases of the last " +
                       std::to_string(kJournalDays) +
                       " days, from the journal " + path + ":");
  const std::time_t now = static_cast<std::time_t>(NowSeconds());
  int shown = 0;
  // Runs from 29 days back to 0, today, which makes 30 dates. The date is taken afresh in each
  // pass because the steps below alter it.
  for (int back = kJournalDays - 1; back >= 0; --back) {
    std::tm day{};
    localtime_r(&now, &day);
    day.tm_mday -= back;
    day.tm_hour = 12;  // clear of a change of summer time at midnight
    // Lets mktime work out summer time for that date instead of keeping today's flag. It also
    // carries a day of the month below 1 into the month before: 3 March 2026 less 5 days is day
    // -2, which becomes 26 February.
    day.tm_isdst = -1;
    const std::string date = DosDate(static_cast<int64_t>(std::mktime(&day)));
    const auto counts = per_day.find(date);
    if (counts == per_day.end()) continue;
    console.PrintLine(date + "  locked out " +
                      PadLeft(std::to_string(counts->second.first), 4) +
                      "  released " +
                      PadLeft(std::to_string(counts->second.second), 4));
    ++shown;
  }
  if (shown == 0) console.PrintLine("none in the last 30 days");
}

}  // namespace

std::string Bar(int count, int largest) {
  if (count <= 0 || largest <= 0) return "";
  // Counts in half columns, rounded to the nearest by adding half of `largest`: 3 of 7 gives (300
  // + 3) / 7 = 43, so 21 full blocks and a half one. 1 of 1000 gives 600 / 1000 = 0, which is
  // raised to 1. The 64-bit product keeps large counts from overflowing.
  const int64_t halves = std::max<int64_t>(
      1, (int64_t{count} * kBarColumns * 2 + largest / 2) / largest);
  std::string bar(static_cast<size_t>(halves / 2), kFullBlock);
  if (halves % 2 == 1) bar += kLeftHalfBlock;
  return bar;
}

void ShowDropStats(EditorRun& run) {
  dos::Console& console = run.console();
  shell::PrintBanner(run.console(), run.banner());
  // Asked before any part of the report is read, so that a DAYS value that JournalDays fails on
  // ends the run here and not halfway through.
  const bool journal_on = JournalDays(run).has_value();

  std::optional<DropLogCounts> counts = ReadLog(run);
  if (counts) ShowLogCharts(console, run.config().LogFile(), *counts);
  console.NewLine();
  ShowTopUsers(run);
  if (counts) {
    console.NewLine();
    console.PrintLine("Lines of the log skipped, not entries of tolvane: " +
                      std::to_string(counts->skipped_lines));
  }
  if (journal_on) {
    console.NewLine();
    ShowJournalDays(run);
  }
}

}  // namespace kestrum
