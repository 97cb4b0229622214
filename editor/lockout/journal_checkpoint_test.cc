#include "editor/lockout/journal_checkpoint.h"

#include <optional>
#include <string>

#include "editor/lockout/journal_in_effect.h"
#include "editor/lockout/lockout_journal.h"
#include "gtest/gtest.h"
#include "platform/shared_file.h"
#include "tests/support/scoped_temp_dir.h"
#include "tests/support/scoped_time_zone.h"

namespace kestrum {
namespace {

using testing_support::ReadWholeFile;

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
    return ReadInEffect(file, path);
  };
  auto whole = [&] {
    return JournalInEffect::Of(LockoutJournal::Parse(ReadWholeFile(journal)));
  };
  auto checkpoint = [&] { return ParseCheckpoint(ReadWholeFile(path)); };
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
