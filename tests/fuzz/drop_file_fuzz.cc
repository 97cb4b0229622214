// The drop data file on arbitrary bytes: record count, reads (zero bytes past
// the end), the search by name against a model, and adding a record at the end
// without touching what was there.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/drop_file.h"
#include "platform/base/text.h"
#include "platform/failure.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

template <typename F>
bool Fails(F&& f) {
  try {
    f();
  } catch (const dos::Failure&) {
    return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz::MemoryFile memory(bytes);
  bbs::DropFile file =
      bbs::DropFile::Open(memory.path(), bbs::DropAccess::kReadWriteCreate);

  const int64_t count = file.RecordCount();
  Check(count == static_cast<int64_t>(size / bbs::kDropRecordSize), "count");
  Check(Fails([&] { file.Read(0); }), "record 0 does not read");
  Check(Fails([&] { file.Write(0, bbs::DropRecord()); }),
        "record 0 is not written");

  for (int64_t n = 1; n <= count + 2; ++n) {
    bbs::DropRecord record = file.Read(n);
    for (size_t i = 0; i < bbs::kDropRecordSize; ++i) {
      size_t at = static_cast<size_t>(n - 1) * bbs::kDropRecordSize + i;
      char expected = at < size ? bytes[at] : 0;
      Check(record.bytes()[i] == expected, "a record is the file's bytes");
    }
  }

  // Look for the name of every record and for a name made of the input's
  // first bytes; the model is a scan of the records in order.
  auto model_find = [&](std::string_view key) {
    for (int64_t n = 1; n <= count; ++n) {
      std::string_view name =
          bytes.substr(static_cast<size_t>(n - 1) * bbs::kDropRecordSize, 30);
      if (base::EqualsUpperCased(base::TrimView(name), key)) return n;
    }
    return count + 1;
  };
  for (int64_t n = 1; n <= count; ++n) {
    std::string key(base::TrimView(file.Read(n).UserName()));
    Check(file.Find(key, count) == model_find(key), "find by a stored name");
    Check(file.Find(key, count) <= n, "a stored name is found at or before it");
  }
  std::string key(bytes.substr(0, size % 32));
  Check(file.Find(key, count) == model_find(key), "find by any name");
  Check(file.Find(key, 0) == 1, "nothing is found among no records");

  // Add a record at the end: over the incomplete last record, if any.
  bbs::DropRecord added;
  added.SetUserName(key);
  added.SetDropCount(static_cast<int16_t>(size));
  file.Write(count + 1, added);
  std::string after = memory.Contents();
  Check(after.size() == static_cast<size_t>(count + 1) * bbs::kDropRecordSize,
        "the file ends after the added record");
  Check(after.compare(0, static_cast<size_t>(count) * bbs::kDropRecordSize,
                      bytes.substr(0, static_cast<size_t>(count) *
                                          bbs::kDropRecordSize)) == 0,
        "the records before it are unchanged");
  Check(file.Read(count + 1) == added, "the added record reads back");
  Check(file.RecordCount() == count + 1, "one record more");
  std::string added_name(base::TrimView(added.UserName()));
  Check(file.Find(added_name, count + 1) == model_find(added_name),
        "the added record is found unless an earlier one matches");
  file.Close();
  return 0;
}
