/*
 * Narrows a 64-bit record count to int16_t; a negative count or one above kMaxRecordCount throws
 * dos::Failure naming the file, the count and the limit.
 */
#include "editor/record_count.h"

#include <string>

#include "platform/failure.h"

namespace kestrum {

int16_t CheckedRecordCount(int64_t count, const std::string& host_path) {
  if (count < 0 || count > kMaxRecordCount) {
    throw dos::Failure(dos::FailureDetail{
        .host_path = host_path,
        .reason = "holds " + std::to_string(count) + " records; the limit is " +
                  std::to_string(kMaxRecordCount)});
  }
  return static_cast<int16_t>(count);
}

}  // namespace kestrum
