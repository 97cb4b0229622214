// Kestrum keeps record numbers and record counts in 16-bit signed integers,
// and the number after the last record must fit in one as well.
#ifndef EDITOR_USERS_RECORD_COUNT_H_
#define EDITOR_USERS_RECORD_COUNT_H_

#include <cstdint>
#include <string>

#include "platform/dos_path.h"

namespace kestrum {

// The largest record count Kestrum can work with: count + 1 is 32767.
inline constexpr int64_t kMaxRecordCount = 32766;

// `count`, the record count of `file`, as a 16-bit record count. Fails
// (dos::Failure, naming the file) when count + 1 does not fit in 16 bits
// (more than 32766 records), so the step that takes the count fails under the
// error tag in force.
int16_t CheckedRecordCount(int64_t count, const dos::DosPath& file);

}  // namespace kestrum

#endif  // EDITOR_USERS_RECORD_COUNT_H_
