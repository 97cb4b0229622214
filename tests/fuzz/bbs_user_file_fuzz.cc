// The BBS user file on arbitrary bytes: FindBbsUser against a scan of the
// records by the look-up rules, and a lockout written back changing nothing
// but BbsLockedOut of its record.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/users/bbs_user_file.h"
#include "platform/base/text.h"
#include "platform/failure.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;
constexpr size_t kSize = kestrum::kBbsUserRecordSize;

std::string_view NameText(std::string_view record) {
  std::string_view field = record.substr(0, 31);
  return field.substr(0, field.find('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the name looked for: that of a record of the file,
  // or, past the records, a text made of the following bytes.
  const size_t pick = data[0];
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::MemoryFile memory(bytes);
  kestrum::BbsUserFile file =
      kestrum::BbsUserFile::OpenReadWriteCreate(memory.path());
  const int count = file.RecordCount();
  Check(count == static_cast<int>(bytes.size() / kSize), "record count");

  std::string name;
  if (count > 0 && pick < static_cast<size_t>(count) * 2) {
    std::string_view record = bytes.substr(pick / 2 * kSize, kSize);
    name = std::string(NameText(record));
    if (pick % 2 == 1) name = "  " + base::UpperCase(name) + " ";
  } else {
    name = std::string(bytes.substr(0, pick % 40));
  }

  // With the top bit of the first byte, the BBS cuts the file short after
  // it was opened: the records it no longer holds read as zero bytes.
  std::string held(bytes);
  if ((data[0] & 0x80) && !bytes.empty()) {
    size_t length = bytes.size() * (data[0] & 0x7f) / 128;
    memory.Truncate(length);
    held = std::string(bytes.substr(0, length)) +
           std::string(bytes.size() - length, '\0');
  }

  int expected = count + 1;
  std::string key = base::UpperCase(base::TrimView(name));
  for (int n = 1; n <= count; ++n) {
    std::string_view record =
        std::string_view(held).substr((n - 1) * kSize, kSize);
    if (base::UpperCase(base::TrimView(NameText(record))) == key) {
      expected = n;
      break;
    }
  }

  kestrum::BbsUserLookup lookup;
  file.FindBbsUser(name, lookup);
  Check(lookup.RecordNumber() == expected, "the first matching record");
  Check(lookup.UserFound() == (expected <= count), "found exactly on a match");
  if (count > 0) {
    size_t shown = static_cast<size_t>(lookup.UserFound() ? expected : count);
    Check(lookup.Record().bytes() ==
              std::string_view(held).substr((shown - 1) * kSize, kSize),
          "the record held is the match, or the last record after a miss");
  }
  Check(lookup.Name().size() <= 31 && lookup.Alias().size() <= 31 &&
            lookup.Password().size() <= 16 && lookup.CityState().size() <= 31 &&
            lookup.Phone().size() <= 13,
        "texts stay within their fields");
  for (std::string_view text :
       {lookup.Name(), lookup.Alias(), lookup.Password(), lookup.CityState(),
        lookup.Phone()}) {
    Check(text.find('\0') == std::string_view::npos, "texts end at a zero");
  }

  bool failed = false;
  try {
    file.ReadBbsUserRecord(0);
  } catch (const dos::Failure&) {
    failed = true;
  }
  Check(failed, "record 0 does not read");

  const std::string before = memory.Contents();
  if (lookup.UserFound() && before.size() >= expected * kSize) {
    file.ChangeBbsLockedOut({.number = lookup.RecordNumber(),
                             .name = lookup.Name(),
                             .patience = {},
                             .decide =
                                 [](int16_t, const kestrum::BbsUserRecord&) {
                                   return std::optional<int16_t>(1);
                                 },
                             .intent = {}});
    std::string after = memory.Contents();
    Check(after.size() == before.size(), "the file keeps its length");
    for (size_t i = 0; i < after.size(); ++i) {
      size_t at = i - (expected - 1) * kSize;
      bool locked_out_field =
          i >= (expected - 1) * kSize && (at == 147 || at == 148);
      if (!locked_out_field) Check(after[i] == before[i], "other bytes stay");
    }
    Check(file.ReadBbsUserRecord(lookup.RecordNumber()).BbsLockedOut() == 1,
          "the lockout reads back");
  }
  file.Close();
  return 0;
}
