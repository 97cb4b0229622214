#include "editor/lockout/journal_checkpoint.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string_view>
#include <utility>
#include <vector>

#include "editor/lockout/lockout_journal.h"
#include "platform/replace_file.h"

namespace kestrum {
namespace {

constexpr std::string_view kMagic = "KJNLIDX2";
// The magic, the journal's stamp (5), covered, lines, check, the time
// zone, the event count, the body's size and hash, and the header's own
// hash.
constexpr size_t kHeaderSize = kMagic.size() + 13 * 8;
constexpr size_t kHashedHeader = kHeaderSize - 8;
constexpr int64_t kCheckBytes = 4096;
// Larger than any checkpoint of 65,536 users and their bad lines would
// need to be in reason: a file as large is none of ours.
constexpr int64_t kLargestCheckpoint = int64_t{1} << 30;

// A 64-bit hash, eight bytes at a time: it tells a torn or damaged file,
// not an attacker's, from a whole one.
uint64_t Hash(std::string_view bytes) {
  constexpr uint64_t kMultiplier = 0xff51afd7ed558ccdULL;
  uint64_t hash = 0x9e3779b97f4a7c15ULL ^ bytes.size();
  auto mix = [&hash](uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
  };
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + i, sizeof word);
    mix(word);
  }
  uint64_t last = 0;
  for (size_t k = 0; i + k < bytes.size(); ++k) {
    last |= uint64_t{static_cast<unsigned char>(bytes[i + k])} << (8 * k);
  }
  mix(last);
  hash ^= hash >> 32;
  return hash * kMultiplier;
}

// The time zone the local times of the journal are read in: its names and
// offsets. An event's line in the checkpoint is written as that zone has
// its times, which may not be as the journal's line has them (a time in
// the hour that the change to summer time leaves out is moved on), and a
// zone that reads the checkpoint's line alike may read the journal's
// otherwise: a checkpoint holds only in the zone that made it.
uint64_t ZoneKey() {
  tzset();
  std::string zone = tzname[0];
  zone += '\0';
  zone += tzname[1];
  zone += '\0';
  zone += std::to_string(timezone) + '\0' + std::to_string(daylight);
  return Hash(zone);
}

// Numbers written little-endian, whatever the host.
class Writer {
 public:
  void Number(uint64_t value, int bytes = 8) {
    for (int i = 0; i < bytes; ++i) {
      out_ += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
  }
  void Text(std::string_view text) {
    Number(text.size(), 4);
    out_ += text;
  }
  std::string& out() { return out_; }

 private:
  std::string out_;
};

// Reads what Writer writes; once it runs past the end, every read gives 0
// and ok() is false.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Number(int bytes = 8) {
    if (!Have(static_cast<size_t>(bytes))) return 0;
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      value |= uint64_t{static_cast<unsigned char>(bytes_[at_ + i])} << (8 * i);
    }
    at_ += static_cast<size_t>(bytes);
    return value;
  }
  std::string_view Text() {
    const auto size = static_cast<size_t>(Number(4));
    if (!Have(size)) return {};
    std::string_view text = bytes_.substr(at_, size);
    at_ += size;
    return text;
  }
  bool ok() const { return ok_; }
  bool at_end() const { return at_ == bytes_.size(); }

 private:
  bool Have(size_t size) {
    ok_ = ok_ && bytes_.size() - at_ >= size;
    return ok_;
  }
  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

struct Header {
  dos::FileStamp journal;
  int64_t covered = 0;
  int64_t lines = 0;
  uint64_t check = 0;
  uint64_t zone = 0;
  uint64_t events = 0;
  uint64_t body_size = 0;
  uint64_t body_hash = 0;
};

std::string HeaderBytes(const Header& header) {
  Writer out;
  out.out() += kMagic;
  out.Number(header.journal.device);
  out.Number(header.journal.inode);
  out.Number(static_cast<uint64_t>(header.journal.size));
  out.Number(static_cast<uint64_t>(header.journal.modified_ns));
  out.Number(static_cast<uint64_t>(header.journal.changed_ns));
  out.Number(static_cast<uint64_t>(header.covered));
  out.Number(static_cast<uint64_t>(header.lines));
  out.Number(header.check);
  out.Number(header.zone);
  out.Number(header.events);
  out.Number(header.body_size);
  out.Number(header.body_hash);
  out.Number(Hash(out.out()));
  return std::move(out.out());
}

// The header at the start of `bytes`, or nothing when it is none.
std::optional<Header> ParseHeader(std::string_view bytes) {
  if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) {
    return std::nullopt;
  }
  Reader in(bytes.substr(kMagic.size(), kHeaderSize - kMagic.size()));
  Header header;
  header.journal.device = in.Number();
  header.journal.inode = in.Number();
  header.journal.size = static_cast<int64_t>(in.Number());
  header.journal.modified_ns = static_cast<int64_t>(in.Number());
  header.journal.changed_ns = static_cast<int64_t>(in.Number());
  header.covered = static_cast<int64_t>(in.Number());
  header.lines = static_cast<int64_t>(in.Number());
  header.check = in.Number();
  header.zone = in.Number();
  header.events = in.Number();
  header.body_size = in.Number();
  header.body_hash = in.Number();
  if (in.Number() != Hash(bytes.substr(0, kHashedHeader)) ||
      header.covered < 0 || header.covered > header.journal.size ||
      header.lines < 0) {
    return std::nullopt;
  }
  return header;
}

std::string BodyBytes(const JournalInEffect& in_effect) {
  // In the journal's order, so that the same state gives the same bytes.
  std::vector<const JournalInEffect::User*> users;
  users.reserve(in_effect.users().size());
  for (const auto& [record, user] : in_effect.users()) users.push_back(&user);
  std::sort(users.begin(), users.end(), [](const auto* a, const auto* b) {
    return a->ordinal < b->ordinal;
  });
  Writer out;
  out.Number(users.size());
  for (const JournalInEffect::User* user : users) {
    const JournalEvent& last = user->last;
    out.Number(user->ordinal);
    out.Number(static_cast<uint64_t>(user->lockouts), 4);
    out.Number(static_cast<uint64_t>(last.time));
    out.Number(last.expiry ? 1 : 0, 1);
    out.Number(static_cast<uint64_t>(last.expiry.value_or(0)));
    std::string line = JournalLine(last);
    line.pop_back();  // its LF
    out.Text(line);
  }
  out.Number(in_effect.bad_lines().size());
  for (const BadJournalLine& bad : in_effect.bad_lines()) {
    out.Number(static_cast<uint64_t>(bad.number));
    out.Text(bad.why);
  }
  return std::move(out.out());
}

// The user's part as written, or nothing when its line does not read back
// as the event it was (another time zone, another version's line).
std::optional<JournalInEffect::User> ParseUser(Reader& in) {
  JournalInEffect::User user;
  user.ordinal = in.Number();
  user.lockouts = static_cast<int>(static_cast<int32_t>(in.Number(4)));
  const auto time = static_cast<int64_t>(in.Number());
  const bool has_expiry = in.Number(1) != 0;
  const auto expiry = static_cast<int64_t>(in.Number());
  const std::string_view line = in.Text();
  if (!in.ok()) return std::nullopt;
  std::optional<JournalEvent> event = ParseJournalLine(line);
  if (!event || event->time != time ||
      event->expiry.has_value() != has_expiry ||
      (has_expiry && *event->expiry != expiry)) {
    return std::nullopt;
  }
  user.last = std::move(*event);
  return user;
}

std::optional<JournalInEffect> ParseBody(std::string_view bytes,
                                         uint64_t events) {
  Reader in(bytes);
  std::unordered_map<int16_t, JournalInEffect::User> users;
  const uint64_t user_count = in.Number();
  for (uint64_t i = 0; in.ok() && i < user_count; ++i) {
    std::optional<JournalInEffect::User> user = ParseUser(in);
    if (!user || user->ordinal >= events ||
        !users.emplace(user->last.record, std::move(*user)).second) {
      return std::nullopt;
    }
  }
  std::vector<BadJournalLine> bad_lines;
  const uint64_t bad_count = in.Number();
  for (uint64_t i = 0; in.ok() && i < bad_count; ++i) {
    BadJournalLine bad;
    bad.number = static_cast<int64_t>(in.Number());
    bad.why = std::string(in.Text());
    bad_lines.push_back(std::move(bad));
  }
  if (!in.ok() || !in.at_end()) return std::nullopt;
  return JournalInEffect(std::move(users), events, std::move(bad_lines));
}

// The checkpoint at host path `path` when it holds for `journal`, whose
// stamp is `stamp`; nothing else.
std::optional<JournalCheckpoint> LoadCheckpoint(const std::string& path,
                                                const dos::SharedFile& journal,
                                                const dos::FileStamp& stamp) {
  try {
    dos::SharedFile file =
        dos::SharedFile::Open(path, dos::OpenMode::kReadIfExists);
    if (!file.is_open()) return std::nullopt;
    std::string header(kHeaderSize, '\0');
    header.resize(file.ReadAt(0, header.data(), header.size()));
    const std::optional<Header> head = ParseHeader(header);
    if (!head || head->journal != stamp || head->zone != ZoneKey()) {
      return std::nullopt;
    }
    // Its size is the header's and the body's, or it is no checkpoint: no
    // memory is taken for a damaged one.
    const int64_t size = file.Size();
    if (size > kLargestCheckpoint ||
        static_cast<uint64_t>(size) != kHeaderSize + head->body_size) {
      return std::nullopt;
    }
    std::string bytes(static_cast<size_t>(size), '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    std::optional<JournalCheckpoint> checkpoint = ParseCheckpoint(bytes);
    if (!checkpoint || checkpoint->journal != stamp ||
        CoveredCheck(journal, checkpoint->covered) != checkpoint->check) {
      return std::nullopt;
    }
    return checkpoint;
  } catch (...) {
    return std::nullopt;
  }
}

// Writes the checkpoint of `in_effect`, what is in effect in the first
// `covered` bytes (`lines` lines) of `journal`, when they are all of it
// and its stamp is still `stamp`, the one it had before it was read.
void KeepCheckpoint(const std::string& path, const dos::SharedFile& journal,
                    const dos::FileStamp& stamp, int64_t covered, int64_t lines,
                    const JournalInEffect& in_effect) {
  try {
    if (covered != stamp.size || journal.Stamp() != stamp) return;
    dos::ReplaceFile(path, CheckpointBytes(JournalCheckpoint{
                               .journal = stamp,
                               .covered = covered,
                               .lines = lines,
                               .check = CoveredCheck(journal, covered),
                               .zone = ZoneKey(),
                               .in_effect = in_effect}));
  } catch (...) {
    // A checkpoint not written is a journal read whole next time.
  }
}

}  // namespace

std::string CheckpointPath(std::string_view data_file) {
  const std::string journal = JournalPath(data_file);
  return journal.substr(0, journal.size() - kJournalFileName.size()) +
         std::string(kCheckpointFileName);
}

std::string CheckpointBytes(const JournalCheckpoint& checkpoint) {
  const std::string body = BodyBytes(checkpoint.in_effect);
  return HeaderBytes(Header{.journal = checkpoint.journal,
                            .covered = checkpoint.covered,
                            .lines = checkpoint.lines,
                            .check = checkpoint.check,
                            .zone = checkpoint.zone,
                            .events = checkpoint.in_effect.event_count(),
                            .body_size = body.size(),
                            .body_hash = Hash(body)}) +
         body;
}

std::optional<JournalCheckpoint> ParseCheckpoint(std::string_view bytes) {
  const std::optional<Header> header = ParseHeader(bytes);
  if (!header) return std::nullopt;
  const std::string_view body = bytes.substr(kHeaderSize);
  if (body.size() != header->body_size || Hash(body) != header->body_hash) {
    return std::nullopt;
  }
  std::optional<JournalInEffect> in_effect = ParseBody(body, header->events);
  if (!in_effect) return std::nullopt;
  return JournalCheckpoint{.journal = header->journal,
                           .covered = header->covered,
                           .lines = header->lines,
                           .check = header->check,
                           .zone = header->zone,
                           .in_effect = std::move(*in_effect)};
}

uint64_t CoveredCheck(const dos::SharedFile& journal, int64_t covered) {
  const int64_t from = std::max<int64_t>(0, covered - kCheckBytes);
  std::string bytes(static_cast<size_t>(covered - from), '\0');
  bytes.resize(journal.ReadAt(from, bytes.data(), bytes.size()));
  return Hash(bytes);
}

JournalInEffect ReadInEffect(dos::SharedFile& journal,
                             const std::string& checkpoint, CheckpointUse use,
                             int64_t from) {
  const bool may_write = use == CheckpointUse::kReadAndWrite;
  const dos::FileStamp stamp = journal.Stamp();
  if (std::optional<JournalCheckpoint> held =
          LoadCheckpoint(checkpoint, journal, stamp)) {
    journal.Seek(held->covered);
    const LockoutJournal tail =
        LockoutJournal::Read(journal, LockoutJournal::kReadBlock, held->lines);
    JournalInEffect in_effect = std::move(held->in_effect);
    if (in_effect.TakeTail(tail)) {
      if (may_write && tail.ended_bytes() > kCheckpointTail) {
        KeepCheckpoint(checkpoint, journal, stamp,
                       held->covered + tail.ended_bytes(), tail.ended_lines(),
                       in_effect);
      }
      return in_effect;
    }
  }
  journal.Seek(0);
  const LockoutJournal whole = LockoutJournal::Read(journal);
  JournalInEffect in_effect = JournalInEffect::Of(whole);
  if (may_write && whole.ended_bytes() >= from) {
    KeepCheckpoint(checkpoint, journal, stamp, whole.ended_bytes(),
                   whole.ended_lines(), in_effect);
  }
  return in_effect;
}

void CarryCheckpoint(const std::string& checkpoint,
                     const dos::FileStamp& before,
                     const dos::SharedFile& journal) noexcept {
  try {
    const dos::FileStamp after = journal.Stamp();
    if (after.device != before.device || after.inode != before.inode ||
        after.size <= before.size) {
      return;
    }
    dos::SharedFile file =
        dos::SharedFile::Open(checkpoint, dos::OpenMode::kReadWriteIfExists);
    if (!file.is_open()) return;
    std::string bytes(kHeaderSize, '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    std::optional<Header> header = ParseHeader(bytes);
    if (!header || header->journal != before) return;
    header->journal = after;
    const std::string carried = HeaderBytes(*header);
    file.WriteOver(0, carried.data(), carried.size(), bytes);
    file.Close();
  } catch (...) {
    // The checkpoint then holds for no journal: the next reader reads the
    // journal whole.
  }
}

}  // namespace kestrum
