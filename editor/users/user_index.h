// An index of the BBS user file by name, for a run that looks up many names
// in the same file: the lockout sweep, and any mode that goes through every
// drop record.
//
// It is built in one pass over records 1 to RecordCount(), read in blocks of
// 128 KiB, and holds, for each name text of the file (cut at its first zero
// byte, trimmed of spaces, upper-cased a-z), the number of the first record
// that held it. It keeps no other byte of the file. A look-up through it
// reads the one record that it names afresh and checks that the record still
// holds the name; when it does not (the BBS rewrote the file since the
// index was built), it runs FindBbsUser's full scan for that name and keeps
// what the scan found. On a file that nothing else changes, a look-up
// through the index leaves exactly what FindBbsUser leaves. Names that the
// BBS writes into the file after the index was built are not found.
//
// The index also remembers which records the run has locked out, so a mode
// that only shows what it would do sees a user it would have locked out as
// locked out for the rest of the run.
//
// Memory: 40 bytes for each record of the file and 2 bytes for each of the
// twice as many hash slots, rounded up to a power of two (about 1.4 MB for
// the largest file of 32,766 records); it does not grow with the look-ups.
// A table of its own, not std::unordered_map, because it builds in half the
// time (bench/user_lookup_bench.sh).
#ifndef EDITOR_USERS_USER_INDEX_H_
#define EDITOR_USERS_USER_INDEX_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "editor/users/bbs_user_file.h"

namespace kestrum {

class UserIndex {
 public:
  // An index of an empty file: finds nothing.
  UserIndex() = default;

  // Reads records 1 to users.RecordCount() once, in blocks, and indexes
  // their names. Fails (dos::Failure) when a read fails.
  static UserIndex Build(const BbsUserFile& users);

  // The record number that the index holds for `name` (trimmed and
  // upper-cased as FindBbsUser does), 0 when it holds none. Reads nothing.
  int16_t RecordNumberOf(std::string_view name) const;

  // FindBbsUser through the index, on `users`, the file it was built from:
  // updates `lookup` as FindBbsUser does. A name in the index costs one
  // read of its record; a miss costs one read of the file's last record
  // (whose texts a miss leaves in `lookup`); a record that no longer holds
  // its name costs a full scan, after which the index holds what the scan
  // found. Returns true when the name was found through the index: the
  // record in `lookup` was then read alone, just now, and holds the name;
  // false after a miss or a full scan.
  bool Find(const BbsUserFile& users, std::string_view name,
            BbsUserLookup& lookup);

  // Notes that record `number` holds `name` now (a full scan found it
  // there), for the look-ups after it.
  void NoteMoved(std::string_view name, int16_t number);

  // Notes that the run has locked out record `number` (from 1).
  void NoteLockedOut(int16_t number);
  // Whether the run has noted record `number` as locked out.
  bool LockedOutByRun(int16_t number) const;

  // The number of distinct names held.
  size_t NameCount() const { return entries_.size(); }

 private:
  static constexpr size_t kNameWidth = BbsUserRecord::kBbsName.width;

  struct Entry {
    uint32_t hash;
    int16_t number;  // 0: no record holds the name any more
    uint8_t length;
    char name[kNameWidth];
  };

  // The entry for `key` (trimmed, upper-cased), or null.
  Entry* EntryOf(std::string_view key);
  const Entry* EntryOf(std::string_view key) const;
  // Adds `key` for record `number` unless it is held already.
  void Add(std::string_view key, int16_t number);

  std::vector<Entry> entries_;
  // Open addressing over a power of two: 0 is an empty slot, otherwise the
  // index in entries_ plus one.
  std::vector<uint16_t> slots_;
  // By record number, from 1.
  std::vector<bool> locked_by_run_;
};

}  // namespace kestrum

#endif  // EDITOR_USERS_USER_INDEX_H_
