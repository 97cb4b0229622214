// The index of the BBS user file on arbitrary bytes: look-ups through it
// leave what FindBbsUser's full scan leaves, lockouts written in between;
// when the BBS rewrites or cuts the file after the index was built, every
// name found is the name of the record found, as the file holds it then.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/users/bbs_user_file.h"
#include "editor/users/user_index.h"
#include "platform/base/text.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzz::Check;

// The name that control byte `pick` chooses: that of a record of `file`
// (in another spelling when odd), or a short text of `bytes`.
FUZZ_ORACLE std::string NameOf(uint8_t pick, const kestrum::BbsUserFile& file,
                               std::string_view bytes) {
  const int count = file.RecordCount();
  if (count > 0 && pick < 192) {
    std::string name(
        file.ReadBbsUserRecord(static_cast<int16_t>(1 + pick / 2 % count))
            .BbsName());
    return pick % 2 ? " " + base::UpperCase(name) + "  " : name;
  }
  return std::string(bytes.substr(0, pick % 33));
}

FUZZ_ORACLE bool SameLookUp(const kestrum::BbsUserLookup& a,
                            const kestrum::BbsUserLookup& b) {
  return a.UserFound() == b.UserFound() &&
         a.RecordNumber() == b.RecordNumber() && a.Record() == b.Record();
}

}  // namespace

// Input: one byte of mode, eight bytes that pick the names looked up, then
// the user file. With the mode's top bit, the BBS changes the file after
// the index is built: it copies record 1 over another record, or cuts the
// file short.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kPicks = 8;
  if (size < 1 + kPicks) return 0;
  const uint8_t mode = data[0];
  const uint8_t* picks = data + 1;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1 + kPicks,
                         size - 1 - kPicks);
  fuzz::MemoryFile memory(bytes);
  kestrum::BbsUserFile file =
      kestrum::BbsUserFile::OpenReadWriteCreate(memory.path());
  kestrum::UserIndex index = kestrum::UserIndex::Build(file);
  const int count = file.RecordCount();
  Check(index.NameCount() <= static_cast<size_t>(count), "a name per record");

  const bool changed = (mode & 0x80) && count > 0;
  if (changed) {
    if (mode & 0x40) {
      memory.Truncate(bytes.size() * (mode & 0x3f) / 64);
    } else {
      memory.WriteAt(static_cast<size_t>((mode & 0x3f) % count) *
                         kestrum::kBbsUserRecordSize,
                     file.ReadBbsUserRecord(1).bytes());
    }
  }

  kestrum::BbsUserLookup by_index;
  kestrum::BbsUserLookup by_scan;
  for (size_t i = 0; i < kPicks; ++i) {
    const std::string name = NameOf(picks[i], file, bytes);
    index.Find(file, name, by_index);
    if (!changed) {
      file.FindBbsUser(name, by_scan);
      Check(SameLookUp(by_index, by_scan),
            "the index leaves what a scan leaves");
    }
    if (by_index.UserFound()) {
      const kestrum::BbsUserRecord now =
          file.ReadBbsUserRecord(by_index.RecordNumber());
      Check(now == by_index.Record(), "the record found is the file's now");
      Check(base::UpperCase(base::TrimView(now.BbsName())) ==
                base::UpperCase(base::TrimView(name)),
            "the record found holds the name");
      if (picks[i] & 1) {
        file.ChangeBbsLockedOut(
            {.number = by_index.RecordNumber(),
             .name = name,
             .patience = {},
             .decide =
                 [](int16_t, const kestrum::BbsUserRecord&) {
                   return std::optional<int16_t>(1);
                 },
             .intent = {}});
        index.NoteLockedOut(by_index.RecordNumber());
        Check(index.LockedOutByRun(by_index.RecordNumber()), "noted");
      }
    } else {
      Check(by_index.RecordNumber() == count + 1, "a miss gives count + 1");
    }
  }
  file.Close();
  return 0;
}
