/*
 * Maps trimmed, upper-cased names to record numbers through a hash table. Build sizes the table,
 * then reads the file in blocks and hands each name to Add, which must not run before the slots
 * exist. Find looks a name up with EntryOf, reads its record again to check it, and corrects the
 * entry when the record has changed.
 */
#include "editor/users/user_index.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/base/text.h"
#include "platform/read_buffer.h"

namespace kestrum {
namespace {

constexpr size_t kNameWidth = BbsUserRecord::kBbsName.width;
// NameText takes the name from the record's first byte, so it would index the wrong bytes if the
// field moved.
static_assert(BbsUserRecord::kBbsName.offset == 0);

// A name key: at most 31 bytes, held upper-cased and trimmed.
class Key {
 public:
  // The key of a name text (no zero byte in it).
  explicit Key(std::string_view text) {
    text = base::TrimView(text);
    fits_ = text.size() <= bytes_.size();
    // A key that does not fit leaves view() empty, the same as a blank name's key, so callers
    // check fits() before they search.
    if (!fits_) return;
    size_ = text.size();
    for (size_t i = 0; i < size_; ++i) {
      bytes_[i] = base::UpperAscii(text[i]);
    }
  }

  // Whether a record's name text can hold this key: 31 bytes at most.
  bool fits() const { return fits_; }
  std::string_view view() const { return {bytes_.data(), size_}; }

 private:
  std::array<char, kNameWidth> bytes_;
  size_t size_ = 0;
  bool fits_ = false;
};

// The name text of the record at `record`: its first 31 bytes up to the
// first zero byte.
std::string_view NameText(const char* record) {
  const void* zero = std::memchr(record, '\0', kNameWidth);
  return {record,
          zero == nullptr
              ? kNameWidth
              : static_cast<size_t>(static_cast<const char*>(zero) - record)};
}

// FNV-1a.
uint32_t HashOf(std::string_view key) {
  uint32_t hash = 2166136261u;
  for (char c : key) {
    hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
  }
  return hash;
}

}  // namespace

UserIndex UserIndex::Build(const BbsUserFile& users) {
  UserIndex index;
  const int count = users.RecordCount();
  // Doubling from 16 gives 16384 slots for 5000 records. A power of two lets a mask replace the
  // division, and a table at most half full has an empty slot to end each probe.
  size_t slots = 16;
  while (slots < size_t{2} * static_cast<size_t>(count)) slots *= 2;
  index.slots_.assign(slots, 0);
  index.entries_.reserve(static_cast<size_t>(count));
  index.locked_by_run_.assign(static_cast<size_t>(count) + 1, false);

  dos::ReadBuffer block(kBbsUserBlockBytes);
  // An int, because the step can pass the 16-bit range: with 512 records to a block and a count of
  // 32766, it goes from 32257 to 32769.
  for (int first = 1; first <= count; first += kBbsUserBlockRecords) {
    const int wanted = std::min(kBbsUserBlockRecords, count - first + 1);
    users.ReadBbsUserRecords(static_cast<int16_t>(first), wanted, block.data());
    for (int i = 0; i < wanted; ++i) {
      const Key key(
          NameText(block.data() + static_cast<size_t>(i) * kBbsUserRecordSize));
      index.Add(key.view(), static_cast<int16_t>(first + i));
    }
  }
  return index;
}

const UserIndex::Entry* UserIndex::EntryOf(std::string_view key) const {
  if (slots_.empty()) return nullptr;
  const uint32_t hash = HashOf(key);
  const size_t mask = slots_.size() - 1;
  for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    // An empty slot proves that the name is absent, because entries are never removed; a lost name
    // keeps its slot with number 0.
    if (slots_[slot] == 0) return nullptr;
    const Entry& entry = entries_[slots_[slot] - 1];
    if (entry.hash == hash && entry.length == key.size() &&
        std::memcmp(entry.name, key.data(), key.size()) == 0) {
      return &entry;
    }
  }
}

UserIndex::Entry* UserIndex::EntryOf(std::string_view key) {
  return const_cast<Entry*>(std::as_const(*this).EntryOf(key));
}

void UserIndex::Add(std::string_view key, int16_t number) {
  const uint32_t hash = HashOf(key);
  const size_t mask = slots_.size() - 1;
  size_t slot = hash & mask;
  for (; slots_[slot] != 0; slot = (slot + 1) & mask) {
    const Entry& entry = entries_[slots_[slot] - 1];
    if (entry.hash == hash && entry.length == key.size() &&
        std::memcmp(entry.name, key.data(), key.size()) == 0) {
      return;  // the first record that holds a name wins
    }
  }
  Entry entry;
  entry.hash = hash;
  entry.number = number;
  entry.length = static_cast<uint8_t>(key.size());
  std::memcpy(entry.name, key.data(), key.size());
  entries_.push_back(entry);
  // Stored after the push, so the size is the entry's index plus one; at most 32766 entries fit in
  // 16 bits.
  slots_[slot] = static_cast<uint16_t>(entries_.size());
}

int16_t UserIndex::RecordNumberOf(std::string_view name) const {
  const Key key(name);
  if (!key.fits()) return 0;
  const Entry* entry = EntryOf(key.view());
  return entry == nullptr ? 0 : entry->number;
}

bool UserIndex::Find(const BbsUserFile& users, std::string_view name,
                     BbsUserLookup& lookup) {
  const Key key(name);
  Entry* entry = key.fits() ? EntryOf(key.view()) : nullptr;
  // Number 0 marks a name that an earlier scan did not find. It counts as a miss without another
  // scan, until NoteMoved gives it a number.
  if (entry != nullptr && entry->number > 0) {
    BbsUserRecord record = users.ReadBbsUserRecord(entry->number);
    if (Key(record.BbsName()).view() == key.view()) {
      lookup.user_found_ = true;
      lookup.record_number_ = entry->number;
      lookup.record_ = record;
      return true;
    }
    // The BBS has changed the record since the index was built.
    users.FindBbsUser(name, lookup);
    // A miss reports the count plus one, which names no record, so 0 is stored instead.
    entry->number = lookup.UserFound() ? lookup.RecordNumber() : 0;
    return false;
  }
  lookup.user_found_ = false;
  lookup.record_number_ = static_cast<int16_t>(users.RecordCount() + 1);
  if (users.RecordCount() > 0) {
    lookup.record_ = users.ReadBbsUserRecord(users.RecordCount());
  }
  return false;
}

void UserIndex::NoteMoved(std::string_view name, int16_t number) {
  const Key key(name);
  if (!key.fits()) return;
  if (Entry* entry = EntryOf(key.view())) entry->number = number;
}

void UserIndex::NoteLockedOut(int16_t number) {
  // The vector has one element more than the count, so 1 to count are valid. With 7 records, a
  // miss number of 8 is ignored, as is any number in a default index.
  if (number >= 1 && static_cast<size_t>(number) < locked_by_run_.size()) {
    locked_by_run_[static_cast<size_t>(number)] = true;
  }
}

bool UserIndex::LockedOutByRun(int16_t number) const {
  return number >= 1 && static_cast<size_t>(number) < locked_by_run_.size() &&
         locked_by_run_[static_cast<size_t>(number)];
}

}  // namespace kestrum
