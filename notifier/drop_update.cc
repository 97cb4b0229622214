/*
 * Builds the record of a drop from the clock, the caller's name, the node number and the previous
 * count, and stores it in the drop data file when one is used. StampDrop makes the record without
 * touching a file; RecordDropInFile puts the lock, the search and the write around it, so both
 * ways give the same fields. DropNodeOf turns the node line into the number that both take.
 */
#include "notifier/drop_update.h"

#include <limits>
#include <optional>
#include <utility>

#include "common/tribbs_sys.h"
#include "platform/base/text.h"
#include "platform/base/text_number.h"
#include "platform/failure.h"

namespace tolvane {
namespace {

// Shorter text is returned whole, since size() - 6 would wrap around below six characters.
std::string_view LastSix(std::string_view clock_time) {
  return clock_time.size() > 6 ? clock_time.substr(clock_time.size() - 6)
                               : clock_time;
}

}  // namespace

DropStamp StampOfTime(std::string_view clock_time) {
  double value = base::TextToNumber(clock_time.substr(0, 2));
  // The range is tested before the cast, because casting a double that int can't hold is
  // undefined. Anything outside 0 to 23 counts as hour 0.
  int hour = value >= 0 && value < 24 ? static_cast<int>(value) : 0;
  DropStamp stamp;
  stamp.drop_suffix = hour < 12 ? " am" : " pm";
  // Noon stays 12 and midnight stays 0: "12:30:00" gives 12 pm, "13:05:00" gives 1 pm, "00:10:00"
  // gives 0 am.
  stamp.drop_hour = hour > 12 ? hour - 12 : hour;
  return stamp;
}

std::string DropTimeText(const DropStamp& stamp, std::string_view clock_time) {
  return base::NumberToText(stamp.drop_hour) +
         std::string(LastSix(clock_time)) + stamp.drop_suffix;
}

std::string ReportTimeText(const DropStamp& stamp,
                           std::string_view clock_time) {
  return std::to_string(stamp.drop_hour) + std::string(LastSix(clock_time)) +
         stamp.drop_suffix;
}

// The limit is tested first, since 32767 + 1 cast back to 16 bits would not be a higher count.
int16_t RaisedDropCount(int16_t count) {
  return count == std::numeric_limits<int16_t>::max()
             ? count
             : static_cast<int16_t>(count + 1);
}

int16_t DropNodeOf(std::string_view caller_node,
                   const dos::DosPath& tribbs_sys) {
  std::optional<int16_t> node =
      base::RoundToInt16(base::TextToNumber(caller_node));
  if (!node) {
    dos::FailureDetail detail = tribbs_sys.Names();
    detail.line = static_cast<int>(bbs::TribbsSysLine::kCallerNode);
    detail.value = base::Trim(caller_node);
    detail.reason = "does not fit 16 bits";
    throw dos::Failure(std::move(detail));
  }
  return *node;
}

DropOutcome StampDrop(int16_t previous_count, std::string_view caller_name,
                      int16_t drop_node, dos::Clock& clock) {
  DropOutcome outcome;
  outcome.stamp = StampOfTime(clock.Time());
  bbs::DropRecord& record = outcome.working_record;
  record.SetUserName(caller_name);
  record.SetDropDate(clock.Date());
  record.SetDropTime(DropTimeText(outcome.stamp, clock.Time()));
  record.SetDropNode(drop_node);
  record.SetDropCount(RaisedDropCount(previous_count));
  record.SetCallWaiting(0);
  record.SetLockedOut(0);
  return outcome;
}

DropOutcome RecordDropInFile(
    bbs::DropFile& file, std::string_view caller_name, int16_t drop_node,
    dos::Clock& clock, const dos::LockPatience& patience,
    const std::function<void(int64_t, int16_t)>& before_write) {
  // Taken before RecordCount: two nodes that counted first could both choose the same new record
  // number, or both raise the same old count.
  dos::FileLock lock = file.Lock(patience);
  const int64_t count = file.RecordCount();
  // An empty file has nothing to search, so the caller gets record 1 with a previous count of 0.
  int64_t target = 1;
  int16_t previous_count = 0;
  if (count > 0) {
    target = file.Find(caller_name, count);
    // A result past the last record means "not found": with one record and no match the target is
    // 2, and nothing is read from it.
    if (target <= count) previous_count = file.Read(target).DropCount();
  }
  DropOutcome outcome =
      StampDrop(previous_count, caller_name, drop_node, clock);
  if (before_write) before_write(target, previous_count);
  file.Write(target, outcome.working_record);
  file.Close();
  return outcome;
}

}  // namespace tolvane
