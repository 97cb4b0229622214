#include "editor/lockout/journal_checkpoint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "editor/lockout/journal_in_effect.h"
#include "editor/lockout/lockout_journal.h"
#include "platform/shared_file.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/scoped_time_zone.h"

namespace kestrum {
namespace {

using testing_support::ScopedTempDir;

constexpr int64_t kMarch15 = 1773579900;  // 2026-03-15 13:05:00 UTC

// Sets the time zone for the rest of a test (a ScopedTimeZone sets it
// back).
void SetZone(const char* tz) {
  setenv("TZ", tz, 1);
  tzset();
  // The reading of times keeps the last two hours it read: two others,
  // read in the new zone, take their place.
  JournalEvent flush;
  flush.expiry = 5 * 3600;
  ParseJournalLine(JournalLine(flush));
}

// The lines of a journal of `count` lines drawn from `seed`: every kind of
// event on a few users and runs, undos that reach back and those that do
// not, expiries, and now and then a line that is no event (a sysop's, a
// CR LF one, one with a Ctrl-Z).
std::vector<std::string> JournalLines(unsigned seed, int count) {
  std::mt19937 random(seed);
  auto pick = [&random](int n) {
    return static_cast<int>(random() % static_cast<unsigned>(n));
  };
  constexpr JournalSource kSources[] = {
      JournalSource::kSweep, JournalSource::kSweep,    JournalSource::kRelease,
      JournalSource::kUndo,  JournalSource::kUndoKept, JournalSource::kKeyA,
      JournalSource::kKeyD,  JournalSource::kNotFound};
  const std::string runs[] = {"S1", "S2", "S3", "-"};
  const std::string names[] = {"ANN", "BOB", "CID", "DEE", "EVE"};
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    if (pick(12) == 0) {
      lines.push_back(pick(2) == 0 ? "a line someone typed\n"
                                   : "2026-03-15 13:05:00\tsweep\x1a\n");
      continue;
    }
    JournalEvent event;
    event.time = kMarch15 + i * 3607;
    event.source = kSources[pick(8)];
    event.run = runs[pick(4)];
    event.record = static_cast<int16_t>(1 + pick(5));
    event.name = names[pick(5)];
    event.drops = static_cast<int16_t>(pick(9));
    event.limit = 3;
    event.before = static_cast<int16_t>(pick(2));
    event.after = static_cast<int16_t>(pick(2));
    if (pick(2) == 0) event.expiry = event.time + pick(5) * 86400;
    std::string line = JournalLine(event);
    if (pick(10) == 0) line.insert(line.size() - 1, "\r");
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string Joined(const std::vector<std::string>& lines, size_t from,
                   size_t to) {
  std::string text;
  for (size_t i = from; i < to; ++i) text += lines[i];
  return text;
}

class CheckpointTest : public ::testing::Test {
 public:
  std::string JournalFile() const { return dir_.Path("LOCKOUTS.JNL"); }
  std::string CheckpointFile() const { return dir_.Path("LOCKOUTS.IDX"); }

  // What is in effect in the journal as it is, read by way of the
  // checkpoint (which it may write: from 0 bytes up).
  JournalInEffect ReadByCheckpoint() const {
    dos::SharedFile file =
        dos::SharedFile::Open(JournalFile(), dos::OpenMode::kReadExisting);
    return ReadInEffect(file, CheckpointFile(), CheckpointUse::kReadAndWrite,
                        0);
  }
  // What the whole journal says is in effect.
  JournalInEffect ReadWhole() const {
    return JournalInEffect::Of(
        LockoutJournal::Parse(dir_.ReadFile("LOCKOUTS.JNL")));
  }
  // Appends `text` as kestrum does: under the write lock, carrying the
  // checkpoint over.
  void AppendAsKestrum(std::string_view text) const {
    dos::SharedFile file =
        dos::SharedFile::Open(JournalFile(), dos::OpenMode::kReadWriteCreate);
    const dos::FileLock lock = file.Lock(dos::LockPatience{});
    const dos::FileStamp before = file.Stamp();
    file.WriteAt(before.size, text.data(), text.size());
    CarryCheckpoint(CheckpointFile(), before, file);
  }
  // The checkpoint as it is on the disk, when it reads as one.
  std::optional<JournalCheckpoint> OnDisk() const {
    return ParseCheckpoint(dir_.ReadFile("LOCKOUTS.IDX"));
  }
  dos::FileStamp JournalStamp() const {
    return dos::SharedFile::Open(JournalFile(), dos::OpenMode::kReadExisting)
        .Stamp();
  }

  testing_support::ScopedTimeZone zone_{"UTC"};
  ScopedTempDir dir_;
};

// For journals of every kind, cut anywhere: the checkpoint of the first
// part, carried over kestrum's append of the rest, gives what the whole
// journal gives. A tail with an undo that reaches back is read whole.
TEST_F(CheckpointTest, ACheckpointAndTheLinesAfterItReadAsTheWholeJournal) {
  for (unsigned seed = 1; seed <= 300; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const std::vector<std::string> lines = JournalLines(seed, 40);
    const size_t cut = seed % lines.size();
    const size_t second_cut = cut + (lines.size() - cut) / 2;
    dir_.WriteFile("LOCKOUTS.JNL", Joined(lines, 0, cut));
    unlink(CheckpointFile().c_str());
    EXPECT_EQ(ReadByCheckpoint(), ReadWhole());
    ASSERT_TRUE(OnDisk().has_value());
    AppendAsKestrum(Joined(lines, cut, second_cut));
    if (second_cut > cut) {
      ASSERT_TRUE(OnDisk().has_value());
      EXPECT_EQ(OnDisk()->journal, JournalStamp());
    }
    EXPECT_EQ(ReadByCheckpoint(), ReadWhole());
    AppendAsKestrum(Joined(lines, second_cut, lines.size()));
    EXPECT_EQ(ReadByCheckpoint(), ReadWhole());
  }
}

// Whatever happens to the journal behind kestrum's back, or to the
// checkpoint, the next reading gives what the journal says.
TEST_F(CheckpointTest, ACheckpointThatNoLongerHoldsIsPassedOver) {
  const std::vector<std::string> lines = JournalLines(7, 200);
  const std::string text = Joined(lines, 0, lines.size());
  struct Case {
    const char* what;
    std::function<void(CheckpointTest&)> change;
  };
  // An old line's sweep made a key's, the line's length kept.
  auto edit_in_place = [&text](CheckpointTest& t) {
    std::string edited = text;
    const size_t at = edited.find("\tsweep\t");
    edited.replace(at + 1, 5, "key-A");
    dos::SharedFile file =
        dos::SharedFile::Open(t.JournalFile(), dos::OpenMode::kReadWriteCreate);
    file.WriteAt(0, edited.data(), edited.size());
  };
  const Case cases[] = {
      {"an old line edited in place, of the same length", edit_in_place},
      {"an old line edited in place, then an append of kestrum's",
       [&edit_in_place, &lines](CheckpointTest& t) {
         edit_in_place(t);
         t.AppendAsKestrum(lines[4]);
       }},
      {"a line deleted",
       [&lines](CheckpointTest& t) {
         t.dir_.WriteFile("LOCKOUTS.JNL",
                          Joined(lines, 0, 10) + Joined(lines, 11, 200));
       }},
      {"an older copy put in its place",
       [&lines](CheckpointTest& t) {
         t.dir_.WriteFile("LOCKOUTS.NEW", Joined(lines, 0, 30));
         rename(t.dir_.Path("LOCKOUTS.NEW").c_str(), t.JournalFile().c_str());
       }},
      {"an append that is not kestrum's",
       [&lines](CheckpointTest& t) {
         dos::SharedFile file = dos::SharedFile::Open(
             t.JournalFile(), dos::OpenMode::kReadWriteCreate);
         file.WriteAt(file.Size(), lines[3].data(), lines[3].size());
       }},
      {"an append that is not kestrum's, then one of kestrum's",
       [&lines](CheckpointTest& t) {
         dos::SharedFile file = dos::SharedFile::Open(
             t.JournalFile(), dos::OpenMode::kReadWriteCreate);
         file.WriteAt(file.Size(), lines[3].data(), lines[3].size());
         file.Close();
         t.AppendAsKestrum(lines[4]);
       }},
      {"the checkpoint cut short",
       [](CheckpointTest& t) {
         const std::string bytes = t.dir_.ReadFile("LOCKOUTS.IDX");
         t.dir_.WriteFile("LOCKOUTS.IDX", bytes.substr(0, bytes.size() - 3));
       }},
      {"the checkpoint empty",
       [](CheckpointTest& t) { t.dir_.WriteFile("LOCKOUTS.IDX", ""); }},
      {"a folder in the checkpoint's place",
       [](CheckpointTest& t) {
         unlink(t.CheckpointFile().c_str());
         mkdir(t.CheckpointFile().c_str(), 0755);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rmdir(CheckpointFile().c_str());
    dir_.WriteFile("LOCKOUTS.JNL", text);
    ReadByCheckpoint();
    c.change(*this);
    EXPECT_EQ(ReadByCheckpoint(), ReadWhole());
  }
}

// A checkpoint that holds is taken as it stands, and one byte changed
// anywhere in it is a checkpoint that does not.
TEST_F(CheckpointTest, EveryByteOfTheCheckpointCounts) {
  const std::vector<std::string> lines = JournalLines(11, 30);
  dir_.WriteFile("LOCKOUTS.JNL", Joined(lines, 0, lines.size()));
  ReadByCheckpoint();
  const std::string bytes = dir_.ReadFile("LOCKOUTS.IDX");
  std::optional<JournalCheckpoint> held = ParseCheckpoint(bytes);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->in_effect, ReadWhole());
  EXPECT_EQ(CheckpointBytes(*held), bytes);

  // Not what the journal says, but made for it as it is: it is believed.
  JournalCheckpoint told = *held;
  told.in_effect = JournalInEffect();
  dir_.WriteFile("LOCKOUTS.IDX", CheckpointBytes(told));
  EXPECT_EQ(ReadByCheckpoint().users().size(), 0u);

  for (size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    changed[at] = static_cast<char>(changed[at] ^ 0x20);
    EXPECT_FALSE(ParseCheckpoint(changed).has_value()) << "byte " << at;
    EXPECT_FALSE(ParseCheckpoint(bytes.substr(0, at)).has_value())
        << "cut at " << at;
  }
}

// The events' local times are written as the zone of the run that made
// the checkpoint has them. A time that zone does not have (one in the hour
// that the change to summer time leaves out) is written as another, which
// a run in another zone reads otherwise than the journal's: such a
// checkpoint is passed over there.
TEST_F(CheckpointTest, AnotherTimeZoneReadsTheJournalAsItWouldWhole) {
  std::vector<std::string> lines = JournalLines(5, 30);
  JournalEvent locked;
  locked.record = 9;
  locked.name = "ZED";
  locked.after = 1;
  std::string line = JournalLine(locked);
  line.replace(0, 19, "2026-03-08 02:30:00");
  lines.push_back(line);
  dir_.WriteFile("LOCKOUTS.JNL", Joined(lines, 0, lines.size()));
  SetZone("America/New_York");
  ReadByCheckpoint();
  ASSERT_TRUE(OnDisk().has_value());
  // America/Santo_Domingo keeps New York's summer offset all year: it
  // reads the time New York wrote for the hour it leaves out as New York
  // does, but the journal's own time of that hour otherwise.
  for (const char* zone : {"America/Santo_Domingo", "UTC", "Asia/Tokyo"}) {
    SCOPED_TRACE(zone);
    SetZone(zone);
    const JournalInEffect whole = ReadWhole();
    EXPECT_EQ(ReadByCheckpoint(), whole);
    EXPECT_EQ(ReadByCheckpoint(), whole);  // by its own checkpoint now
  }
}

// A reading that writes nothing (the preview's) uses a checkpoint that
// holds and makes none: the folder stays as it was.
TEST_F(CheckpointTest, AReadingThatWritesNothingMakesNoCheckpoint) {
  const std::vector<std::string> lines = JournalLines(9, 40);
  dir_.WriteFile("LOCKOUTS.JNL", Joined(lines, 0, 20));
  auto read_only = [this] {
    dos::SharedFile file =
        dos::SharedFile::Open(JournalFile(), dos::OpenMode::kReadExisting);
    return ReadInEffect(file, CheckpointFile(), CheckpointUse::kRead, 0);
  };
  EXPECT_EQ(read_only(), ReadWhole());
  EXPECT_FALSE(dir_.Exists("LOCKOUTS.IDX"));
  ReadByCheckpoint();
  const std::string made = dir_.ReadFile("LOCKOUTS.IDX");
  dir_.WriteFile("LOCKOUTS.JNL", Joined(lines, 0, lines.size()));
  EXPECT_EQ(read_only(), ReadWhole());
  EXPECT_EQ(dir_.ReadFile("LOCKOUTS.IDX"), made);
}

// A journal whose last line has no line end gets no checkpoint until it
// has one; the line is read after it as the whole journal reads it.
TEST_F(CheckpointTest, ATornLastLineIsReadAfterTheCheckpoint) {
  const std::vector<std::string> lines = JournalLines(3, 20);
  std::string text = Joined(lines, 0, lines.size());
  text.pop_back();
  dir_.WriteFile("LOCKOUTS.JNL", text);
  EXPECT_EQ(ReadByCheckpoint(), ReadWhole());
  EXPECT_FALSE(dir_.Exists("LOCKOUTS.IDX"));
  AppendAsKestrum("\n");
  EXPECT_EQ(ReadByCheckpoint(), ReadWhole());
  ASSERT_TRUE(dir_.Exists("LOCKOUTS.IDX"));
  AppendAsKestrum(lines[0] + "torn");
  EXPECT_EQ(ReadByCheckpoint(), ReadWhole());
  EXPECT_EQ(ReadByCheckpoint().bad_lines(), ReadWhole().bad_lines());
}

// Lines of sweeps of 50 users each: the lockouts of run `n` and, from the
// second on, the releases of the lockouts of the run before; one line of
// garbage among them when `garbage`.
std::string Sweeps(int first, int count, bool garbage = false) {
  std::string lines;
  for (int n = first; n < first + count; ++n) {
    const std::string run = "20250101-100000-" + std::to_string(1000 + n);
    for (int user = 1; user <= 50; ++user) {
      const std::string record = std::to_string(user);
      const std::string name = "\tJournal User " + record + "\t";
      if (n > 0) {
        lines += "2025-01-01 10:00:00\trelease\t" + run + "\t" + record + name +
                 "3\t3\t1\t0\t-\n";
      }
      lines += "2025-01-01 10:00:00\tsweep\t" + run + "\t" + record + name +
               "3\t3\t0\t1\t2025-01-03 00:00:00\n";
    }
    if (garbage && n == first) lines += "typed by hand\n";
  }
  return lines;
}

// A checkpoint as the sweeps meet it: made by a reading of the whole
// journal past kCheckpointFrom, carried over each append of the journal's
// writer, and made anew once the lines after it pass kCheckpointTail; an
// append that nothing carries (a sysop's) ends it. At each step a reading
// by way of it is what the whole journal says.
TEST(JournalCheckpointTest, CarriedOverAppendsAndMadeAnewAfterALongTail) {
  const testing_support::ScopedTimeZone utc("UTC");
  testing_support::ScopedTempDir dir;
  const std::string journal = dir.Path("LOCKOUTS.JNL");
  const std::string path = dir.Path("LOCKOUTS.IDX");
  int runs = 0;
  std::string bytes;
  while (static_cast<int64_t>(bytes.size()) < kCheckpointFrom) {
    bytes += Sweeps(runs++, 1);
  }
  testing_support::WriteWholeFile(journal, bytes);
  auto read = [&] {
    dos::SharedFile file =
        dos::SharedFile::Open(journal, dos::OpenMode::kReadExisting);
    return ReadInEffect(file, path, CheckpointUse::kReadAndWrite);
  };
  auto whole = [&] {
    return JournalInEffect::Of(
        LockoutJournal::Parse(testing_support::ReadWholeFile(journal)));
  };
  auto checkpoint = [&] {
    return ParseCheckpoint(testing_support::ReadWholeFile(path));
  };
  auto stamp = [&] {
    return dos::SharedFile::Open(journal, dos::OpenMode::kReadExisting).Stamp();
  };
  auto append = [&](const std::string& lines, bool carried) {
    dos::SharedFile file =
        dos::SharedFile::Open(journal, dos::OpenMode::kReadWriteCreate);
    const dos::FileStamp before = file.Stamp();
    file.WriteAt(before.size, lines.data(), lines.size());
    if (carried) CarryCheckpoint(path, before, file);
  };

  EXPECT_EQ(read(), whole());
  std::optional<JournalCheckpoint> made = checkpoint();
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->covered, static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(made->in_effect, whole());
  const int64_t covered = made->covered;

  // Appends carried, a line of garbage in the first: the checkpoint holds
  // for the longer journal and stays until the lines after it pass
  // kCheckpointTail.
  int64_t tail = 0;
  for (bool first = true; tail <= kCheckpointTail; first = false) {
    const std::string lines = Sweeps(runs, 4, first);
    runs += 4;
    append(lines, true);
    tail += static_cast<int64_t>(lines.size());
    std::optional<JournalCheckpoint> carried = checkpoint();
    ASSERT_TRUE(carried.has_value());
    EXPECT_EQ(carried->journal, stamp());
    EXPECT_EQ(carried->covered, covered);
    EXPECT_EQ(read(), whole());
  }
  // That last reading made it anew, after all the journal's lines.
  made = checkpoint();
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->journal, stamp());
  EXPECT_EQ(made->covered, covered + tail);
  EXPECT_EQ(made->in_effect, whole());
  EXPECT_EQ(made->in_effect.bad_lines().size(), 1u);

  // An append not carried: the checkpoint no longer holds, the journal is
  // read whole and gets a new one.
  append(Sweeps(runs, 1), false);
  EXPECT_NE(checkpoint()->journal, stamp());
  EXPECT_EQ(read(), whole());
  EXPECT_EQ(checkpoint()->journal, stamp());
  // Nor is it carried over an append after that one.
  const dos::FileStamp held = stamp();
  append(Sweeps(runs + 1, 1), false);
  append(Sweeps(runs + 2, 1), true);
  EXPECT_EQ(checkpoint()->journal, held);
  EXPECT_EQ(read(), whole());
}

}  // namespace
}  // namespace kestrum
