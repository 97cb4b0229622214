/*
 * Checks a record count while it is still 64 bits wide and only then narrows it, so 32766 passes
 * and 32767 throws before anything is cut off.
 */
#include "editor/users/record_count.h"

#include <string>
#include <utility>

#include "platform/failure.h"

namespace kestrum {

int16_t CheckedRecordCount(int64_t count, const dos::DosPath& file) {
  if (count < 0 || count > kMaxRecordCount) {
    dos::FailureDetail detail = file.Names();
    detail.reason = "holds " + std::to_string(count) +
                    " records; the limit is " + std::to_string(kMaxRecordCount);
    throw dos::Failure(std::move(detail));
  }
  return static_cast<int16_t>(count);
}

}  // namespace kestrum
