#include "editor/record_count.h"

#include <string>

#include "platform/failure.h"

namespace kestrum {

int16_t CheckedRecordCount(int64_t count) {
  if (count < 0 || count > kMaxRecordCount) {
    throw dos::Failure("too many records for 16-bit record numbers: " +
                       std::to_string(count));
  }
  return static_cast<int16_t>(count);
}

}  // namespace kestrum
